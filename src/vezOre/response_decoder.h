#pragma once

#include "vezOre/models/json_reading.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

// Turns a complete answer of the fax service into its JSON object or the failure it stands for. The
// order of the tests is fixed: empty body, then 401, then the other statuses.
namespace ResponseDecoder {
// The body decoded by the "charset" parameter of the content type: UTF-8 and ASCII strictly (a
// FormatException for bytes they do not allow), every other or no charset as ISO-8859-1. A content type
// that cannot be parsed is a FormatException.
QString decodeBody(const QByteArray& body, const std::optional<QByteArray>& contentType);

// The charset parameter of a content type, lower-cased; absent when there is none.
std::optional<QString> charsetOf(const QByteArray& contentType);

// The body as the log line shows it: more than 403 characters become the first 400 and "...".
QString loggedBody(const QString& body);

// The deepest nesting of arrays and objects that an answer may have (an empty object is one level). A
// deeper answer counts as no JSON at all, so that no code that walks an answer level by level can run
// out of stack on it. The service's answers need fewer than ten levels.
inline constexpr int maximumNesting = 64;

// Whether no array or object in the text lies deeper than `maximum` levels, counting brackets outside
// strings in one pass.
bool nestedWithin(const std::string& text, int maximum);

// The JSON value of an answer's text; absent when the text is no JSON or is nested deeper than
// maximumNesting. Every answer of the service is read through here.
std::optional<VezOreJson::Json> parseJson(const std::string& text);

// Steps after decoding: VezOreException / VezOreAuthException for what the service reports, TypeError for
// a "code" that is not an integer, else the answer's object.
VezOreJson::Json interpret(int status, const QString& body);
} // namespace ResponseDecoder
