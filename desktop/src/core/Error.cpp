#include "core/Error.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <new>
#include <stdexcept>
#include <typeinfo>

namespace Tarnwick::Core {

namespace {

// "std::runtime_error" rather than the mangled "St13runtime_error".
QString readableTypeName(const std::type_info &type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? QString::fromLatin1(name.get()) : QString::fromLatin1(type.name());
}

} // namespace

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
        return readableTypeName(typeid(other));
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

bool isCanceled(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const OperationCanceled &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace Tarnwick::Core
