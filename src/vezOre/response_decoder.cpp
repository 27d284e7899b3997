/*
 * Turns the raw bytes of an answer into JSON or an exception, in stages. decodeBody picks the text
 * encoding through charsetOf, a small parser whose helpers share one index that moves forward
 * through the bytes. interpret takes the decoded text, has parseJson check the nesting and parse
 * it, and then decides by the status. Broken content types and bytes that do not decode leave as
 * FormatException, while text that is not JSON travels as an empty optional until the status gives
 * it a meaning. No state is kept between calls.
 */
#include "vezOre/response_decoder.h"

#include "utils/exception.h"
#include "vezOre/vezore_exception.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace ResponseDecoder {
namespace {
using VezOreJson::Json;

// Entries must be lower-case: charsetOf lower-cases its result and the lookup in decodeBody is
// case-sensitive.
const QStringList utf8Names = {QStringLiteral("utf-8"), QStringLiteral("csutf8")};
const QStringList asciiNames = {QStringLiteral("us-ascii"),
                                QStringLiteral("ascii"),
                                QStringLiteral("us"),
                                QStringLiteral("iso-ir-6"),
                                QStringLiteral("ansi_x3.4-1968"),
                                QStringLiteral("ansi_x3.4-1986"),
                                QStringLiteral("iso_646.irv:1991"),
                                QStringLiteral("iso646-us"),
                                QStringLiteral("ibm367"),
                                QStringLiteral("cp367"),
                                QStringLiteral("csascii")};

bool isTokenChar(char ch)
{
    static const QByteArray separators = QByteArrayLiteral("()<>@,;:\\\"/[]?={} \t");
    // Bytes above 127 fail on every platform: as signed char they are negative and fail the first
    // test, as unsigned char they fail the second.
    return ch > 32 && ch < 127 && !separators.contains(ch);
}

[[noreturn]] void badContentType(const QByteArray& contentType)
{
    // Latin-1 gives every byte a character, so the message can show even a header that is not
    // valid text.
    throw FormatException(u"Invalid media type: " % QString::fromLatin1(contentType));
}

// Leaves `at` on the first byte that is no token character. The result is empty when there was
// none; callers treat that as an error.
QByteArray token(const QByteArray& text, qsizetype& at)
{
    const qsizetype start = at;
    while (at < text.size() && isTokenChar(text[at]))
        ++at;
    return text.mid(start, at - start);
}

void skipBlanks(const QByteArray& text, qsizetype& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
}
} // namespace

std::optional<QString> charsetOf(const QByteArray& contentType)
{
    // type "/" subtype *( ";" name "=" ( token / quoted-string ) )
    qsizetype at = 0;
    skipBlanks(contentType, at);
    // The order of the tests matters: the size is checked before the byte is read, and `at++`
    // steps over the slash so that the next token is the subtype.
    if (token(contentType, at).isEmpty() || at >= contentType.size() || contentType[at++] != '/' ||
        token(contentType, at).isEmpty())
        badContentType(contentType);
    std::optional<QString> charset;
    skipBlanks(contentType, at);
    // Each round starts at a ";" and must find a full parameter, so "text/html;" throws for the
    // empty name, and "charset = utf-8" throws because a blank stands before the "=".
    while (at < contentType.size())
    {
        if (contentType[at++] != ';')
            badContentType(contentType);
        skipBlanks(contentType, at);
        const QByteArray name = token(contentType, at);
        if (name.isEmpty() || at >= contentType.size() || contentType[at++] != '=')
            badContentType(contentType);
        QByteArray value;
        if (at < contentType.size() && contentType[at] == '"')
        {
            ++at;
            while (at < contentType.size() && contentType[at] != '"')
            {
                // A backslash is dropped and the byte after it taken literally, so an escaped
                // quotation mark does not end the value. A backslash as the very last byte is
                // kept, but then the closing quote is missing and the content type is refused.
                if (contentType[at] == '\\' && at + 1 < contentType.size())
                    ++at;
                value.append(contentType[at++]);
            }
            if (at >= contentType.size())
                badContentType(contentType);
            // Steps over the closing quotation mark. Unlike a token, a quoted value may be empty.
            ++at;
        }
        else
        {
            value = token(contentType, at);
            if (value.isEmpty())
                badContentType(contentType);
        }
        // Other parameters are parsed but dropped. When charset occurs twice, the last one wins.
        if (name.compare("charset", Qt::CaseInsensitive) == 0)
            charset = QString::fromLatin1(value).toLower();
        skipBlanks(contentType, at);
    }
    return charset;
}

QString decodeBody(const QByteArray& body, const std::optional<QByteArray>& contentType)
{
    const std::optional<QString> charset = contentType ? charsetOf(*contentType) : std::nullopt;
    if (charset && utf8Names.contains(*charset))
    {
        // Stateless makes a sequence cut off at the end of the body an error instead of keeping it
        // for a next call. ConvertInitialBom leaves a leading byte order mark in the text.
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        // The conversion to QString is what runs the decoder. With `auto` the result would be an
        // unevaluated proxy, and hasError would be asked too early.
        QString text = decoder.decode(body);
        if (decoder.hasError())
            throw FormatException(QStringLiteral("Invalid UTF-8 byte in the answer"));
        return text;
    }
    if (charset && asciiNames.contains(*charset))
    {
        for (const char byte : body)
        {
            // Without the cast, a byte such as 0xE9 would be negative where char is signed and
            // would pass as ASCII.
            if (static_cast<unsigned char>(byte) > 127)
                throw FormatException(QStringLiteral("Invalid value in input: byte above 127 in an ASCII answer"));
        }
    }
    // Also reached by checked ASCII, whose bytes mean the same in ISO-8859-1.
    return QString::fromLatin1(body);
}

QString loggedBody(const QString& body)
{
    // 403 is 400 plus the three dots: a text of 401 to 403 characters stays whole, since cutting
    // it would save nothing.
    return body.size() > 403 ? body.left(400) % u"..." : body;
}

bool nestedWithin(const std::string& text, int maximum)
{
    // Brackets inside strings do not count; a backslash in a string takes the next byte with it, so an
    // escaped quotation mark does not end the string. In valid JSON no bracket stands anywhere else; text
    // that is no JSON fails the parser whatever this finds.
    int depth = 0;
    bool inString = false;
    for (std::size_t at = 0; at < text.size(); ++at)
    {
        const char ch = text[at];
        if (inString)
        {
            if (ch == '\\')
                ++at;
            else if (ch == '"')
                inString = false;
        }
        else if (ch == '"')
            inString = true;
        else if (ch == '[' || ch == '{')
        {
            // Fails at the first bracket that goes too deep: with maximum 1, "[[1]]" returns false
            // at the second "[".
            if (++depth > maximum)
                return false;
        }
        else if ((ch == ']' || ch == '}') && depth > 0)
            --depth;
    }
    return true;
}

std::optional<Json> parseJson(const std::string& text)
{
    // The parser itself keeps its levels on the heap; the bound protects what walks the value afterwards.
    // It is checked before parsing, in one pass over the text: the parser's own callback for this would
    // look through the whole enclosing array after every object it ends.
    if (!nestedWithin(text, maximumNesting))
        return std::nullopt;
    // Json::exception is the base of the library's exceptions, so syntax errors and numbers out of
    // range both end as an absent value.
    try
    {
        return Json::parse(text);
    }
    catch (const Json::exception&)
    {
    }
    return std::nullopt;
}

Json interpret(int status, const QString& body)
{
    if (body.isEmpty())
        throw VezOreException(QStringLiteral("VezORE returned an empty string"));

    // Not JSON (also numbers beyond the range of a double, or too deep): each status below decides what
    // that means.
    std::optional<Json> parsed = parseJson(VezOreJson::utf8(body));

    if (status == 401)
    {
        // Every 401 with a body becomes an authentication failure, even when the body is no JSON;
        // the code then stays 0.
        qint64 code = 0;
        if (parsed && parsed->is_object() && parsed->contains("code"))
            code = VezOreJson::integer(*parsed, "code");
        throw VezOreAuthException(code);
    }
    if (status < 400)
    {
        if (!parsed)
            throw VezOreException(QStringLiteral("Unable to parse response"));
        if (!parsed->is_object())
            throw VezOreException(QStringLiteral("Unexpected response type"));
        // Moves the value out of the optional, which would otherwise be copied with its whole
        // tree.
        return std::move(*parsed);
    }
    // "title" only has to be present; its text is not used. Status 400 with code 42, a title and
    // detail "y" gives "VezORE Error 42: y"; without "detail" the text ends in "null".
    if (parsed && parsed->is_object() && parsed->contains("code") && parsed->contains("title"))
    {
        const qint64 code = VezOreJson::integer(*parsed, "code");
        const auto detail = parsed->find("detail");
        const QString detailText = detail == parsed->end() ? QStringLiteral("null") : VezOreJson::textForm(*detail);
        throw VezOreException(u"VezORE Error " % QString::number(code) % u": " % detailText, code);
    }
    throw VezOreException(u"Unexpected response from VezORE. Status Code " % QString::number(status));
}
} // namespace ResponseDecoder
