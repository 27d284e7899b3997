#include "vezOre/job_body.h"

#include <nlohmann/json.hpp>

using VezOreJson::Json;

QByteArray JobBody::write(const Json& options, const QList<FaxJobTemplate>& templates,
                          const QList<FaxJobRecipient>& recipients)
{
    const QByteArray head = QByteArrayLiteral("{\"options\":") + QByteArray::fromStdString(options.dump()) +
                            QByteArrayLiteral(",\"templates\":[");
    Json writtenRecipients = Json::array();
    for (const FaxJobRecipient& recipient : recipients)
        writtenRecipients.push_back(recipient.toJson());
    const QByteArray tail =
        QByteArrayLiteral("],\"recipients\":") + QByteArray::fromStdString(writtenRecipients.dump()) + '}';

    qsizetype size = head.size() + tail.size() + std::max<qsizetype>(templates.size() - 1, 0);
    for (const FaxJobTemplate& document : templates)
        size += document.writtenSize();

    QByteArray body;
    body.reserve(size);
    body += head;
    for (qsizetype i = 0; i < templates.size(); ++i)
    {
        if (i > 0)
            body += ',';
        templates.at(i).appendJson(body);
    }
    body += tail;
    Q_ASSERT(body.size() == size);
    return body;
}
