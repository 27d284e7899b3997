#pragma once

#include "providers/sqlite_store.h"
#include "sending/submitted_job.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

class Config;

// One job in the send journal: what went out, with which account and when.
struct JournalEntry
{
    // The account's name (never its key).
    QString accountName;
    // When the service accepted the job, in UTC.
    QDateTime submittedAt;
    SubmittedJob job;
};

// What the user is told when a job went out but its entry could not be written.
inline const QString journalFailedMessage =
    QStringLiteral("Der Auftrag wurde eingeplant, konnte aber nicht im Sendeprotokoll vermerkt werden.");

// The journal could not be opened, read or written; the message names the reason.
using SendJournalException = SqliteStoreException;

// The user's send journal: every job the program or brevimo-cli submitted, kept in an SQLite database
// beside the account store ("journal.sqlite"), shared by every window and process as SqliteStore says
// (a damaged file set aside as "journal.sqlite.beschaedigt-{UTC time}"). The operations take as long as
// the disk and a queued writer take: not for the event loop's thread.
class SendJournal
{
public:
    explicit SendJournal(QString path);

    // The journal that belongs to the account store at `settingsPath`: in the same folder.
    static QString pathBeside(const QString& settingsPath);
    // The journal of the program's account store `config`; the empty path without a store (no journal).
    static QString pathOf(const Config* config);
    // The schema version this program writes.
    static int schemaVersion();

    // The entry of the job `jobId` in the journal at `path` (none for the empty path: a job sent
    // elsewhere), or why the journal could not be read. Never fails.
    struct Lookup
    {
        std::optional<JournalEntry> entry;
        // Empty when the journal could be read.
        QString failure;
    };
    static Lookup lookUp(const QString& path, const QString& jobId);

    const QString& path() const { return _path; }
    // How long an operation waits for another writer before it fails (by default 10 seconds).
    void setBusyTimeout(std::chrono::milliseconds timeout) { _busyTimeout = timeout; }

    // Adds the entry; fails with SendJournalException.
    void add(const JournalEntry& entry) const;
    // All entries, the newest submission first; fails with SendJournalException.
    QList<JournalEntry> entries() const;
    // The entry of the service's job `jobId` (the newest when there are several); absent when the
    // journal holds none. Fails with SendJournalException.
    std::optional<JournalEntry> find(const QString& jobId) const;

private:
    QString _path;
    std::chrono::milliseconds _busyTimeout{10000};
};
