/*
 * Runs the fax client and the job sender against a simulator of the service inside the test
 * process, and checks both ends of the exchange. A test builds its own Service, sets up accounts,
 * jobs or faults in the simulator, then waits for a client task with awaitTask, or turns its
 * exception into text with failureOf. After that it compares the result with what the simulator
 * recorded: raw requests, job ids and job states. Faults have to be injected before the client
 * call they are meant to hit, and lastRequest has to be read before a further call replaces it.
 */
#include "sending/job_sender.h"
#include "sending/job_submission.h"
#include "task_helpers.h"
#include "vezOre/client.h"
#include "vezOre/client_factory.h"
#include "vezOre/vezore_exception.h"
#include "vezore_simulator.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using TestSupport::awaitTask;
using TestSupport::failureOf;
using Fault = VezOreSimulator::Fault;

namespace {
// The key that Service registers with the simulator and gives to its client. It is also the value
// expected in the X-Auth-Token header and the owner under which jobs are listed.
const QString key = u"A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6"_s;

// A listening simulator with one account, and a client that is logged in to it. The order of the
// members matters: the simulator is declared first, so it exists when start() runs for the
// client's constructor, and it is destroyed after the client.
struct Service
{
    VezOreSimulator simulator;
    Client client;

    Service() : client(start(simulator), key, u"Brevimo UI v3.0.0"_s) {}

    // Static because it runs in the initializer list, before the client exists. The base URL is
    // read only after listen(), so that it names the address the simulator really listens on.
    static QString start(VezOreSimulator& simulator)
    {
        simulator.listen();
        simulator.addAccount(key, u"Kanzlei Nord"_s);
        return simulator.baseUrl().toString();
    }

    // A second client on the same simulator under another key. It passes no text as third
    // argument, where Service gives the one that arrives as User-Agent.
    Client clientFor(const QString& otherKey) const
    {
        return Client(simulator.baseUrl().toString(), otherKey, std::nullopt);
    }
};

// JSON text written with single quotes, which keeps expected bodies readable.
QByteArray json(const char* text)
{
    // Every single quote is replaced, so the text cannot hold an apostrophe as data. For example
    // {'code':42} becomes {"code":42}. Other bytes stay as they are in the source, umlauts
    // included.
    return QByteArray(text).replace('\'', '"');
}

// Replaces the whole file, so a shorter rewrite leaves no tail of the old content. False means
// that it could not be opened or took fewer bytes than given. The file is closed on return, so the
// caller can have it read from its path at once.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A PDF of some 600 KB, so that its Base64 form goes out in several pieces.
QByteArray largerPdf()
{
    // The content is computed, not random, so each call gives the same bytes and a failure can be
    // repeated.
    QByteArray pdf = "%PDF-1.4\n1 0 obj\n<< /Length 600000 >>\nstream\n";
    // Takes the low byte of i * 7919 / 8, which gives binary data with zero bytes in it: i = 0
    // gives 0x00, i = 1 gives 989 and so 0xDD, i = 2 gives 1979 and so 0xBB.
    for (qsizetype i = 0; i < 600000; ++i)
        pdf += char((i * 7919) >> 3);
    // fileChangedWhileSent relies on this ending: the last byte but one is the F of %%EOF.
    return pdf + "\nendstream\nendobj\ntrailer\n<<>>\n%%EOF\n";
}

// The POST requests that created jobs, or were meant to.
QList<VezOreSimulator::RecordedRequest> jobPosts(const VezOreSimulator& simulator)
{
    // Requests about a single job have its id after "/jobs" and so fall out here. The order of
    // arrival is kept, and a request that was sent again counts twice.
    QList<VezOreSimulator::RecordedRequest> posts;
    for (const auto& request : simulator.requests())
        if (request.method == "POST" && request.path.endsWith("/jobs"))
            posts.append(request);
    return posts;
}

// Enough for the client calls that address a job by its id alone; all other fields keep their
// defaults.
FaxJob jobWithId(const QString& id)
{
    FaxJob job;
    job.id = id;
    return job;
}
} // namespace

// Qt Test calls a slot named like a test with _data at the end first, and then runs the test once
// for each row. No test depends on another, as the simulator and its jobs last only as long as the
// test's own Service.
class TestClientSimulator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createJobOnTheWire()
    {
        Service service;
        const QByteArray pdf = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n";
        FaxJobOptions options;
        options.title = u"Büro & Co"_s;
        // A local time, which the body carries without an offset. The expected text is therefore
        // the same whatever time zone the machine is in.
        options.timeToSend = IsoDateTime(QDateTime(QDate(2030, 1, 2), QTime(9, 5), Qt::LocalTime));
        // This recipient has no name. In the body that is an empty string, while the reference and
        // result fields that are not set go out as null.
        FaxJobRecipient typed;
        typed.faxNumber = u"+49 30 1234561"_s;
        FaxJobRecipient fromBook;
        fromBook.faxNumber = u"0301234562"_s;
        fromBook.name = u"Müller, Eva"_s;

        const FaxJob job =
            awaitTask(service.client.createJob(options, {FaxJobTemplate::fromPDF(pdf)}, {typed, fromBook}));
        QVERIFY(!job.id.isEmpty());
        QCOMPARE(service.simulator.jobStatus(job.id), u"scheduling"_s);

        // A copy, taken before the preview and state calls below become the last request
        // themselves.
        const auto request = service.simulator.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/v3.0/rest/jobs"));
        QCOMPARE(request.header("X-Auth-Token"), key.toUtf8());
        QCOMPARE(request.header("User-Agent"), QByteArray("Brevimo UI v3.0.0"));
        QCOMPARE(request.header("Content-Type"), QByteArray("text/plain; charset=utf-8"));
        // Compared byte for byte, so the order of the fields, the explicit nulls and the unescaped
        // "ü" and "&" are all part of the check. A new field in the client's JSON has to be added
        // here and in streamedJobOnTheWire.
        const QByteArray expected =
            json("{'options':{'title':'Büro & Co','timeToSend':'2030-01-02T09:05:00.000','faxHeaderFrom':null,"
                 "'stationID':null,'clip':null,'defaultInternationalDialingCode':null,'costCenter':null},"
                 "'templates':[{'contentType':'application/pdf','content':'") +
            pdf.toBase64() +
            json("'}],'recipients':[{'faxNumber':'+49 30 1234561','name':'','recipientReference':null,"
                 "'resultText':null,'resultCode':null},{'faxNumber':'0301234562','name':'Müller, Eva',"
                 "'recipientReference':null,'resultText':null,'resultCode':null}]}");
        QCOMPARE(request.body, expected);
        // The length counts bytes, not characters: "ü" counts as two in UTF-8.
        QCOMPARE(request.header("Content-Length"), QByteArray::number(expected.size()));

        // The document comes back as the preview, and the job is held, resumed and cancelled.
        QCOMPARE(awaitTask(service.client.getJobPreview(job)), pdf);
        QCOMPARE(awaitTask(service.client.setJobState(job, JobState::hold)).status, FaxJobStatus::halted);
        const FaxJob resumed = awaitTask(service.client.setJobState(job, JobState::resume));
        // Which state follows a resume is left open; it must only differ from halted and agree
        // with the simulator. The check for a value comes first because the next line dereferences
        // the optional.
        QVERIFY(resumed.status && resumed.status != FaxJobStatus::halted);
        QCOMPARE(wireText(*resumed.status), service.simulator.jobStatus(job.id));
        QCOMPARE(awaitTask(service.client.setJobState(job, JobState::cancel)).status, FaxJobStatus::canceled);
        // A cancelled job cannot be resumed. Only the start of the message is compared, so its
        // wording after the code may change.
        QVERIFY(failureOf(service.client.setJobState(job, JobState::resume))
                    .startsWith(u"VezOreException: VezORE Error 845: "_s));
    }

    // A job whose document is read from its file while it is sent: on the wire the very body written at
    // once, also when the connection closes before the answer and the network layer sends it again.
    void streamedJobOnTheWire_data()
    {
        QTest::addColumn<bool>("sentAgain");
        QTest::newRow("sent once") << false;
        QTest::newRow("sent again after the connection closed") << true;
    }
    void streamedJobOnTheWire()
    {
        QFETCH(bool, sentAgain);
        Service service;
        QTemporaryDir folder;
        const QString path = folder.filePath(u"Brief.pdf"_s);
        const QByteArray pdf = largerPdf();
        QVERIFY(writeFile(path, pdf));
        FaxJobOptions options;
        options.title = u"Büro & Co"_s;
        options.timeToSend = IsoDateTime(QDateTime(QDate(2030, 1, 2), QTime(9, 5), Qt::LocalTime));
        FaxJobRecipient typed;
        typed.faxNumber = u"+49 30 1234561"_s;
        FaxJobRecipient fromBook;
        fromBook.faxNumber = u"0301234562"_s;
        fromBook.name = u"Müller, Eva"_s;
        if (sentAgain)
            service.simulator.injectFault("POST", u"/v3.0/rest/jobs"_s, {.closeConnection = true});

        const Client::CreatedJob created =
            awaitTask(service.client.createJobFromFiles(options, {path}, {typed, fromBook}));
        // Exactly one job, even in the row with two requests: the one whose connection was closed
        // must not leave a job behind.
        QCOMPARE(service.simulator.jobIds(key), QStringList{created.job.id});
        QCOMPARE(created.job.options.title, options.title);
        QCOMPARE(created.files.size(), 1);
        QCOMPARE(created.files.first().size, pdf.size());
        QCOMPARE(created.files.first().sha256, QCryptographicHash::hash(pdf, QCryptographicHash::Sha256));
        const QByteArray expected =
            json("{'options':{'title':'Büro & Co','timeToSend':'2030-01-02T09:05:00.000','faxHeaderFrom':null,"
                 "'stationID':null,'clip':null,'defaultInternationalDialingCode':null,'costCenter':null},"
                 "'templates':[{'contentType':'application/pdf','content':'") +
            pdf.toBase64() +
            json("'}],'recipients':[{'faxNumber':'+49 30 1234561','name':'','recipientReference':null,"
                 "'resultText':null,'resultCode':null},{'faxNumber':'0301234562','name':'Müller, Eva',"
                 "'recipientReference':null,'resultText':null,'resultCode':null}]}");
        const auto posts = jobPosts(service.simulator);
        // The fault hits one request only, so the second attempt gets through and two posts are
        // recorded.
        QCOMPARE(posts.size(), sentAgain ? 2 : 1);
        for (const auto& request : posts)
        {
            // Holds for the repeated request as well: it has to start again at the first byte of
            // the file, not where the first attempt stopped.
            QVERIFY(request.body == expected);
            QCOMPARE(request.header("Content-Length"), QByteArray::number(expected.size()));
            QCOMPARE(request.header("Content-Type"), QByteArray("text/plain; charset=utf-8"));
        }
        QVERIFY(awaitTask(service.client.getJobPreview(created.job)) == pdf);
    }

    // A file that changes while it is sent fails the job with the file's own text, and no job is made:
    // here it changes once the service has read the request, and the connection closes before the
    // answer, so the network layer starts the body over.
    void fileChangedWhileSent_data()
    {
        // Two rows change the size, which a comparison of lengths would notice. The third keeps
        // it, so only a look at the bytes themselves can tell.
        QTest::addColumn<QString>("change");
        QTest::newRow("grown") << u"grown"_s;
        QTest::newRow("cut") << u"cut"_s;
        QTest::newRow("same size, other bytes") << u"other bytes"_s;
    }
    void fileChangedWhileSent()
    {
        QFETCH(QString, change);
        Service service;
        QTemporaryDir folder;
        const QString path = folder.filePath(u"Brief.pdf"_s);
        QByteArray pdf = largerPdf();
        QVERIFY(writeFile(path, pdf));
        FaxJobRecipient recipient;
        recipient.faxNumber = u"0301234561"_s;
        // Without the closed connection the first request would succeed, and the change to the
        // file would come too late to matter.
        service.simulator.injectFault("POST", u"/v3.0/rest/jobs"_s, {.closeConnection = true});
        // Connected for a single call, so the repeated request does not change the file a second
        // time. The lambda uses the test's local variables by reference, which works because the
        // test waits in this function until the task is done.
        connect(
            &service.simulator, &VezOreSimulator::requestReceived, this,
            [&] {
                // "grown" adds 6 bytes, "cut" takes 1000 away, and the last case turns the final
                // %%EOF into %%EOX at the same size.
                if (change == u"grown")
                    pdf += "%%EOF\n";
                else if (change == u"cut")
                    pdf.chop(1000);
                else
                    pdf[pdf.size() - 2] = 'X';
                // In a lambda QVERIFY returns only from the lambda. A failed write is still
                // recorded as a failure of the test, which then runs on.
                QVERIFY(writeFile(path, pdf));
            },
            Qt::SingleShotConnection);

        FaxJobOptions options;
        options.timeToSend = IsoDateTime(QDateTime(QDate(2030, 1, 2), QTime(9, 5), Qt::LocalTime));
        QCOMPARE(failureOf(service.client.createJobFromFiles(options, {path}, {recipient})),
                 u"Exception: Die Datei "_s % path % u" wurde während des Sendens verändert."_s);
        QVERIFY(service.simulator.jobIds(key).isEmpty());
    }

    // The submission hands back what went out: the job's id, title, send time, recipients, the document's
    // name, size, page count (counted from the file unless given) and the SHA-256 of its bytes.
    void submissionHandsBackWhatWasSent_data()
    {
        // An empty givenPages leaves the counting to the program, and an empty pages means that no
        // count is expected.
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<std::optional<int>>("givenPages");
        QTest::addColumn<std::optional<int>>("pages");
        // If the sample cannot be read, the rows get an empty document, and the test stops at its
        // check for that.
        const QByteArray sample = [] {
            QFile file(QStringLiteral(BREVIMO_SAMPLE_PDF));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QTest::newRow("pages counted") << sample << std::optional<int>() << std::optional(3);
        // The given number wins over the counted one: the sample has 3 pages, yet 7 is reported.
        QTest::newRow("pages given") << sample << std::optional(7) << std::optional(7);
        // A document whose pages cannot be counted is sent all the same, only without a page
        // count.
        QTest::newRow("pages not to be counted")
            << QByteArray("%PDF-1.4\n%%EOF\n") << std::optional<int>() << std::optional<int>();
    }
    void submissionHandsBackWhatWasSent()
    {
        QFETCH(QByteArray, document);
        QFETCH(std::optional<int>, givenPages);
        QFETCH(std::optional<int>, pages);
        QVERIFY(!document.isEmpty());
        Service service;
        QTemporaryDir folder;
        const QString path = folder.filePath(u"Rundschreiben-42.pdf"_s);
        QVERIFY(writeFile(path, document));
        FaxJobOptions options;
        options.title = u"Rundschreiben"_s;
        const QDateTime sendTime(QDate(2030, 1, 2), QTime(9, 5), Qt::LocalTime);
        options.timeToSend = IsoDateTime(sendTime);
        FaxJobRecipient typed;
        typed.faxNumber = u"+49 30 1234561"_s;
        FaxJobRecipient fromBook;
        fromBook.faxNumber = u"0301234562"_s;
        fromBook.name = u"Müller, Eva"_s;
        JobSubmission submission(options, {typed, fromBook}, {path});
        // One entry for each path given to the submission, here a single one.
        submission.setPageCounts({givenPages});

        // Sent as the program sends (the pages counted beside the upload), without a journal.
        JobSender sender{QString()};
        const SubmittedJob sent =
            awaitTask(sender.send(submission, AccountClient{ApiAccount::create(u"Kanzlei"_s, key), service.client}))
                .entry.job;
        QCOMPARE(service.simulator.jobIds(key), QStringList{sent.jobId});
        QCOMPARE(sent.title, u"Rundschreiben"_s);
        QCOMPARE(sent.sendTime, sendTime);
        // The recipient without a name comes back with an empty one, not left out, and the order
        // is that of the submission.
        const QList<SubmittedJob::Recipient> recipients{{u"+49 30 1234561"_s, u""_s},
                                                        {u"0301234562"_s, u"Müller, Eva"_s}};
        QCOMPARE(sent.recipients, recipients);
        QCOMPARE(sent.documents.size(), 1);
        QCOMPARE(sent.documents.first().name, u"Rundschreiben-42.pdf"_s);
        QCOMPARE(sent.documents.first().size, document.size());
        QCOMPARE(sent.documents.first().pageCount, pages);
        // The digest is checked against a separate program, not the same library. The output
        // starts with 64 hex digits for the 32 bytes, followed by the file name, hence left(64).
        // If the program is not installed, waitForFinished returns false and the test fails.
        QProcess sha256sum;
        sha256sum.start(u"sha256sum"_s, {path});
        QVERIFY(sha256sum.waitForFinished());
        QCOMPARE(sent.documents.first().sha256.toHex(), sha256sum.readAllStandardOutput().left(64));
        QVERIFY(awaitTask(service.client.getJobPreview(jobWithId(sent.jobId))) == document);
    }

    // A document of many megabytes reaches the service whole: the preview gives back the very bytes sent.
    void largeDocumentArrivesIntact()
    {
        Service service;
        QByteArray pdf = "%PDF-1.4\n1 0 obj\n<< /Length 20971520 >>\nstream\n";
        const qsizetype streamStart = pdf.size();
        // Grown once and then filled in place. The new bytes have no defined value until the loop
        // has written them, so it has to run from streamStart to the very end.
        pdf.resize(streamStart + 20 * 1024 * 1024);
        for (qsizetype i = streamStart; i < pdf.size(); ++i)
            pdf[i] = char((i * 7919) >> 3);
        pdf += "\nendstream\nendobj\ntrailer\n<<>>\n%%EOF\n";
        FaxJobOptions options;
        options.title = u"Großes Dokument"_s;
        options.timeToSend = IsoDateTime(QDateTime(QDate(2030, 1, 2), QTime(9, 5), Qt::LocalTime));
        FaxJobRecipient recipient;
        recipient.faxNumber = u"0301234561"_s;

        // Generous limits: the simulator reads the 27 MB body on this thread, slowly under the sanitizers.
        const QList<FaxJobTemplate> templates{FaxJobTemplate::fromPDF(pdf)};
        const FaxJob job = awaitTask(service.client.createJob(options, templates, {recipient}), 120000);
        QCOMPARE(service.simulator.lastRequest().header("Content-Length"),
                 QByteArray::number(service.simulator.lastRequest().body.size()));
        // Base64 makes 4 characters of every 3 bytes, so 20,971,520 bytes alone give nearly 28
        // million. The division rounds down and the JSON around the document adds more, so a
        // complete body is always above this bound.
        QVERIFY(service.simulator.lastRequest().body.size() > pdf.size() / 3 * 4);
        const QByteArray preview = awaitTask(service.client.getJobPreview(job), 120000);
        // The sizes are compared first, so that a cut document shows up with both numbers.
        QCOMPARE(preview.size(), pdf.size());
        QVERIFY(preview == pdf);
    }

    // The state travels as an int because -1 has no counterpart in AccountState. The result is
    // either the account's name or the failure text.
    void accounts_data()
    {
        QTest::addColumn<int>("state"); // -1: unknown key
        QTest::addColumn<QString>("result");
        QTest::newRow("active") << int(VezOreSimulator::AccountState::active) << u"Kanzlei Süd"_s;
        QTest::newRow("inactive") << int(VezOreSimulator::AccountState::inactive)
                                  << u"VezOreAuthException: Failed to authenticate (code 812)"_s;
        QTest::newRow("customer locked") << int(VezOreSimulator::AccountState::customerLocked)
                                         << u"VezOreAuthException: Failed to authenticate (code 813)"_s;
        // The key check answers an unknown key with "authValid" false: no name.
        QTest::newRow("unknown key") << -1 << QString();
    }
    void accounts()
    {
        QFETCH(int, state);
        QFETCH(QString, result);
        Service service;
        const QString otherKey = u"Zz9Yy8Xx7Ww6Vv5Uu4Tt3Ss2Rr1Qq0Pp"_s;
        // For -1 the key is not registered at all, so the simulator knows only the account that
        // Service added.
        if (state >= 0)
            service.simulator.addAccount(otherKey, u"Kanzlei Süd"_s, VezOreSimulator::AccountState(state));
        const Client client = service.clientFor(otherKey);
        const QString failure = failureOf(client.getValidation());
        // An empty failure text means that the call succeeded. A task is used up by waiting for
        // it, so the validation is asked for a second time to get the name; a missing name becomes
        // an empty string, as the row for the unknown key expects.
        QCOMPARE(failure.isEmpty() ? awaitTask(client.getValidation()).value_or(QString()) : failure, result);
    }

    void pagesAndSearch()
    {
        Service service;
        // Titles 0, 3, 6 up to 42 are "Rechnung", which makes 15, and the other 30 are "Brief".
        // Number 44 is the last one added and leaves 2 when divided by 3, so the newest job is
        // "Brief 44".
        for (int i = 0; i < 45; ++i)
            service.simulator.addJob(key, (i % 3 == 0 ? u"Rechnung "_s : u"Brief "_s) % QString::number(i),
                                     QDateTime::currentDateTime().addDays(1), {u"0301234561"_s});
        const Sorting<GetJobsSortField> newestFirst{GetJobsSortField::createTime, SortOrder::desc};
        const auto first = awaitTask(service.client.getJobs(GetJobsFilter{}, 0, newestFirst));
        // The number is an offset in jobs, not a page: from 40 on, 5 of the 45 are left. The total
        // still counts all that match, not just those returned.
        const auto last = awaitTask(service.client.getJobs(GetJobsFilter{}, 40, newestFirst));
        QCOMPARE(first.data.size(), 20);
        QCOMPARE(first.total, 45);
        QCOMPARE(last.data.size(), 5);
        QCOMPARE(first.data.first().options.title, std::optional(u"Brief 44"_s));
        // Written in lower case on purpose of the check: the search has to find "Rechnung" as
        // well.
        const auto found = awaitTask(service.client.getJobs(GetJobsFilter{u"rechnung"_s, true}, 0, newestFirst));
        QCOMPARE(found.total, 15);
    }

    void previewMissing()
    {
        Service service;
        const QString id = service.simulator.addJob(key, u"Ohne Dokument"_s, QDateTime::currentDateTime(), {u"0301"_s});
        try
        {
            // The job was added without a document, so this has to throw. If it returns, QFAIL
            // ends the test; the exception is caught by its type to compare the code itself.
            awaitTask(service.client.getJobPreview(jobWithId(id)));
            QFAIL("a preview without document");
        }
        catch (const VezOreException& error)
        {
            QCOMPARE(error.code(), std::optional<qint64>(843));
        }
    }

    // A job's id travels as one path segment: an id that reads as a path to another job or endpoint names
    // no job, and the job it points at stays as it is.
    void jobIdsStayOneSegment_data()
    {
        // {A} and {B} stand for the ids of two real jobs, which are known only once the test has
        // added them.
        QTest::addColumn<QString>("id");
        QTest::newRow("another job") << u"{A}/../{B}"_s;
        QTest::newRow("another endpoint") << u"../../service/checkVersion?x="_s;
        QTest::newRow("query") << u"{B}?action=cancel"_s;
        QTest::newRow("fragment") << u"{B}#x"_s;
        QTest::newRow("percent sign") << u"{B}%2F"_s;
        QTest::newRow("blank") << u"{B} x"_s;
    }
    void jobIdsStayOneSegment()
    {
        QFETCH(QString, id);
        Service service;
        // Well in the future by the simulator's own clock, so both jobs are still waiting and a
        // cancel that reached one of them would show in its state.
        const QDateTime later = service.simulator.now().addDays(2);
        const QString a = service.simulator.addJob(key, u"A"_s, later, {u"0301234561"_s});
        const QString b = service.simulator.addJob(key, u"B"_s, later, {u"0301234561"_s});
        id.replace(u"{A}"_s, a).replace(u"{B}"_s, b);
        const QString statusOfB = service.simulator.jobStatus(b);

        // The message repeats the id exactly as the test passed it, which shows that the service
        // decoded it back to the same text.
        const QString noSuchJob =
            u"VezOreException: VezORE Error 840: There is no job with the id "_s % id % u". (code 840)"_s;
        QCOMPARE(failureOf(service.client.setJobState(jobWithId(id), JobState::cancel)), noSuchJob);
        // The slash is sent as %2F and a percent sign as %25, so "a/../b" stays the one segment
        // "a%2F..%2Fb" and an id with "%2F" in it is not taken for a slash. Checked before the
        // next calls replace the last request.
        QCOMPARE(service.simulator.lastRequest().path, "/v3.0/rest/jobs/" + QUrl::toPercentEncoding(id));
        QCOMPARE(failureOf(service.client.getJobPreview(jobWithId(id))), noSuchJob);
        QCOMPARE(failureOf(service.client.getJobRecipients(jobWithId(id), 0)), noSuchJob);
        QCOMPARE(service.simulator.jobStatus(b), statusOfB);
        // Both jobs were added with the same time and recipient, so the state B had at the start
        // serves for A too.
        QCOMPARE(service.simulator.jobStatus(a), statusOfB);
    }

    void faults_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("close");
        QTest::addColumn<QString>("failure");
        // A null body means that the fault sets none, while QByteArray("") is empty but not null
        // and makes the simulator answer with an empty body. In the same way status 0 leaves the
        // status unset.
        const QByteArray none;
        QTest::newRow("empty 200") << 200 << QByteArray("") << false
                                   << u"VezOreException: VezORE returned an empty string"_s;
        QTest::newRow("empty 401") << 401 << QByteArray("") << false
                                   << u"VezOreException: VezORE returned an empty string"_s;
        QTest::newRow("not JSON") << 200 << QByteArray("OK") << false << u"VezOreException: Unable to parse response"_s;
        QTest::newRow("array") << 200 << QByteArray("[]") << false << u"VezOreException: Unexpected response type"_s;
        // The message is built from the code and the detail; the title does not appear in it.
        // Without a title, as in the next row, the object does not count as an error from the
        // service, and the HTTP status is reported instead.
        QTest::newRow("error object") << 500 << json("{'code':42,'title':'x','detail':'y'}") << false
                                      << u"VezOreException: VezORE Error 42: y (code 42)"_s;
        QTest::newRow("error without title") << 503 << json("{'code':42}") << false
                                             << u"VezOreException: Unexpected response from VezORE. Status Code 503"_s;
        QTest::newRow("closed without answer") << 0 << none << true << u"ConnectionException: "_s;
    }
    void faults()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, close);
        QFETCH(QString, failure);
        Service service;
        Fault fault;
        if (status)
            fault.status = status;
        if (!body.isNull())
            fault.body = body;
        fault.closeConnection = close;
        // The row with the closed connection expects a failure, so the fault has to last for a
        // repeated request too. With the default, as in streamedJobOnTheWire, the second attempt
        // would succeed.
        fault.times = 0;
        service.simulator.injectFault("GET", u"addresses"_s, fault);
        const QString result = failureOf(service.client.getAddresses());
        // Only the start is compared, since the text after "ConnectionException: " is not fixed
        // here. On failure the whole text is printed.
        QVERIFY2(result.startsWith(failure), qPrintable(result));
    }
};

// Creates a QCoreApplication, which gives the network code its event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestClientSimulator)
#include "tst_client_simulator.moc"
