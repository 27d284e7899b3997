/*
 * Checks the helpers that turn an earlier fax job into a new one, mostly as plain calls from input
 * to result. Recipients are judged by their own result first and by the job's status second, then
 * stripped to what a new job needs. The last test works on disk: it keeps a document twice under
 * the same name and looks at paths, permissions and removal.
 */
#include "sending/job_resend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The test tables hold their columns as Qt meta types, and this declares the two optionals as
// such. It has to stand at file scope, ahead of the slots that use them.
Q_DECLARE_METATYPE(std::optional<FaxJobStatus>)
Q_DECLARE_METATYPE(std::optional<QString>)

// What a job to send again is made of: which recipients count as failed, the new title, and the file of
// the program's own that holds the fetched document.
class TestJobResend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A result text decides by itself: "BUSY" has failed although the job is still processing,
    // whereas no text under the same status has not. Without a text the status decides: a held job
    // may still go out, a canceled one will not. An empty text is not a success.
    void hasFailed_data()
    {
        QTest::addColumn<std::optional<QString>>("resultText");
        QTest::addColumn<std::optional<FaxJobStatus>>("status");
        QTest::addColumn<bool>("failed");
        const std::optional<QString> none;
        QTest::newRow("delivered") << std::optional(u"OK"_s) << std::optional(FaxJobStatus::finished) << false;
        QTest::newRow("busy") << std::optional(u"BUSY"_s) << std::optional(FaxJobStatus::processing) << true;
        QTest::newRow("empty result") << std::optional(QString()) << std::optional(FaxJobStatus::error) << true;
        QTest::newRow("still to dial") << none << std::optional(FaxJobStatus::processing) << false;
        QTest::newRow("held") << none << std::optional(FaxJobStatus::halted) << false;
        QTest::newRow("canceled") << none << std::optional(FaxJobStatus::canceled) << true;
    }
    void hasFailed()
    {
        QFETCH(std::optional<QString>, resultText);
        QFETCH(std::optional<FaxJobStatus>, status);
        QFETCH(bool, failed);
        FaxJobRecipient recipient;
        recipient.faxNumber = u"+49301234500"_s;
        recipient.resultText = resultText;
        QCOMPARE(JobResend::hasFailed(recipient, status), failed);
    }

    // Only number, name and reference go into the new job; an empty name is no name.
    void recipientsToSend()
    {
        // One delivered and two failed recipients. The last argument chooses between the failed
        // ones only (false, giving 2) and the whole list (true, giving 3).
        QList<FaxJobRecipient> recipients(3);
        recipients[0].faxNumber = u"+49301234561"_s;
        recipients[0].resultText = u"OK"_s;
        recipients[1].faxNumber = u"+49301234500"_s;
        recipients[1].name = u"Müller"_s;
        recipients[1].resultText = u"BUSY"_s;
        recipients[1].resultCode = 100;
        recipients[2].faxNumber = u"+49301234510"_s;
        // Sets the optional to an empty string, which differs from leaving it unset; the new
        // recipient must come back with no name at all.
        recipients[2].name = QString();
        recipients[2].resultText = u"NO ANSWER"_s;
        const QList<FaxJobRecipient> failed = JobResend::recipientsToSend(recipients, FaxJobStatus::finished, false);
        QCOMPARE(failed.size(), 2);
        QCOMPARE(failed[0].faxNumber, u"+49301234500"_s);
        QCOMPARE(failed[0].name, std::optional(u"Müller"_s));
        // The old result must not travel along, or the new job would start with recipients that
        // already look dialled.
        QVERIFY(!failed[0].resultText && !failed[0].resultCode);
        QCOMPARE(failed[1].name, std::nullopt);
        QCOMPARE(JobResend::recipientsToSend(recipients, FaxJobStatus::finished, true).size(), 3);
    }

    // The blank before "(erneut)" is put only after an existing title, so an empty one gives no
    // leading blank.
    void titleOf()
    {
        QCOMPARE(JobResend::titleOf(u"Mahnung"_s), u"Mahnung (erneut)"_s);
        QCOMPARE(JobResend::titleOf(QString()), u"(erneut)"_s);
    }

    // The journal's name is used only when it is a plain, visible file name.
    void documentFileName_data()
    {
        QTest::addColumn<std::optional<QString>>("journalName");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("not in the journal") << std::optional<QString>() << u"Dokument.pdf"_s;
        QTest::newRow("plain") << std::optional(u"Mahnung-3.pdf"_s) << u"Mahnung-3.pdf"_s;
        QTest::newRow("empty") << std::optional(QString()) << u"Dokument.pdf"_s;
        // A name with a folder is not cut down to its last part: the result is the fallback, not
        // "x.pdf".
        QTest::newRow("with a folder") << std::optional(u"../../.config/autostart/x.pdf"_s) << u"Dokument.pdf"_s;
        QTest::newRow("absolute") << std::optional(u"/etc/passwd"_s) << u"Dokument.pdf"_s;
        QTest::newRow("parent") << std::optional(u".."_s) << u"Dokument.pdf"_s;
        QTest::newRow("hidden") << std::optional(u".Mahnung.pdf"_s) << u"Dokument.pdf"_s;
        // On Unix a backslash is an ordinary character in a file name, yet it rules the name out
        // just as a slash does.
        QTest::newRow("backslash") << std::optional(u"..\\Mahnung.pdf"_s) << u"Dokument.pdf"_s;
    }
    void documentFileName()
    {
        QFETCH(std::optional<QString>, journalName);
        QFETCH(QString, fileName);
        QCOMPARE(JobResend::documentFileName(journalName), fileName);
    }

    // Each document in a new folder of its own (0700) as a file only its owner reads (0600); removing it
    // takes the folder with it.
    void keptDocument()
    {
        const QByteArray bytes = "%PDF-1.4\n% Mahnung\n";
        // Same bytes and same name twice: the paths can differ only through the folder, as the
        // file name is kept unchanged.
        const QString first = JobResend::keepDocument(bytes, u"Mahnung.pdf"_s);
        const QString second = JobResend::keepDocument(bytes, u"Mahnung.pdf"_s);
        QVERIFY(!first.isEmpty() && first != second);
        QCOMPARE(QFileInfo(first).fileName(), u"Mahnung.pdf"_s);
        QVERIFY(QFileInfo(first).absolutePath().startsWith(QDir::tempPath()));
        QFile file(first);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // The mask adds the owner's execute bit for the file. The folder is checked without it,
        // since its owner needs that bit to enter.
        QCOMPARE(QFileInfo(first).permissions() & (others | QFileDevice::ExeOwner), QFileDevice::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(first).absolutePath()).permissions() & others, QFileDevice::Permissions());
        QVERIFY(JobResend::removeKeptDocument(first));
        QVERIFY(JobResend::removeKeptDocument(second));
        // absolutePath works on the text of the path, so it still names the folder after the file
        // is gone.
        QVERIFY(!QFileInfo::exists(QFileInfo(first).absolutePath()));
        QVERIFY(!QFileInfo::exists(QFileInfo(second).absolutePath()));
    }
};

QTEST_GUILESS_MAIN(TestJobResend)
#include "tst_job_resend.moc"
