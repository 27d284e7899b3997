#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace VezOreSim {

enum class JobStatus
{
    scheduling,
    scheduled,
    processing,
    halted,
    locked,
    finished,
    error,
    canceled
};

// The wire text of a status: its name.
QString statusText(JobStatus status);

// One recipient of a job with its delivery result. A recipient without result has a null "resultText",
// "resultCode" and "senderTime".
struct SimRecipient
{
    QString faxNumber;
    QJsonValue name = QJsonValue::Null;
    QJsonValue recipientReference = QJsonValue::Null;
    std::optional<int> resultCode;
    QString resultText;
    QDateTime senderTime;

    bool hasResult() const { return resultCode.has_value(); }
    QJsonObject toJson() const;
};

// One fax job as the service keeps it.
struct SimJob
{
    QString id;
    QString ownerKey;
    // The options as the client sent them; "timeToSend" is rewritten from the parsed time.
    QJsonObject options;
    QDateTime timeToSend;
    // Written back with "Z" in UTC when it came with a zone, else as local time without designator.
    bool timeToSendInUtc = false;
    QDateTime createTime;
    // Breaks ties of equal creation times: the order in which the jobs came in.
    qint64 sequence = 0;
    JobStatus status = JobStatus::scheduling;
    // The status to return to when a halted job is resumed.
    JobStatus statusBeforeHold = JobStatus::scheduling;
    QList<SimRecipient> recipients;
    // The submitted document; empty when the service keeps none.
    QByteArray document;
    int pages = 1;
    std::optional<int> errorCode;
    // When the job takes its next step on its own: scheduling ends, sending starts, or the next
    // recipient is dialled.
    QDateTime nextStepAt;

    QString title() const { return options.value(QStringLiteral("title")).toString(); }
    bool isFinal() const;
    QJsonObject toJson() const;
};

// The forms in which the service writes points in time.
QString localTimeText(const QDateTime& time);
QString utcTimeText(const QDateTime& time);

} // namespace VezOreSim
