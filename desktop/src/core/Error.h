#pragma once

#include <QString>
#include <QByteArray>
#include <exception>

namespace Tarnwick::Core {

// Base of every failure the program reports: the message is a finished, user-facing sentence.
class Error : public std::exception {
public:
    explicit Error(QString message, std::exception_ptr inner = nullptr);

    const QString &message() const noexcept { return m_message; }
    std::exception_ptr inner() const noexcept { return m_inner; }
    // Namespace-qualified name, as logs and crash reports print it.
    virtual QString typeName() const { return QStringLiteral("Tarnwick.Core.Error"); }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    std::exception_ptr m_inner;
};

class OperationCanceled : public Error {
public:
    OperationCanceled();
    explicit OperationCanceled(QString message);
    QString typeName() const override { return QStringLiteral("System.OperationCanceledException"); }
};

// The name and message of any exception, whether ours or the standard library's.
QString exceptionTypeName(const std::exception_ptr &e);
QString exceptionMessage(const std::exception_ptr &e);
std::exception_ptr exceptionInner(const std::exception_ptr &e);
// Whether the failure is a cancellation (OperationCanceled or a type derived from it).
bool isCanceled(const std::exception_ptr &e);

} // namespace Tarnwick::Core
