#include "task_helpers.h"
#include "vezOre/client.h"
#include "vezOre/vezore_exception.h"
#include "vezore_simulator.h"

#include <QTest>

using namespace Qt::StringLiterals;
using TestSupport::awaitTask;
using TestSupport::failureOf;
using Fault = VezOreSimulator::Fault;

namespace {
const QString key = u"A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6"_s;

struct Service
{
    VezOreSimulator simulator;
    Client client;

    Service() : client(start(simulator), key, u"Brevimo UI v3.0.0"_s) {}

    static QString start(VezOreSimulator& simulator)
    {
        simulator.listen();
        simulator.addAccount(key, u"Kanzlei Nord"_s);
        return simulator.baseUrl().toString();
    }

    Client clientFor(const QString& otherKey) const
    {
        return Client(simulator.baseUrl().toString(), otherKey, std::nullopt);
    }
};

// JSON text written with single quotes, which keeps expected bodies readable.
QByteArray json(const char* text)
{
    return QByteArray(text).replace('\'', '"');
}

FaxJob jobWithId(const QString& id)
{
    FaxJob job;
    job.id = id;
    return job;
}
} // namespace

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
        options.timeToSend = IsoDateTime(QDateTime(QDate(2030, 1, 2), QTime(9, 5), Qt::LocalTime));
        FaxJobRecipient typed;
        typed.faxNumber = u"+49 30 1234561"_s;
        FaxJobRecipient fromBook;
        fromBook.faxNumber = u"0301234562"_s;
        fromBook.name = u"Müller, Eva"_s;

        const FaxJob job =
            awaitTask(service.client.createJob(options, {FaxJobTemplate::fromPDF(pdf)}, {typed, fromBook}));
        QVERIFY(!job.id.isEmpty());
        QCOMPARE(service.simulator.jobStatus(job.id), u"scheduling"_s);

        const auto request = service.simulator.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/v3.0/rest/jobs"));
        QCOMPARE(request.header("X-Auth-Token"), key.toUtf8());
        QCOMPARE(request.header("User-Agent"), QByteArray("Brevimo UI v3.0.0"));
        QCOMPARE(request.header("Content-Type"), QByteArray("text/plain; charset=utf-8"));
        const QByteArray expected =
            json("{'options':{'title':'Büro & Co','timeToSend':'2030-01-02T09:05:00.000','faxHeaderFrom':null,"
                 "'stationID':null,'clip':null,'defaultInternationalDialingCode':null,'costCenter':null},"
                 "'templates':[{'contentType':'application/pdf','content':'") +
            pdf.toBase64() +
            json("'}],'recipients':[{'faxNumber':'+49 30 1234561','name':'','recipientReference':null,"
                 "'resultText':null,'resultCode':null},{'faxNumber':'0301234562','name':'Müller, Eva',"
                 "'recipientReference':null,'resultText':null,'resultCode':null}]}");
        QCOMPARE(request.body, expected);
        QCOMPARE(request.header("Content-Length"), QByteArray::number(expected.size()));

        // The document comes back as the preview, and the job is held, resumed and cancelled.
        QCOMPARE(awaitTask(service.client.getJobPreview(job)), pdf);
        QCOMPARE(awaitTask(service.client.setJobState(job, JobState::hold)).status, FaxJobStatus::halted);
        const FaxJob resumed = awaitTask(service.client.setJobState(job, JobState::resume));
        QVERIFY(resumed.status && resumed.status != FaxJobStatus::halted);
        QCOMPARE(wireText(*resumed.status), service.simulator.jobStatus(job.id));
        QCOMPARE(awaitTask(service.client.setJobState(job, JobState::cancel)).status, FaxJobStatus::canceled);
        QVERIFY(failureOf(service.client.setJobState(job, JobState::resume))
                    .startsWith(u"VezOreException: VezORE Error 845: "_s));
    }

    // A document of many megabytes reaches the service whole: the preview gives back the very bytes sent.
    void largeDocumentArrivesIntact()
    {
        Service service;
        QByteArray pdf = "%PDF-1.4\n1 0 obj\n<< /Length 20971520 >>\nstream\n";
        const qsizetype streamStart = pdf.size();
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
        QVERIFY(service.simulator.lastRequest().body.size() > pdf.size() / 3 * 4);
        const QByteArray preview = awaitTask(service.client.getJobPreview(job), 120000);
        QCOMPARE(preview.size(), pdf.size());
        QVERIFY(preview == pdf);
    }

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
        if (state >= 0)
            service.simulator.addAccount(otherKey, u"Kanzlei Süd"_s, VezOreSimulator::AccountState(state));
        const Client client = service.clientFor(otherKey);
        const QString failure = failureOf(client.getValidation());
        QCOMPARE(failure.isEmpty() ? awaitTask(client.getValidation()).value_or(QString()) : failure, result);
    }

    void pagesAndSearch()
    {
        Service service;
        for (int i = 0; i < 45; ++i)
            service.simulator.addJob(key, (i % 3 == 0 ? u"Rechnung "_s : u"Brief "_s) % QString::number(i),
                                     QDateTime::currentDateTime().addDays(1), {u"0301234561"_s});
        const Sorting<GetJobsSortField> newestFirst{GetJobsSortField::createTime, SortOrder::desc};
        const auto first = awaitTask(service.client.getJobs(GetJobsFilter{}, 0, newestFirst));
        const auto last = awaitTask(service.client.getJobs(GetJobsFilter{}, 40, newestFirst));
        QCOMPARE(first.data.size(), 20);
        QCOMPARE(first.total, 45);
        QCOMPARE(last.data.size(), 5);
        QCOMPARE(first.data.first().options.title, std::optional(u"Brief 44"_s));
        const auto found = awaitTask(service.client.getJobs(GetJobsFilter{u"rechnung"_s, true}, 0, newestFirst));
        QCOMPARE(found.total, 15);
    }

    void previewMissing()
    {
        Service service;
        const QString id = service.simulator.addJob(key, u"Ohne Dokument"_s, QDateTime::currentDateTime(), {u"0301"_s});
        try
        {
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
        const QDateTime later = service.simulator.now().addDays(2);
        const QString a = service.simulator.addJob(key, u"A"_s, later, {u"0301234561"_s});
        const QString b = service.simulator.addJob(key, u"B"_s, later, {u"0301234561"_s});
        id.replace(u"{A}"_s, a).replace(u"{B}"_s, b);
        const QString statusOfB = service.simulator.jobStatus(b);

        const QString noSuchJob =
            u"VezOreException: VezORE Error 840: There is no job with the id "_s % id % u". (code 840)"_s;
        QCOMPARE(failureOf(service.client.setJobState(jobWithId(id), JobState::cancel)), noSuchJob);
        QCOMPARE(service.simulator.lastRequest().path, "/v3.0/rest/jobs/" + QUrl::toPercentEncoding(id));
        QCOMPARE(failureOf(service.client.getJobPreview(jobWithId(id))), noSuchJob);
        QCOMPARE(failureOf(service.client.getJobRecipients(jobWithId(id), 0)), noSuchJob);
        QCOMPARE(service.simulator.jobStatus(b), statusOfB);
        QCOMPARE(service.simulator.jobStatus(a), statusOfB);
    }

    void faults_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("close");
        QTest::addColumn<QString>("failure");
        const QByteArray none;
        QTest::newRow("empty 200") << 200 << QByteArray("") << false
                                   << u"VezOreException: VezORE returned an empty string"_s;
        QTest::newRow("empty 401") << 401 << QByteArray("") << false
                                   << u"VezOreException: VezORE returned an empty string"_s;
        QTest::newRow("not JSON") << 200 << QByteArray("OK") << false << u"VezOreException: Unable to parse response"_s;
        QTest::newRow("array") << 200 << QByteArray("[]") << false << u"VezOreException: Unexpected response type"_s;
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
        fault.times = 0;
        service.simulator.injectFault("GET", u"addresses"_s, fault);
        const QString result = failureOf(service.client.getAddresses());
        QVERIFY2(result.startsWith(failure), qPrintable(result));
    }
};

QTEST_GUILESS_MAIN(TestClientSimulator)
#include "tst_client_simulator.moc"
