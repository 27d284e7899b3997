/*
 * Gives failures their text. The program's own types build it in the virtual toString(), which
 * what() and errorText() share; for other exceptions errorText() goes by the dynamic type, and the
 * pointer overload rethrows to reach the object.
 */
#include "utils/exception.h"

#include <nlohmann/json.hpp>

#include <new>

Exception::Exception(QString message) : _message(std::move(message)) {}

QString Exception::toString() const
{
    return u"Exception: " % _message;
}

const char* Exception::what() const noexcept
{
    try
    {
        // Built on first use and kept in the object, so the returned pointer outlives this call.
        if (_what.isEmpty())
            _what = toString().toUtf8();
        return _what.constData();
    }
    catch (...)
    {
        // Building the text can throw, and an exception leaving a noexcept function would end the
        // program.
        return "Exception";
    }
}

QString FormatException::toString() const
{
    return u"FormatException: " % _message;
}

QString TypeError::toString() const
{
    return u"TypeError: " % _message;
}

QString errorText(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return own->toString();
    if (dynamic_cast<const nlohmann::json::parse_error*>(&error))
        return u"FormatException: " % QString::fromUtf8(error.what());
    if (dynamic_cast<const nlohmann::json::type_error*>(&error))
        return u"TypeError: " % QString::fromUtf8(error.what());
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("Nicht genügend Arbeitsspeicher");
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr& error)
{
    // Rethrowing a null pointer is undefined behaviour.
    if (!error)
        return QString();
    try
    {
        std::rethrow_exception(error);
    }
    catch (const std::exception& e)
    {
        return errorText(e);
    }
    catch (...)
    {
        return QStringLiteral("Unbekannter Fehler");
    }
}
