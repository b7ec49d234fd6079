#pragma once

#include "AssistantRecords.h"

namespace Tarnwick::Assistant {

// The fixed system prompt and the CONTEXT block that frames every question.
class AssistantPrompt {
public:
    // The whole block, in UTF-16 units, before its line ends are folded.
    static constexpr qsizetype BlockBudget = 32768;
    static constexpr qsizetype SectionReserve = 2048;
    static const QString TrimNote;
    static const QString System;

    // The block as one string with LF line ends: head, sections within the budget, task.
    static QString contextBlock(const AssistantContext &context, const QString &task);
    // The context with every member scrubbed of secrets; blank members become null.
    static AssistantContext scrub(const AssistantContext &context);
    // Appends "name: value" and CR LF, or nothing when the value is blank.
    static void line(QString &builder, const QString &name, const OptionalString &value);
    // The value, or its lines up to the budget followed by the trim note.
    static QString fit(const QString &value, qsizetype budget);
};

} // namespace Tarnwick::Assistant
