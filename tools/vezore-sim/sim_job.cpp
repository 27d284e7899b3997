/*
 * Turns jobs and recipients into the JSON of the service's answers and fixes the text forms of
 * statuses and times. The counts of delivered and failed recipients are not stored: SimJob::toJson
 * works them out from the recipients on each call. Nothing here changes a job.
 */
#include "sim_job.h"

#include "sim_address.h"

using namespace Qt::StringLiterals;

namespace VezOreSim {

QString statusText(JobStatus status)
{
    switch (status)
    {
    case JobStatus::scheduling:
        return u"scheduling"_s;
    case JobStatus::scheduled:
        return u"scheduled"_s;
    case JobStatus::processing:
        return u"processing"_s;
    case JobStatus::halted:
        return u"halted"_s;
    case JobStatus::locked:
        return u"locked"_s;
    case JobStatus::finished:
        return u"finished"_s;
    case JobStatus::error:
        return u"error"_s;
    case JobStatus::canceled:
        return u"canceled"_s;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new status is left out.
    return QString();
}

QString localTimeText(const QDateTime& time)
{
    return time.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss"_s);
}

QString utcTimeText(const QDateTime& time)
{
    // The quoted Z is a fixed letter, so the conversion to UTC has to come first: 14:00 at +02:00
    // is written as 12:00:00Z.
    return time.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss'Z'"_s);
}

QJsonObject SimRecipient::toJson() const
{
    const QString norm = normalizePhoneNumber(faxNumber);
    return QJsonObject{
        {u"faxNumber"_s, faxNumber},
        {u"name"_s, name},
        {u"recipientReference"_s, recipientReference},
        {u"faxNumberNorm"_s, norm.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(norm)},
        {u"resultText"_s, resultText.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(resultText)},
        {u"resultCode"_s, resultCode ? QJsonValue(*resultCode) : QJsonValue(QJsonValue::Null)},
        {u"senderTime"_s, senderTime.isValid() ? QJsonValue(utcTimeText(senderTime)) : QJsonValue(QJsonValue::Null)},
    };
}

bool SimJob::isFinal() const
{
    // A halted job is not final, since it can be resumed.
    return status == JobStatus::finished || status == JobStatus::error || status == JobStatus::canceled;
}

QJsonObject SimJob::toJson() const
{
    // The defaults come first, so these keys are in the answer even when the client left them out.
    QJsonObject writtenOptions{
        {u"title"_s, QJsonValue::Null},         {u"faxHeader"_s, false},
        {u"faxHeaderFrom"_s, QJsonValue::Null}, {u"stationID"_s, QJsonValue::Null},
        {u"clip"_s, QJsonValue::Null},          {u"defaultInternationalDialingCode"_s, QJsonValue::Null},
        {u"costCenter"_s, QJsonValue::Null},    {u"saveDocuments"_s, false},
    };
    for (auto it = options.constBegin(); it != options.constEnd(); ++it)
    {
        // A null from the client leaves the default in place: "saveDocuments": null is written as
        // false. Keys without a default are passed on as sent.
        if (!it.value().isNull())
            writtenOptions.insert(it.key(), it.value());
    }
    // Inserted last, so that it replaces the client's own spelling of the time.
    writtenOptions.insert(u"timeToSend"_s, timeToSendInUtc ? utcTimeText(timeToSend) : localTimeText(timeToSend));

    int successful = 0;
    int failed = 0;
    for (const SimRecipient& recipient : recipients)
    {
        // An optional without a value is not equal to 0, so a recipient without result counts in
        // neither sum. Codes 0, 0, 5 and none give 2 successful, 1 failed and a recipientCount of
        // 4.
        if (recipient.resultCode == 0)
            ++successful;
        else if (recipient.resultCode)
            ++failed;
    }
    const QJsonObject statistics{
        {u"pages"_s, pages},
        {u"surcharge"_s, 0},
        {u"recipientCount"_s, recipients.size()},
        {u"recipientCountSuccessful"_s, successful},
        {u"recipientCountError"_s, failed},
    };
    const QJsonObject info{
        {u"templateIsAvailable"_s, !document.isEmpty()},
        {u"previewIsAvailable"_s, !document.isEmpty()},
    };
    return QJsonObject{
        {u"options"_s, writtenOptions},
        {u"id"_s, id},
        {u"status"_s, statusText(status)},
        {u"statistics"_s, statistics},
        {u"info"_s, info},
        {u"errorCode"_s, errorCode ? QJsonValue(*errorCode) : QJsonValue(QJsonValue::Null)},
        {u"createTime"_s, utcTimeText(createTime)},
    };
}

} // namespace VezOreSim
