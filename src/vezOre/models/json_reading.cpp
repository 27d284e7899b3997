/*
 * Reads members of a decoded answer with a check of their JSON type, and turns Qt texts into JSON
 * values. The typed readers look a member up through member() and report a mismatch through
 * wrongType(), so their errors read alike. The readers whose names begin with "optional" give an
 * absent value for a missing or null member, and flag() gives false. A value that is present with
 * the wrong type fails in the optional readers too.
 */
#include "vezOre/models/json_reading.h"

#include "utils/exception.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace VezOreJson {
namespace {
QString typeName(const Json& value)
{
    return QString::fromUtf8(value.type_name());
}

// A null pointer stands for a missing member and is reported as "no value", while a JSON null is
// reported as "null". Since this never returns, callers may dereference their pointer after the
// check.
[[noreturn]] void wrongType(const char* key, const char* expected, const Json* value)
{
    throw TypeError(u"\"" % QLatin1String(key) % u"\" must be " % QLatin1String(expected) % u", found " %
                    (value ? typeName(*value) : QStringLiteral("no value")));
}

// Gives a null pointer for a missing key, but throws if the parent itself is no object. The
// pointer leads into the parent, so it holds only while the parent lives and is not changed.
const Json* member(const Json& parent, const char* key)
{
    if (!parent.is_object())
        throw TypeError(u"Expected a JSON object holding \"" % QLatin1String(key) % u"\", found " % typeName(parent));
    const auto found = parent.find(key);
    return found == parent.end() ? nullptr : &*found;
}
} // namespace

std::string utf8(const QString& value)
{
    const QByteArray bytes = value.toUtf8();
    // The length is passed along so that a zero character inside the text does not cut it short.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool isInteger(const Json& value)
{
    // The parser stores non-negative integers as unsigned, so these can exceed qint64:
    // 9223372036854775807 passes, one more does not. A number written as 3.0 is a floating-point
    // value and is no integer here.
    return value.is_number_integer() &&
           (!value.is_number_unsigned() ||
            value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()));
}

// The reference leads into the parent and must not outlive it, so do not pass a temporary whose
// member is used later.
const Json& object(const Json& parent, const char* key)
{
    const Json* value = member(parent, key);
    if (!value || !value->is_object())
        wrongType(key, "an object", value);
    return *value;
}

const Json& arrayOfObjects(const Json& parent, const char* key)
{
    const Json* value = member(parent, key);
    if (!value || !value->is_array())
        wrongType(key, "an array", value);
    // An empty array passes. A wrong element is reported under the array's key with the element's
    // own type, without its position.
    for (const Json& element : *value)
    {
        if (!element.is_object())
            wrongType(key, "an array of objects", &element);
    }
    return *value;
}

QString text(const Json& parent, const char* key)
{
    const Json* value = member(parent, key);
    if (!value || !value->is_string())
        wrongType(key, "a text", value);
    return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<QString> optionalText(const Json& parent, const char* key)
{
    const Json* value = member(parent, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        wrongType(key, "a text or null", value);
    return QString::fromStdString(value->get_ref<const std::string&>());
}

qint64 integer(const Json& parent, const char* key)
{
    const Json* value = member(parent, key);
    if (!value || !isInteger(*value))
        wrongType(key, "an integer", value);
    return value->get<qint64>();
}

std::optional<qint64> optionalInteger(const Json& parent, const char* key)
{
    const Json* value = member(parent, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!isInteger(*value))
        wrongType(key, "an integer or null", value);
    return value->get<qint64>();
}

std::optional<qint64> optionalNumber(const Json& parent, const char* key)
{
    const Json* value = member(parent, key);
    if (!value || value->is_null())
        return std::nullopt;
    // Whole numbers are taken directly, since a double cannot hold every integer beyond 2^53
    // exactly.
    if (isInteger(*value))
        return value->get<qint64>();
    if (!value->is_number())
        wrongType(key, "a number or null", value);
    // Integers above the qint64 range arrive here too and fail the range test. That test is
    // written as a negation so that NaN fails as well, and its bounds lie inside the range of
    // qint64, which the cast below needs. A value of -2.9 becomes -2.
    const double number = value->get<double>();
    // Cut off the fraction; values beyond the integer range are no count the service can mean.
    if (!(number > -9.2e18 && number < 9.2e18))
        wrongType(key, "a number in range", value);
    return static_cast<qint64>(number);
}

bool boolean(const Json& parent, const char* key)
{
    const Json* value = member(parent, key);
    if (!value || !value->is_boolean())
        wrongType(key, "true or false", value);
    return value->get<bool>();
}

// Unlike boolean(), it accepts a missing or null member, but 0, 1 or "true" still fail with a
// TypeError.
bool flag(const Json& parent, const char* key)
{
    const Json* value = member(parent, key);
    if (!value || value->is_null())
        return false;
    if (!value->is_boolean())
        wrongType(key, "true, false or null", value);
    return value->get<bool>();
}

// Absent becomes null and an empty text stays "", so optionalText() reads both back as they were.
Json fromText(const std::optional<QString>& value)
{
    return value ? Json(utf8(*value)) : Json(nullptr);
}

// Works recursively and is meant for reading, not for parsing again: {"a": [1, "x"], "b": null}
// becomes "{a: [1, x], b: null}", and the text "null" looks the same as a null.
QString textForm(const Json& value)
{
    switch (value.type())
    {
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::object:
    {
        QStringList entries;
        for (const auto& [key, entry] : value.items())
            entries.append(QString::fromStdString(key) % u": " % textForm(entry));
        return u'{' % entries.join(u", ") % u'}';
    }
    case Json::value_t::array:
    {
        QStringList entries;
        for (const Json& entry : value)
            entries.append(textForm(entry));
        return u'[' % entries.join(u", ") % u']';
    }
    default:
        // Numbers, booleans and null have no quotes in their JSON text, so it serves as it is.
        return QString::fromStdString(value.dump());
    }
}
} // namespace VezOreJson
