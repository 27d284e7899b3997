/*
 * Assembles a job's JSON text by hand around documents that write themselves into the buffer,
 * while options and recipients are small enough to go through JSON values. frame() supplies the
 * text on both sides of the document list, and write() fills the gap between them.
 */
#include "vezOre/job_body.h"

#include <nlohmann/json.hpp>

using VezOreJson::Json;

JobBody::Frame JobBody::frame(const Json& options, const QList<FaxJobRecipient>& recipients)
{
    Frame frame;
    frame.before = QByteArrayLiteral("{\"options\":") + QByteArray::fromStdString(options.dump()) +
                   QByteArrayLiteral(",\"templates\":[");
    Json writtenRecipients = Json::array();
    for (const FaxJobRecipient& recipient : recipients)
        writtenRecipients.push_back(recipient.toJson());
    frame.after = QByteArrayLiteral("],\"recipients\":") + QByteArray::fromStdString(writtenRecipients.dump()) + '}';
    return frame;
}

QByteArray JobBody::write(const Json& options, const QList<FaxJobTemplate>& templates,
                          const QList<FaxJobRecipient>& recipients)
{
    const Frame around = frame(options, recipients);
    // Commas stand only between documents: three need two, one needs none, and without the lower
    // limit an empty list would count -1.
    qsizetype size = around.before.size() + around.after.size() + std::max<qsizetype>(templates.size() - 1, 0);
    for (const FaxJobTemplate& document : templates)
        size += document.writtenSize();

    QByteArray body;
    body.reserve(size);
    body += around.before;
    for (qsizetype i = 0; i < templates.size(); ++i)
    {
        if (i > 0)
            body += ',';
        templates.at(i).appendJson(body);
    }
    body += around.after;
    // Holds only while writtenSize() counts exactly the bytes that appendJson() writes.
    Q_ASSERT(body.size() == size);
    return body;
}
