/*
 * Tests the client's operations against a local responder, and the writers of a new job's body,
 * JobBody and JobBodyStream, against known text. In the client tests a Service holds the prepared
 * answer, awaitTask() or failureOf() runs the operation to its result or failure, and the recorded
 * requests show what was sent. In the stream tests the options, recipients and files of
 * StreamedBody feed both writers, so the body written at once is the measure for the one read
 * piecemeal. JobBody itself is measured against the JSON library's dump. Files have to be written
 * before a stream on them is opened.
 */
#include "raw_responder.h"
#include "task_helpers.h"
#include "vezOre/client.h"
#include "vezOre/job_body.h"
#include "vezOre/job_body_stream.h"
#include "vezOre/vezore_exception.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using TestSupport::awaitTask;
using TestSupport::failureOf;

namespace {
// Serves as an answer and, through someJob(), as an argument. It has neither `content` nor `data`,
// so a preview or recipients asked for with this answer end in a failure, but only after the
// request has been sent.
const QByteArray jobJson = R"({"options":{"title":"Rechnung","timeToSend":"2024-05-07T12:30:00Z"},"id":"J1",)"
                           R"("status":"halted","info":{"templateIsAvailable":true,"previewIsAvailable":true}})";

// Serves a fixed JSON body with status 200 and remembers the request targets.
struct Service
{
    // Has to stay before the client: members are initialised in this order, and the client needs
    // the responder's address.
    RawResponder responder;
    Client client{responder.baseAddress(), u"A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6"_s, u"Brevimo UI v3.0.0"_s};

    explicit Service(const QByteArray& body = "{}")
    {
        responder.answerWith({RawResponder::http(200, body, {"Content-Type: application/json; charset=utf-8"})});
    }

    // `index` counts the requests in the order they came. The prefix is taken off by its length,
    // 11 characters, which leaves "addresses" of "/v3.0/rest/addresses"; setJobState() compares it
    // in full.
    QByteArray target(int index = 0) const
    {
        return RawResponder::requestTarget(responder.requests().value(index)).mid(QByteArray("/v3.0/rest/").size());
    }
    // The request is kept raw, headers included, so the body starts 4 bytes after the first
    // "\r\n\r\n". Without a request of that index value() gives an empty array, and the body is
    // empty too.
    QByteArray body(int index = 0) const
    {
        const QByteArray request = responder.requests().value(index);
        return request.mid(request.indexOf("\r\n\r\n") + 4);
    }
};

FaxJob someJob()
{
    return FaxJob::fromJson(VezOreJson::Json::parse(jobJson.toStdString()));
}

// Bytes of every value, `size` of them.
QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // 131 is odd, so 256 bytes in a row hold every value once: 17, 148, 23 and so on. The same
    // size gives the same bytes again, which lets a test rebuild what it wrote.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 17) % 256);
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncate rewrites an existing file in place, as the tests of changed files need, and a short
    // write counts as failure. The QFile closes on return, so the bytes are in the file before a
    // stream reads it.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A job's body with one document from a file, beside the same body written at once.
struct StreamedBody
{
    // Has to stay first, as `path` is built from it. The directory is removed with the struct, so
    // tests declare the struct before the stream that reads from it.
    QTemporaryDir folder;
    QString path = folder.filePath(u"Brief 1.pdf"_s);
    FaxJobOptions options;
    QList<FaxJobRecipient> recipients;

    StreamedBody()
    {
        // The quotes have to be escaped in JSON, and the umlaut takes two bytes in UTF-8: a length
        // counted in characters would come out too small.
        options.title = u"Büro & \"Co\""_s;
        options.timeToSend = IsoDateTime(QDateTime(QDate(2024, 5, 7), QTime(14, 30), Qt::LocalTime));
        FaxJobRecipient recipient;
        recipient.faxNumber = u"+49301234567"_s;
        recipient.name = u"Müller, Eva"_s;
        recipients = {recipient};
    }
    // Gives null when the stream cannot be opened, so callers check the pointer first. The file
    // must exist by then, as streamedBodyWithoutFile() shows.
    std::unique_ptr<JobBodyStream> open()
    {
        auto stream =
            std::make_unique<JobBodyStream>(options.toJson(), u"application/pdf"_s, QStringList{path}, recipients);
        return stream->open(QIODevice::ReadOnly) ? std::move(stream) : nullptr;
    }
    QByteArray written(const QByteArray& document) const
    {
        return JobBody::write(options.toJson(), {FaxJobTemplate::fromPDF(document)}, recipients);
    }
    QString changed() const { return u"Die Datei "_s % path % u" wurde während des Sendens verändert."_s; }
};

// Reads the stream until a read gives nothing, in reads of `step` bytes; absent when the stream failed.
std::optional<QByteArray> readToEnd(JobBodyStream& stream, qint64 step = 1000)
{
    QByteArray all;
    // An empty piece means the end or a failure, which this form of read() cannot tell apart; so
    // failure() is asked before the end is checked.
    for (QByteArray piece = stream.read(step); !piece.isEmpty(); piece = stream.read(step))
        all += piece;
    if (stream.failure())
        return std::nullopt;
    // The end: atEnd(), and a sequential device's -1.
    char beyond = 0;
    // A plain 0 would only mean that no data is there for now.
    if (!stream.atEnd() || stream.read(&beyond, 1) != -1)
        return std::nullopt;
    return all;
}
} // namespace

// Qt Test runs the private slots. A slot ending in _data fills a table, and the slot of the same
// name without the ending runs once for each row, taking the columns by name with QFETCH. No
// Service or StreamedBody outlives its slot, so the tests do not depend on each other's order.
class TestOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows fix what is left out: objectOffset at 0, sortOrder for ascending order, filterTitle
    // without a title. The limit of 20 and sortField=createTime are there in each row, even
    // without a sorting. A blank in the title becomes a plus sign here, whereas jobIdsInPaths()
    // expects %20 in a path.
    void getJobsQuery_data()
    {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<int>("offset");
        QTest::addColumn<std::optional<SortOrder>>("order");
        QTest::addColumn<QByteArray>("target");
        using Order = std::optional<SortOrder>;
        QTest::newRow("first page") << std::optional<QString>() << 0 << Order(SortOrder::desc)
                                    << QByteArray("jobs?filterSameAccount=true&objectLimit=20&sortField=createTime&"
                                                  "sortOrder=desc");
        QTest::newRow("third page, search text")
            << std::optional(u"Rechnung 2024"_s) << 40 << Order(SortOrder::desc)
            << QByteArray("jobs?filterTitle=Rechnung+2024&filterSameAccount=true&objectOffset=40&objectLimit=20&"
                          "sortField=createTime&sortOrder=desc");
        QTest::newRow("ascending sends no order")
            << std::optional<QString>() << 0 << Order(SortOrder::asc)
            << QByteArray("jobs?filterSameAccount=true&objectLimit=20&sortField=createTime");
        QTest::newRow("no sorting") << std::optional<QString>() << 20 << Order()
                                    << QByteArray("jobs?filterSameAccount=true&objectOffset=20&objectLimit=20&"
                                                  "sortField=createTime");
    }
    void getJobsQuery()
    {
        QFETCH(std::optional<QString>, title);
        QFETCH(int, offset);
        QFETCH(std::optional<SortOrder>, order);
        QFETCH(QByteArray, target);
        Service service("{\"data\":[" + jobJson + "],\"total\":41}");
        std::optional<Sorting<GetJobsSortField>> sorting;
        if (order)
            sorting = Sorting<GetJobsSortField>{GetJobsSortField::createTime, *order};
        const auto page = awaitTask(service.client.getJobs(GetJobsFilter{title, true}, offset, sorting));
        QCOMPARE(service.target(), target);
        QCOMPARE(page.total, 41);
        QCOMPARE(page.data.size(), 1);
        QCOMPARE(page.data.first().status, std::optional(FaxJobStatus::halted));
    }

    void otherQueries()
    {
        Service service(R"({"data":[],"total":150})");
        awaitTask(service.client.getAddresses());
        awaitTask(service.client.queryAddresses(u"Büro & Co"_s));
        awaitTask(service.client.getJobRecipients(someJob(), 0));
        awaitTask(service.client.getJobRecipients(someJob(), 20));
        QCOMPARE(service.target(0), QByteArray("addresses"));
        // The ampersand of the search text goes out as %26, since a bare one would end the
        // parameter. The call without a search text has no query at all, so no sort field either.
        QCOMPARE(service.target(1), QByteArray("addresses?query=B%C3%BCro+%26+Co&sortField=name"));
        QCOMPARE(service.target(2), QByteArray("jobs/J1/recipients?objectLimit=20"));
        QCOMPARE(service.target(3), QByteArray("jobs/J1/recipients?objectOffset=20&objectLimit=20"));
    }

    void createJob()
    {
        // The answer names another title: the client takes the id from it but keeps the title it
        // was given, so "Angebot" is expected below.
        Service service(R"({"id":"J99","options":{"title":"geändert"}})");
        FaxJobOptions options;
        options.title = u"Angebot"_s;
        options.timeToSend = IsoDateTime(QDateTime(QDate(2024, 5, 7), QTime(14, 30), Qt::LocalTime));
        FaxJobRecipient recipient;
        recipient.faxNumber = u"+49301234567"_s;
        const FaxJob job =
            awaitTask(service.client.createJob(options, {FaxJobTemplate::fromPDF("%PDF-1.4")}, {recipient}));
        QCOMPARE(job.id, u"J99"_s);
        QCOMPARE(job.options.title, std::optional(u"Angebot"_s));
        QVERIFY(!job.info.previewIsAvailable);
        QVERIFY(!job.status);
        QVERIFY(!job.errorCode);
        // Compared as raw text, so the order of the keys counts too. Options not set are sent as
        // null, a name not set as an empty string, and the local time without a zone. The 8 bytes
        // of "%PDF-1.4" are two groups of 3 and one of 2, hence 12 Base64 characters, the last of
        // them one "=".
        QCOMPARE(
            service.body(),
            QByteArray(R"({"options":{"title":"Angebot","timeToSend":"2024-05-07T14:30:00.000","faxHeaderFrom":null,)"
                       R"("stationID":null,"clip":null,"defaultInternationalDialingCode":null,"costCenter":null},)"
                       R"("templates":[{"contentType":"application/pdf","content":"JVBERi0xLjQ="}],)"
                       R"("recipients":[{"faxNumber":"+49301234567","name":"","recipientReference":null,)"
                       R"("resultText":null,"resultCode":null}]})"));
    }

    // The body of a new job is written straight into one buffer; it must be the JSON writer's text byte
    // for byte, whatever the documents' lengths (Base64 padding, every byte value) and the texts around them.
    void jobBodyAsJsonText_data()
    {
        QTest::addColumn<QList<QByteArray>>("documents");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QStringList>("names");
        // 98305 bytes, twice 49152 and one more. 49152 is divisible by 3 and needs no padding,
        // while the byte left over needs two "=". The row with every byte value uses both lengths.
        QByteArray large(3 * 16 * 1024 * 2 + 1, Qt::Uninitialized);
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char((i * 131 + 17) % 256);
        QTest::newRow("no document") << QList<QByteArray>{} << u"application/pdf"_s << QStringList{u""_s};
        QTest::newRow("empty document") << QList<QByteArray>{QByteArray("")} << u"application/pdf"_s
                                        << QStringList{u""_s};
        QTest::newRow("padding two, one, none")
            << QList<QByteArray>{QByteArray("%"), QByteArray("%P"), QByteArray("%PD")} << u"application/pdf"_s
            << QStringList{u"A"_s};
        QTest::newRow("every byte value, several documents")
            << QList<QByteArray>{large, large.left(3 * 16 * 1024)} << u"application/pdf"_s
            << QStringList{u"Müller, Eva"_s, u""_s};
        // Quotes, backslashes, the line break and the tab must be escaped in JSON text; the
        // umlauts and the check mark can stay as UTF-8.
        QTest::newRow("texts to escape") << QList<QByteArray>{QByteArray("%PDF-\xff")} << u"a/\"b\\c\u00e4\n"_s
                                         << QStringList{u"\"Büro\"\t\\ ✓"_s};
    }
    void jobBodyAsJsonText()
    {
        QFETCH(QList<QByteArray>, documents);
        QFETCH(QString, contentType);
        QFETCH(QStringList, names);
        FaxJobOptions options;
        options.title = u"Büro & \"Co\""_s;
        options.timeToSend = IsoDateTime(QDateTime(QDate(2024, 5, 7), QTime(14, 30), Qt::LocalTime));
        QList<FaxJobTemplate> templates;
        for (const QByteArray& document : documents)
        {
            FaxJobTemplate written = FaxJobTemplate::fromPDF(document);
            written.contentType = contentType;
            templates.append(written);
        }
        QList<FaxJobRecipient> recipients;
        for (const QString& name : names)
        {
            FaxJobRecipient recipient;
            recipient.faxNumber = u"+49301234567"_s;
            recipient.name = name;
            recipients.append(recipient);
        }

        // The reference is built by the JSON library alone. The keys go in as options, templates,
        // recipients, the order in which createJob() expects them in the request.
        VezOreJson::Json expected = VezOreJson::Json::object();
        expected["options"] = options.toJson();
        expected["templates"] = VezOreJson::Json::array();
        for (const FaxJobTemplate& document : templates)
            expected["templates"].push_back(document.toJson());
        expected["recipients"] = VezOreJson::Json::array();
        for (const FaxJobRecipient& recipient : recipients)
            expected["recipients"].push_back(recipient.toJson());

        const QByteArray body = JobBody::write(options.toJson(), templates, recipients);
        QCOMPARE(body, QByteArray::fromStdString(expected.dump()));
        // Written into a buffer of its final size, not grown on the way.
        QCOMPARE(body.capacity(), body.size());
    }

    // The body streamed from the file is the body written at once, byte for byte, whatever the reads'
    // sizes and the document's length (padding, several pieces); its length is known beforehand, and the
    // SHA-256 is that of the file.
    void streamedBodyAsWritten_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<qint64>("step");
        const QByteArray large = patterned(JobBodyStream::pieceBytes * 2 + 1000);
        QTest::newRow("empty document") << QByteArray("") << qint64(7);
        QTest::newRow("padding two") << QByteArray("%") << qint64(1);
        QTest::newRow("padding one") << QByteArray("%P") << qint64(1000);
        QTest::newRow("no padding") << QByteArray("%PD") << qint64(3);
        // 16383 leaves 3 when divided by 4, so the reads end at changing places within the
        // four-character Base64 groups.
        QTest::newRow("three pieces, small reads") << large << qint64(16 * 1024 - 1);
        QTest::newRow("three pieces, one read") << large << qint64(8 * 1024 * 1024);
    }
    void streamedBodyAsWritten()
    {
        QFETCH(QByteArray, document);
        QFETCH(qint64, step);
        StreamedBody body;
        QVERIFY(writeFile(body.path, document));
        const std::unique_ptr<JobBodyStream> stream = body.open();
        QVERIFY(stream);
        const QByteArray expected = body.written(document);
        QVERIFY(stream->isSequential());
        QCOMPARE(stream->size(), expected.size());
        QCOMPARE(stream->documentSize(0), document.size());
        QCOMPARE(readToEnd(*stream, step), std::optional(expected));
        QCOMPARE(stream->documentSha256(0), QCryptographicHash::hash(document, QCryptographicHash::Sha256));
        QVERIFY(!stream->failure());
    }

    // Several documents: each in turn, in their order, separated as the body written at once separates
    // them (an empty one among them); read again after a reset within the second, which then has to be
    // the same: a second document changed meanwhile fails the read with its own path.
    void streamedBodyOfSeveralDocuments_data()
    {
        QTest::addColumn<bool>("changeSecond");
        QTest::newRow("read again alike") << false;
        QTest::newRow("the second changed") << true;
    }
    void streamedBodyOfSeveralDocuments()
    {
        QFETCH(bool, changeSecond);
        StreamedBody body;
        // Lengths of 3 bytes, one piece and 5, 0 and 8: the second document runs over the end of a
        // piece, and the third has to leave an empty content between its neighbours.
        const QList<QByteArray> documents{QByteArray("%PD"), patterned(JobBodyStream::pieceBytes + 5), QByteArray(),
                                          QByteArray("%PDF-1.7")};
        QStringList paths;
        QList<FaxJobTemplate> templates;
        for (qsizetype i = 0; i < documents.size(); ++i)
        {
            paths << body.folder.filePath(u"Teil %1.pdf"_s.arg(i + 1));
            QVERIFY(writeFile(paths.last(), documents.at(i)));
            templates << FaxJobTemplate::fromPDF(documents.at(i));
        }
        JobBodyStream stream(body.options.toJson(), u"application/pdf"_s, paths, body.recipients);
        QVERIFY(stream.open(QIODevice::ReadOnly));
        const QByteArray expected = JobBody::write(body.options.toJson(), templates, body.recipients);
        QCOMPARE(stream.size(), expected.size());
        // The first pass has to get past byte 10 of the second document, the one changed below:
        // after reset() only bytes that were read earlier are held against the file.
        QCOMPARE(stream.read(200 * 1024), expected.first(200 * 1024));
        QVERIFY(stream.reset());
        if (changeSecond)
        {
            QByteArray other = documents.at(1);
            // Byte 10 of the pattern is (10 * 131 + 17) % 256 = 47, so 'x', which is 120, differs
            // from it. The size stays the same, and only the content can give the change away.
            other[10] = 'x';
            QVERIFY(writeFile(paths.at(1), other));
            QCOMPARE(readToEnd(stream, 4096), std::nullopt);
            QCOMPARE(stream.failure()->message(),
                     u"Die Datei "_s % paths.at(1) % u" wurde während des Sendens verändert."_s);
            return;
        }
        QCOMPARE(readToEnd(stream, 4096), std::optional(expected));
        for (qsizetype i = 0; i < documents.size(); ++i)
        {
            QCOMPARE(stream.documentSize(i), documents.at(i).size());
            QCOMPARE(stream.documentSha256(i), QCryptographicHash::hash(documents.at(i), QCryptographicHash::Sha256));
        }
    }

    // After reset() the body comes again from its start, the same bytes, wherever the first pass stopped.
    void streamedBodyStartsOver_data()
    {
        QTest::addColumn<qint64>("readBefore"); // -1: all of it
        QTest::newRow("within the text before the document") << qint64(10);
        QTest::newRow("within the document") << qint64(300 * 1024);
        QTest::newRow("all of it") << qint64(-1);
    }
    void streamedBodyStartsOver()
    {
        QFETCH(qint64, readBefore);
        StreamedBody body;
        const QByteArray document = patterned(JobBodyStream::pieceBytes * 2 + 1000);
        QVERIFY(writeFile(body.path, document));
        const std::unique_ptr<JobBodyStream> stream = body.open();
        QVERIFY(stream);
        if (readBefore < 0)
            QVERIFY(readToEnd(*stream));
        else
            QCOMPARE(stream->read(readBefore).size(), readBefore);
        QVERIFY(stream->reset());
        QCOMPARE(readToEnd(*stream, 4096), std::optional(body.written(document)));
        // The first pass must leave no trace in the hash: bytes counted twice would give another
        // value.
        QCOMPARE(stream->documentSha256(0), QCryptographicHash::hash(document, QCryptographicHash::Sha256));
    }

    // A file that changes while it is sent fails the body's read, never ends it early or pads it: grown
    // or cut while it is read, or read again after reset() with another size or other bytes where an
    // earlier pass read it. Bytes that no pass has read yet may still change.
    void streamedBodyOfChangedFile_data()
    {
        QTest::addColumn<int>("piecesBefore"); // file pieces read before the change; -1: the whole body
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("startOver");
        QTest::addColumn<bool>("fails");
        QTest::newRow("grown while read") << 1 << u"append"_s << false << true;
        QTest::newRow("cut while read") << 1 << u"cut"_s << false << true;
        QTest::newRow("grown, read again") << -1 << u"append"_s << true << true;
        QTest::newRow("cut, read again") << -1 << u"cut"_s << true << true;
        QTest::newRow("same size, other bytes, read again") << -1 << u"last byte"_s << true << true;
        // In this row and the next the first pass stops after one piece. The first byte lies
        // within it, the last byte in the third piece, so only the change of the first one makes
        // the second pass fail.
        QTest::newRow("other bytes where read before") << 1 << u"first byte"_s << true << true;
        QTest::newRow("other bytes not read before") << 1 << u"last byte"_s << true << false;
    }
    void streamedBodyOfChangedFile()
    {
        QFETCH(int, piecesBefore);
        QFETCH(QString, change);
        QFETCH(bool, startOver);
        QFETCH(bool, fails);
        StreamedBody body;
        QByteArray document = patterned(JobBodyStream::pieceBytes * 2 + 1000);
        QVERIFY(writeFile(body.path, document));
        const std::unique_ptr<JobBodyStream> stream = body.open();
        QVERIFY(stream);
        // Decides where the first pass stops. The text searched for is 11 characters long, and as
        // it includes the key's closing quote, it does not match "contentType", which comes
        // earlier. Each 3 bytes of the file make 4 characters, so one piece takes pieceBytes / 3 *
        // 4 of them.
        if (piecesBefore < 0)
        {
            QVERIFY(readToEnd(*stream));
        }
        else
        {
            // The text before the document, then exactly the Base64 form of so many pieces.
            const qint64 before =
                body.written("").indexOf("\"content\":\"") + 11 + piecesBefore * JobBodyStream::pieceBytes / 3 * 4;
            QCOMPARE(stream->read(before).size(), before);
        }

        // "append" adds one byte; "cut" leaves one piece and 1000 bytes, still more than a first
        // pass of one piece has read. XOR with 0xFF changes a byte whatever its value, the first
        // one from 17 to 238.
        if (change == u"append")
            document += 'x';
        else if (change == u"cut")
            document.chop(JobBodyStream::pieceBytes);
        else
            document[change == u"first byte" ? 0 : document.size() - 1] ^= char(0xFF);
        QVERIFY(writeFile(body.path, document));

        // Without startOver the reading goes on where it stopped. A refused reset() and a read
        // that fails later count alike: both leave `rest` absent.
        const bool startedOver = !startOver || stream->reset();
        const std::optional<QByteArray> rest = startedOver ? readToEnd(*stream) : std::nullopt;
        if (fails)
        {
            QVERIFY(!rest);
            QVERIFY(stream->failure());
            QCOMPARE(stream->failure()->message(), body.changed());
            QCOMPARE(stream->errorString(), body.changed());
            // A failure is final: no more bytes come, and reset() does not bring the stream back.
            QCOMPARE(stream->read(1), QByteArray());
            QVERIFY(!stream->reset());
            return;
        }
        // Only the row whose changed bytes no pass had read gets here. `document` holds the
        // changed content by now, and both the body and the hash have to follow it.
        QCOMPARE(rest, std::optional(body.written(document)));
        QCOMPARE(stream->documentSha256(0), QCryptographicHash::hash(document, QCryptographicHash::Sha256));
        QVERIFY(!stream->failure());
    }

    void streamedBodyWithoutFile()
    {
        StreamedBody body;
        // No file was written at this path, and open() itself has to report that, not the first
        // read.
        JobBodyStream stream(body.options.toJson(), u"application/pdf"_s, {body.path}, body.recipients);
        QVERIFY(!stream.open(QIODevice::ReadOnly));
        QVERIFY(stream.failure());
        QCOMPARE(stream.failure()->message(),
                 u"Die Datei "_s % body.path % u" kann nicht gelesen werden: No such file or directory"_s);
    }

    void createJobWithoutRecipientsSendsNothing()
    {
        Service service;
        // failureOf() gives the exception's type and message as one text, so the kind of failure
        // is compared too.
        QCOMPARE(failureOf(service.client.createJob(FaxJobOptions{}, {}, {})),
                 u"FormatException: Pass either recipients OR distributionLists"_s);
        QVERIFY(service.responder.requests().isEmpty());
    }

    void setJobState()
    {
        Service service(jobJson);
        const FaxJob job = awaitTask(service.client.setJobState(someJob(), JobState::hold));
        QCOMPARE(job.status, std::optional(FaxJobStatus::halted));
        QVERIFY(service.responder.requests().first().startsWith("PUT /v3.0/rest/jobs/J1 "));
        QCOMPARE(service.body(), QByteArray(R"({"action":"hold"})"));
    }

    // A job's id is one segment of the request path, whatever it holds; ids that no path can carry as a
    // segment are refused before anything is sent.
    void jobIdsInPaths_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("segment");
        QTest::newRow("another endpoint")
            << u"../../service/checkVersion?x="_s << QByteArray("..%2F..%2Fservice%2FcheckVersion%3Fx%3D");
        QTest::newRow("another job") << u"J-7/../J-9"_s << QByteArray("J-7%2F..%2FJ-9");
        QTest::newRow("query") << u"J?7"_s << QByteArray("J%3F7");
        QTest::newRow("fragment") << u"J#7"_s << QByteArray("J%237");
        // The percent sign is escaped itself; otherwise the other side would decode this id to
        // "J/7".
        QTest::newRow("percent sign") << u"J%2F7"_s << QByteArray("J%252F7");
        QTest::newRow("blank") << u"J 7"_s << QByteArray("J%207");
        QTest::newRow("UTF-8") << u"Bü"_s << QByteArray("B%C3%BC");
        QTest::newRow("kept") << u"J-7.a_b~"_s << QByteArray("J-7.a_b~");
        // An empty `segment` marks the ids to refuse. Escaping does not help with "." and "..":
        // dots are unreserved characters, and even written as %2E they keep their special meaning
        // in a path.
        QTest::newRow("empty") << u""_s << QByteArray();
        QTest::newRow("dot") << u"."_s << QByteArray();
        QTest::newRow("two dots") << u".."_s << QByteArray();
    }
    void jobIdsInPaths()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, segment);
        Service service(jobJson);
        FaxJob job;
        job.id = id;
        // With jobJson as the answer the preview and the recipients fail even when the request was
        // sent; failureOf() takes that in, and for accepted ids only the targets are compared.
        const QString preview = failureOf(service.client.getJobPreview(job));
        const QString state = failureOf(service.client.setJobState(job, JobState::cancel));
        const QString recipients = failureOf(service.client.getJobRecipients(job, 0));
        if (segment.isEmpty())
        {
            const QString refused = u"FormatException: Invalid job id: \""_s % id % u'"';
            QCOMPARE(preview, refused);
            QCOMPARE(state, refused);
            QCOMPARE(recipients, refused);
            QVERIFY(service.responder.requests().isEmpty());
            return;
        }
        QCOMPARE(service.target(0), "jobs/" + segment + "/preview");
        QCOMPARE(service.target(1), "jobs/" + segment);
        QCOMPARE(service.target(2), "jobs/" + segment + "/recipients?objectLimit=20");
    }

    void missingKeys_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("failure");
        QTest::newRow("job id") << u"create"_s << QByteArray("{}") << u"VezOreException: Missing jobId in response"_s;
        QTest::newRow("preview content") << u"preview"_s << QByteArray("{}") << u"VezOreException: Missing content"_s;
        QTest::newRow("preview not Base64")
            << u"preview"_s << QByteArray("{\"content\":\"%%%\"}") << u"FormatException: Invalid Base64 content"_s;
        QTest::newRow("recipients data") << u"recipients"_s << QByteArray(R"({"total":0})")
                                         << u"VezOreException: Missing data"_s;
        QTest::newRow("jobs data") << u"jobs"_s << QByteArray(R"({"total":0})")
                                   << u"TypeError: \"data\" must be an array, found no value"_s;
        QTest::newRow("authValid") << u"validation"_s << QByteArray(R"({"name":"x"})")
                                   << u"VezOreException: Missing authValid"_s;
    }
    void missingKeys()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, answer);
        QFETCH(QString, failure);
        Service service(answer);
        // createJob() refuses a call without recipients before it sends anything, so one is needed
        // to get as far as the answer.
        FaxJobRecipient recipient;
        recipient.faxNumber = u"1"_s;
        QString result;
        if (operation == u"create")
            result = failureOf(service.client.createJob(FaxJobOptions{}, {}, {recipient}));
        else if (operation == u"preview")
            result = failureOf(service.client.getJobPreview(someJob()));
        else if (operation == u"recipients")
            result = failureOf(service.client.getJobRecipients(someJob(), 0));
        else if (operation == u"jobs")
            result = failureOf(service.client.getJobs(GetJobsFilter{}, 0, std::nullopt));
        else
            result = failureOf(service.client.getValidation());
        QCOMPARE(result, failure);
    }

    void previewAlphabets_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Both rows stand for the same 7 bytes: "/" and "+" in one are "_" and "-" in the other. 7
        // bytes are two groups of 3 and a single one, hence the "==" that the second row leaves
        // out.
        QTest::newRow("standard") << QByteArray("JVBERi3/+w==");
        QTest::newRow("URL-safe, unpadded") << QByteArray("JVBERi3_-w");
    }
    void previewAlphabets()
    {
        QFETCH(QByteArray, content);
        Service service("{\"content\":\"" + content + "\"}");
        QCOMPARE(awaitTask(service.client.getJobPreview(someJob())), QByteArray("%PDF-\xff\xfb"));
        QCOMPARE(service.target(), QByteArray("jobs/J1/preview"));
    }

    void validation_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::newRow("valid") << QByteArray(R"({"authValid":true,"name":"Kanzlei Demo"})")
                               << std::optional(u"Kanzlei Demo"_s);
        QTest::newRow("valid without name") << QByteArray(R"({"authValid":true})") << std::optional<QString>();
        // The name counts only together with authValid true: this answer has one, yet the result
        // is absent, as it is for a valid answer without a name.
        QTest::newRow("invalid") << QByteArray(R"({"authValid":false,"name":"x"})") << std::optional<QString>();
    }
    void validation()
    {
        QFETCH(QByteArray, answer);
        QFETCH(std::optional<QString>, name);
        Service service(answer);
        QCOMPARE(awaitTask(service.client.getValidation()), name);
    }

    void checkVersionUsesTheVersionSent()
    {
        // No raw string here: moc takes the "//" of an address in one for a comment.
        Service service("{\"installedVersionStatus\":\"deprecated\",\"recommendedVersion\":\"3.1.0\","
                        "\"recommendedVersionDownloadLink\":\"https://x/setup.exe\"}");
        // The answer names no installed version, so the one in `data` has to come from the
        // argument.
        const VersionData data = awaitTask(service.client.checkVersion(u"3.0.0"_s));
        QCOMPARE(service.target(), QByteArray("service/checkVersion?service=LUMIVEX&installedVersion=3.0.0"));
        QCOMPARE(data.installedVersion, u"3.0.0"_s);
        QCOMPARE(data.installedVersionStatus, u"deprecated"_s);
        QVERIFY(data.updateAvailable());
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc file is included below because
// the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestOperations)
#include "tst_operations.moc"
