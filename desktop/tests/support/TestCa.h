#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace Tarnwick::Test {

// A throw-away certificate authority made with the openssl command, and a server certificate
// it signed for 127.0.0.1 and localhost. Throws std::runtime_error when openssl fails.
class TestCa {
public:
    TestCa();
    // One per process, made on first use; servers use it unless given another.
    static const TestCa &shared();

    QSslCertificate caCertificate() const { return m_ca; }
    QSslCertificate serverCertificate() const { return m_serverCertificate; }
    QSslKey serverKey() const { return m_serverKey; }
    // Holds ca.pem, server.pem and server.key.
    QString folder() const { return m_folder->path(); }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QSslCertificate m_ca;
    QSslCertificate m_serverCertificate;
    QSslKey m_serverKey;
};

} // namespace Tarnwick::Test
