#include "vezOre/models/fax_job_template.h"

using namespace VezOreJson;

namespace {
// The object up to the Base64 text and after it. Base64 needs no escaping in a JSON text.
QByteArray head(const QString& contentType)
{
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
    return head(contentType).size() + base64Size(_document.size()) + qsizetype(sizeof(tail) - 1);
}

void FaxJobTemplate::appendJson(QByteArray& out) const
{
    out += head(contentType);
    appendBase64(out, _document);
    out += tail;
}

void FaxJobTemplate::appendBase64(QByteArray& out, const QByteArray& bytes)
{
    // Whole groups of three bytes per piece, so that only the last piece is padded.
    constexpr qsizetype piece = 3 * 16 * 1024;
    for (qsizetype offset = 0; offset < bytes.size(); offset += piece)
    {
        const qsizetype length = std::min(piece, bytes.size() - offset);
        out += QByteArray::fromRawData(bytes.constData() + offset, length).toBase64();
    }
}
