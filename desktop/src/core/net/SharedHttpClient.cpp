#include "core/net/SharedHttpClient.h"

#include "core/async/AppLifetime.h"

namespace Tarnwick::Core {

SharedHttpClient::SharedHttpClient(std::function<std::shared_ptr<HttpClient>()> make)
    : m_make(std::move(make))
{
}

std::shared_ptr<HttpClient> SharedHttpClient::get()
{
    if (!m_client)
        replace(m_make());
    return m_client;
}

void SharedHttpClient::replace(std::shared_ptr<HttpClient> client)
{
    m_client = std::move(client);
    if (!m_client || m_endsWithApp)
        return;
    m_endsWithApp = true;
    whenAppEnds([this] {
        m_client.reset();
        m_endsWithApp = false;
    });
}

} // namespace Tarnwick::Core
