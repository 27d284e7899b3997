/*
 * Runs a client's request layer against a RawResponder whose answers the tests script byte by
 * byte, then compares the outcome with the expected text. In the table tests a row first sets up
 * the responder, then a client pointed at its address sends a request, and `failureOf` turns the
 * result into a string that is empty on success. The same path covers decoding, logging,
 * redirects, timeouts and size limits, while query encoding and nesting depth are checked by
 * calling the client's and the decoder's static functions directly. The responder has to be
 * scripted before the request starts, and it must outlive the wait, because its records of
 * requests and bytes sent are read afterwards.
 */
#include "raw_responder.h"
#include "stdout_capture.h"
#include "task_helpers.h"
#include "utils/log.h"
#include "vezOre/client.h"
#include "vezOre/client_factory.h"
#include "vezOre/response_decoder.h"
#include "vezOre/vezore_exception.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using TestSupport::awaitTask;
using TestSupport::failureOf;
using Json = VezOreJson::Json;
using Method = Client::_HttpMethod;

namespace {
// Shared by the header test, which expects it on the wire, and the log test, which expects it to
// be absent from the output.
const QString key = u"A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6"_s;

// Used mostly as a temporary inside the expression that waits for the request. It then lives until
// the end of that full expression, so the client is still there while the task runs; awaiting a
// stored task in a later statement would lose that.
Client clientFor(const RawResponder& responder, const QString& apiKey = key,
                 std::optional<QString> userAgent = u"Brevimo UI v3.0.0"_s)
{
    return Client(responder.baseAddress(), apiKey, std::move(userAgent));
}

// `head`, then `levels` nested arrays, then `tail`: "{\"a\":" 2 "}" gives {"a":[[]]}.
QByteArray nested(const QByteArray& head, int levels, const QByteArray& tail)
{
    // A `head` that opens an object adds one level of its own, so 63 arrays after "{\"a\":" make
    // 64 levels in all.
    return head + QByteArray(levels, '[') + QByteArray(levels, ']') + tail;
}

// Looks only in front of the blank line, so text in the body cannot pass for a header. Names are
// compared in lower case with the colon included, which keeps a longer name with the same
// beginning from matching. Splitting at '\n' leaves a '\r' behind; `trimmed` removes it along with
// the blank after an empty header's colon. A header that is absent gives an empty array.
QByteArray headerLine(const QByteArray& request, const QByteArray& name)
{
    for (const QByteArray& line : request.left(request.indexOf("\r\n\r\n")).split('\n'))
    {
        if (line.toLower().startsWith(QByteArray(name.toLower() + ':')))
            return line.trimmed();
    }
    return QByteArray();
}
} // namespace

// Qt Test runs the private slots as tests and calls a slot once per row of the slot with the same
// name plus "_data". The names and types in QFETCH must therefore match those in `addColumn`.
class TestRequestLayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty `failure` means the request must succeed, and an empty `contentType` means that no
    // such header is sent. The other texts are compared whole, so the rows pin the exception type,
    // the message and the code.
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        const QByteArray json = "application/json; charset=utf-8";
        QTest::newRow("object") << 200 << json << QByteArray(R"({"a":1})") << u""_s;
        QTest::newRow("3xx is no failure") << 300 << json << QByteArray(R"({"a":1})") << u""_s;
        QTest::newRow("empty 200") << 200 << json << QByteArray()
                                   << u"VezOreException: VezORE returned an empty string"_s;
        QTest::newRow("empty 204") << 204 << QByteArray() << QByteArray()
                                   << u"VezOreException: VezORE returned an empty string"_s;
        // Shows the order of the checks: with no body, the status is not looked at, so a 401 gives
        // the general exception and not the one for authentication.
        QTest::newRow("empty 401 is no auth failure")
            << 401 << json << QByteArray() << u"VezOreException: VezORE returned an empty string"_s;
        QTest::newRow("401 with code") << 401 << json << QByteArray(R"({"code": 812})")
                                       << u"VezOreAuthException: Failed to authenticate (code 812)"_s;
        QTest::newRow("401 without JSON")
            << 401 << json << QByteArray("Unauthorized") << u"VezOreAuthException: Failed to authenticate (code 0)"_s;
        // A missing code counts as 0, just like a body that is no JSON. A code that is present
        // with the wrong type is a TypeError instead, as the next row shows.
        QTest::newRow("401 object without code") << 401 << json << QByteArray(R"({"title":"x"})")
                                                 << u"VezOreAuthException: Failed to authenticate (code 0)"_s;
        QTest::newRow("401 code not an integer") << 401 << json << QByteArray(R"({"code":"812"})")
                                                 << u"TypeError: \"code\" must be an integer, found string"_s;
        QTest::newRow("array") << 200 << json << QByteArray("[]") << u"VezOreException: Unexpected response type"_s;
        QTest::newRow("null") << 200 << json << QByteArray("null") << u"VezOreException: Unexpected response type"_s;
        QTest::newRow("not JSON") << 200 << json << QByteArray("OK") << u"VezOreException: Unable to parse response"_s;
        // The exponent is far beyond the range of a double. The answer must be refused as a whole
        // and not read with infinity in place of the number.
        QTest::newRow("number out of range")
            << 200 << json << QByteArray(R"({"a":9849E4145})") << u"VezOreException: Unable to parse response"_s;
        QTest::newRow("error with detail") << 500 << json << QByteArray(R"({"code": 42, "title": "x", "detail": "y"})")
                                           << u"VezOreException: VezORE Error 42: y (code 42)"_s;
        // The title decides whether an error answer is taken as one of the service's own. With a
        // title, a missing detail is printed as "null"; without one, as in the next row, the code
        // is ignored and the message names just the status.
        QTest::newRow("error without detail") << 500 << json << QByteArray(R"({"code": 42, "title": "x"})")
                                              << u"VezOreException: VezORE Error 42: null (code 42)"_s;
        QTest::newRow("error without title") << 500 << json << QByteArray(R"({"code": 42})")
                                             << u"VezOreException: Unexpected response from VezORE. Status Code 500"_s;
        QTest::newRow("error not JSON") << 404 << json << QByteArray("Not Found")
                                        << u"VezOreException: Unexpected response from VezORE. Status Code 404"_s;
        QTest::newRow("error code not an integer") << 409 << json << QByteArray(R"({"code": 4.5, "title": "x"})")
                                                   << u"TypeError: \"code\" must be an integer, found number"_s;
        // 0xC3 opens a sequence of two bytes, but 0x28 is no continuation byte. The answer must
        // fail here and not come through with a replacement character.
        QTest::newRow("malformed UTF-8") << 200 << json << QByteArray("{\"a\":\"\xC3\x28\"}")
                                         << u"FormatException: Invalid UTF-8 byte in the answer"_s;
        QTest::newRow("byte above 127 as ASCII")
            << 200 << QByteArray("application/json; charset=US-ASCII") << QByteArray("{\"a\":\"\xE9\"}")
            << u"FormatException: Invalid value in input: byte above 127 in an ASCII answer"_s;
        QTest::newRow("content type cannot be parsed")
            << 200 << QByteArray("json") << QByteArray("{}") << u"FormatException: Invalid media type: json"_s;
        // Nesting: 64 levels are read, a deeper answer counts as no JSON at its status.
        QTest::newRow("64 levels") << 200 << json << nested("{\"a\":", 63, "}") << u""_s;
        // The object and its 64 arrays make 65 levels, one too many.
        QTest::newRow("65 levels") << 200 << json << nested("{\"a\":", 64, "}")
                                   << u"VezOreException: Unable to parse response"_s;
        const QByteArray error = "{\"code\":42,\"title\":\"x\",\"detail\":";
        // The object around the detail counts as the first level, so 63 arrays still fit. A detail
        // that is no string goes into the message as its JSON text.
        QTest::newRow("error detail of 64 levels")
            << 400 << json << nested(error, 63, "}")
            << u"VezOreException: VezORE Error 42: "_s % QString(63, u'[') % QString(63, u']') % u" (code 42)"_s;
        // One level more and the body counts as no JSON, so the code and title in front of the
        // nesting are lost too and the message falls back to the status.
        QTest::newRow("error detail of 65 levels")
            << 400 << json << nested(error, 64, "}")
            << u"VezOreException: Unexpected response from VezORE. Status Code 400"_s;
        // A depth at which code that recurses once per level risks exhausting the stack. The
        // outcome has to be the same as at 65 levels.
        QTest::newRow("error detail of 100000 levels")
            << 400 << json << nested(error, 100000, "}")
            << u"VezOreException: Unexpected response from VezORE. Status Code 400"_s;
        // The empty body is tested before anything else, even a broken content type.
        QTest::newRow("empty body first") << 401 << QByteArray("application/json; charset=utf-8") << QByteArray("")
                                          << u"VezOreException: VezORE returned an empty string"_s;
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        RawResponder responder;
        QList<QByteArray> headers;
        if (!contentType.isEmpty())
            headers.append("Content-Type: " + contentType);
        // The script holds a single answer with the row's status, body and headers, and it must be
        // in place before the request on the next line goes out.
        responder.answerWith({RawResponder::http(status, body, headers)});
        QCOMPARE(failureOf(clientFor(responder)._request(Method::get, u"jobs"_s)), failure);
    }

    void charsets_data()
    {
        // The responder sends the same bytes for every row. C3 BC is "ü" when read as UTF-8 and
        // "Ã¼" when read as ISO-8859-1, so the decoded name tells which charset was applied.
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("name");
        const QByteArray body = "{\"name\":\"B\xC3\xBCro\"}";
        QTest::newRow("utf-8") << QByteArray("application/json; charset=utf-8") << u"Büro"_s;
        // Covers three things at once: an alias of UTF-8, upper-case letters and quotation marks
        // around the value.
        QTest::newRow("case does not matter") << QByteArray("application/json;charset=\"CSUTF8\"") << u"Büro"_s;
        QTest::newRow("no charset is ISO-8859-1") << QByteArray("application/json") << u"BÃ¼ro"_s;
        QTest::newRow("no content type") << QByteArray() << u"BÃ¼ro"_s;
        // A charset the decoder does not know is no error; the bytes are read as ISO-8859-1, as
        // they are without any charset.
        QTest::newRow("unknown charset") << QByteArray("application/json; charset=koi8-r") << u"BÃ¼ro"_s;
        QTest::newRow("latin1") << QByteArray("text/plain; charset=latin1") << u"BÃ¼ro"_s;
    }
    void charsets()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QString, name);
        RawResponder responder;
        QList<QByteArray> headers;
        if (!contentType.isEmpty())
            headers.append("Content-Type: " + contentType);
        responder.answerWith({RawResponder::http(200, "{\"name\":\"B\xC3\xBCro\"}", headers)});
        const Json answer = awaitTask(clientFor(responder)._request(Method::get, u"jobs"_s));
        QCOMPARE(VezOreJson::text(answer, "name"), name);
    }

    void requestOnTheWire()
    {
        RawResponder responder;
        // Sends an empty object as the body together with two query parameters. The checks below
        // expect the parameters in the order given here and no Content-Type on the GET.
        awaitTask(clientFor(responder)._request(Method::get, u"addresses"_s, Json::object(),
                                                {{u"query"_s, u"Büro & Co"_s}, {u"sortField"_s, u"name"_s}}));
        Json body = Json::object();
        // The keys are added in an order that is not alphabetical, so the comparison of the body
        // shows whether insertion order survives. A sorting JSON type would put "n" before
        // "title".
        body["title"] = "Grüße";
        body["n"] = 1;
        awaitTask(clientFor(responder, QString(), std::nullopt)._request(Method::put, u"jobs/7"_s, body));

        // Checked first because `at(0)` and `at(1)` below need both requests to have arrived. They
        // are recorded in the order sent: the GET, then the PUT.
        QCOMPARE(responder.requests().size(), 2);
        const QByteArray get = responder.requests().at(0);
        // The blank becomes "+", the "&" within the value becomes %26 so that it does not start a
        // new parameter, and "ü" becomes its two UTF-8 bytes.
        QVERIFY2(get.startsWith("GET /v3.0/rest/addresses?query=B%C3%BCro+%26+Co&sortField=name HTTP/1.1\r\n"),
                 get.constData());
        QCOMPARE(headerLine(get, "X-Auth-Token"), "X-Auth-Token: " + key.toUtf8());
        QCOMPARE(headerLine(get, "User-Agent"), QByteArray("User-Agent: Brevimo UI v3.0.0"));
        // `headerLine` returns an empty array for a missing header, so this demands that the GET
        // carries no Content-Type.
        QCOMPARE(headerLine(get, "Content-Type"), QByteArray());

        const QByteArray put = responder.requests().at(1);
        QVERIFY2(put.startsWith("PUT /v3.0/rest/jobs/7 HTTP/1.1\r\n"), put.constData());
        // A client without key still sends the header, empty.
        QCOMPARE(headerLine(put, "X-Auth-Token"), QByteArray("X-Auth-Token:"));
        // The body is JSON but is announced as plain text. The value is pinned as it stands, so
        // changing it means changing what the service receives.
        QCOMPARE(headerLine(put, "Content-Type"), QByteArray("Content-Type: text/plain; charset=utf-8"));
        QVERIFY(put.endsWith("\r\n\r\n{\"title\":\"Grüße\",\"n\":1}"));
    }

    void queryEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("kept") << u"AZaz09-._~"_s << u"AZaz09-._~"_s;
        // A blank becomes "+" and not %20, so a real plus sign has to be sent as %2B to stay
        // distinguishable.
        QTest::newRow("blank and reserved") << u"a b&c=d+e/f?"_s << u"a+b%26c%3Dd%2Be%2Ff%3F"_s;
        // "ß" is C3 9F and "€" is E2 82 AC in UTF-8; each byte is escaped on its own.
        QTest::newRow("UTF-8 bytes upper-case hex") << u"ß€"_s << u"%C3%9F%E2%82%AC"_s;
    }
    void queryEncoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(Client::encodeQueryComponent(text), encoded);
        // No parameters give an empty string, without a lone question mark that would end up in
        // the address.
        QCOMPARE(Client::queryString({}), QString());
    }

    void loggedBodies_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("logged");
        // A cut body is 400 characters plus three dots, 403 in all. A body of 403 is therefore
        // logged whole, since cutting it would save nothing, and 404 is the first length that is
        // cut.
        QTest::newRow("403 whole") << 403 << QString(403, u'x');
        QTest::newRow("404 cut") << 404 << QString(400, u'x') + u"..."_s;
    }
    void loggedBodies()
    {
        QFETCH(int, length);
        QFETCH(QString, logged);
        RawResponder responder;
        // A body of nothing but "x" is no JSON, so the request fails. The log line must be written
        // all the same.
        responder.answerWith({RawResponder::http(200, QByteArray(length, 'x'))});
        // The expected lines are written at debug level. The level goes back to warning after the
        // capture, which keeps debug output out of the tests that follow.
        Log::setLogLevel(LogLevel::debug);
        // A failing QVERIFY in the lambda returns from the lambda alone, so the log level is still
        // put back afterwards.
        const QString out = TestSupport::captureStdout(
            [&] { QVERIFY(!failureOf(clientFor(responder)._request(Method::get, u"jobs"_s)).isEmpty()); });
        Log::setLogLevel(LogLevel::warning);
        // The output holds more than this line, so MultilineOption is needed to let ^ and $ match
        // at line ends. The duration varies and is matched as digits; the capture group takes the
        // logged body.
        const QRegularExpression line(u"^\\[DEBUG\\] _request: jobs \\| 200 \\| \\d+ms\\. \\| body = ([x.]*)$"_s,
                                      QRegularExpression::MultilineOption);
        const auto match = line.match(out);
        QVERIFY2(match.hasMatch(), qPrintable(out));
        QCOMPARE(match.captured(1), logged);
        QVERIFY(out.contains(u"[DEBUG] _request: "_s % responder.baseAddress() % u"/jobs\n"_s));
        QVERIFY(!out.contains(key));
    }

    void transportFailures_data()
    {
        // `failure` is the beginning of the expected text here. Rows that end after
        // "ConnectionException: " pin the type and leave the rest of the message open.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("failure");
        QTest::newRow("nobody listens") << u"refused"_s << u"ConnectionException: Connection refused"_s;
        QTest::newRow("closed mid-body") << u"cut"_s << u"ConnectionException: "_s;
        QTest::newRow("no answer") << u"hang"_s
                                   << u"ConnectionException: Der Faxdienst hat nicht rechtzeitig geantwortet."_s;
        QTest::newRow("five redirects") << u"redirects:5"_s << u""_s;
        QTest::newRow("six redirects") << u"redirects:6"_s << u"ConnectionException: "_s;
        QTest::newRow("redirect to another host")
            << u"foreign"_s << u"ConnectionException: Weiterleitung an einen anderen Server"_s;
    }
    void transportFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, failure);
        RawResponder responder;
        RawResponder foreign;
        QString base = responder.baseAddress();
        if (kind == u"refused")
        {
            // Listening on port 0 lets the system choose a free port. The server is destroyed at
            // the end of this block, after its port has been read, so the address then points to a
            // port where nobody listens.
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost, 0);
            base = u"http://127.0.0.1:"_s % QString::number(closed.serverPort()) % u"/v3.0/rest"_s;
        }
        else if (kind == u"cut")
            responder.answerWith({QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":")});
        else if (kind == u"hang")
            responder.answerWith(
                {QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{"), RawResponder::End::hang});
        else if (kind.startsWith(u"redirects:"))
        {
            // "redirects:" has 10 characters, so the rest is the number of hops. The lambda copies
            // it because the responder calls it after this block has ended.
            const int hops = kind.mid(10).toInt();
            responder.answerWith([hops](const QByteArray& request) {
                const QByteArray target = RawResponder::requestTarget(request);
                // The hop is read from the target: "jobs" is 0 and ".../r3" is 3. With 5 hops the
                // chain runs from jobs through r1 to r5, which answers 200 after five redirects;
                // with 6, r5 redirects once more and the client must give up.
                const int hop = target.endsWith("jobs") ? 0 : target.mid(target.lastIndexOf('r') + 1).toInt();
                if (hop >= hops)
                    return RawResponder::Answer{RawResponder::http(200, "{}")};
                return RawResponder::Answer{
                    RawResponder::http(302, QByteArray(), {"Location: /v3.0/rest/r" + QByteArray::number(hop + 1)})};
            });
        }
        else if (kind == u"foreign")
            responder.answerWith(
                {RawResponder::http(307, QByteArray(), {"Location: " + foreign.baseAddress().toUtf8() + "/jobs"})});

        Client client(base, key, std::nullopt);
        // Ends the "hang" row, where one of ten announced bytes arrives and the connection then
        // stays open.
        client.setInactivityTimeout(std::chrono::milliseconds(500));
        const QString result = failureOf(client._request(Method::get, u"jobs"_s));
        // Every string starts with the empty one, so success has to be compared exactly; the
        // prefix test would accept any failure.
        if (failure.isEmpty())
            QCOMPARE(result, failure);
        else
            QVERIFY2(result.startsWith(failure), qPrintable(result));
        // A failure message alone would not prove that the redirect was not followed. No request
        // here means that the key in the header did not reach the other server either.
        QVERIFY(foreign.requests().isEmpty());
    }

    // A new job may keep the service busy long after it has been sent, so its answer has a long limit of
    // its own; sending it, and any other request, stays under the inactivity limit. A job given up on
    // after it was sent may exist all the same, and the failure says so.
    void answerLimits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("atLeastMs");
        QTest::addColumn<int>("belowMs");
        const QString noAnswer = u"ConnectionException: Der Faxdienst hat nicht rechtzeitig geantwortet."_s;
        // The answers are held back by the test; the bounds only tell which limit ended the wait (0.3 s of
        // inactivity, 1.5 s for the silent job's answer, 20 s for the others' answers, 30 s the test's own),
        // with room enough for a slow machine.
        QTest::newRow("new job answered after the inactivity limit") << u"late"_s << u""_s << 0 << 15000;
        // The lower bound of 1000 ms lies between the two limits. Ending sooner would mean that
        // the inactivity limit of 300 ms cut off the wait, although the job had been sent
        // completely.
        QTest::newRow("new job not answered")
            << u"silent"_s
            << u"ConnectionException: Der Faxdienst hat nach dem Hochladen nicht rechtzeitig geantwortet. Der "
               "Auftrag wurde möglicherweise trotzdem angelegt. Bitte prüfen Sie die Auftragsliste, bevor Sie "
               "ihn erneut senden."_s
            << 1000 << 15000;
        // The upload never completes, so the message must not warn of a job that may exist. Ending
        // below 15 s shows that the 20 s for the answer did not apply to the sending.
        QTest::newRow("new job not taken in") << u"unread"_s << noAnswer << 0 << 15000;
        QTest::newRow("other request not answered") << u"get"_s << noAnswer << 0 << 15000;
    }
    void answerLimits()
    {
        QFETCH(QString, kind);
        QFETCH(QString, failure);
        QFETCH(int, atLeastMs);
        QFETCH(int, belowMs);
        RawResponder responder;
        QString base = responder.baseAddress();
        // Far more than the socket buffers on both ends hold, so that sending it stalls when nobody reads.
        QByteArray document(16 * 1024 * 1024, 'x');
        // Declared outside the branch so that it keeps listening until the request has ended. If
        // it were destroyed earlier, the connection would be refused or dropped instead of
        // stalling.
        QTcpServer unread;
        if (kind == u"late")
            responder.answerWith({RawResponder::http(201, R"({"id":"J1"})"), RawResponder::End::close, 1000});
        else if (kind == u"silent" || kind == u"get")
            responder.answerWith({QByteArray(), RawResponder::End::hang});
        else
        {
            // Leaves connections to the system, which takes in only what its buffers hold.
            unread.listen(QHostAddress::LocalHost, 0);
            unread.pauseAccepting();
            base = u"http://127.0.0.1:"_s % QString::number(unread.serverPort()) % u"/v3.0/rest"_s;
        }
        // Apart from the stalled upload, sending has to finish quickly, so that the time measured
        // is the wait for the answer.
        if (kind != u"unread")
            document = "%PDF-1.4";

        Client client(base, key, std::nullopt);
        client.setInactivityTimeout(std::chrono::milliseconds(300));
        // The late answer comes after 1000 ms, past the inactivity limit of 300 ms but well within
        // 20 s. In the silent case this limit is what ends the wait, so it is kept short.
        client.setJobCreationAnswerTimeout(std::chrono::milliseconds(kind == u"silent" ? 1500 : 20000));
        FaxJobOptions options;
        options.timeToSend = IsoDateTime(QDateTime(QDate(2030, 1, 2), QTime(9, 5), Qt::LocalTime));
        FaxJobRecipient recipient;
        recipient.faxNumber = u"+49301234567"_s;
        QElapsedTimer stopwatch;
        stopwatch.start();
        const QString result =
            kind == u"get"
                ? failureOf(client._request(Method::get, u"jobs"_s), 30000)
                : failureOf(client.createJob(options, {FaxJobTemplate::fromPDF(document)}, {recipient}), 30000);
        const qint64 elapsed = stopwatch.elapsed();
        QCOMPARE(result, failure);
        QVERIFY2(elapsed >= atLeastMs && elapsed < belowMs, qPrintable(QString::number(elapsed)));
    }

    // Every answer has a size limit and every request a deadline, however steadily its bytes arrive.
    void answerBounds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("failure");
        const QString tooLarge = u"ConnectionException: Die Antwort des Faxdienstes ist zu groß."_s;
        QTest::newRow("exactly the limit") << u"limit"_s << u""_s;
        QTest::newRow("one byte over the limit, no length announced") << u"over"_s << tooLarge;
        // The header alone must be enough. A single byte of the body ever arrives, so a client
        // that counted received bytes would not notice the excess.
        QTest::newRow("length announced over the limit") << u"announced"_s << tooLarge;
        // A chunk carries 0x10000 = 65536 bytes, so 16 chunks reach the limit of 1 MiB exactly and
        // the next one exceeds it. No length is announced, which leaves counting as the way to
        // find out.
        QTest::newRow("endless chunked body") << u"endless"_s << tooLarge;
        // At one byte every 20 ms the 100000 announced bytes would take over half an hour, without
        // a pause long enough for the inactivity limit.
        QTest::newRow("one byte at a time")
            << u"drip"_s << u"ConnectionException: Die Antwort des Faxdienstes kam nicht rechtzeitig vollständig an."_s;
    }
    void answerBounds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, failure);
        // The quotes, braces and key in `object` take 8 bytes, which is why it fills in `size - 8`
        // letters and lands exactly on the limit or one byte above it.
        constexpr qint64 limit = 1024 * 1024;
        // {"a":"xxx…"} of `size` bytes.
        const auto object = [](qint64 size) -> QByteArray { return "{\"a\":\"" + QByteArray(size - 8, 'x') + "\"}"; };
        RawResponder responder;
        // The repeated part of the endless answer is a complete chunk with its size line and line
        // end, so the stream stays valid however often it is sent. The client then has to stop
        // because of the size and not because of broken framing.
        if (kind == u"limit")
            responder.answerWith({RawResponder::http(200, object(limit))});
        else if (kind == u"over")
            responder.answerWith({RawResponder::http(200, object(limit + 1), {}, false)});
        else if (kind == u"announced")
            responder.answerWith({"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(limit + 1) + "\r\n\r\n{",
                                  RawResponder::End::hang});
        else if (kind == u"endless")
            responder.answerWith({.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000\r\n[" +
                                           QByteArray(0xFFFF, '1') + "\r\n",
                                  .repeat = "10000\r\n" + QByteArray(0xFFFF, '1') + ",\r\n"});
        else
            responder.answerWith({.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n{\"a\":\"",
                                  .repeat = "x",
                                  .repeatEveryMs = 20});

        Client client = clientFor(responder);
        // The drip keeps the inactivity limit from ending the request; only the deadline can.
        client.setInactivityTimeout(std::chrono::seconds(5));
        // For all rows but the drip the deadline of 30 s is longer than the 20 s the test waits,
        // so it cannot stand in for a size limit that fails to work.
        client.setBounds({limit, kind == u"drip" ? std::chrono::milliseconds(300) : std::chrono::milliseconds(30000)});
        QCOMPARE(failureOf(client._request(Method::get, u"jobs"_s), 20000), failure);
        // Reading stopped at the limit: what was sent beyond it is no more than the socket buffers on both
        // ends take in.
        QVERIFY2(responder.bytesSent() < limit + 16 * 1024 * 1024, qPrintable(QString::number(responder.bytesSent())));
    }

    // A job's preview has a larger limit than the JSON answers; a new job's answer too large may still
    // mean a new job.
    void boundsPerOperation_data()
    {
        // `documentBytes` is the size before Base64, which adds a third. 1500000 bytes become
        // 2000000 on the wire, over the 1 MiB limit and under the 4 MiB of the preview; 3500000
        // become 4666668 and exceed that as well.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("documentBytes");
        QTest::addColumn<QString>("failure");
        const QString tooLarge = u"ConnectionException: Die Antwort des Faxdienstes ist zu groß."_s;
        QTest::newRow("list over the general limit") << u"jobs"_s << 1500000 << tooLarge;
        QTest::newRow("preview within its own limit") << u"preview"_s << 1500000 << u""_s;
        QTest::newRow("preview over its own limit") << u"preview"_s << 3500000 << tooLarge;
        QTest::newRow("new job's answer over its limit")
            << u"createJob"_s << 1500000
            << tooLarge % u" Der Auftrag wurde möglicherweise trotzdem angelegt. Bitte prüfen Sie die Auftragsliste, "
                          u"bevor Sie ihn erneut senden."_s;
    }
    void boundsPerOperation()
    {
        QFETCH(QString, operation);
        QFETCH(int, documentBytes);
        QFETCH(QString, failure);
        const QByteArray document(documentBytes, 'd');
        RawResponder responder;
        // One answer serves all three operations, so the difference between the rows comes from
        // the limits and not from the data.
        responder.answerWith({RawResponder::http(
            201, "{\"id\":\"J1\",\"data\":[],\"total\":0,\"content\":\"" + document.toBase64() + "\"}",
            {"Content-Type: application/json; charset=utf-8"})});
        Client client = clientFor(responder);
        const std::chrono::milliseconds deadline(30000);
        // The three limits are set separately. The preview succeeding at a size that fails for the
        // list shows that its own limit replaces the general one.
        client.setBounds({1024 * 1024, deadline});
        client.setJobCreationBounds({1024 * 1024, deadline});
        client.setPreviewBounds({4 * 1024 * 1024, deadline});
        FaxJob job;
        job.id = u"J1"_s;
        FaxJobRecipient recipient;
        recipient.faxNumber = u"+49301234567"_s;
        FaxJobOptions options;
        options.timeToSend = IsoDateTime(QDateTime(QDate(2030, 1, 2), QTime(9, 5), Qt::LocalTime));
        // A preview that should succeed is compared by its bytes, which also proves that the
        // Base64 content was decoded completely. The other cases compare the failure text.
        if (operation == u"jobs")
            QCOMPARE(failureOf(client.getJobs(GetJobsFilter{std::nullopt, true}, 0, std::nullopt)), failure);
        else if (operation == u"createJob")
            QCOMPARE(failureOf(client.createJob(options, {FaxJobTemplate::fromPDF("%PDF-1.4")}, {recipient})), failure);
        else if (failure.isEmpty())
            QCOMPARE(awaitTask(client.getJobPreview(job)), document);
        else
            QCOMPARE(failureOf(client.getJobPreview(job)), failure);
    }

    // The nesting of an answer is counted over its text: brackets within strings do not count, and an
    // escaped quotation mark does not end a string. 64 levels are read, 65 are too deep.
    void nesting_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        // Puts `count` arrays around `inner`; any nesting inside `inner` comes on top of that.
        const auto levels = [](int count, const QByteArray& inner = "1") -> QByteArray {
            return QByteArray(count, '[') + inner + QByteArray(count, ']');
        };
        const QByteArray brackets(100, '[');
        QTest::newRow("64 arrays") << levels(64) << true;
        QTest::newRow("65 arrays") << levels(65) << false;
        QByteArray objects = "1";
        for (int i = 0; i < 65; ++i)
            objects = "{\"a\":" + objects + "}";
        QTest::newRow("65 objects") << objects << false;
        // Removes the outermost of the 65 objects: 5 characters of `{"a":` in front and one brace
        // at the end.
        QTest::newRow("64 objects") << objects.mid(5).chopped(1) << true;
        QTest::newRow("opening brackets in a string") << levels(64, "\"" + brackets + "{{\"") << true;
        // 62 arrays and the 3 inside make 65. If the four brackets in the string were counted as
        // closing, the depth would appear to reach only 61 and the text would wrongly be read.
        QTest::newRow("closing brackets in a string") << levels(62, "\"]]]]\",[[[1]]]") << false;
        // If the escaped mark ended the string, the 100 brackets after it would count and the text
        // would be refused.
        QTest::newRow("escaped quotation mark in a string") << levels(64, "\"\\\"" + brackets + "\"") << true;
        // The string holds one escaped backslash and ends at the mark after it, so the outer array
        // and the 64 that follow make 65 levels. Taking that mark for an escaped one would hide
        // those brackets in the string.
        QTest::newRow("escaped backslash ends the string") << "[\"\\\\\"," + levels(64) + "]" << false;
        QTest::newRow("escaped backslash, 64 levels") << "[\"\\\\\"," + levels(63) + "]" << true;
    }
    void nesting()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        // The texts are all valid JSON, so a missing value can only mean that the nesting was too
        // deep.
        QCOMPARE(ResponseDecoder::parseJson(text.toStdString()).has_value(), read);
    }

    // A list of 400,000 objects (1.2 MB) is read whole.
    void longListOfObjects()
    {
        // The objects lie side by side, so the depth stays at 3. A count that was not lowered when
        // an object closes would pass 64 after a few dozen entries. The body is also larger than 1
        // MiB and is read with the client's default bounds.
        constexpr int count = 400000;
        QByteArray body = R"({"data":[{})";
        body.reserve(count * 3 + 32);
        // Starts at 1 because the first object is already in the opening text; the loop adds the
        // other 399999.
        for (int i = 1; i < count; ++i)
            body += ",{}";
        body += R"(],"total":400000})";
        RawResponder responder;
        responder.answerWith({RawResponder::http(200, body, {"Content-Type: application/json; charset=utf-8"})});
        const Json answer = awaitTask(clientFor(responder)._request(Method::get, u"jobs"_s), 60000);
        QCOMPARE(answer.at("data").size(), std::size_t(count));
        QCOMPARE(answer.at("total").get<int>(), count);
    }

    void baseAddress_data()
    {
        // An empty `base` means that the address must be refused. Plain http is accepted for the
        // loopback names and refused elsewhere, where the key would travel unencrypted.
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("base");
        QTest::newRow("https") << u"https://api.example.org"_s << u"https://api.example.org/v3.0/rest"_s;
        // The path is not added a second time when it is already there, and the slash at the end
        // is dropped.
        QTest::newRow("with path") << u"https://api.example.org/v3.0/rest/"_s << u"https://api.example.org/v3.0/rest"_s;
        QTest::newRow("http loopback") << u"http://127.0.0.1:8080"_s << u"http://127.0.0.1:8080/v3.0/rest"_s;
        QTest::newRow("http localhost") << u"http://localhost:9"_s << u"http://localhost:9/v3.0/rest"_s;
        QTest::newRow("http ipv6 loopback") << u"http://[::1]:9"_s << u"http://[::1]:9/v3.0/rest"_s;
        QTest::newRow("http elsewhere") << u"http://api.example.org"_s << u""_s;
        QTest::newRow("other scheme") << u"ftp://127.0.0.1"_s << u""_s;
        QTest::newRow("user info") << u"https://user:pw@api.example.org"_s << u""_s;
        QTest::newRow("no host") << u"https:///v3.0/rest"_s << u""_s;
    }
    void baseAddress()
    {
        QFETCH(QString, configured);
        QFETCH(QString, base);
        // Has to be set before the factory is used. The variable belongs to the whole process,
        // which is why it is removed again at the end.
        qputenv("BREVIMO_API_URL", configured.toUtf8());
        VezOreClientFactory factory;
        awaitTask(factory.init());
        // Both outcomes are checked here. An accepted address must match `base`; if an exception
        // comes instead, the row passes only when `base` is empty and the message says the address
        // is not accepted.
        try
        {
            const Client client = factory.get();
            QCOMPARE(client.baseAddress(), base);
            QVERIFY(client.apiKey().isEmpty());
            QCOMPARE(client.userAgent(), std::optional(u"Brevimo UI v3.0.0"_s));
        }
        catch (const Exception& error)
        {
            QVERIFY2(base.isEmpty(), qPrintable(error.message()));
            QVERIFY(error.message().contains(u"wird nicht akzeptiert"_s));
        }
        qunsetenv("BREVIMO_API_URL");
    }
};

// The guiless main provides a QCoreApplication, enough for the event loop that sockets and timers
// need, and no display. The .moc file has to be included below because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TestRequestLayer)
#include "tst_request_layer.moc"
