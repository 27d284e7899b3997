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
    // One document of the job, in the order they were sent (a cover page first).
    struct Document
    {
        // The file name, without its folder.
        QString name;
        qint64 size = 0;
        // Absent when the pages could not be counted.
        std::optional<int> pageCount;
        // The SHA-256 of the bytes as they were sent (32 bytes).
        QByteArray sha256;

        friend bool operator==(const Document&, const Document&) = default;
    };
    QList<Document> documents;

    // All pages of the job; absent when a document's pages could not be counted.
    std::optional<int> pageCount() const
    {
        int pages = 0;
        for (const Document& document : documents)
        {
            if (!document.pageCount)
                return std::nullopt;
            pages += *document.pageCount;
        }
        return pages;
    }
};
