#include "Error.h"

#include <new>
#include <stdexcept>
#include <typeinfo>

namespace Tarnwick::Core {

Error::Error(QString message, std::exception_ptr inner)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_inner(std::move(inner))
{
}

OperationCanceled::OperationCanceled() : Error(QStringLiteral("The operation was canceled.")) {}

OperationCanceled::OperationCanceled(QString message) : Error(std::move(message)) {}

QString exceptionTypeName(const std::exception_ptr &e)
{
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const Error &error) {
        return error.typeName();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("System.OutOfMemoryException");
    } catch (const std::invalid_argument &) {
        return QStringLiteral("System.ArgumentException");
    } catch (const std::out_of_range &) {
        return QStringLiteral("System.ArgumentOutOfRangeException");
    } catch (const std::exception &other) {
        return QString::fromLatin1(typeid(other).name());
    } catch (...) {
        return QStringLiteral("System.Exception");
    }
}

QString exceptionMessage(const std::exception_ptr &e)
{
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const Error &error) {
        return error.message();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("An unknown failure occurred.");
    }
}

std::exception_ptr exceptionInner(const std::exception_ptr &e)
{
    if (!e)
        return nullptr;
    try {
        std::rethrow_exception(e);
    } catch (const Error &error) {
        return error.inner();
    } catch (const std::nested_exception &nested) {
        return nested.nested_ptr();
    } catch (...) {
        return nullptr;
    }
}

} // namespace Tarnwick::Core
