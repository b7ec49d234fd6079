#include <desktop-ui/mvvm/ErrorText.h>

#include <core/diagnostics/DiagnosticLog.h>
#include <core/Error.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Desktop;
using Core::Diagnostics::DiagnosticLog;

namespace {

class RequestFailed : public Core::Error {
public:
    using Core::Error::Error;
    QString typeName() const override { return QStringLiteral("Azure.RequestFailedException"); }
};

std::exception_ptr requestFailed(const char *message)
{
    return std::make_exception_ptr(RequestFailed(QString::fromUtf8(message)));
}

} // namespace

TEST(ErrorTextTest, OtherFailuresKeepTheirMessageAndAreLogged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(DiagnosticLog::turnOn(dir.path()));
    const QString text
        = ErrorText::shortText(std::make_exception_ptr(Core::Error(QStringLiteral("First line.\r\nSecond line."))));
    const auto file = DiagnosticLog::currentFile();
    DiagnosticLog::turnOff();
    EXPECT_EQ(text, QStringLiteral("First line.\r\nSecond line."));
    ASSERT_TRUE(file);
    QFile log(*file);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(content.contains(QStringLiteral("Screen"))) << content.toStdString();
    EXPECT_TRUE(content.contains(QStringLiteral("What the screen shows failed: "))) << content.toStdString();
}

TEST(ErrorTextTest, RequestFailuresAreShortened)
{
    struct Case {
        const char *message;
        const char *expected;
    };
    const Case cases[] = {
        {"  Vault not found. \r\nStatus: 404 (Not Found)\r\nErrorCode: VaultNotFound", "Vault not found."},
        {"Forbidden.\r\nErrorCode: ForbiddenByFirewall\r\n  Client address: 203.0.113.7 \r\nMore",
            "The vault's firewall blocks your address 203.0.113.7. Add it under the vault's Networking, or use an "
            "allowed network."},
        {"Forbidden.\r\nErrorCode: forbiddenbyfirewall\r\nClient address: 203.0.113.7", "Forbidden."},
        {"Forbidden.\nErrorCode: ForbiddenByFirewall",
            "The vault's firewall blocks your network. Add your address under the vault's Networking, or use an "
            "allowed network."},
        {"Forbidden.\nForbiddenByFirewall\nClient address:",
            "The vault's firewall blocks your address . Add it under the vault's Networking, or use an allowed "
            "network."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErrorText::shortText(requestFailed(c.message)), QString::fromUtf8(c.expected)) << c.message;
}
