#pragma once

#include "utils/iso_date.h"

#include <QString>

// Declarations only, so that the models' headers stay light for the widgets; code that reads or builds
// values includes <nlohmann/json.hpp>.
#include <nlohmann/json_fwd.hpp>

#include <optional>

// Typed access to the members of a decoded answer. A value of the wrong JSON type, or a missing or null
// value where one is required, fails with a TypeError that names the member.
namespace VezOreJson {
using Json = nlohmann::ordered_json;

const Json& object(const Json& parent, const char* key);
// An array whose elements are all objects.
const Json& arrayOfObjects(const Json& parent, const char* key);
QString text(const Json& parent, const char* key);
std::optional<QString> optionalText(const Json& parent, const char* key);
qint64 integer(const Json& parent, const char* key);
std::optional<qint64> optionalInteger(const Json& parent, const char* key);
// A number, whole or not, taken as an integer with its fraction cut off.
std::optional<qint64> optionalNumber(const Json& parent, const char* key);
bool boolean(const Json& parent, const char* key);
// null or missing reads as false.
bool flag(const Json& parent, const char* key);

bool isInteger(const Json& value);
Json fromText(const std::optional<QString>& value);
std::string utf8(const QString& value);

// The plain text form of a JSON value: texts without quotes, null as "null", objects as
// "{key: value, …}" and arrays as "[a, b]".
QString textForm(const Json& value);
} // namespace VezOreJson
