#pragma once

#include "AssistantRecords.h"

#include <utility>

namespace Tarnwick::Assistant {

struct AssistantSettings {
    AssistantProvider provider = AssistantProvider::Anthropic;
    OptionalString endpoint;
    QString model;

    // The API base address: the provider's public one when none is set, else the endpoint
    // trimmed of white space and trailing slashes.
    QString endpointOrDefault() const;
    QString providerName() const { return nameOf(provider); }

    // A validated and normalised copy; throws AssistantException.
    AssistantSettings checked() const;

    static QString nameOf(AssistantProvider provider);
    // (found, provider) for a provider name as the file or the command line gives it.
    static std::pair<bool, AssistantProvider> parse(const OptionalString &text);

    bool operator==(const AssistantSettings &) const = default;
    QString toString() const;
};

size_t qHash(const AssistantSettings &r, size_t seed = 0);

} // namespace Tarnwick::Assistant
