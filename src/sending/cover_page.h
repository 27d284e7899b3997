#pragma once

#include "providers/api_account.h"
#include "vezOre/models/fax_job_recipient.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QString>

// The cover page ("Deckblatt") the program puts before a job's documents: one A4 page of selectable
// text with the font embedded, "Telefax" and the lines "An", "Von", "Datum", "Seiten", "Betreff", then the
// message. Several recipients are listed up to ten, then "und {n} weitere"; a message too long for the
// page is set smaller, down to 8 pt, and then cut with "…": the cover never takes a second page. Outside
// text is drawn as plain text (a control character as a blank). Safe on any thread.
namespace CoverPage {
struct Content
{
    QList<FaxJobRecipient> recipients;
    // The sender's name and fax number; the account's name stands in for a name not set.
    QString senderName;
    QString senderFaxNumber;
    // The send time, and all pages of the job (the cover's own included).
    QDateTime date;
    int pages = 1;
    QString subject;
    QString message;
};

// The cover of a job sent with `account` (its sender's name — the account's name when none is set — and
// fax number; none without an account), counting the pages of `documentPages` (those not counted yet
// left out) and its own.
Content contentFor(const ApiAccount* account, QList<FaxJobRecipient> recipients, QDateTime date,
                   const QList<std::optional<int>>& documentPages, QString subject, QString message);

// The name the cover goes by in the journal.
inline const QString fileName = QStringLiteral("Deckblatt.pdf");

// The recipients' lines as the cover lists them.
QStringList recipientLines(const QList<FaxJobRecipient>& recipients);

void write(const Content& content, QIODevice* device);
QByteArray bytes(const Content& content);
// Writes the page to `path` (through a temporary name); fails with Exception naming the path.
void save(const Content& content, const QString& path);

// The font sizes of the message, in points: it starts at the largest and is set smaller as needed.
inline constexpr double largestMessageSize = 11.0;
inline constexpr double smallestMessageSize = 8.0;
} // namespace CoverPage
