#include "vezOre/models/fax_job_template.h"

using namespace VezOreJson;

FaxJobTemplate FaxJobTemplate::fromPDF(const QByteArray& bytes)
{
    FaxJobTemplate result;
    result.contentType = QStringLiteral("application/pdf");
    result.setEncodedContent(bytes);
    return result;
}

void FaxJobTemplate::setEncodedContent(const QByteArray& bytes)
{
    content = QString::fromLatin1(bytes.toBase64());
}

Json FaxJobTemplate::toJson() const
{
    Json json = Json::object();
    json["contentType"] = utf8(contentType);
    json["content"] = utf8(content);
    return json;
}
