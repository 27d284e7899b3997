/*
 * Runs a simulated fax service inside the test process and talks to it over real HTTP on the
 * loopback address. Tests put accounts, jobs, addresses and faults straight into the simulator,
 * move its clock with advance(), and then read the outcome through the web interface. A request
 * passes through start(), which sends it, and finish(), which waits for it and turns the reply
 * into an Answer; send() joins the two. Since init() builds a new simulator before each test row,
 * rows do not depend on one another. The last test starts the simulator as a separate program.
 */
#include "vezore_simulator.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using Fault = VezOreSimulator::Fault;
using AccountState = VezOreSimulator::AccountState;
using InstallerDelivery = VezOreSimulator::InstallerDelivery;

// Lets QtTest store the nested types as table columns, which it keeps by meta type. The macro
// specializes a template of the global namespace and so has to stand outside the anonymous
// namespace below.
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(AccountState)
Q_DECLARE_METATYPE(InstallerDelivery)

namespace {

// The default key of start() and send(), and the one changeState() and jobIn() are tied to. Tests
// that need another key, or none, pass it explicitly.
const QString activeKey = u"a1b2c3d4e5f60718293a4b5c6d7e8f90"_s;
// Belongs to a second account, there to show what accounts share. Its job appears in a job list
// without filterSameAccount, while its address stays out of the first account's address book.
const QString otherKey = u"0f1e2d3c4b5a69788796a5b4c3d2e1f0"_s;
// Just enough of a document for the simulator: the start "%PDF" is what deliveryOutcome()
// contrasts with another kind of file, and jobAdvancesWithTheClock() expects it to count as one
// page.
const QByteArray pdf = "%PDF-1.4\n1 0 obj << /Type /Page >> endobj\n%%EOF\n";

// What remains of a reply once finish() has released it. A status of 0 means no HTTP status
// arrived, as with a closed connection, and -1 means the wait ran out.
struct Answer
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    // Counted from the call of finish(), not from the sending of the request, so a pause between
    // start() and finish() is not part of it.
    qint64 elapsedMs = 0;

    // A body that is no JSON, or is a JSON array, gives an empty object. Lookups in it then yield
    // undefined values, which toInt() turns into 0 and toString() into an empty string, so a test
    // expecting such a value needs another check beside it.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    // Tells a missing header from one with an empty value; header() returns an empty array for
    // both.
    bool hasHeader(const QByteArray& name) const
    {
        return std::any_of(headers.cbegin(), headers.cend(),
                           [&name](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    }
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [headerName, value] : headers)
        {
            if (headerName.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return QByteArray();
    }
};

// A value that is null or no string becomes a null QString, which compares equal to an empty one.
// Lists of expected texts can therefore write QString() for "no result yet".
QStringList texts(const QJsonArray& array, const QString& key)
{
    QStringList values;
    for (const QJsonValue& value : array)
        values.append(value[key].toString());
    return values;
}

bool isInteger(const QJsonValue& value)
{
    // JSON has a single number type, so 3.0 counts as an integer too. For 2.5 toInteger() falls
    // back to 0, the comparison with 2.5 fails, and the value is refused.
    return value.isDouble() && value.toDouble() == double(value.toInteger());
}

// Empty when the object has exactly these keys, else the difference.
QString keyDifference(const QJsonObject& object, QStringList expected)
{
    // Sorting both lists lets callers name the keys in any order; expected is taken by value for
    // that reason. As whole lists are compared, an extra key is reported just like a missing one.
    QStringList actual = object.keys();
    actual.sort();
    expected.sort();
    return actual == expected ? QString() : u"keys %1, expected %2"_s.arg(actual.join(u','), expected.join(u','));
}

// Empty when the job reads the way the program reads it, else what is wrong.
QString jobDefect(const QJsonObject& job)
{
    // The eight statuses a job can have here. demoData() counts eight different ones among its
    // jobs, so a status added to this list also concerns that test.
    static const QStringList statuses{u"scheduling"_s, u"scheduled"_s, u"processing"_s, u"halted"_s,
                                      u"locked"_s,     u"finished"_s,  u"error"_s,      u"canceled"_s};
    if (!job[u"id"_s].isString() || !statuses.contains(job[u"status"_s].toString()))
        return u"id or status"_s;
    const QJsonObject options = job[u"options"_s].toObject();
    // A null or missing time becomes an empty string, which gives an invalid date. The check thus
    // covers absence as well as a wrong format.
    if (!QDateTime::fromString(options[u"timeToSend"_s].toString(), Qt::ISODate).isValid())
        return u"timeToSend"_s;
    // The title may be null but not absent: a missing key gives an undefined value, and isNull()
    // is false for that.
    if (!options[u"title"_s].isString() && !options[u"title"_s].isNull())
        return u"title"_s;
    const QJsonObject info = job[u"info"_s].toObject();
    if (!info[u"templateIsAvailable"_s].isBool() || !info[u"previewIsAvailable"_s].isBool())
        return u"info"_s;
    const QJsonObject statistics = job[u"statistics"_s].toObject();
    if (QString difference = keyDifference(statistics, {u"pages"_s, u"surcharge"_s, u"recipientCount"_s,
                                                        u"recipientCountSuccessful"_s, u"recipientCountError"_s});
        !difference.isEmpty())
        return difference;
    // Iterating over a QJsonObject yields its values. The keys were settled just before, so here
    // only their type is left to check.
    for (const QJsonValue& figure : statistics)
    {
        if (!isInteger(figure))
            return u"statistics"_s;
    }
    if (!job[u"errorCode"_s].isNull() && !isInteger(job[u"errorCode"_s]))
        return u"errorCode"_s;
    // Ties the two fields together in both directions: a job in error must have a number as its
    // code, and a job in another status must not. A finished job with code 101 fails here, and so
    // does a failed job with null.
    if ((job[u"status"_s] == u"error"_s) != isInteger(job[u"errorCode"_s]))
        return u"errorCode does not go with the status"_s;
    return QString();
}

// The counterpart of jobDefect() for one entry of a recipient list: an empty string means the
// entry is in order, otherwise the text names the first thing found wrong.
QString recipientDefect(const QJsonObject& recipient)
{
    if (QString difference =
            keyDifference(recipient, {u"faxNumber"_s, u"name"_s, u"recipientReference"_s, u"faxNumberNorm"_s,
                                      u"resultText"_s, u"resultCode"_s, u"senderTime"_s});
        !difference.isEmpty())
        return difference;
    if (!recipient[u"faxNumber"_s].isString() || !(recipient[u"name"_s].isString() || recipient[u"name"_s].isNull()))
        return u"faxNumber or name"_s;
    // The code decides whether a result is there, and text and time must agree with it. An entry
    // with code 100 but a null senderTime is reported, and so is one with a text but no code.
    const bool hasResult = isInteger(recipient[u"resultCode"_s]);
    if (hasResult != recipient[u"resultText"_s].isString() || hasResult != recipient[u"senderTime"_s].isString())
        return u"a result must come with its text and time"_s;
    // The two sides must be equal: code 0 with another text is a defect, and the text "OK" with
    // code 100 is one as well.
    if (hasResult && (recipient[u"resultCode"_s].toInt() == 0) != (recipient[u"resultText"_s] == u"OK"_s))
        return u"code 0 goes with the text OK"_s;
    return QString();
}

} // namespace

class TestSimulator : public QObject
{
    Q_OBJECT

private:
    // Both objects live for one test row. Jobs, faults, recorded requests, the simulated clock and
    // open connections therefore never reach the next row.
    std::unique_ptr<VezOreSimulator> _sim;
    std::unique_ptr<QNetworkAccessManager> _network;

    // Starts a request below the API base; pathAndQuery is sent as it is written (already encoded).
    QNetworkReply* start(const QByteArray& method, const QByteArray& pathAndQuery,
                         const std::optional<QString>& key = activeKey, const QByteArray& body = {})
    {
        // An absolute path leaves the API base, as the installer download does.
        const QByteArray prefix = pathAndQuery.startsWith('/')
                                      ? QByteArray("http://127.0.0.1:" + QByteArray::number(_sim->port()))
                                      : QByteArray(_sim->baseUrl().toEncoded() + '/');
        // fromEncoded() takes the escapes as they are written, so "%26" stays an escaped ampersand
        // within a value. For "jobs?objectLimit=3" the prefix is the base URL plus a slash; for a
        // path starting with a slash it is just host and port.
        QNetworkRequest request(QUrl::fromEncoded(prefix + pathAndQuery));
        // An optional without a value leaves the header out altogether, which is how the requests
        // without a key are made.
        if (key)
            request.setRawHeader("X-Auth-Token", key->toUtf8());
        // A custom GET would carry "Content-Length: 0", and Qt 6.4 sends it twice when it is redirected.
        if (method == "GET")
            return _network->get(request);
        return _network->sendCustomRequest(request, method, body);
    }

    // Waits for the reply, copies what the tests need and schedules the reply for deletion. The
    // caller gives the reply up with this call and must not use it afterwards. Waiting runs an
    // event loop, so other replies and timers make progress in the meantime.
    Answer finish(QNetworkReply* reply)
    {
        QElapsedTimer timer;
        timer.start();
        QSignalSpy finished(reply, &QNetworkReply::finished);
        Answer answer;
        // A reply that has already finished sends no second signal, so waiting for one would cost
        // the full ten seconds. delayedAnswerLeavesTheLoopRunning() relies on this when it
        // collects its quick reply second.
        if (!reply->isFinished() && !finished.wait(10000))
        {
            // Set before abort(), so that the timeout stays visible: the status attribute is read
            // only while the status is still 0.
            answer.status = -1;
            reply->abort();
        }
        answer.elapsedMs = timer.elapsed();
        // Without a status line the attribute is an invalid QVariant, and toInt() makes 0 of it.
        if (answer.status == 0)
            answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.error = reply->error();
        // Returns just what nobody has read so far. installerDelivery() reads pieces as they
        // arrive and has to append this rest to them.
        answer.body = reply->readAll();
        answer.headers = reply->rawHeaderPairs();
        // deleteLater() leaves the object in place until control is back in the event loop, which
        // is the way Qt wants a reply released around its own signals.
        reply->deleteLater();
        return answer;
    }

    Answer send(const QByteArray& method, const QByteArray& pathAndQuery, const std::optional<QString>& key = activeKey,
                const QByteArray& body = {})
    {
        return finish(start(method, pathAndQuery, key, body));
    }

    // Sends one of the service's actions, "hold", "resume" or "cancel", for a job of the active
    // account. The answer to a success is the changed job, to a refusal an error object.
    Answer changeState(const QString& id, const QString& action)
    {
        const QJsonObject body{{u"action"_s, action}};
        return send("PUT", "jobs/" + id.toUtf8(), activeKey, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    // The job as the account's job list shows it (the service has no operation that reads one job).
    QJsonObject listed(const QString& id)
    {
        // One page of at most 100 jobs is searched, far more than these tests create. An id that
        // is not on it gives an empty object, and status() then returns an empty string that
        // matches no status.
        for (const QJsonValue& job : send("GET", "jobs?objectLimit=100").json()[u"data"_s].toArray())
            if (job[u"id"_s].toString() == id)
                return job.toObject();
        return {};
    }

    QString status(const QString& id) { return listed(id)[u"status"_s].toString(); }

    // A job of the active account brought into the status named (through the service's own steps).
    QString jobIn(const QString& status)
    {
        // A job to be sent soon starts after 10 seconds, the moment at which
        // jobAdvancesWithTheClock() sees scheduling end, so one step takes it to "processing". For
        // the others the send time is an hour away, and they rest in "scheduled".
        const bool soon = status == u"processing" || status == u"finished";
        const QString id = _sim->addJob(activeKey, u"Auftrag"_s, _sim->now().addSecs(soon ? 10 : 3600),
                                        {u"+49 30 1234567"_s, u"+49 30 7654321"_s}, pdf);
        // "halted" and "canceled" go through "scheduled" as well. That is why resuming a halted
        // job from here leads back to "scheduled" and not to "scheduling".
        if (status != u"scheduling")
            _sim->advance(VezOreSimulator::schedulingSeconds);
        if (status == u"halted")
            changeState(id, u"hold"_s);
        else if (status == u"canceled")
            changeState(id, u"cancel"_s);
        else if (status == u"finished")
            _sim->advance(3 * VezOreSimulator::deliverySeconds);
        // The status is not checked here; stateChanges() compares it before it goes on.
        return id;
    }

    // An undefined value leaves its key out, while QJsonValue::Null writes the key with null. The
    // refused submissions need both forms, because a missing field and a null one are separate
    // cases.
    QByteArray createBody(const QJsonValue& timeToSend, const QJsonValue& recipients, const QString& content)
    {
        QJsonObject options{{u"title"_s, u"Rechnung 2024-0147"_s}, {u"faxHeaderFrom"_s, QJsonValue::Null}};
        if (!timeToSend.isUndefined())
            options.insert(u"timeToSend"_s, timeToSend);
        QJsonObject body{
            {u"options"_s, options},
            {u"templates"_s,
             QJsonArray{QJsonObject{{u"contentType"_s, u"application/pdf"_s}, {u"content"_s, content}}}},
        };
        if (!recipients.isUndefined())
            body.insert(u"recipients"_s, recipients);
        return QJsonDocument(body).toJson(QJsonDocument::Compact);
    }

private Q_SLOTS:
    // Runs before each test function and, for one with a table, before each of its rows. Without
    // an argument listen() finds a port by itself, and 0 as its result means failure, so parallel
    // runs do not compete for a fixed port.
    void init()
    {
        _sim = std::make_unique<VezOreSimulator>();
        QVERIFY(_sim->listen() != 0);
        _sim->addAccount(activeKey, u"Kanzlei Müller"_s);
        _sim->addAccount(otherKey, u"Kanzlei Schmidt"_s);
        _network = std::make_unique<QNetworkAccessManager>();
    }

    // The network manager goes first, while the simulator its connections lead to still exists.
    void cleanup()
    {
        _network.reset();
        _sim.reset();
    }

    // Port and base URL must agree, and a second simulator on the same port must report failure by
    // returning 0. The plain socket then shows that something really accepts connections there;
    // QTRY_COMPARE keeps the event loop running while it waits.
    void listenReportsItsPort()
    {
        QCOMPARE(_sim->baseUrl().toString(), u"http://127.0.0.1:%1/v3.0/rest"_s.arg(_sim->port()));
        VezOreSimulator second;
        QCOMPARE(second.listen(_sim->port()), quint16(0)); // the port is taken
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(u"127.0.0.1"_s), _sim->port());
        QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
    }

    // The code column holds the service's error code, with 0 for success. 812 stands for an
    // inactive account, 813 for a locked customer, and 820 for a key that is unknown, empty or
    // missing.
    void accountStates_data()
    {
        QTest::addColumn<AccountState>("state");
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::newRow("active") << AccountState::active << std::optional(activeKey) << 200 << 0;
        QTest::newRow("inactive") << AccountState::inactive << std::optional(activeKey) << 401 << 812;
        QTest::newRow("customer locked") << AccountState::customerLocked << std::optional(activeKey) << 401 << 813;
        QTest::newRow("unknown key") << AccountState::active << std::optional(u"ffffffffffffffffffffffffffffffff"_s)
                                     << 401 << 820;
        QTest::newRow("empty key") << AccountState::active << std::optional(QString()) << 401 << 820;
        QTest::newRow("no key header") << AccountState::active << std::optional<QString>() << 401 << 820;
    }
    void accountStates()
    {
        QFETCH(AccountState, state);
        QFETCH(std::optional<QString>, key);
        QFETCH(int, status);
        QFETCH(int, code);
        _sim->setAccountState(activeKey, state);
        for (const QByteArray path : {"validation", "jobs", "addresses"})
        {
            const Answer answer = send("GET", path, key);
            // The exception covers just the row with an unknown key. Empty and missing keys have
            // code 820 too, but they are refused with 401 even by the key check, so they run on
            // into the general comparison.
            if (path == "validation" && code == 820 && key && !key->isEmpty())
            {
                // The key check answers an unknown key as invalid instead of refusing it.
                QCOMPARE(answer.status, 200);
                QCOMPARE(answer.json(), (QJsonObject{{u"authValid"_s, false}}));
                continue;
            }
            QCOMPARE(answer.status, status);
            QCOMPARE(answer.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
            if (code == 0)
                continue;
            // Title and detail are required to be non-empty, but their wording is not fixed here.
            const QJsonObject error = answer.json();
            QCOMPARE(error[u"code"_s].toInt(), code);
            QVERIFY(!error[u"title"_s].toString().isEmpty());
            QVERIFY(!error[u"detail"_s].toString().isEmpty());
        }
        // Only an active account gets its name back, and it comes from the same resource that
        // answered false for the unknown key.
        if (code == 0)
        {
            QCOMPARE(send("GET", "validation", key).json(),
                     (QJsonObject{{u"authValid"_s, true}, {u"name"_s, u"Kanzlei Müller"_s}}));
        }
    }

    void jobLists_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("total");
        QTest::addColumn<QStringList>("titles");
        // The titles follow the rule in jobLists(): number 13 is the one with special characters,
        // multiples of five are "Mahnung", and the rest are "Rechnung". A change there has to be
        // made here too.
        const QStringList firstTwenty{u"Rechnung 01"_s,       u"Rechnung 02"_s, u"Rechnung 03"_s, u"Rechnung 04"_s,
                                      u"Mahnung 05"_s,        u"Rechnung 06"_s, u"Rechnung 07"_s, u"Rechnung 08"_s,
                                      u"Rechnung 09"_s,       u"Mahnung 10"_s,  u"Rechnung 11"_s, u"Rechnung 12"_s,
                                      u"Angebot Büro & Co"_s, u"Rechnung 14"_s, u"Mahnung 15"_s,  u"Rechnung 16"_s,
                                      u"Rechnung 17"_s,       u"Rechnung 18"_s, u"Rechnung 19"_s, u"Mahnung 20"_s};
        QStringList newestFirst{u"Mahnung 25"_s, u"Rechnung 24"_s, u"Rechnung 23"_s, u"Rechnung 22"_s,
                                u"Rechnung 21"_s};
        // Adds the titles at positions 19 down to 5, "Mahnung 20" to "Rechnung 06". With the five
        // already in the list that makes 15 + 5 = 20, one full page.
        for (qsizetype i = firstTwenty.size() - 1; i >= 5; --i)
            newestFirst.append(firstTwenty.at(i));

        QTest::newRow("first page, oldest first")
            << QByteArray("filterSameAccount=true&objectLimit=20") << 25 << firstTwenty;
        QTest::newRow("second page") << QByteArray("filterSameAccount=true&objectOffset=20&objectLimit=20") << 25
                                     << QStringList{u"Rechnung 21"_s, u"Rechnung 22"_s, u"Rechnung 23"_s,
                                                    u"Rechnung 24"_s, u"Mahnung 25"_s};
        QTest::newRow("twenty by default") << QByteArray("filterSameAccount=true") << 25 << firstTwenty;
        QTest::newRow("offset and limit") << QByteArray("filterSameAccount=true&objectOffset=3&objectLimit=3") << 25
                                          << QStringList{u"Rechnung 04"_s, u"Mahnung 05"_s, u"Rechnung 06"_s};
        // An offset at the end is no error: the page is empty, and the total still tells how many
        // jobs there are.
        QTest::newRow("beyond the end") << QByteArray("filterSameAccount=true&objectOffset=25") << 25 << QStringList();
        QTest::newRow("newest first")
            << QByteArray("filterSameAccount=true&objectLimit=20&sortField=createTime&sortOrder=desc") << 25
            << newestFirst;
        // The total counts the jobs that pass the filter, here 5 of 25, not the size of the
        // account.
        QTest::newRow("title without regard to case")
            << QByteArray("filterTitle=mAHNUNG&filterSameAccount=true") << 5
            << QStringList{u"Mahnung 05"_s, u"Mahnung 10"_s, u"Mahnung 15"_s, u"Mahnung 20"_s, u"Mahnung 25"_s};
        // The query is form-encoded: a plus sign is a blank, and %26 an ampersand that belongs to
        // the value. Reading it as a separator would cut the filter short after the blank.
        QTest::newRow("title with escapes") << QByteArray("filterTitle=b%C3%BCro+%26+co&filterSameAccount=true") << 1
                                            << QStringList{u"Angebot Büro & Co"_s};
        // Without filterSameAccount the other account's job counts as well, 25 + 1 = 26. It was
        // created last, so in the default order it closes the page that starts at offset 20.
        QTest::newRow("every account of the customer")
            << QByteArray("objectOffset=20") << 26
            << QStringList{u"Rechnung 21"_s, u"Rechnung 22"_s, u"Rechnung 23"_s,
                           u"Rechnung 24"_s, u"Mahnung 25"_s,  u"Auftrag der Kollegin"_s};
    }
    void jobLists()
    {
        QFETCH(QByteArray, query);
        QFETCH(int, total);
        QFETCH(QStringList, titles);
        for (int i = 1; i <= 25; ++i)
        {
            const QString title =
                i == 13 ? u"Angebot Büro & Co"_s
                        : u"%1 %2"_s.arg(i % 5 == 0 ? u"Mahnung"_s : u"Rechnung"_s).arg(i, 2, 10, QChar(u'0'));
            _sim->addJob(activeKey, title, _sim->now().addDays(1), {u"+49 30 1234567"_s});
            // A minute between two jobs gives each its own creation time, so the order by
            // createTime is definite. The 25 minutes in total stay well below the day until
            // sending, and no job starts to go out.
            _sim->advance(60);
        }
        _sim->addJob(otherKey, u"Auftrag der Kollegin"_s, _sim->now().addDays(1), {u"+49 30 1234567"_s});

        const Answer answer = send("GET", "jobs?" + query);
        QCOMPARE(answer.status, 200);
        const QJsonObject list = answer.json();
        // QJsonObject returns its keys sorted, so the comparison does not depend on the order in
        // the answer. It also shows that the list carries nothing beside data and total.
        QCOMPARE(list.keys(), (QStringList{u"data"_s, u"total"_s}));
        QCOMPARE(list[u"total"_s].toInt(), total);
        QStringList actual;
        for (const QJsonValue& job : list[u"data"_s].toArray())
        {
            QCOMPARE(jobDefect(job.toObject()), QString());
            actual.append(job[u"options"_s][u"title"_s].toString());
        }
        QCOMPARE(actual, titles);
    }

    // Follows one job with three recipients from creation to the end. The send time is 60 seconds
    // away, scheduling takes 10, each delivery 30. The numbers are chosen for their outcome: the
    // first and third succeed, and the second, ending in 00, is busy.
    void jobAdvancesWithTheClock()
    {
        const QString id = _sim->addJob(activeKey, u"Schriftsatz Az. 12 O 345/24"_s, _sim->now().addSecs(60),
                                        {u"+49 30 1234567"_s, u"+49 30 1234500"_s, u"040 7654321"_s}, pdf);
        // Asks the service anew at each call, so the same lambda shows the results growing as the
        // clock moves.
        const auto results = [this, &id] {
            return send("GET", "jobs/" + id.toUtf8() + "/recipients").json()[u"data"_s].toArray();
        };
        QCOMPARE(status(id), u"scheduling"_s);
        // The steps 9 + 1 + 49 + 1 add up to the 60 seconds and stop one second before and exactly
        // at each change. A limit that is off by a single second fails one of these comparisons.
        _sim->advance(9);
        QCOMPARE(status(id), u"scheduling"_s);
        _sim->advance(1);
        QCOMPARE(status(id), u"scheduled"_s);
        _sim->advance(49);
        QCOMPARE(status(id), u"scheduled"_s);
        _sim->advance(1);
        QCOMPARE(status(id), u"processing"_s);
        QCOMPARE(texts(results(), u"resultText"_s), (QStringList{QString(), QString(), QString()}));

        // One delivery takes 30 seconds, so after this step the first recipient has a result and
        // the second has none.
        _sim->advance(30);
        QJsonObject first = results().at(0).toObject();
        QCOMPARE(recipientDefect(first), QString());
        QCOMPARE(first[u"resultText"_s].toString(), u"OK"_s);
        // The default of -1 matters, since a null code would otherwise read as 0 and pass for a
        // success.
        QCOMPARE(first[u"resultCode"_s].toInt(-1), 0);
        // The time of sending is given in UTC with a "Z", and equals the simulated present: the
        // delivery counts as done at the very second its 30 seconds are over.
        QCOMPARE(first[u"senderTime"_s].toString(), _sim->now().toUTC().toString(u"yyyy-MM-ddTHH:mm:ss'Z'"_s));
        QCOMPARE(first[u"faxNumberNorm"_s].toString(), u"+49301234567"_s);

        // Halted, the job stands still; resumed, it carries on where it stopped.
        QCOMPARE(changeState(id, u"hold"_s).json()[u"status"_s].toString(), u"halted"_s);
        // An hour on hold would be enough for the remaining deliveries many times over. That the
        // results have not changed shows that time spent halted does not count towards sending.
        _sim->advance(3600);
        QCOMPARE(status(id), u"halted"_s);
        QCOMPARE(texts(results(), u"resultText"_s), (QStringList{u"OK"_s, QString(), QString()}));
        QCOMPARE(changeState(id, u"resume"_s).json()[u"status"_s].toString(), u"processing"_s);
        // The job was halted right after the first delivery, so after resuming, the second needs
        // its full 30 seconds and no part of the hour is credited.
        _sim->advance(30);
        const QJsonObject second = results().at(1).toObject();
        QCOMPARE(second[u"resultCode"_s].toInt(), 100);
        QCOMPARE(second[u"resultText"_s].toString(), u"The recipient's line is busy"_s);
        QCOMPARE(status(id), u"processing"_s);
        _sim->advance(30);

        const QJsonObject job = listed(id);
        QCOMPARE(job[u"status"_s].toString(), u"finished"_s);
        QVERIFY(job[u"errorCode"_s].isNull());
        // One busy line does not make the job fail: it ends as finished, with no error code, and
        // the failure shows in the figures as 2 successful + 1 in error = 3 recipients.
        QCOMPARE(job[u"statistics"_s].toObject(), (QJsonObject{{u"pages"_s, 1},
                                                               {u"surcharge"_s, 0},
                                                               {u"recipientCount"_s, 3},
                                                               {u"recipientCountSuccessful"_s, 2},
                                                               {u"recipientCountError"_s, 1}}));
        QCOMPARE(results().at(2)[u"faxNumberNorm"_s].toString(), u"+49407654321"_s);
    }

    // Pairs numbers and a document with the outcome of a whole job. An absent error code is an
    // empty optional, which keeps it apart from the code 0 that a single successful recipient has.
    void deliveryOutcome_data()
    {
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<int>>("errorCode");
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("all delivered") << QStringList{u"+49 30 1234567"_s, u"0211 4302-2009"_s} << pdf << u"finished"_s
                                       << std::optional<int>() << QList<int>{0, 0};
        // A single success is enough for the job to be finished, even if the failing recipient
        // comes first.
        QTest::newRow("one fails") << QStringList{u"+49 89 1234500"_s, u"+49 30 1234567"_s} << pdf << u"finished"_s
                                   << std::optional<int>() << QList<int>{100, 0};
        // With no success the job is in error. Its own code is 101, that of the first recipient,
        // and not the 405 of the second.
        QTest::newRow("all fail") << QStringList{u"+49 30 1234510"_s, u"+49 40 2222290"_s} << pdf << u"error"_s
                                  << std::optional(101) << QList<int>{101, 405};
        QTest::newRow("number too short")
            << QStringList{u"12345"_s} << pdf << u"error"_s << std::optional(106) << QList<int>{106};
        // The number by itself would be delivered, as the first row shows. The document that does
        // not start as a PDF makes the recipient and the job fail with 300.
        QTest::newRow("not a PDF") << QStringList{u"+49 30 1234567"_s} << QByteArray("PK\x03\x04 docx") << u"error"_s
                                   << std::optional(300) << QList<int>{300};
    }
    void deliveryOutcome()
    {
        QFETCH(QStringList, numbers);
        QFETCH(QByteArray, document);
        QFETCH(QString, status);
        QFETCH(std::optional<int>, errorCode);
        QFETCH(QList<int>, codes);
        // The send time is the present, so an hour leaves ample room for the scheduling and two
        // deliveries, and the job has reached its final status when it is read.
        const QString id = _sim->addJob(activeKey, u"Rechnung"_s, _sim->now(), numbers, document);
        _sim->advance(3600);
        const QJsonObject job = listed(id);
        QCOMPARE(job[u"status"_s].toString(), status);
        // toInt() would turn null into 0, so null is mapped to an empty optional first.
        QCOMPARE(job[u"errorCode"_s].isNull() ? std::optional<int>() : job[u"errorCode"_s].toInt(), errorCode);
        QList<int> actual;
        for (const QJsonValue& recipient :
             send("GET", "jobs/" + id.toUtf8() + "/recipients").json()[u"data"_s].toArray())
        {
            QCOMPARE(recipientDefect(recipient.toObject()), QString());
            actual.append(recipient[u"resultCode"_s].toInt());
            // The rule the simulator publishes is the one it follows.
            if (document.startsWith("%PDF"))
                QCOMPARE(VezOreSimulator::deliveryResultFor(recipient[u"faxNumber"_s].toString()), actual.constLast());
        }
        QCOMPARE(actual, codes);
    }

    // Lists which action is allowed in which status. Refusals come in two kinds: 409 with code 845
    // when the action does not suit the status, and 400 with code 801 when the action does not
    // exist. In a refused row the target status equals the starting one.
    void stateChanges_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("code");
        QTest::newRow("hold while scheduling") << u"scheduling"_s << u"hold"_s << 200 << u"halted"_s << 0;
        QTest::newRow("hold while scheduled") << u"scheduled"_s << u"hold"_s << 200 << u"halted"_s << 0;
        QTest::newRow("hold while sending") << u"processing"_s << u"hold"_s << 200 << u"halted"_s << 0;
        // jobIn() halts the job after it was scheduled, and this is the status it has to return
        // to.
        QTest::newRow("resume to where it was") << u"halted"_s << u"resume"_s << 200 << u"scheduled"_s << 0;
        QTest::newRow("cancel while scheduled") << u"scheduled"_s << u"cancel"_s << 200 << u"canceled"_s << 0;
        QTest::newRow("cancel while halted") << u"halted"_s << u"cancel"_s << 200 << u"canceled"_s << 0;
        QTest::newRow("hold when finished") << u"finished"_s << u"hold"_s << 409 << u"finished"_s << 845;
        // Repeating an action is refused rather than accepted without effect; the same holds for
        // canceling twice.
        QTest::newRow("hold when halted") << u"halted"_s << u"hold"_s << 409 << u"halted"_s << 845;
        QTest::newRow("resume when scheduled") << u"scheduled"_s << u"resume"_s << 409 << u"scheduled"_s << 845;
        QTest::newRow("cancel when canceled") << u"canceled"_s << u"cancel"_s << 409 << u"canceled"_s << 845;
        QTest::newRow("cancel when finished") << u"finished"_s << u"cancel"_s << 409 << u"finished"_s << 845;
        QTest::newRow("unknown action") << u"scheduled"_s << u"pause"_s << 400 << u"scheduled"_s << 801;
    }
    void stateChanges()
    {
        QFETCH(QString, from);
        QFETCH(QString, action);
        QFETCH(int, httpStatus);
        QFETCH(QString, to);
        QFETCH(int, code);
        const QString id = jobIn(from);
        // Confirms the starting point, so that a failure in jobIn() is not taken for a wrong
        // answer to the action.
        QCOMPARE(status(id), from);

        const Answer answer = changeState(id, action);
        QCOMPARE(answer.status, httpStatus);
        if (code == 0)
        {
            QCOMPARE(jobDefect(answer.json()), QString());
            QCOMPARE(answer.json()[u"id"_s].toString(), id);
            QCOMPARE(answer.json()[u"status"_s].toString(), to);
        }
        else
        {
            QCOMPARE(answer.json()[u"code"_s].toInt(), code);
            QVERIFY(!answer.json()[u"detail"_s].toString().isEmpty());
        }
        // Read again from the job list, not from the answer. For a refused action this proves that
        // the job was left alone.
        QCOMPARE(status(id), to);
        // The send time is an hour ahead, so a day takes the clock well past it. A halted or
        // canceled job must not start by itself when that moment comes.
        if (to == u"halted" || to == u"canceled")
        {
            _sim->advance(24 * 3600);
            QCOMPARE(status(id), to);
        }
    }

    // Follows a job from its submission to what the service gives back of it: the job itself, its
    // document as a preview, and the recipients with their names and references.
    void submitAndPreview()
    {
        // Written with milliseconds and without a zone. The answer is expected without the
        // milliseconds, hence the chopped(4) below: "14:30:00.000" loses ".000".
        const QString timeToSend = _sim->now().addSecs(3600).toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
        const QJsonArray recipients{
            QJsonObject{{u"faxNumber"_s, u"+49 30 1234567"_s},
                        {u"name"_s, u"Müller, Anna"_s},
                        {u"recipientReference"_s, QJsonValue::Null},
                        {u"resultText"_s, QJsonValue::Null},
                        {u"resultCode"_s, QJsonValue::Null}},
            QJsonObject{{u"faxNumber"_s, u"030 7654321"_s},
                        {u"name"_s, u""_s},
                        {u"recipientReference"_s, u"Az. 12/24"_s},
                        {u"resultText"_s, QJsonValue::Null},
                        {u"resultCode"_s, QJsonValue::Null}},
        };
        const QByteArray body = createBody(timeToSend, recipients, QString::fromLatin1(pdf.toBase64()));
        const Answer created = send("POST", "jobs", activeKey, body);
        QCOMPARE(created.status, 201);
        // The simulator keeps the request body byte for byte, so tests can check what was sent as
        // well as what came back.
        QCOMPARE(_sim->lastRequest().body, body);
        const QJsonObject job = created.json();
        QCOMPARE(jobDefect(job), QString());
        const QString id = job[u"id"_s].toString();
        QCOMPARE(_sim->jobIds(activeKey), QStringList{id});
        QCOMPARE(job[u"status"_s].toString(), u"scheduling"_s);
        QCOMPARE(job[u"options"_s][u"title"_s].toString(), u"Rechnung 2024-0147"_s);
        // A time without zone is the service's local time and comes back without one.
        QCOMPARE(job[u"options"_s][u"timeToSend"_s].toString(), timeToSend.chopped(4));
        QCOMPARE(job[u"info"_s][u"previewIsAvailable"_s].toBool(), true);

        // The preview is JSON with the document in Base64. Decoded, it must equal the submitted
        // bytes exactly.
        const Answer preview = send("GET", "jobs/" + id.toUtf8() + "/preview");
        QCOMPARE(preview.status, 200);
        QCOMPARE(QByteArray::fromBase64(preview.json()[u"content"_s].toString().toLatin1()), pdf);

        const QJsonArray stored = send("GET", "jobs/" + id.toUtf8() + "/recipients").json()[u"data"_s].toArray();
        QCOMPARE(texts(stored, u"name"_s), (QStringList{u"Müller, Anna"_s, u""_s}));
        // The null reference of the first recipient stays without text, and the second keeps its
        // own, so the order of the recipients is preserved as well.
        QCOMPARE(texts(stored, u"recipientReference"_s), (QStringList{QString(), u"Az. 12/24"_s}));
        // The numbers were entered in two ways, with the country code and with a leading zero.
        // Both end up in the international form, where "030" becomes "+4930".
        QCOMPARE(texts(stored, u"faxNumberNorm"_s), (QStringList{u"+49301234567"_s, u"+49307654321"_s}));

        // A job for which the service keeps no document has no preview.
        const QString withoutDocument = _sim->addJob(activeKey, u"Alt"_s, _sim->now(), {u"+49 30 1234567"_s});
        // The code separates two kinds of 404: 843 means that the job exists without a document,
        // while 840 in refusedRequests_data() means that there is no such job.
        const Answer missing = send("GET", "jobs/" + withoutDocument.toUtf8() + "/preview");
        QCOMPARE(missing.status, 404);
        QCOMPARE(missing.json()[u"code"_s].toInt(), 843);
        QCOMPARE(listed(withoutDocument)[u"info"_s][u"previewIsAvailable"_s].toBool(), false);
    }

    // Each row spoils one part of a submission; the values beside it are ones the service accepts.
    // A refusal can thus be put down to the part named in the row.
    void refusedSubmissions_data()
    {
        const QJsonArray one{QJsonObject{{u"faxNumber"_s, u"+49 30 1234567"_s}, {u"name"_s, u""_s}}};
        const QString time = u"2030-05-07T14:30:00.000"_s;
        const QString content = QString::fromLatin1(pdf.toBase64());
        QTest::addColumn<QByteArray>("body");
        // The text breaks off after the colon and is no complete JSON. The next row is valid JSON,
        // but an array where an object is needed.
        QTest::newRow("no JSON") << QByteArray("{\"options\":");
        QTest::newRow("a JSON array") << QByteArray("[]");
        // The key is missing here, while the next row has it with an empty list. Neither
        // submission names anyone to send to.
        QTest::newRow("no recipients key") << createBody(time, QJsonValue::Undefined, content);
        QTest::newRow("no recipients") << createBody(time, QJsonArray(), content);
        QTest::newRow("recipient without number")
            << createBody(time, QJsonArray{QJsonObject{{u"name"_s, u"A"_s}}}, content);
        QTest::newRow("no timeToSend") << createBody(QJsonValue::Undefined, one, content);
        QTest::newRow("timeToSend null") << createBody(QJsonValue::Null, one, content);
        QTest::newRow("timeToSend no time") << createBody(u"morgen"_s, one, content);
        // The dollar sign is not in the Base64 alphabet. A lenient decoder would skip it and go
        // on, so this row and the following ones ask for strict reading.
        QTest::newRow("content not Base64") << createBody(time, one, u"JVBER$i0x"_s);
        // Eleven characters are no multiple of four, so the closing equals sign is missing.
        QTest::newRow("content without padding") << createBody(time, one, u"JVBERi0xLjQ"_s);
        // The content is otherwise valid; a single line break after the eighth character has to be
        // enough for a refusal.
        QTest::newRow("content with line break") << createBody(time, one, content.left(8) + u'\n' + content.mid(8));
        // Minus and underscore belong to the URL-safe variant of Base64, which has them in place
        // of plus and slash.
        QTest::newRow("content URL-safe") << createBody(time, one, u"-_-_"_s);
        QTest::newRow("empty content") << createBody(time, one, QString());
    }
    void refusedSubmissions()
    {
        QFETCH(QByteArray, body);
        const Answer answer = send("POST", "jobs", activeKey, body);
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.json()[u"code"_s].toInt(), 801);
        QVERIFY(!answer.json()[u"detail"_s].toString().isEmpty());
        // A refusal must leave nothing behind: the account has no job afterwards.
        QVERIFY(_sim->jobIds(activeKey).isEmpty());
    }

    // Collects requests that fail for their path, method or parameters. 400 with 801 stands for a
    // bad parameter, 404 for something that does not exist, and 405 with 802 for a method the path
    // does not offer. No jobs have been created, so each job id here is unknown.
    void refusedRequests_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::newRow("limit not a number")
            << QByteArray("GET") << QByteArray("jobs?objectLimit=zwanzig") << 400 << 801;
        QTest::newRow("negative offset") << QByteArray("GET") << QByteArray("jobs?objectOffset=-1") << 400 << 801;
        QTest::newRow("unknown sort order") << QByteArray("GET") << QByteArray("jobs?sortOrder=up") << 400 << 801;
        QTest::newRow("unknown sort field") << QByteArray("GET") << QByteArray("jobs?sortField=title") << 400 << 801;
        // The value is case-sensitive: "true" works in jobLists_data(), "True" does not.
        QTest::newRow("filterSameAccount not a truth value")
            << QByteArray("GET") << QByteArray("jobs?filterSameAccount=True") << 400 << 801;
        QTest::newRow("addresses sorted by city")
            << QByteArray("GET") << QByteArray("addresses?sortField=city") << 400 << 801;
        // The request has no body, yet the answer is 404 and not 400, so the missing job is
        // reported before the missing action.
        QTest::newRow("unknown job") << QByteArray("PUT") << QByteArray("jobs/999999") << 404 << 840;
        // The service reads no single job: the path is only for changing one.
        QTest::newRow("one job read") << QByteArray("GET") << QByteArray("jobs/240001") << 405 << 802;
        QTest::newRow("preview of unknown job") << QByteArray("GET") << QByteArray("jobs/999999/preview") << 404 << 840;
        QTest::newRow("unknown resource") << QByteArray("GET") << QByteArray("faxes") << 404 << 800;
        QTest::newRow("delete a job list") << QByteArray("DELETE") << QByteArray("jobs") << 405 << 802;
        // The version is given but the service parameter is not; versionCheck() shows the complete
        // form.
        QTest::newRow("version check without service")
            << QByteArray("GET") << QByteArray("service/checkVersion?installedVersion=3.0.0") << 400 << 801;
    }
    void refusedRequests()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(int, code);
        const Answer answer = send(method, path);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.json()[u"code"_s].toInt(), code);
        QVERIFY(answer.json().contains(u"title"_s));
    }

    // The expected page is described by its first index and its length in the list of 45 numbers,
    // so a row needs no copy of the numbers.
    void recipientPages_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        // Without parameters the page has 20 entries, the same default as for jobs.
        QTest::newRow("first page") << QByteArray() << 0 << 20;
        QTest::newRow("second page") << QByteArray("?objectOffset=20&objectLimit=20") << 20 << 20;
        // From offset 40 just 45 - 40 = 5 recipients are left, fewer than the limit asks for.
        QTest::newRow("last page") << QByteArray("?objectOffset=40&objectLimit=20") << 40 << 5;
        QTest::newRow("past the end") << QByteArray("?objectOffset=45") << 45 << 0;
    }
    void recipientPages()
    {
        QFETCH(QByteArray, query);
        QFETCH(int, first);
        QFETCH(int, count);
        QStringList numbers;
        // Adding 10 keeps the ending at two digits, from 10 to 54. The numbers are equally long
        // and differ from each other, so a shifted page is noticed.
        for (int i = 0; i < 45; ++i)
            numbers.append(u"+49 30 12345%1"_s.arg(i + 10));
        const QString id = _sim->addJob(activeKey, u"Rundschreiben"_s, _sim->now().addDays(1), numbers);
        const QJsonObject page = send("GET", "jobs/" + id.toUtf8() + "/recipients" + query).json();
        QCOMPARE(page[u"total"_s].toInt(), 45);
        const QStringList received = texts(page[u"data"_s].toArray(), u"faxNumber"_s);
        QCOMPARE(received, numbers.mid(first, count));
    }

    void addresses_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("total");
        QTest::addColumn<QStringList>("names");
        // The first page in order of entry: four named contacts and the customers 01 to 16,
        // together 20 of the 29 entries.
        QStringList firstPage{u"Müller"_s, u"Schmidt"_s, u"Ärztekammer Nordrhein"_s, u"Becker"_s};
        for (int i = 1; i <= 16; ++i)
            firstPage.append(u"Kunde %1"_s.arg(i, 2, 10, QChar(u'0')));
        QTest::newRow("no query: the first twenty of all") << QByteArray() << 29 << firstPage;
        // Upper and lower case are equal for umlauts too: the query spells the name with a capital
        // Ü and capital letters throughout.
        QTest::newRow("name without regard to case")
            << QByteArray("?query=m%C3%9CLLER&sortField=name") << 1 << QStringList{u"Müller"_s};
        // The search covers more than the name: this row matches the first name, the next ones the
        // company and the fax number, although they sort by name. The expected lists hold the
        // names of the entries found.
        QTest::newRow("first name") << QByteArray("?query=j%C3%B6rg&sortField=name") << 1 << QStringList{u"Schmidt"_s};
        QTest::newRow("company with escapes")
            << QByteArray("?query=B%C3%BCro+%26+Co&sortField=name") << 1 << QStringList{u"Schmidt"_s};
        // Matches the number as it was typed in, hyphen included, and also a part in the middle of
        // it.
        QTest::newRow("fax number") << QByteArray("?query=4302-20&sortField=name") << 1
                                    << QStringList{u"Ärztekammer Nordrhein"_s};
        QTest::newRow("fax number digits")
            << QByteArray("?query=7654321&sortField=name") << 1 << QStringList{u"Schmidt"_s};
        // Sorting follows the language, not the character codes: Ä is placed with A and so comes
        // before Becker, while by code it would come after Z. The next row has the same three
        // entries in their order of entry.
        QTest::newRow("sorted by name") << QByteArray("?query=er&sortField=name") << 3
                                        << QStringList{u"Ärztekammer Nordrhein"_s, u"Becker"_s, u"Müller"_s};
        QTest::newRow("in the order of entry")
            << QByteArray("?query=er") << 3 << QStringList{u"Müller"_s, u"Ärztekammer Nordrhein"_s, u"Becker"_s};
        QTest::newRow("nothing found") << QByteArray("?query=Zyx&sortField=name") << 0 << QStringList();
    }
    void addresses()
    {
        QFETCH(QByteArray, query);
        QFETCH(int, total);
        QFETCH(QStringList, names);
        using VezOreSim::SimAddress;
        _sim->addAddress(activeKey, SimAddress{0, u"Müller"_s, u"+49 30 1234567"_s, u"Anna"_s, u"Müller & Partner"_s,
                                               u"a.mueller@example.de"_s, u"030 1234560"_s, u"Hauptstraße 1"_s,
                                               u"Berlin"_s, u"10117"_s, 49});
        _sim->addAddress(
            activeKey,
            SimAddress{
                0, u"Schmidt"_s, u"+49 40 7654321"_s, u"Jörg"_s, u"Büro & Co KG"_s, {}, {}, {}, u"Hamburg"_s, {}, {}});
        _sim->addAddress(
            activeKey,
            SimAddress{
                0, u"Ärztekammer Nordrhein"_s, u"0211 4302-2009"_s, {}, {}, {}, {}, {}, u"Düsseldorf"_s, {}, 49});
        _sim->addAddress(activeKey, SimAddress{0, u"Becker"_s, {}, u"Lena"_s, {}, {}, {}, {}, {}, {}, {}});
        // With 25 customers there are more entries than fit on a page, which the row without a
        // query needs. None of them contains "er", so they do not disturb the searches for it.
        for (int i = 1; i <= 25; ++i)
        {
            _sim->addAddress(activeKey, SimAddress{0,
                                                   u"Kunde %1"_s.arg(i, 2, 10, QChar(u'0')),
                                                   u"+49 89 55500%1"_s.arg(i + 10),
                                                   {},
                                                   {},
                                                   {},
                                                   {},
                                                   {},
                                                   {},
                                                   {},
                                                   {}});
        }
        // An entry of the other account with a name that is searched for. The search for that name
        // expects a total of 1, so finding this one as well would fail.
        _sim->addAddress(otherKey, SimAddress{0, u"Müller"_s, u"+49 30 9999999"_s, {}, {}, {}, {}, {}, {}, {}, {}});

        const Answer answer = send("GET", "addresses" + query);
        QCOMPARE(answer.status, 200);
        const QJsonObject list = answer.json();
        QCOMPARE(list[u"total"_s].toInt(), total);
        QCOMPARE(texts(list[u"data"_s].toArray(), u"name"_s), names);
    }

    // Looks at the form of a single entry. Fields left empty have to be present with null instead
    // of being left out, which the company shows, and both numbers get a normalized twin.
    void addressRecord()
    {
        _sim->addAddress(activeKey, VezOreSim::SimAddress{0,
                                                          u"Müller"_s,
                                                          u"+49 30 1234567"_s,
                                                          u"Anna"_s,
                                                          {},
                                                          {},
                                                          u"030 1234560"_s,
                                                          {},
                                                          u"Berlin"_s,
                                                          u"10117"_s,
                                                          49});
        const QJsonObject entry = send("GET", "addresses").json()[u"data"_s][0].toObject();
        QCOMPARE(keyDifference(entry, {u"id"_s, u"name"_s, u"faxNumber"_s, u"firstName"_s, u"company"_s, u"email"_s,
                                       u"faxNumberNorm"_s, u"telephone"_s, u"telephoneNorm"_s, u"street"_s, u"city"_s,
                                       u"zip"_s, u"countryCode"_s}),
                 QString());
        // The id of an address is a number, unlike that of a job, which jobDefect() requires to be
        // a string.
        QVERIFY(isInteger(entry[u"id"_s]));
        QCOMPARE(entry[u"faxNumberNorm"_s].toString(), u"+49301234567"_s);
        QCOMPARE(entry[u"telephoneNorm"_s].toString(), u"+49301234560"_s);
        QVERIFY(entry[u"company"_s].isNull());
        QCOMPARE(entry[u"countryCode"_s].toInt(), 49);
    }

    // A null infoLink stands for "no notes" and is expected as JSON null in the answer, not as an
    // empty string.
    void versionCheck_data()
    {
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("recommended");
        QTest::addColumn<QString>("infoLink");
        QTest::newRow("active, nothing newer") << u"active"_s << u"3.0.0"_s << QString();
        QTest::newRow("deprecated, update with notes")
            << u"deprecated"_s << u"3.1.0"_s << u"https://www.example.de/brevimo/3.1.0"_s;
        QTest::newRow("inactive, no update") << u"inactive"_s << u"3.0.0"_s << QString();
    }
    void versionCheck()
    {
        QFETCH(QString, verdict);
        QFETCH(QString, recommended);
        QFETCH(QString, infoLink);
        // The first row sets nothing and so checks what a new simulator answers by itself: active,
        // 3.0.0 and no link.
        if (verdict != u"active")
            _sim->setVersionVerdict(verdict, recommended, infoLink);
        // Sent without a key on purpose: the version check has to answer a program that has no
        // account set up.
        const Answer answer =
            send("GET", "service/checkVersion?service=LUMIVEX&installedVersion=3.0.0-rc.1", std::optional<QString>());
        QCOMPARE(answer.status, 200);
        const QJsonObject data = answer.json();
        QCOMPARE(data[u"installedVersion"_s].toString(), u"3.0.0-rc.1"_s);
        QCOMPARE(data[u"installedVersionStatus"_s].toString(), verdict);
        QCOMPARE(data[u"recommendedVersion"_s].toString(), recommended);
        QCOMPARE(data[u"recommendedVersionInfoLink"_s],
                 infoLink.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(infoLink));
        const QUrl link(data[u"recommendedVersionDownloadLink"_s].toString());
        QCOMPARE(link, _sim->installerUrl());
        // The file name in the link carries the recommended version, so a new recommendation also
        // changes the address of the download.
        QCOMPARE(link.path(), u"/downloads/TessaroBrevimo-%1.exe"_s.arg(recommended));

        // Follows the link exactly as it was received and without a key, bypassing start().
        QNetworkReply* download = _network->get(QNetworkRequest(link));
        const Answer installer = finish(download);
        QCOMPARE(installer.status, 200);
        QCOMPARE(installer.body, _sim->installerBytes());
        // "MZ" are the first two bytes of a Windows executable.
        QVERIFY(installer.body.startsWith("MZ"));
    }

    // Covers the ways a download can mark its end: by Content-Length, by closing the connection,
    // or by chunks. The truncated variants announce the full 100000 bytes, send 50000 and close,
    // which Qt reports as an error because the announced length was not reached.
    void installerDelivery_data()
    {
        QTest::addColumn<InstallerDelivery>("delivery");
        QTest::addColumn<int>("pieceDelayMs");
        QTest::addColumn<QByteArray>("contentLength");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<int>("received");
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        const int size = 100000;
        QTest::newRow("with length") << InstallerDelivery::withContentLength << 0 << QByteArray::number(size) << false
                                     << size << QNetworkReply::NoError;
        // With neither a length nor chunks, the closing of the connection is the regular end of
        // the body, so it is no error here, unlike in the truncated rows.
        QTest::newRow("without length") << InstallerDelivery::withoutContentLength << 0 << QByteArray() << false << size
                                        << QNetworkReply::NoError;
        QTest::newRow("chunked") << InstallerDelivery::chunked << 0 << QByteArray() << true << size
                                 << QNetworkReply::NoError;
        QTest::newRow("chunked in slow pieces")
            << InstallerDelivery::chunked << 20 << QByteArray() << true << size << QNetworkReply::NoError;
        QTest::newRow("truncated") << InstallerDelivery::truncated << 0 << QByteArray::number(size) << false << size / 2
                                   << QNetworkReply::RemoteHostClosedError;
        QTest::newRow("truncated in slow pieces") << InstallerDelivery::truncated << 20 << QByteArray::number(size)
                                                  << false << size / 2 << QNetworkReply::RemoteHostClosedError;
    }
    void installerDelivery()
    {
        QFETCH(InstallerDelivery, delivery);
        QFETCH(int, pieceDelayMs);
        QFETCH(QByteArray, contentLength);
        QFETCH(bool, chunked);
        QFETCH(int, received);
        QFETCH(QNetworkReply::NetworkError, error);
        QByteArray bytes(100000, '\0');
        // Fills the installer with the pattern 0, 7, 14 and so on, which takes 256 bytes to
        // repeat. Pieces that are lost, doubled or out of order therefore show in the comparison,
        // which zeros alone would hide.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 % 256);
        _sim->setInstallerBytes(bytes);
        _sim->setInstallerDelivery(delivery);
        _sim->setInstallerPieceDelay(pieceDelayMs);

        QNetworkReply* reply = _network->get(QNetworkRequest(_sim->installerUrl()));
        QByteArray streamed;
        int pieces = 0;
        // Collects the data while it arrives and counts the signals. The lambda refers to local
        // variables, which is fine because finish() below waits for the reply before they go out
        // of scope.
        connect(reply, &QIODevice::readyRead, this, [&] {
            streamed += reply->readAll();
            ++pieces;
        });
        const Answer answer = finish(reply);
        // The body in the answer is only what arrived after the last readyRead was handled, often
        // nothing, so the whole is the sum of the two.
        streamed += answer.body;
        QCOMPARE(answer.error, error);
        // A missing Content-Length reads as an empty array, which is the value the rows without a
        // length expect.
        QCOMPARE(answer.header("Content-Length"), contentLength);
        QCOMPARE(answer.header("Transfer-Encoding") == "chunked", chunked);
        // For a truncated delivery this compares the first half: what did arrive must be right up
        // to the break.
        QCOMPARE(streamed, bytes.left(received));
        if (pieceDelayMs > 0)
        {
            QVERIFY2(pieces > 1, "the body should arrive in several pieces");
            // Two pauses are the least that is expected: at 20 ms per piece the download has to
            // take 40 ms or more.
            QVERIFY(answer.elapsedMs >= 2 * pieceDelayMs);
        }
        QCOMPARE(_sim->lastRequest().path, _sim->installerUrl().path().toUtf8());
    }

    // A Fault names just the parts of an answer it changes; what is left out stays as the service
    // would have it. An explicitly empty body or content type is a change too, and removes that
    // part, while a field not mentioned leaves it alone.
    void faults_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        const QByteArray json = "application/json; charset=utf-8";
        // A status without a body gets an error object made for it, whose code repeats the HTTP
        // status.
        QTest::newRow("status with an error object")
            << QByteArray("GET") << QByteArray("jobs") << Fault{.status = 503} << 503 << json
            << QByteArray(
                   R"({"code":503,"detail":"The service could not handle the request.","title":"Service Unavailable"})");
        // The empty body given here suppresses the error object of the row before, while the
        // content type stays.
        QTest::newRow("status without body")
            << QByteArray("GET") << QByteArray("validation") << Fault{.status = 401, .body = QByteArray("")} << 401
            << json << QByteArray();
        QTest::newRow("status 204") << QByteArray("GET") << QByteArray("validation") << Fault{.status = 204} << 204
                                    << json << QByteArray();
        // No status is given, so the 200 of the real answer remains and only its body is lost.
        QTest::newRow("empty body") << QByteArray("GET") << QByteArray("validation") << Fault{.body = QByteArray("")}
                                    << 200 << json << QByteArray();
        QTest::newRow("body no JSON") << QByteArray("GET") << QByteArray("validation")
                                      << Fault{.body = QByteArray("OK")} << 200 << json << QByteArray("OK");
        QTest::newRow("body a JSON array") << QByteArray("GET") << QByteArray("addresses")
                                           << Fault{.body = QByteArray("[]")} << 200 << json << QByteArray("[]");
        // 0xFC is the letter ü in Latin-1 and no valid UTF-8. The body has to pass through as raw
        // bytes and must not be converted on the way.
        QTest::newRow("Latin-1 charset") << QByteArray("GET") << QByteArray("validation")
                                         << Fault{.body = QByteArray("{\"name\":\"B\xFCro\"}"),
                                                  .contentType = QByteArray("application/json; charset=iso-8859-1")}
                                         << 200 << QByteArray("application/json; charset=iso-8859-1")
                                         << QByteArray("{\"name\":\"B\xFCro\"}");
        // The reverse case: the content type disappears, and the body is the regular answer to the
        // key check.
        QTest::newRow("no content type") << QByteArray("GET") << QByteArray("validation")
                                         << Fault{.contentType = QByteArray("")} << 200 << QByteArray()
                                         << QByteArray(R"({"authValid":true,"name":"Kanzlei Müller"})");
        QTest::newRow("error object of the service's form")
            << QByteArray("GET") << QByteArray("jobs/240001/preview")
            << Fault{.status = 500, .body = QByteArray(R"({"code":42,"title":"x"})")} << 500 << json
            << QByteArray(R"({"code":42,"title":"x"})");
        // The path starts with a slash, so both the request and the fault lie outside the API
        // base. Faults can therefore hit the installer download as well.
        QTest::newRow("installer refused")
            << QByteArray("GET") << QByteArray("/downloads/TessaroBrevimo-3.0.0.exe") << Fault{.status = 404} << 404
            << json
            << QByteArray(R"({"code":404,"detail":"The service could not handle the request.","title":"Not Found"})");
    }
    void faults()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(Fault, fault);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        _sim->injectFault(method, QString::fromUtf8(path), fault);
        const Answer faulted = send(method, path);
        QCOMPARE(faulted.status, status);
        QCOMPARE(faulted.header("Content-Type"), contentType);
        // The comparison before it cannot tell a missing header from an empty one; this line
        // requires it to be gone.
        QCOMPARE(faulted.hasHeader("Content-Type"), !contentType.isEmpty());
        QCOMPARE(faulted.body, body);
        // Only the next request was meant.
        const Answer next = send(method, path);
        // One difference is enough, since some faults change a single part: without its content
        // type the answer still has the same status and body as the regular one.
        QVERIFY(next.status != status || next.header("Content-Type") != contentType || next.body != body);
    }

    // Shows the two kinds of fault side by side. One with a status replaces the handling of the
    // request, so no job comes into being. One that changes only the body lets the request be
    // carried out first, so a job exists although the client receives a useless answer.
    void faultWithStatusCarriesNothingOut()
    {
        _sim->injectFault("POST", u"jobs"_s, Fault{.status = 500});
        const QJsonArray one{QJsonObject{{u"faxNumber"_s, u"+49 30 1234567"_s}, {u"name"_s, u""_s}}};
        const QByteArray body = createBody(u"2030-05-07T14:30:00.000"_s, one, QString::fromLatin1(pdf.toBase64()));
        QCOMPARE(send("POST", "jobs", activeKey, body).status, 500);
        QVERIFY(_sim->jobIds(activeKey).isEmpty());
        _sim->injectFault("POST", u"jobs"_s, Fault{.body = QByteArray("[]")});
        QCOMPARE(send("POST", "jobs", activeKey, body).body, QByteArray("[]"));
        // Exactly one job, from the second request; the first left none.
        QCOMPARE(_sim->jobIds(activeKey).size(), 1);
    }

    // Sets out when a fault applies to a request. The method is compared without regard to case,
    // and an empty one matches whatever comes. The path must match as a whole and without the
    // query, may be relative to the API base or absolute, and an asterisk also spans slashes.
    void faultMatching_data()
    {
        QTest::addColumn<QByteArray>("faultMethod");
        QTest::addColumn<QString>("faultPath");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("applies");
        QTest::newRow("same method and path") << QByteArray("get") << u"addresses"_s << QByteArray("GET")
                                              << QByteArray("addresses?query=M%C3%BCller") << true;
        QTest::newRow("any method") << QByteArray() << u"addresses"_s << QByteArray("GET") << QByteArray("addresses")
                                    << true;
        QTest::newRow("other method") << QByteArray("POST") << u"addresses"_s << QByteArray("GET")
                                      << QByteArray("addresses") << false;
        QTest::newRow("other path") << QByteArray("GET") << u"jobs"_s << QByteArray("GET") << QByteArray("addresses")
                                    << false;
        QTest::newRow("longer path") << QByteArray("GET") << u"jobs"_s << QByteArray("GET")
                                     << QByteArray("jobs/1/recipients") << false;
        QTest::newRow("wildcard") << QByteArray("GET") << u"jobs/*"_s << QByteArray("GET")
                                  << QByteArray("jobs/1/recipients") << true;
        QTest::newRow("absolute path") << QByteArray("GET") << u"/v3.0/rest/validation"_s << QByteArray("GET")
                                       << QByteArray("validation") << true;
    }
    void faultMatching()
    {
        QFETCH(QByteArray, faultMethod);
        QFETCH(QString, faultPath);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(bool, applies);
        // 418 is a status the service has no use for itself in these rows, so seeing it means that
        // the fault was applied.
        _sim->injectFault(faultMethod, faultPath, Fault{.status = 418});
        QCOMPARE(send(method, path).status == 418, applies);
    }

    // The count decides how long a fault lasts: 2 hits two requests and then lets the regular
    // answer through, and 0 stays until clearFaults(). Faults for different paths keep their own
    // counts, so the requests to one do not use up the other.
    void faultRepeats()
    {
        _sim->injectFault("GET", u"validation"_s, Fault{.status = 502, .times = 2});
        _sim->injectFault("GET", u"jobs"_s, Fault{.status = 503, .times = 0});
        QCOMPARE(send("GET", "validation").status, 502);
        QCOMPARE(send("GET", "validation").status, 502);
        QCOMPARE(send("GET", "validation").status, 200);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(send("GET", "jobs").status, 503);
        _sim->clearFaults();
        QCOMPARE(send("GET", "jobs").status, 200);
    }

    // A delay must hold back its own answer alone. The quick request starts second and still has
    // to finish first, which would not happen if the simulator blocked while waiting.
    void delayedAnswerLeavesTheLoopRunning()
    {
        _sim->injectFault("GET", u"validation"_s, Fault{.delayMs = 400});
        QNetworkReply* slow = start("GET", "validation");
        QNetworkReply* quick = start("GET", "addresses");
        QStringList order;
        connect(slow, &QNetworkReply::finished, this, [&order] { order.append(u"slow"_s); });
        connect(quick, &QNetworkReply::finished, this, [&order] { order.append(u"quick"_s); });
        // While this waits for the slow reply, the quick one finishes in the same event loop. The
        // call after it then finds its reply complete and returns at once.
        const Answer delayed = finish(slow);
        const Answer prompt = finish(quick);
        QCOMPARE(order, (QStringList{u"quick"_s, u"slow"_s}));
        QCOMPARE(delayed.status, 200);
        QCOMPARE(delayed.json()[u"authValid"_s].toBool(), true);
        // 390 instead of 400 allows for timers that fire slightly early and for a measurement that
        // begins only after the request was started.
        QVERIFY2(delayed.elapsedMs >= 390, QByteArray::number(delayed.elapsedMs).constData());
        QCOMPARE(prompt.status, 200);
    }

    void closedConnection()
    {
        // Qt resends a request once when the connection closes before an answer; the fault stays until
        // cleared so that the resent request meets it too.
        _sim->injectFault("GET", u"validation"_s, Fault{.delayMs = 50, .closeConnection = true, .times = 0});
        const Answer answer = send("GET", "validation");
        QCOMPARE(answer.error, QNetworkReply::RemoteHostClosedError);
        // The connection ended before a status line, so there is no HTTP status; 0 also shows that
        // finish() did not run into its timeout, which would give -1.
        QCOMPARE(answer.status, 0);
        // At least one, not exactly one, because a resent request is recorded too.
        QVERIFY(_sim->requests().size() >= 1);
        _sim->clearFaults();
        QCOMPARE(send("GET", "validation").status, 200);
    }

    // The network manager follows the redirect by itself, so the answer is that of the target. The
    // account name in it shows that the key went along to the new address, as the key check names
    // no account without it.
    void redirect()
    {
        const QByteArray target = _sim->baseUrl().toEncoded() + "/validation";
        _sim->injectFault("GET", u"jobs"_s, Fault{.status = 307, .headers = {{"Location", target}}});
        const Answer answer = send("GET", "jobs");
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.json()[u"name"_s].toString(), u"Kanzlei Müller"_s);
        // Under load Qt may send a request again on a new connection, so only the order is certain.
        QStringList paths;
        for (const auto& request : _sim->requests())
            paths.append(QString::fromLatin1(request.path));
        QVERIFY2(paths.contains(u"/v3.0/rest/jobs"_s), qPrintable(paths.join(u' ')));
        QCOMPARE(_sim->lastRequest().path, QByteArray("/v3.0/rest/validation"));
    }

    // Checks the record of requests first with one sent by Qt and then with one written byte by
    // byte to a socket, where nothing tidies up the spelling on the way.
    void recordsRequestsAsSent()
    {
        QNetworkRequest request(QUrl::fromEncoded(_sim->baseUrl().toEncoded() + "/validation"));
        request.setRawHeader("X-Auth-Token", activeKey.toUtf8());
        request.setRawHeader("User-Agent", "Brevimo UI v3.0.0");
        QCOMPARE(finish(_network->get(request)).status, 200);
        const VezOreSimulator::RecordedRequest plain = _sim->lastRequest();
        QCOMPARE(plain.method, QByteArray("GET"));
        QCOMPARE(plain.target, QByteArray("/v3.0/rest/validation"));
        QVERIFY(!plain.hasQuery);
        // Headers are found regardless of case, though the record keeps the spelling that was
        // sent.
        QCOMPARE(plain.header("x-auth-token"), activeKey.toUtf8());
        QCOMPARE(plain.header("User-Agent"), QByteArray("Brevimo UI v3.0.0"));
        QVERIFY(!plain.hasHeader("Content-Type"));

        // Written by hand, with escapes in lower case and the body in a second packet: the record keeps the
        // bytes as they came, while the service still understands them.
        _sim->addAddress(
            activeKey, VezOreSim::SimAddress{
                           0, u"Schmidt"_s, u"+49 40 7654321"_s, u"Jörg"_s, u"Büro & Co KG"_s, {}, {}, {}, {}, {}, {}});
        // Empties the record, so that the counts of 1 and 2 below refer to the requests written by
        // hand.
        _sim->clearRequests();
        QTcpSocket socket;
        QByteArray answer;
        connect(&socket, &QIODevice::readyRead, this, [&] { answer += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, _sim->port());
        QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
        const QByteArray head = "PUT /v3.0/rest/addresses?query=b%c3%bcro+%26+co&x=%7E HTTP/1.1\r\n"
                                "Host: 127.0.0.1\r\nx-auth-token: " +
                                activeKey.toUtf8() +
                                "\r\nContent-Type: text/plain;charset=UTF-8\r\nContent-Length: 7\r\n\r\n";
        socket.write(head + "{\"a\"");
        // The pause runs the event loop, so the first part leaves before the rest is written.
        // Content-Length announces 7 bytes, of which 4 are in the first packet and 3 in the
        // second, and the simulator has to wait for the missing ones.
        QTest::qWait(50);
        socket.write(":1}");
        QTRY_COMPARE(_sim->requests().size(), 1);
        QTRY_VERIFY(answer.contains("\r\n\r\n"));
        const VezOreSimulator::RecordedRequest raw = _sim->lastRequest();
        QCOMPARE(raw.method, QByteArray("PUT"));
        QCOMPARE(raw.path, QByteArray("/v3.0/rest/addresses"));
        QCOMPARE(raw.query, QByteArray("query=b%c3%bcro+%26+co&x=%7E"));
        // Names, values and order must be as sent, with the lower-case "x-auth-token" unchanged.
        // No header may be added either, since the lists are compared whole.
        QCOMPARE(raw.headers, (QList<QPair<QByteArray, QByteArray>>{{"Host", "127.0.0.1"},
                                                                    {"x-auth-token", activeKey.toUtf8()},
                                                                    {"Content-Type", "text/plain;charset=UTF-8"},
                                                                    {"Content-Length", "7"}}));
        QCOMPARE(raw.body, QByteArray("{\"a\":1}"));
        // Addresses cannot be changed with PUT, so the service refuses, but the request is
        // recorded all the same.
        QVERIFY(answer.startsWith("HTTP/1.1 405"));

        // Goes out on the same connection, which must therefore have stayed open after the
        // refusal.
        socket.write("GET /v3.0/rest/addresses?query=b%c3%bcro+%26+co HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Auth-Token: " +
                     activeKey.toUtf8() + "\r\n\r\n");
        // No event loop runs between the write and this line, so nothing of the new answer can be
        // lost. The total of 1 below then shows that escapes in lower case were understood and the
        // address was found.
        answer.clear();
        QTRY_VERIFY(answer.contains("\"total\":1"));
        QCOMPARE(_sim->requests().size(), 2);
        // The record is in order of arrival: the oldest request comes first, and lastRequest() is
        // at the other end.
        QCOMPARE(_sim->requests().constFirst().method, QByteArray("PUT"));
    }

    // Checks the seeded demo data as a whole, not entry by entry against fixed values. Each job
    // must be well-formed and agree with its recipients and its preview, and together the jobs
    // must show the variety a demonstration needs.
    void demoData()
    {
        _sim->seedDemo();
        QCOMPARE(send("GET", "validation", VezOreSimulator::demoKey).json()[u"name"_s].toString(), u"Kanzlei Demo"_s);
        QCOMPARE(send("GET", "validation", VezOreSimulator::demoInactiveKey).json()[u"code"_s].toInt(), 812);
        QCOMPARE(send("GET", "validation", VezOreSimulator::demoLockedKey).json()[u"code"_s].toInt(), 813);

        const QJsonObject list =
            send("GET", "jobs?filterSameAccount=true&objectLimit=100", VezOreSimulator::demoKey).json();
        const QJsonArray jobs = list[u"data"_s].toArray();
        QVERIFY(jobs.size() >= 40);
        // Equal numbers mean that the page of 100 holds the complete account, so the loop below
        // misses no job.
        QCOMPARE(list[u"total"_s].toInt(), jobs.size());
        QSet<QString> statuses;
        bool preview = false;
        bool noPreview = false;
        for (const QJsonValue& value : jobs)
        {
            const QJsonObject job = value.toObject();
            QVERIFY2(jobDefect(job).isEmpty(), qPrintable(job[u"id"_s].toString() + u": "_s + jobDefect(job)));
            statuses.insert(job[u"status"_s].toString());
            const QByteArray id = job[u"id"_s].toString().toUtf8();
            const QJsonObject recipients =
                send("GET", "jobs/" + id + "/recipients?objectLimit=100", VezOreSimulator::demoKey).json();
            // The figure in the job and the length of its recipient list come from separate
            // requests and have to agree.
            QCOMPARE(recipients[u"total"_s].toInt(), job[u"statistics"_s][u"recipientCount"_s].toInt());
            for (const QJsonValue& recipient : recipients[u"data"_s].toArray())
                QVERIFY2(recipientDefect(recipient.toObject()).isEmpty(), id.constData());
            const Answer document = send("GET", "jobs/" + id + "/preview", VezOreSimulator::demoKey);
            // The flag in the job is a promise: where it is true the preview must load, and where
            // it is false it must not.
            QCOMPARE(document.status == 200, job[u"info"_s][u"previewIsAvailable"_s].toBool());
            preview |= document.status == 200;
            noPreview |= document.json()[u"code"_s].toInt() == 843;
        }
        // jobDefect() has admitted only statuses from its list of eight, so eight different ones
        // mean that each occurs at least once.
        QCOMPARE(statuses.size(), 8);
        // Both cases have to occur among the jobs: one with a preview, and one that is refused
        // with 843 for want of a document.
        QVERIFY(preview && noPreview);
        QVERIFY(send("GET", "addresses", VezOreSimulator::demoKey).json()[u"total"_s].toInt() >= 100);
        QVERIFY(send("GET", "addresses?query=m%C3%BCller&sortField=name", VezOreSimulator::demoKey)
                    .json()[u"total"_s]
                    .toInt() >= 1);
    }

    // Starts the simulator as a program of its own. With port 0 the system chooses a free one, so
    // the program has to announce its address, and the test reads it from the first line of
    // output. That line is part of the interface: a change to its form breaks callers that read
    // it.
    void executable()
    {
        QProcess process;
        process.start(QStringLiteral(VEZORE_SIM_EXECUTABLE), {u"--port"_s, u"0"_s, u"--seed-demo"_s, u"--verdict"_s,
                                                              u"deprecated"_s, u"--recommended-version"_s, u"3.1.0"_s});
        QVERIFY(process.waitForStarted());
        QVERIFY(process.waitForReadyRead(10000));
        const QString first = QString::fromLocal8Bit(process.readLine()).trimmed();
        QVERIFY2(first.startsWith(u"vezore-sim listening on http://127.0.0.1:"_s), qPrintable(first));
        // The address is the last word of the line and already contains the API base, so resources
        // are appended to it directly.
        const QUrl base(first.section(u' ', -1));

        QNetworkRequest validation(QUrl(base.toString() + u"/validation"_s));
        validation.setRawHeader("X-Auth-Token", VezOreSimulator::demoKey.toUtf8());
        QCOMPARE(finish(_network->get(validation)).json()[u"name"_s].toString(), u"Kanzlei Demo"_s);
        const QJsonObject version =
            finish(_network->get(QNetworkRequest(
                       QUrl(base.toString() + u"/service/checkVersion?service=LUMIVEX&installedVersion=3.0.0"_s))))
                .json();
        // Shows that the options on the command line reach the version check, where the default
        // would be "active" and 3.0.0.
        QCOMPARE(version[u"installedVersionStatus"_s].toString(), u"deprecated"_s);
        QCOMPARE(version[u"recommendedVersion"_s].toString(), u"3.1.0"_s);
        // The program runs until it is stopped. Waiting afterwards makes sure it has ended before
        // the QProcess is destroyed; if a check above fails first, the destructor ends the
        // program.
        process.kill();
        process.waitForFinished();
    }
};

// Sets up a QCoreApplication and so needs no display; its event loop is what the network classes
// and the waiting depend on.
QTEST_GUILESS_MAIN(TestSimulator)
#include "tst_simulator.moc"
