/*
 * Writes a document as a JSON object with its bytes in Base64, either as a Json value or straight
 * into a byte buffer. The direct way is put together from head(), the encoded bytes and tail, and
 * writtenSize() adds up the same three parts. A change to the written form therefore has to be
 * made in toJson() as well, or the two forms drift apart.
 */
#include "vezOre/models/fax_job_template.h"

#include <nlohmann/json.hpp>

using namespace VezOreJson;

namespace {
// The object up to the Base64 text and after it. Base64 needs no escaping in a JSON text.
QByteArray head(const QString& contentType)
{
    // The content type goes through dump(), which adds the quotes and escapes what needs it.
    return QByteArrayLiteral("{\"contentType\":") + QByteArray::fromStdString(Json(utf8(contentType)).dump()) +
           QByteArrayLiteral(",\"content\":\"");
}
constexpr char tail[] = "\"}";
} // namespace

FaxJobTemplate FaxJobTemplate::fromPDF(const QByteArray& bytes)
{
    FaxJobTemplate result;
    result.contentType = QStringLiteral("application/pdf");
    result.setEncodedContent(bytes);
    return result;
}

QString FaxJobTemplate::content() const
{
    return QString::fromLatin1(_document.toBase64());
}

Json FaxJobTemplate::toJson() const
{
    Json json = Json::object();
    json["contentType"] = utf8(contentType);
    json["content"] = _document.toBase64().toStdString();
    return json;
}

qsizetype FaxJobTemplate::writtenSize() const
{
    // sizeof(tail) counts the terminating zero, which is not written. For "application/pdf" and 5
    // bytes: 44 for the head, (5 + 2) / 3 * 4 = 8 for the Base64 text and 2 for the tail give 54.
    return head(contentType).size() + base64Size(_document.size()) + qsizetype(sizeof(tail) - 1);
}

QByteArray FaxJobTemplate::jsonBeforeContent() const
{
    return head(contentType);
}

QByteArray FaxJobTemplate::jsonAfterContent()
{
    return QByteArray(tail);
}

void FaxJobTemplate::appendJson(QByteArray& out) const
{
    out += head(contentType);
    appendBase64(out, _document);
    out += tail;
}

void FaxJobTemplate::appendBase64(QByteArray& out, const QByteArray& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Kept as an offset, since resize() may move the buffer; the write pointer is taken only
    // afterwards.
    const qsizetype start = out.size();
    out.resize(start + base64Size(bytes.size()));
    char* to = out.data() + start;
    // Read as unsigned: a byte from 0x80 up would otherwise be sign-extended and spoil the other
    // bits of its group.
    const auto* from = reinterpret_cast<const uchar*>(bytes.constData());
    // The part that splits into groups of three: 5 bytes give 3 here and leave a rest of 2. Texts
    // of pieces appended one after another equal the text of the whole only if every piece but the
    // last is a multiple of 3 long.
    const qsizetype whole = bytes.size() - bytes.size() % 3;
    for (qsizetype i = 0; i < whole; i += 3)
    {
        // Three bytes make 24 bits, cut into four indexes of 6 bits: "Man" is 0x4D616E, giving 19,
        // 22, 5, 46 and so "TWFu".
        const uint group = uint(from[i]) << 16 | uint(from[i + 1]) << 8 | uint(from[i + 2]);
        to[0] = alphabet[group >> 18];
        to[1] = alphabet[(group >> 12) & 63];
        to[2] = alphabet[(group >> 6) & 63];
        to[3] = alphabet[group & 63];
        to += 4;
    }
    if (const qsizetype rest = bytes.size() - whole; rest > 0)
    {
        // The missing bytes count as zero bits and their characters become '=': a single "M" gives
        // 19 and 16, so "TQ==".
        const uint group = uint(from[whole]) << 16 | (rest == 2 ? uint(from[whole + 1]) << 8 : 0U);
        to[0] = alphabet[group >> 18];
        to[1] = alphabet[(group >> 12) & 63];
        to[2] = rest == 2 ? alphabet[(group >> 6) & 63] : '=';
        to[3] = '=';
    }
}
