#pragma once

#include "core/net/HttpClient.h"

#include <functional>
#include <memory>

namespace Tarnwick::Core {

// A process-wide HTTP client, made on first use and let go when the application object ends:
// Qt's network machinery is gone after it, and a client freed later warns or crashes at exit.
// Every shared client is held by one of these, kept as a function-local static and used on the
// UI thread only.
class SharedHttpClient {
public:
    explicit SharedHttpClient(std::function<std::shared_ptr<HttpClient>()> make);
    SharedHttpClient(const SharedHttpClient &) = delete;
    SharedHttpClient &operator=(const SharedHttpClient &) = delete;

    std::shared_ptr<HttpClient> get();
    // Puts another client in its place (tests trust their own CA or shorten the time-out); it
    // is let go with the application all the same.
    void replace(std::shared_ptr<HttpClient> client);

private:
    std::function<std::shared_ptr<HttpClient>()> m_make;
    std::shared_ptr<HttpClient> m_client;
    bool m_endsWithApp = false;
};

} // namespace Tarnwick::Core
