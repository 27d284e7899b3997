#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What went out with a job that the fax service accepted: the job's id and what was sent with it. A
// plain value, as the send journal keeps it.
struct SubmittedJob
{
    struct Recipient
    {
        QString faxNumber;
        // The empty text when the recipient was sent without a name.
        QString name;

        friend bool operator==(const Recipient&, const Recipient&) = default;
    };

    QString jobId;
    // The empty text when the job was sent without a title.
    QString title;
    // The send time as it was sent.
    QDateTime sendTime;
    QList<Recipient> recipients;
    // The document's file name, without its folder.
    QString documentName;
    qint64 documentSize = 0;
    // Absent when the document's pages could not be counted.
    std::optional<int> pageCount;
    // The SHA-256 of the document's bytes as they were sent (32 bytes).
    QByteArray documentSha256;
};
