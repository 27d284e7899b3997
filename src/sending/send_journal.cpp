/*
 * Keeps the jobs that went out in an SQLite file: one row per job in entries, with its recipients
 * and documents in tables tied to it by row id. add() writes a job's rows within one write of the
 * store. entries() and find() share one function that reads the three tables in turn and joins
 * them in memory. The object holds no open connection: each of these calls makes its own
 * SqliteStore from the path, the table layout and the busy timeout. lookUp() wraps find() for
 * callers that want a failure as text instead of an exception.
 */
#include "sending/send_journal.h"

#include "providers/config.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace SqliteStatements;

namespace {
using namespace Qt::StringLiterals;

// "BrJl" in the database header: tells this system's journal from any other SQLite file.
constexpr qint32 applicationId = 0x42724a6c;

// Each inner list of statements is one step of the table layout, and their number is the schema
// version, here 2. A change to the tables belongs in a new list at the end: a file that has
// already taken a step would not get what is added to that step later.
const SqliteStore::Kind kind{
    u"Das Sendeprotokoll"_s,
    u"Send journal"_s,
    applicationId,
    {
        {
            u"CREATE TABLE entries ("
            "id INTEGER PRIMARY KEY, job_id TEXT NOT NULL, account_name TEXT NOT NULL, title TEXT NOT NULL, "
            "submitted_at TEXT NOT NULL, send_time TEXT NOT NULL, document_name TEXT NOT NULL, "
            "document_size INTEGER NOT NULL, page_count INTEGER, document_sha256 BLOB NOT NULL)"_s,
            u"CREATE INDEX entries_by_job ON entries (job_id)"_s,
            u"CREATE INDEX entries_by_time ON entries (submitted_at)"_s,
            u"CREATE TABLE recipients ("
            "entry_id INTEGER NOT NULL REFERENCES entries (id) ON DELETE CASCADE, position INTEGER NOT NULL, "
            "fax_number TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (entry_id, position))"_s,
        },
        // Jobs of several documents: every document in order. The entry's own document columns keep the
        // first one, so that an entry written before reads as a job of that one document.
        {
            u"CREATE TABLE documents ("
            "entry_id INTEGER NOT NULL REFERENCES entries (id) ON DELETE CASCADE, position INTEGER NOT NULL, "
            "name TEXT NOT NULL, size INTEGER NOT NULL, page_count INTEGER, sha256 BLOB NOT NULL, "
            "PRIMARY KEY (entry_id, position))"_s,
        },
    }};

// An unknown count is bound as a null of type int and stored as NULL; a 0 would be read back as a
// known count.
QVariant pagesValue(const std::optional<int>& pages)
{
    return pages ? QVariant(*pages) : QVariant(QMetaType::fromType<int>());
}

// UTC with milliseconds gives texts of equal width that sort as the times do, "T09:59:00.000Z"
// before "T10:00:00.000Z". The ORDER BY on submitted_at and its index depend on this, so the
// format must not vary between entries.
QString isoUtc(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// A local QDateTime prints without its offset and would be read back in whatever zone the reader
// is in. With the offset fixed first, 14:30 in a zone two hours ahead is stored as
// "14:30:00.000+02:00" and keeps both its instant and its wall time.
QString isoWithOffset(const QDateTime& time)
{
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// Reads both forms written above, "Z" and "+02:00". A text that does not parse gives an invalid
// QDateTime, not an exception.
QDateTime fromIso(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}
} // namespace

SendJournal::SendJournal(QString path) : _path(std::move(path)) {}

// The journal shares the settings file's folder: "conf/settings.ini" leads to
// "conf/journal.sqlite".
QString SendJournal::pathBeside(const QString& settingsPath)
{
    return QFileInfo(settingsPath).dir().filePath(QStringLiteral("journal.sqlite"));
}

// Without a configuration the path is empty, which lookUp() takes as no journal at all.
QString SendJournal::pathOf(const Config* config)
{
    return config ? pathBeside(config->settingsPath()) : QString();
}

int SendJournal::schemaVersion()
{
    return int(kind.migrations.size());
}

void SendJournal::add(const JournalEntry& entry) const
{
    SqliteStore(_path, kind, _busyTimeout).write([&entry](const QSqlDatabase& database) {
        const SubmittedJob& job = entry.job;
        {
            // The inner block destroys the queries before control returns to the store, so that no
            // statement is still open on the connection by then.
            QSqlQuery insert(database);
            // The nine placeholders are filled by position: the addBindValue calls below must keep
            // the order of the columns named here.
            insert.prepare(u"INSERT INTO entries (job_id, account_name, title, submitted_at, send_time, "
                           "document_name, document_size, page_count, document_sha256) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
            insert.addBindValue(text(job.jobId));
            insert.addBindValue(text(entry.accountName));
            insert.addBindValue(text(job.title));
            insert.addBindValue(isoUtc(entry.submittedAt));
            insert.addBindValue(isoWithOffset(job.sendTime));
            // The first document is stored twice, here and at position 0 of documents. value(0)
            // gives a default document for an empty list, where first() would not be allowed.
            const SubmittedJob::Document first = job.documents.value(0);
            insert.addBindValue(text(first.name));
            insert.addBindValue(first.size);
            insert.addBindValue(pagesValue(first.pageCount));
            insert.addBindValue(first.sha256);
            run(insert);
            // Has to be read before the next insert: SQLite reports the last row id of the
            // connection, which the rows in documents would replace.
            const qint64 id = insert.lastInsertId().toLongLong();
            QSqlQuery document(database);
            document.prepare(u"INSERT INTO documents (entry_id, position, name, size, page_count, sha256) "
                             "VALUES (?, ?, ?, ?, ?, ?)"_s);
            // The statement is prepared once and run per document with its six values bound anew.
            // The position is part of the primary key, so the same file listed twice makes two
            // rows.
            for (qsizetype i = 0; i < job.documents.size(); ++i)
            {
                document.bindValue(0, id);
                document.bindValue(1, qint64(i));
                document.bindValue(2, text(job.documents.at(i).name));
                document.bindValue(3, job.documents.at(i).size);
                document.bindValue(4, pagesValue(job.documents.at(i).pageCount));
                document.bindValue(5, job.documents.at(i).sha256);
                run(document);
            }
            QSqlQuery recipient(database);
            recipient.prepare(u"INSERT INTO recipients (entry_id, position, fax_number, name) VALUES (?, ?, ?, ?)"_s);
            // As with the documents, the position completes the key: a fax number listed twice is
            // kept twice, in its order.
            for (qsizetype i = 0; i < job.recipients.size(); ++i)
            {
                recipient.bindValue(0, id);
                recipient.bindValue(1, qint64(i));
                recipient.bindValue(2, text(job.recipients.at(i).faxNumber));
                recipient.bindValue(3, text(job.recipients.at(i).name));
                run(recipient);
            }
        }
    });
}

namespace {
// The entries the query selects (their columns as in the table, with their row id first), each with its
// recipients.
QList<JournalEntry> read(const QSqlDatabase& database, const QString& condition, const QString& value)
{
    QList<JournalEntry> entries;
    {
        QSqlQuery query(database);
        query.setForwardOnly(true);
        // The condition becomes part of the SQL text, so it has to be fixed text of this file; a
        // value from outside goes in through the placeholder. Entries of the same millisecond are
        // ordered by id, the later one first.
        query.prepare(u"SELECT id, job_id, account_name, title, submitted_at, send_time, document_name, "
                      "document_size, page_count, document_sha256 FROM entries "_s %
                      condition % u" ORDER BY submitted_at DESC, id DESC"_s);
        // Tested for null, not for empty: entries() passes a null string and has no placeholder to
        // fill, while an empty text is a value like others and is bound.
        if (!value.isNull())
            query.addBindValue(value);
        run(query);
        // Runs parallel to entries: the row id at index i belongs to the entry at index i, and the
        // two passes below find their rows by it.
        QList<qint64> ids;
        while (query.next())
        {
            JournalEntry entry;
            ids.append(query.value(0).toLongLong());
            entry.job.jobId = query.value(1).toString();
            entry.accountName = query.value(2).toString();
            entry.job.title = query.value(3).toString();
            entry.submittedAt = fromIso(query.value(4).toString());
            entry.job.sendTime = fromIso(query.value(5).toString());
            // The first document, which an entry written before several documents were sent holds alone.
            SubmittedJob::Document first;
            first.name = query.value(6).toString();
            first.size = query.value(7).toLongLong();
            // NULL has to be asked for first, as toInt() would turn it into 0 pages.
            if (!query.value(8).isNull())
                first.pageCount = query.value(8).toInt();
            first.sha256 = query.value(9).toByteArray();
            entry.job.documents.append(first);
            entries.append(entry);
        }
        // next() returns false at the end of the rows and on an error alike; the error alone tells
        // a complete list from one cut short.
        if (query.lastError().isValid())
            fail(query.lastError());

        QSqlQuery recipients(database);
        recipients.setForwardOnly(true);
        recipients.prepare(u"SELECT fax_number, name FROM recipients WHERE entry_id = ? ORDER BY position"_s);
        // One prepared query is run again for each entry. The table's primary key starts with
        // entry_id and goes on with position, so SQLite can find an entry's rows in order without
        // reading the whole table.
        for (qsizetype i = 0; i < entries.size(); ++i)
        {
            recipients.bindValue(0, ids.at(i));
            run(recipients);
            while (recipients.next())
                entries[i].job.recipients.append({recipients.value(0).toString(), recipients.value(1).toString()});
        }

        QSqlQuery documents(database);
        documents.setForwardOnly(true);
        documents.prepare(
            u"SELECT name, size, page_count, sha256 FROM documents WHERE entry_id = ? ORDER BY position"_s);
        for (qsizetype i = 0; i < entries.size(); ++i)
        {
            documents.bindValue(0, ids.at(i));
            run(documents);
            QList<SubmittedJob::Document> read;
            while (documents.next())
            {
                SubmittedJob::Document document;
                document.name = documents.value(0).toString();
                document.size = documents.value(1).toLongLong();
                if (!documents.value(2).isNull())
                    document.pageCount = documents.value(2).toInt();
                document.sha256 = documents.value(3).toByteArray();
                read.append(document);
            }
            // The rows replace the list instead of adding to it, since the first document is
            // already there from the entry: a job of three documents ends with three, not four. An
            // entry without rows here keeps that one document.
            if (!read.isEmpty())
                entries[i].job.documents = read;
        }
    }
    return entries;
}
} // namespace

QList<JournalEntry> SendJournal::entries() const
{
    // One read transaction, so that entries and recipients are read from the same state.
    QList<JournalEntry> entries;
    SqliteStore(_path, kind, _busyTimeout).read([&entries](const QSqlDatabase& database) {
        // No condition and a null value select the whole journal, the latest submission first.
        entries = read(database, {}, {});
    });
    return entries;
}

std::optional<JournalEntry> SendJournal::find(const QString& jobId) const
{
    QList<JournalEntry> found;
    SqliteStore(_path, kind, _busyTimeout).read([&found, &jobId](const QSqlDatabase& database) {
        found = read(database, u"WHERE job_id = ?"_s, jobId);
    });
    if (found.isEmpty())
        return std::nullopt;
    // The index on job_id is not unique, so several entries may match; the first is the one
    // submitted last.
    return found.first();
}

SendJournal::Lookup SendJournal::lookUp(const QString& path, const QString& jobId)
{
    // An empty path means that no journal is kept, which is no failure: the caller gets neither an
    // entry nor a reason, as for a job the journal does not hold.
    if (path.isEmpty())
        return {};
    try
    {
        return {SendJournal(path).find(jobId), QString()};
    }
    catch (const SendJournalException& failure)
    {
        // A filled failure text is what tells an unreadable journal from a missing entry.
        // Exceptions of other types pass through to the caller.
        return {std::nullopt, failure.message()};
    }
}
