/*
 * Checks the send journal against real SQLite files in temporary folders. Entries built by entry()
 * go through SendJournal into a file, are mostly read back through another SendJournal object, and
 * are compared by verifySame(). sql() and contentOf() bypass the journal to prepare or inspect the
 * file itself. Further tests cover older, foreign and unopenable files, two processes writing
 * together, and the file name proposed for a send report.
 */
#include "sending/send_journal.h"
#include "sending/send_report_writer.h"
#include "stdout_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets a JournalEntry travel in a QVariant, which the table of roundTrip_data() and its QFETCH
// need.
Q_DECLARE_METATYPE(JournalEntry)

namespace {
JournalEntry entry(const QString& jobId, const QDateTime& submittedAt)
{
    JournalEntry made;
    made.accountName = u"Kanzlei Nord"_s;
    made.submittedAt = submittedAt;
    made.job.jobId = jobId;
    made.job.title = u"Rechnung 4711"_s;
    // 09:30 at one hour east of UTC, the instant 08:30 UTC. The offset differs from zero so that
    // losing it in storage shows up in verifySame().
    made.job.sendTime = QDateTime(QDate(2026, 12, 18), QTime(9, 30), Qt::OffsetFromUTC, 3600);
    made.job.documents = {{u"Rechnung 4711-3.pdf"_s, 48213, 3,
                           QByteArray::fromHex("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08")}};
    made.job.recipients = {{u"0301234561"_s, u"Müller & Söhne"_s}, {u"+49 40 7654321"_s, QString()}};
    return made;
}

// The 125 milliseconds make the comparison fail if storage cuts the time to whole seconds.
const QDateTime noon(QDate(2026, 12, 17), QTime(12, 0, 0, 125), Qt::UTC);

// A failing QCOMPARE leaves only this function: the caller goes on, though the test already counts
// as failed.
void verifySame(const JournalEntry& actual, const JournalEntry& expected)
{
    QCOMPARE(actual.accountName, expected.accountName);
    QCOMPARE(actual.submittedAt, expected.submittedAt);
    // QDateTime compares instants, whatever their time spec, so the spec needs a check of its own,
    // as does the offset of the send time below.
    QCOMPARE(actual.submittedAt.timeSpec(), Qt::UTC);
    QCOMPARE(actual.job.jobId, expected.job.jobId);
    QCOMPARE(actual.job.title, expected.job.title);
    QCOMPARE(actual.job.sendTime, expected.job.sendTime);
    QCOMPARE(actual.job.sendTime.offsetFromUtc(), expected.job.sendTime.offsetFromUtc());
    QCOMPARE(actual.job.documents, expected.job.documents);
    QCOMPARE(actual.job.recipients, expected.job.recipients);
}

// A statement run on the file at `path` over a connection of the test's own.
void sql(const QString& path, const QStringList& statements)
{
    {
        // The database handle and the queries live in this inner block because
        // QSqlDatabase::removeDatabase() expects nothing to use the connection any more.
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"test"_s);
        database.setDatabaseName(path);
        QVERIFY(database.open());
        for (const QString& statement : statements)
        {
            QSqlQuery query(database);
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(u"test"_s);
}

// An unopenable file reads as an empty array, just like an empty file; a caller that compares
// contents has to rule that out first.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestSendJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<JournalEntry>("written");
        QTest::newRow("complete") << entry(u"J-1001"_s, noon);
        JournalEntry bare = entry(u"J-1002"_s, noon);
        bare.job.title.clear();
        bare.job.documents.first().pageCount.reset();
        bare.job.recipients = {{u"0301234561"_s, QString()}};
        QTest::newRow("no title, pages not counted") << bare;
        JournalEntry several = entry(u"J-1003"_s, noon);
        // The result is Deckblatt, Rechnung, Anlage: neither alphabetical nor by size, so only a
        // journal that keeps the given order passes.
        several.job.documents.prepend({u"Deckblatt.pdf"_s, 2100, 1, QByteArray(32, 'c')});
        several.job.documents.append({u"Anlage.pdf"_s, 0, std::nullopt, QByteArray(32, 'a')});
        QTest::newRow("several documents, a cover first") << several;
    }
    void roundTrip()
    {
        QFETCH(JournalEntry, written);
        QTemporaryDir home;
        // The folder of the account store need not exist yet.
        const QString path = SendJournal::pathBeside(home.filePath(u"data/Tessaro/Brevimo/brevimo.ini"_s));
        QCOMPARE(path, home.filePath(u"data/Tessaro/Brevimo/journal.sqlite"_s));
        SendJournal(path).add(written);

        const QList<JournalEntry> all = SendJournal(path).entries();
        QCOMPARE(all.size(), 1);
        verifySame(all.first(), written);
        const std::optional<JournalEntry> found = SendJournal(path).find(written.job.jobId);
        QVERIFY(found);
        verifySame(*found, written);
        QVERIFY(!SendJournal(path).find(u"J-9"_s));
        // It lists the user's recipients: for the user's eyes only.
        QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    // Entries are added out of time order: noon, 11:00, 13:00 and 14:00. Newest first that reads
    // J-1, J-3, J-2, J-1; merely reversing the order of insertion would give J-1, J-3, J-1, J-2
    // and fail.
    void newestFirst()
    {
        QTemporaryDir home;
        const SendJournal journal(home.filePath(u"journal.sqlite"_s));
        journal.add(entry(u"J-2"_s, noon));
        journal.add(entry(u"J-1"_s, noon.addSecs(-3600)));
        journal.add(entry(u"J-3"_s, noon.addSecs(3600)));
        // The same job id again (a journal kept across services): its newest entry is the one found.
        JournalEntry again = entry(u"J-1"_s, noon.addSecs(7200));
        // The two J-1 entries differ in submission time and in this name, by which the last check
        // tells which one find() returned.
        again.job.documents.first().name = u"Neu.pdf"_s;
        journal.add(again);
        QStringList order;
        for (const JournalEntry& each : journal.entries())
            order << each.job.jobId;
        QCOMPARE(order, (QStringList{u"J-1"_s, u"J-3"_s, u"J-2"_s, u"J-1"_s}));
        QCOMPARE(journal.find(u"J-1"_s)->job.documents.first().name, u"Neu.pdf"_s);
    }

    // A journal written before jobs had several documents: its entries read as jobs of their one
    // document, and the file takes new entries of several.
    void journalOfOneDocumentPerJob()
    {
        QTemporaryDir home;
        const QString path = home.filePath(u"journal.sqlite"_s);
        // Builds the older layout by hand: the name, size, page count and hash of the one document
        // sit in the entries row itself, and only recipients have a table of their own, tied to
        // entry 7 by entry_id.
        sql(path, {u"PRAGMA application_id = 1114786412"_s, u"PRAGMA user_version = 1"_s,
                   u"CREATE TABLE entries (id INTEGER PRIMARY KEY, job_id TEXT NOT NULL, account_name TEXT NOT NULL, "
                   "title TEXT NOT NULL, submitted_at TEXT NOT NULL, send_time TEXT NOT NULL, document_name TEXT NOT "
                   "NULL, document_size INTEGER NOT NULL, page_count INTEGER, document_sha256 BLOB NOT NULL)"_s,
                   u"CREATE INDEX entries_by_job ON entries (job_id)"_s,
                   u"CREATE INDEX entries_by_time ON entries (submitted_at)"_s,
                   u"CREATE TABLE recipients (entry_id INTEGER NOT NULL REFERENCES entries (id) ON DELETE CASCADE, "
                   "position INTEGER NOT NULL, fax_number TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (entry_id, "
                   "position))"_s,
                   u"INSERT INTO entries VALUES (7, 'J-7', 'Kanzlei Nord', 'Alt', '2026-12-17T12:00:00.125Z', "
                   "'2026-12-18T09:30:00.000+01:00', 'Brief.pdf', 1234, 2, x'00112233')"_s,
                   u"INSERT INTO recipients VALUES (7, 0, '0301234561', '')"_s});
        const SendJournal journal(path);
        const std::optional<JournalEntry> old = journal.find(u"J-7"_s);
        QVERIFY(old);
        QCOMPARE(old->job.documents,
                 (QList<SubmittedJob::Document>{{u"Brief.pdf"_s, 1234, 2, QByteArray::fromHex("00112233")}}));
        QCOMPARE(old->job.pageCount(), 2);
        JournalEntry several = entry(u"J-8"_s, noon);
        several.job.documents.append({u"Anlage.pdf"_s, 10, 4, QByteArray(32, 'a')});
        journal.add(several);
        verifySame(*journal.find(u"J-8"_s), several);
        // The three pages from entry() and the four of the added document: 3 + 4 = 7.
        QCOMPARE(journal.find(u"J-8"_s)->job.pageCount(), 7);
        QCOMPARE(journal.entries().size(), 2);
    }

    // A file that is no journal of this program is moved aside as it is, and a new journal starts.
    void unusableFileSetAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("garbage bytes") << u"garbage"_s;
        QTest::newRow("empty database of another program") << u"foreign id"_s;
        QTest::newRow("database with other tables") << u"foreign"_s;
        QTest::newRow("newer schema version") << u"newer"_s;
    }
    void unusableFileSetAside()
    {
        QFETCH(QString, kind);
        QTemporaryDir home;
        const QString path = home.filePath(u"journal.sqlite"_s);
        if (kind == u"garbage")
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 26 bytes repeated 200 times give 5200 bytes, more than SQLite's 100-byte header, and
            // they do not begin with its signature.
            file.write(QByteArray("Dies ist keine Datenbank.\n").repeated(200));
        }
        else if (kind == u"foreign id")
            sql(path, {u"PRAGMA application_id = 7"_s});
        else if (kind == u"foreign")
            sql(path, {u"CREATE TABLE notes (text TEXT)"_s, u"INSERT INTO notes VALUES ('wichtig')"_s});
        else
        {
            // A genuine journal made by the class, then raised by one version: the version number
            // is the only thing that sets it apart.
            SendJournal(path).add(entry(u"J-alt"_s, noon));
            sql(path, {u"PRAGMA user_version = "_s % QString::number(SendJournal::schemaVersion() + 1)});
        }
        const QByteArray before = contentOf(path);
        // Rules out the empty array contentOf() gives for an unreadable file, so that the
        // comparison below has bytes to compare.
        QVERIFY(!before.isEmpty());

        const SendJournal journal(path);
        // Only add() runs inside the capture, so the warning has to be written during the first
        // operation, not when the journal object is constructed.
        const QString log = TestSupport::captureStdout([&] { journal.add(entry(u"J-neu"_s, noon)); });

        const QStringList setAside = QDir(home.path()).entryList({u"journal.sqlite.beschaedigt-*"_s}, QDir::Files);
        QCOMPARE(setAside.size(), 1);
        QVERIFY2(
            QRegularExpression(u"^journal\\.sqlite\\.beschaedigt-\\d{8}T\\d{6}Z$"_s).match(setAside.first()).hasMatch(),
            qPrintable(setAside.first()));
        QCOMPARE(contentOf(home.filePath(setAside.first())), before);
        QVERIFY2(log.startsWith(u"[WARN] setAside: Send journal "_s % path % u" is unusable"_s), qPrintable(log));
        QVERIFY2(log.contains(home.filePath(setAside.first())), qPrintable(log));
        const QList<JournalEntry> now = journal.entries();
        // Just the new entry: in the newer-schema case J-alt stays in the file set aside and is
        // not carried over.
        QCOMPARE(now.size(), 1);
        QCOMPARE(now.first().job.jobId, u"J-neu"_s);
    }

    // What cannot be opened at all stays where it is, and the operation fails with the reason.
    void unopenableFileKept_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a folder in its place") << false;
        QTest::newRow("a link in its place") << true;
    }
    void unopenableFileKept()
    {
        QFETCH(bool, link);
        QTemporaryDir home;
        const QString path = home.filePath(u"journal.sqlite"_s);
        const QString target = home.filePath(u"elsewhere.sqlite"_s);
        if (link)
        {
            // The target is a usable journal, so a refusal can only be due to the link, not to
            // what it leads to.
            SendJournal(target).add(entry(u"J-1"_s, noon));
            QVERIFY(QFile::link(target, path));
        }
        else
            QVERIFY(QDir().mkpath(path));
        try
        {
            SendJournal(path).add(entry(u"J-2"_s, noon));
            QFAIL("written");
        }
        catch (const SendJournalException& failure)
        {
            QCOMPARE(failure.message(),
                     u"Das Sendeprotokoll "_s % path % u" ist keine gewöhnliche Datei und wird nicht verwendet."_s);
        }
        QCOMPARE(QDir(home.path()).entryList({u"*beschaedigt*"_s}, QDir::AllEntries).size(), 0);
        QVERIFY(link ? QFileInfo(path).isSymLink() : QFileInfo(path).isDir());
        // A second entry here would mean that J-2 was written through the link.
        if (link)
            QCOMPARE(SendJournal(target).entries().size(), 1);
    }

    // Two processes writing at once, starting on a journal that does not exist yet: every entry is kept.
    void concurrentWriters()
    {
        QTemporaryDir home;
        const QString path = home.filePath(u"journal.sqlite"_s);
        const int count = 150;
        QProcess first, second;
        first.start(QStringLiteral(BREVIMO_JOURNAL_WRITER), {path, u"A"_s, QString::number(count)});
        second.start(QStringLiteral(BREVIMO_JOURNAL_WRITER), {path, u"B"_s, QString::number(count)});
        // Both are started before the first wait; waiting in between would run them one after the
        // other and never let them compete for the file.
        for (QProcess* writer : {&first, &second})
        {
            QVERIFY(writer->waitForFinished(120000));
            QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
            QVERIFY2(writer->exitCode() == 0, writer->readAllStandardError().constData());
        }
        QSet<QString> ids;
        const QList<JournalEntry> all = SendJournal(path).entries();
        for (const JournalEntry& each : all)
        {
            ids.insert(each.job.jobId);
            QCOMPARE(each.job.recipients.size(), 1);
            // The recipient's name has to repeat the document's size, which ties the rows of one
            // entry together and exposes a recipient attached to another.
            QCOMPARE(each.job.recipients.first().name, QString::number(each.job.documents.first().size));
        }
        // 150 from each writer make 300. The set of ids has to reach the same size, which rules
        // out one entry stored twice standing in for a lost one.
        QCOMPARE(all.size(), 2 * count);
        QCOMPARE(ids.size(), 2 * count);
        QVERIFY(ids.contains(u"A-0"_s) && ids.contains(u"B-"_s % QString::number(count - 1)));
    }

    // The send report's proposed name: the job's id, which the service sends, stays one file name in the
    // folder the report is saved to, whatever characters it holds.
    void reportFileName_data()
    {
        QTest::addColumn<QString>("jobId");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"240017"_s << u"Sendebericht-240017.pdf"_s;
        // Both slashes become underscores while the dots stay: without separators they are plain
        // characters and cannot lead to a parent folder.
        QTest::newRow("folders up") << u"../../.bashrc"_s << u"Sendebericht-.._.._.bashrc.pdf"_s;
        // One underscore per character: the six after the d, from the question mark to the line
        // feed, give six.
        QTest::newRow("separators and controls") << u"a\\b:c*d?\"<>|\n"_s << u"Sendebericht-a_b_c_d______.pdf"_s;
    }
    void reportFileName()
    {
        QFETCH(QString, jobId);
        QFETCH(QString, name);
        QCOMPARE(SendReportData::defaultFileName(jobId), name);
    }
};

QTEST_GUILESS_MAIN(TestSendJournal)
#include "tst_send_journal.moc"
