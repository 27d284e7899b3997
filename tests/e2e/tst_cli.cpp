/*
 * Runs the brevimo-cli executable as a child process against a simulated fax service and compares
 * its exit code, its exact output and what it leaves behind. Each test builds its own Fixture,
 * usually adds an account through the program, prepares jobs or faults in the simulator, then
 * makes the call under test. The results are read from three places: the Run that cli() returns,
 * the simulator's jobs and requests, and the profile folder with the account store, the send
 * journal and written files. The simulator sits in the test's process, so cli() keeps an event
 * loop running until the child ends.
 */
#include "fake_legacy_key_source.h"
#include "platform/sodium_secret_protection.h"
#include "providers/config.h"
#include "raw_responder.h"
#include "sending/send_journal.h"
#include "sim_job.h"
#include "task_helpers.h"
#include "test_pdfs.h"
#include "user_profile.h"
#include "vezore_simulator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using State = VezOreSimulator::AccountState;

namespace {
// Both keys have 32 characters, the length that "accounts add" demands. keysShown() searches for
// them in full, so the masked form in the account listing, which ends in a key's last four
// characters, does not count as shown.
const QString keyNord = u"A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6"_s;
const QString keySued = u"Zz9Yy8Xx7Ww6Vv5Uu4Tt3Ss2Rr1Qq0Pp"_s;
// The smallest PDF that QtPdf opens: one empty A4 page (the reader rebuilds the missing cross-reference).
const QByteArray pdf = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                       "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                       "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\n"
                       "trailer<</Root 1 0 R>>\n%%EOF\n";

// What one call of the program gave back. The streams are kept apart because the tests require
// results on `out` and messages on `err`, often with one of them empty.
struct Run
{
    // Stays -1 only until cli() has set it. After that it is the program's own code, or -2 for a
    // crash or a hang, a value that no test expects, so a comparison of the code fails as well.
    int exitCode = -1;
    QString out;
    QString err;
};

// A user profile in a temporary folder, the simulator, and the command-line program run against both.
class Fixture
{
public:
    // Belongs to the fixture and is deleted with it, so every test starts without accounts,
    // contacts or journal. Files that a test writes here need no clearing up.
    QTemporaryDir home;
    VezOreSimulator simulator;
    // Read anew by each cli() call. A test can therefore add an account against the simulator and
    // then point the next call at another server, as refusedAccounts(), failures() and
    // checkVersionAnswerWithoutEnd() do.
    QString apiUrl;
    QStringList everything; // all output, to look for keys in clear
    // Where the program runs (the test's own folder when empty) and what its environment adds.
    QString workingDirectory;
    // Left empty, the child gets just the profile's environment. report() puts TZ here to fix the
    // zone in which the program prints local times.
    QMap<QString, QString> environment;

    // The simulator knows both accounts from the start, the program none: its store is empty until
    // a test calls "accounts add". listen() comes first, because the address taken at the end is
    // that of the listening server.
    Fixture()
    {
        simulator.listen();
        simulator.addAccount(keyNord, u"Kanzlei Nord"_s);
        simulator.addAccount(keySued, u"Kanzlei Süd"_s);
        apiUrl = simulator.baseUrl().toString();
    }

    // Starts the program, hands it `input` on standard input and waits for its end in a local
    // event loop. A blocking wait such as waitForFinished() would not do: the simulator and the
    // tests' own timers run in this process, and a timer such as the clock of sendAndWait() fires
    // only while an event loop runs. The output of each call is also added to `everything`, which
    // keysShown() searches later.
    Run cli(const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess process;
        QProcessEnvironment profile = TestSupport::profileEnvironment(home, apiUrl);
        // The program's temporary files go to the profile, where a test can see what is left of them.
        QDir(home.path()).mkpath(u"tmp"_s);
        // The folder must exist before the program starts, hence the mkpath() first.
        // sendSeveralDocumentsWithCover() and resend() list this folder afterwards to prove that
        // no temporary document stayed behind.
        profile.insert(u"TMPDIR"_s, home.filePath(u"tmp"_s));
        // Applied after the profile's values and TMPDIR, so that an entry a test has set replaces
        // one of the same name.
        for (auto it = environment.constBegin(); it != environment.constEnd(); ++it)
            profile.insert(it.key(), it.value());
        process.setProcessEnvironment(profile);
        if (!workingDirectory.isEmpty())
            process.setWorkingDirectory(workingDirectory);
        // The connection to `finished` is made before start(), so that even a child that ends at
        // once still stops the loop.
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        // The limit for a hang. The loop is the timer's context object, so when the child ends
        // earlier the pending timer goes away with the loop at the end of this call and cannot
        // reach a later one.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        process.start(QStringLiteral(BREVIMO_CLI_EXECUTABLE), arguments);
        process.write(input);
        // Closing the channel gives the child an end of input after `input`. Without it, a call
        // that reads "-" to the end, as "--to-file -" does, would wait until the 60 seconds are
        // over. With the default empty input the child sees the end at once.
        process.closeWriteChannel();
        loop.exec();
        Run run;
        // After the time limit the process is still running, so `ended` tells a hang from an end.
        const bool ended = process.state() == QProcess::NotRunning;
        // Exit code 139 is 128 + 11, the usual way for a shell or wrapper to report a child killed
        // by signal 11 (SIGSEGV). QProcess sees a normal exit then, so CrashExit alone would miss
        // it.
        const bool crashed = ended && (process.exitStatus() == QProcess::CrashExit || process.exitCode() == 139);
        run.exitCode = ended && !crashed ? process.exitCode() : -2;
        // The program's texts contain umlauts and bullets, so both streams are decoded as UTF-8;
        // the exact comparisons in the tests depend on that.
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        // Done before the checks for a crash or hang, so that the output of such a call is
        // searched for keys too.
        everything << run.out << run.err;
        // Matters only after the time limit, when the child still runs; what it had written has
        // been read above.
        process.kill();
        // A crash or a hang fails the test, whatever the caller checks afterwards (also when the output
        // was complete before the crash).
        const QString call = u"brevimo-cli "_s % arguments.join(u' ');
        if (crashed)
            QTest::qFail(qPrintable(call % u" crashed; standard error: "_s % run.err), __FILE__, __LINE__);
        else if (!ended)
            QTest::qFail(qPrintable(call % u" did not end within 60 s"_s), __FILE__, __LINE__);
        // qFail() above only records the failure and does not leave the function, so the caller
        // still gets a Run, with exit code -2. The QFAIL macro could not stand there: it contains
        // a plain return, and this function has to return a value.
        return run;
    }

    // The program's own store, as the desktop program opens it.
    std::unique_ptr<Config> config() const { return TestSupport::profileConfig(home); }

    // Writes the one-page `pdf` under the given name in the profile folder and returns the full
    // path. Several tests count on the content being exactly `pdf`, for its size, its hash or its
    // Base64 form. The name matters as well: without --title the job's title is derived from it.
    QString pdfFile(const QString& name)
    {
        const QString path = home.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(pdf);
        return path;
    }

    // Looks through the output of all calls made so far, so it belongs at the end of a test. The
    // texts are joined with a line break, so that the end of one and the start of the next cannot
    // make up a key between them.
    bool keysShown() const
    {
        const QString all = everything.join(u'\n');
        return all.contains(keyNord) || all.contains(keySued);
    }
};

// Makes an address book entry with just the three fields the listing prints; the others keep their
// defaults. An empty first name gives a line without a comma, as "Becker" in addresses_data()
// shows.
VezOreSim::SimAddress address(const QString& name, const QString& firstName, const QString& faxNumber)
{
    VezOreSim::SimAddress entry;
    entry.name = name;
    entry.firstName = firstName;
    entry.faxNumber = faxNumber;
    return entry;
}

// Empty parts are dropped, which removes the one after the final line break but also any blank
// line in between. A size check on the result therefore counts non-empty lines; tests that care
// about the exact line breaks compare `out` or `err` itself.
QStringList lines(const QString& text)
{
    return text.split(u'\n', Qt::SkipEmptyParts);
}

// The text with "{ESC}", "{BEL}", "{DEL}" and "{CSI}" (the C1 control U+009B) in place of those characters.
QString controls(QString text)
{
    // The markers avoid a trap of C++ literals: a hex escape takes in all hex digits after it, so
    // "\x9b2J" would be read as the single character \x9b2 followed by "J". "{CSI}2J" gives
    // U+009B, "2" and "J". The text is a copy, so the caller's string stays as it was.
    return text.replace(u"{ESC}"_s, QString(QChar(0x1b)))
        .replace(u"{BEL}"_s, QString(QChar(0x07)))
        .replace(u"{DEL}"_s, QString(QChar(0x7f)))
        .replace(u"{CSI}"_s, QString(QChar(0x9b)));
}

// How many GET requests the simulator has seen whose path ends so.
int requestsTo(const VezOreSimulator& simulator, const QByteArray& pathEnd)
{
    // The comparison is with the end of the path: "/rest/jobs" counts requests for the job list,
    // but not those for a path that goes on with a job's id, and "/recipients" counts the
    // recipient pages of any job. The count covers everything since the start or the last
    // clearRequests().
    const QList<VezOreSimulator::RecordedRequest> requests = simulator.requests();
    return int(std::count_if(requests.begin(), requests.end(), [&](const auto& request) {
        return request.method == "GET" && request.path.endsWith(pathEnd);
    }));
}

// The text of each page of the PDF at `path`, its runs of white space made one blank; nothing when the
// file is no readable PDF.
QStringList pdfPageTexts(const QString& path)
{
    // An empty list for a file that does not load lets callers check the number of pages first:
    // that comparison fails the test before first() is called on an empty list.
    QPdfDocument document(nullptr);
    if (document.load(path) != QPdfDocument::Error::None)
        return {};
    // simplified() makes line breaks and gaps in the layout single blanks, so an expected text may
    // run across lines of the page. "An 0301234561 0221 4770" on the cover page is matched that
    // way.
    QStringList pages;
    for (int page = 0; page < document.pageCount(); ++page)
        pages << document.getAllText(page).text().simplified();
    return pages;
}

// The send journal beside the profile's account store.
QString journalPath(const Fixture& fixture)
{
    // The path has to be the one the program itself uses under this profile. Only then does a test
    // find the entries the program has written, and the program the entries a test has put there,
    // as in resendChecked() and journal().
    return SendJournal::pathBeside(fixture.home.filePath(u"data/Tessaro/Brevimo/brevimo.ini"_s));
}

// JSON as the command line writes it: indented by two, one line break at the end.
QString indented(const QString& compact)
{
    // ordered_json keeps the keys in the order of the text. The plain json type would sort them by
    // name, and the comparison with the program's output would fail although the content is the
    // same.
    return QString::fromStdString(nlohmann::ordered_json::parse(compact.toStdString()).dump(2)) % u'\n';
}

// Fax numbers 0301100000, 0301100001, …, one a line.
QByteArray numberLines(int count)
{
    // Starting at 100000 keeps each number at ten digits: even for the largest count used, 10001,
    // the last one is 0301110000. All numbers of one call differ, so `count` is also the number of
    // distinct recipients.
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "0301" + QByteArray::number(100000 + i) + '\n';
    return text;
}

// One recipient as the service sends it, still without a result. Tests derive others from it by
// replacing exact pieces of this text, such as "resultText":null or the number. A change of
// spelling or spacing here would make those replacements do nothing, without an error.
const QByteArray recipientJson =
    R"({"faxNumber":"0301234561","name":"","recipientReference":null,"faxNumberNorm":null,)"
    R"("resultText":null,"resultCode":null,"senderTime":null})";
} // namespace

// Qt Test runs each private slot as a test, and one with a partner ending in _data once for each
// row of that partner. The values of a row must follow the order of the addColumn() calls, and
// QFETCH must name the same type as the column. A failed QCOMPARE or QVERIFY returns from the
// function at once, so checks that guard an access come before it. No slot keeps state for
// another.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Takes accounts through adding, listing and removing. After the changes the store is opened
    // as a Config too, so the test proves what was saved and not just what the program printed.
    void accounts()
    {
        Fixture fixture;
        Run run = fixture.cli({u"accounts"_s, u"add"_s, keyNord});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, u"Konto \"Kanzlei Nord\" hinzugefügt.\n"_s);
        // The key can come from standard input, so that it never stands in the process list.
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, u"-"_s}, keySued.toUtf8() + "\n").exitCode, 0);

        // Opened after both calls, so it holds what they stored. The accounts stay in the order
        // they were added, and the first key comes back in full although the listing masks it.
        auto config = fixture.config();
        QCOMPARE(config->apiAccounts().size(), 2);
        QCOMPARE(config->apiAccounts().first()->apiKey(), keyNord);
        QCOMPARE(config->apiAccounts().last()->name(), u"Kanzlei Süd"_s);

        run = fixture.cli({u"accounts"_s});
        // The asterisk marks the default account, here the first one added; the others are
        // indented by two blanks to line up. Of the 32 characters of a key, 28 are shown as
        // bullets and the last four in clear.
        QCOMPARE(lines(run.out),
                 (QStringList{u"* Kanzlei Nord\t"_s % QString(28, QChar(0x2022)) % u"O5p6"_s,
                              u"  Kanzlei Süd\t"_s % QString(28, QChar(0x2022)) % u"Qq0Pp"_s.right(4)}));

        run = fixture.cli({u"accounts"_s, u"remove"_s, u"Kanzlei Nord"_s});
        QCOMPARE(run.exitCode, 0);
        // Opened anew, because the Config above was read before the account was removed.
        QCOMPARE(fixture.config()->apiAccounts().first()->name(), u"Kanzlei Süd"_s);
        QVERIFY(!fixture.keysShown());
    }

    // The exit code tells who refused: 2 for a key that is wrong by the program's own rules (its
    // length, or already in the store), 3 for one that the service does not accept.
    void refusedKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("31 characters") << QString(31, u'a') << 2 << u"Muss 32 Zeichen lang sein"_s;
        QTest::newRow("already configured") << keyNord << 2 << u"Ein Konto mit diesen Schlüssel existiert bereits"_s;
        QTest::newRow("unknown to the service") << QString(32, u'b') << 3 << u"Ungültiger Schlüssel"_s;
        // The service may refuse the key check itself (401, code 820) instead of answering authValid false.
        QTest::newRow("check refused, 820") << QString(32, u'c') << 3 << u"Ungültiger Schlüssel"_s;
    }
    // The first account is always added, which gives the "already configured" row its duplicate.
    // It also makes the last check meaningful: exactly one account means that the refused key was
    // not stored.
    void refusedKeys()
    {
        QFETCH(QString, key);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        // Set up only after the first "accounts add", whose own key check has to succeed. The row
        // is found by its tag, since the other rows need the simulator's normal answer.
        if (QByteArray(QTest::currentDataTag()) == "check refused, 820")
            fixture.simulator.injectFault(
                "GET", u"validation"_s,
                {.status = 401, .body = QByteArray(R"({"code":820,"title":"Unauthorized","detail":"not valid"})")});
        const Run run = fixture.cli({u"accounts"_s, u"add"_s, key});
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.err.trimmed(), message);
        QCOMPARE(fixture.config()->apiAccounts().size(), 1);
    }

    // The state travels as an int so that -1 can stand for a case that is no account state at all:
    // a service that does not know the key.
    void refusedAccounts_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("812") << int(State::inactive) << u"Das gewählte Brevimo-Konto ist inaktiv."_s;
        QTest::newRow("813") << int(State::customerLocked)
                             << u"Das Kundenkonto zum gewählten Brevimo-Konto ist inaktiv oder gesperrt."_s;
        QTest::newRow("820") << -1 << u"Der Schlüssel zum gewählten Brevimo-Konto ist ungültig."_s;
    }
    // The account is added while it is still in order and goes bad afterwards. The refusal thus
    // reaches an ordinary command, "jobs", which has to turn it into its own text and exit code 3.
    void refusedAccounts()
    {
        QFETCH(int, state);
        QFETCH(QString, message);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        // For an unknown key: a service that has never heard of it.
        VezOreSimulator stranger;
        if (state >= 0)
            fixture.simulator.setAccountState(keyNord, State(state));
        else
        {
            // No account was added to this second simulator, so the key in the program's store is
            // unknown there. The new address takes effect with the next cli() call.
            stranger.listen();
            fixture.apiUrl = stranger.baseUrl().toString();
        }
        const Run run = fixture.cli({u"jobs"_s});
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.err, message % u'\n');
        QVERIFY(!fixture.keysShown());
    }

    // The simulator answers a number ending in 00 as busy. One failed recipient among several is
    // enough to turn the exit code of "send --wait" from 0 into 4.
    void sendAndWait_data()
    {
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("delivered") << QStringList{u"0301234561"_s, u"+49 40 7654321"_s} << 0;
        QTest::newRow("one fails") << QStringList{u"0301234561"_s, u"0301234500"_s} << 4;
    }
    // Sends one document to two recipients and waits for both results while the simulator's time
    // runs faster than the real one.
    void sendAndWait()
    {
        QFETCH(QStringList, numbers);
        QFETCH(int, exitCode);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        // Each 100 ms move the simulator 10 seconds ahead, about 100 simulated seconds between two
        // polls that are one second apart, so both faxes are done well within the 30 seconds of
        // --timeout. The timer fires only while the event loop in cli() runs.
        QTimer clock;
        QObject::connect(&clock, &QTimer::timeout, &fixture.simulator, [&] { fixture.simulator.advance(10); });
        clock.start(100);
        QStringList arguments{u"send"_s,   fixture.pdfFile(u"Rechnung 4711-3.pdf"_s),
                              u"--wait"_s, u"--poll-interval"_s,
                              u"1"_s,      u"--timeout"_s,
                              u"30"_s};
        for (const QString& number : numbers)
            arguments << u"--to"_s << number;
        const Run run = fixture.cli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        const QStringList output = lines(run.out);
        // One line with the job's id, then one line for each --to in the order given, with the
        // number as it was typed.
        QCOMPARE(output.size(), 3);
        const QString id = output.first();
        QVERIFY(fixture.simulator.jobIds(keyNord).contains(id));
        QCOMPARE(output.at(1), numbers.first() % u"\tOK"_s);
        QVERIFY(output.at(2).startsWith(numbers.last() % u'\t'));
        // For the busy number only the absence of "OK" is checked here; the exact text of that
        // result is covered by recipientResults().
        if (exitCode == 0)
            QCOMPARE(output.at(2), numbers.last() % u"\tOK"_s);
        else
            QVERIFY2(!output.at(2).endsWith(u"\tOK"_s), qPrintable(output.at(2)));
        // Without --title the job is named after the document name of the file.
        QCOMPARE(lines(fixture.cli({u"jobs"_s}).out).first().split(u'\t').at(1), u"Rechnung 4711"_s);
        QVERIFY(!fixture.keysShown());
    }

    // Rows for numbers, a missing recipient and send times. The two dates outside the window are
    // the closest ones: the first minute after the last day and the last minute of yesterday.
    // sendAtEdgesOfTheWindow() takes times just inside.
    void sendRefusesBadInput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad number") << QStringList{u"--to"_s, u"030-12ab567"_s}
                                    << u"Die Faxnummer enthält Buchstaben: 030-12ab567"_s;
        QTest::newRow("too short") << QStringList{u"--to"_s, u"030 / 12"_s}
                                   << u"Die Faxnummer hat zu wenige Ziffern: 030 / 12"_s;
        QTest::newRow("no recipient") << QStringList{} << u"Bitte fügen Sie mindestens einen Empfänger hinzu."_s;
        const QDate today = QDate::currentDate();
        // 14 * 24 * 3600 = 1,209,600 seconds from now, which is not the same as addDays(14): if
        // the clocks change within these two weeks, the local time moves by an hour, and close to
        // midnight that can be another date.
        const QDate lastDay = QDateTime::currentDateTime().addSecs(14 * 24 * 3600).date();
        const QString outside = u"Der Sendezeitpunkt muss zwischen dem "_s % today.toString(u"dd.MM.yyyy"_s) %
                                u" und dem "_s % lastDay.toString(u"dd.MM.yyyy"_s) % u" liegen."_s;
        // The digits in the format are no placeholders, so toString() copies "00:00" as it stands
        // behind the date. The text is the first minute of the day after the last.
        QTest::newRow("day after the last")
            << QStringList{u"--to"_s, u"0301234561"_s, u"--at"_s, lastDay.addDays(1).toString(u"dd.MM.yyyy 00:00"_s)}
            << outside;
        QTest::newRow("yesterday") << QStringList{u"--to"_s, u"0301234561"_s, u"--at"_s,
                                                  today.addDays(-1).toString(u"dd.MM.yyyy 23:59"_s)}
                                   << outside;
        QTest::newRow("no time") << QStringList{u"--to"_s, u"0301234561"_s, u"--at"_s, u"morgen"_s}
                                 << u"Ungültiger Sendezeitpunkt \"morgen\" (erwartet: dd.MM.yyyy HH:mm)"_s;
    }
    // The row's arguments follow the document, so each call is complete but for the one mistake.
    // Besides exit code 2 and the message, the simulator must hold no job: the input is checked
    // before anything is sent.
    void sendRefusesBadInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        const Run run = fixture.cli(QStringList{u"send"_s, fixture.pdfFile(u"Brief-1.pdf"_s)} + arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err.trimmed(), message);
        QVERIFY(fixture.simulator.jobIds(keyNord).isEmpty());
    }

    // Several documents with a cover page and the sender's details: the documents go out in the order
    // given, the cover first, the options in their order with what the account and the call say.
    void sendSeveralDocumentsWithCover()
    {
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        // These details are stored with the account and reach the job without being named again in
        // the send call. The fax number is typed as "030 / 123 45-67" and goes out as "030 123 45
        // 67", both as stationID and as clip.
        const Run set = fixture.cli({u"accounts"_s, u"set"_s, u"Kanzlei Nord"_s, u"--sender"_s, u"Kanzlei Nord GmbH"_s,
                                     u"--sender-fax"_s, u"030 / 123 45-67"_s, u"--header"_s, u"on"_s,
                                     u"--cost-center"_s, u"K-100"_s, u"--country-code"_s, u"49"_s});
        QCOMPARE(set.err, QString());
        QCOMPARE(set.out, u"Konto \"Kanzlei Nord\" geändert.\n"_s);
        const QString first = fixture.pdfFile(u"Klage-1.pdf"_s);
        // Only a trailing PDF comment is added, so the file still opens and has one page, but its
        // bytes and hash differ from the first document. That is how the checks below can tell the
        // order of the two.
        const QByteArray second = pdf + "% Anlage\n";
        const QString secondPath = fixture.home.filePath(u"Anlage K1.pdf"_s);
        QVERIFY(TestPdfs::writeFile(secondPath, second));
        const Run run = fixture.cli({u"send"_s, first, secondPath, u"--to"_s, u"0301234561"_s, u"--to"_s,
                                     u"0221 4770"_s, u"--cover"_s, u"--subject"_s, u"Klage 12 O 345/26"_s,
                                     u"--message"_s, u"Anbei zwei Dokumente."_s, u"--cost-center"_s, u"K-200"_s});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);

        // Only POST requests are collected, since the program also sends GET requests, such as the
        // key check. Exactly one POST means that all documents go out in a single submission.
        QList<VezOreSimulator::RecordedRequest> posts;
        for (const auto& request : fixture.simulator.requests())
            if (request.method == "POST")
                posts.append(request);
        QCOMPARE(posts.size(), 1);
        // Parsed as ordered_json so that the list of keys shows the order in which the program
        // wrote the options; the plain json type would sort them.
        const nlohmann::ordered_json body = nlohmann::ordered_json::parse(posts.first().body.toStdString());
        QStringList keys;
        for (const auto& [key, value] : body.at("options").items())
            keys << QString::fromStdString(key);
        // timeToSend is among the options although the call gave no --at.
        QCOMPARE(keys, (QStringList{u"title"_s, u"timeToSend"_s, u"faxHeader"_s, u"faxHeaderFrom"_s, u"stationID"_s,
                                    u"clip"_s, u"defaultInternationalDialingCode"_s, u"costCenter"_s}));
        const auto& options = body.at("options");
        // With no --title the name comes from the first document: "Klage-1.pdf" gives "Klage", as
        // "Rechnung 4711-3.pdf" gives "Rechnung 4711" in sendAndWait().
        QCOMPARE(options.at("title").get<std::string>(), "Klage");
        QCOMPARE(options.at("faxHeader").get<bool>(), true);
        QCOMPARE(options.at("faxHeaderFrom").get<std::string>(), "Kanzlei Nord GmbH");
        QCOMPARE(options.at("stationID").get<std::string>(), "030 123 45 67");
        QCOMPARE(options.at("clip").get<std::string>(), "030 123 45 67");
        QCOMPARE(options.at("defaultInternationalDialingCode").get<std::string>(), "49");
        // The call's --cost-center wins over the K-100 stored with the account.
        QCOMPARE(options.at("costCenter").get<std::string>(), "K-200");
        const auto& templates = body.at("templates");
        // Three entries for two files: the cover is at 0, the given documents follow at 1 and 2
        // with their bytes unchanged.
        QCOMPARE(templates.size(), size_t(3));
        QCOMPARE(templates.at(1).at("content").get<std::string>(), pdf.toBase64().toStdString());
        QCOMPARE(templates.at(2).at("content").get<std::string>(), second.toBase64().toStdString());
        // The cover is produced by the program, so there are no expected bytes to compare with. It
        // is decoded and written to a file, because pdfPageTexts() reads from a path, and then
        // judged by its text.
        const QByteArray cover = QByteArray::fromBase64(QByteArray::fromStdString(templates.at(0).at("content")));
        const QString coverPath = fixture.home.filePath(u"Deckblatt-gesendet.pdf"_s);
        QVERIFY(TestPdfs::writeFile(coverPath, cover));
        const QStringList coverPages = pdfPageTexts(coverPath);
        QCOMPARE(coverPages.size(), 1);
        // "Seiten 3" counts the cover itself and one page for each of the two documents. Label and
        // value stand side by side in these texts because pdfPageTexts() turns each gap into one
        // blank.
        for (const QString& expected :
             {u"An 0301234561 0221 4770"_s, u"Von Kanzlei Nord GmbH Fax 030 123 45 67"_s, u"Seiten 3"_s,
              u"Betreff Klage 12 O 345/26"_s, u"Nachricht Anbei zwei Dokumente."_s})
            QVERIFY2(coverPages.first().contains(expected), qPrintable(expected % u" not in: "_s % coverPages.first()));

        // The journal keeps each document in order, the cover first; "document" stays the first.
        const std::optional<JournalEntry> entry = SendJournal(journalPath(fixture)).find(run.out.trimmed());
        // Must come before any use of `entry`: reading an empty optional is undefined, and QVERIFY
        // leaves the test in that case.
        QVERIFY(entry);
        QStringList names;
        // Name and page count are compared as one text. An unknown count becomes -1, so a missing
        // one would show up as "Klage-1.pdf/-1" in the failure message.
        for (const SubmittedJob::Document& document : entry->job.documents)
            names << document.name % u'/' % QString::number(document.pageCount.value_or(-1));
        QCOMPARE(names, (QStringList{u"Deckblatt.pdf/1"_s, u"Klage-1.pdf/1"_s, u"Anlage K1.pdf/1"_s}));
        QCOMPARE(entry->job.documents.at(2).sha256, QCryptographicHash::hash(second, QCryptographicHash::Sha256));
        const Run journal = fixture.cli({u"--json"_s, u"journal"_s});
        const nlohmann::ordered_json listed = nlohmann::ordered_json::parse(journal.out.toStdString());
        QCOMPARE(listed.at("data").at(0).at("document").at("name").get<std::string>(), "Deckblatt.pdf");
        QCOMPARE(listed.at("data").at(0).at("documents").size(), size_t(3));
        QCOMPARE(listed.at("data").at(0).at("documents").at(2).at("name").get<std::string>(), "Anlage K1.pdf");
        QVERIFY(lines(fixture.cli({u"journal"_s}).out).first().contains(u"\tDeckblatt.pdf und 2 weitere\t"_s));
        // The cover was made for the call only. (Without a desktop session's runtime folder, Qt's drawing
        // makes one of its own there.)
        QStringList left = QDir(fixture.home.filePath(u"tmp"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        left.removeAll(u"runtime-root"_s);
        QCOMPARE(left, QStringList());
    }

    // What is refused before anything is sent: a document that is no readable PDF (named by its path),
    // cover texts without a cover, sender details against their rules (named by their field).
    void severalDocumentsAndSenderRefused_data()
    {
        // The names in braces stand for paths that are known only once the Fixture exists; the
        // test puts them in before the call.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("a broken document among several")
            << QStringList{u"send"_s, u"{ok}"_s, u"{broken}"_s, u"--to"_s, u"0301234561"_s}
            << u"Die Datei {broken} ist kein lesbares PDF-Dokument."_s;
        QTest::newRow("a subject without a cover")
            << QStringList{u"send"_s, u"{ok}"_s, u"--to"_s, u"0301234561"_s, u"--subject"_s, u"Klage"_s}
            << u"--subject, --message und --message-file gelten nur mit --cover."_s;
        QTest::newRow("two messages") << QStringList{u"send"_s,       u"{ok}"_s,           u"--to"_s,
                                                     u"0301234561"_s, u"--cover"_s,        u"--message"_s,
                                                     u"a"_s,          u"--message-file"_s, u"-"_s}
                                      << u"Bitte nur eine von --message und --message-file angeben."_s;
        QTest::newRow("sender fax with a letter")
            << QStringList{u"accounts"_s, u"set"_s, u"Kanzlei Nord"_s, u"--sender-fax"_s, u"030-12ab"_s}
            << u"Absender-Faxnummer: Die Faxnummer enthält Buchstaben"_s;
        QTest::newRow("country code of five digits")
            << QStringList{u"accounts"_s, u"set"_s, u"Kanzlei Nord"_s, u"--country-code"_s, u"12345"_s}
            << u"Ländervorwahl: Bitte 1 bis 4 Ziffern angeben, zum Beispiel 49."_s;
        QTest::newRow("header neither on nor off")
            << QStringList{u"accounts"_s, u"set"_s, u"Kanzlei Nord"_s, u"--header"_s, u"ja"_s}
            << u"Bitte --header on oder --header off angeben."_s;
    }
    // Runs each refused call against an account that is in order, so that the row's mistake is the
    // only reason for exit code 2.
    void severalDocumentsAndSenderRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        const QString ok = fixture.pdfFile(u"Brief.pdf"_s);
        const QString broken = fixture.home.filePath(u"kaputt.pdf"_s);
        // The file has a PDF header but no objects and no pages. The first characters alone are
        // thus not enough for the program to accept a document.
        QVERIFY(TestPdfs::writeFile(broken, "%PDF-1.4\nkein Inhalt\n"));
        // The loop variable is a reference, so the list itself is changed. The message needs just
        // the path of the broken file, since no expected text names the good one.
        for (QString& argument : arguments)
            argument.replace(u"{ok}"_s, ok).replace(u"{broken}"_s, broken);
        message.replace(u"{broken}"_s, broken);
        const Run run = fixture.cli(arguments);
        QCOMPARE(run.err.trimmed(), message);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(fixture.simulator.jobIds(keyNord).isEmpty());
        QVERIFY(!fixture.cli({u"accounts"_s}).out.contains(u"Kanzlei Nord GmbH"_s));
    }

    // send reads the document while it sends it: a file that changes meanwhile ends the call as an
    // input error with its own text, and no job is made. Here it changes once the service has read the
    // request, and the connection closes before the answer, so the body is sent again.
    void sendOfChangedFile_data()
    {
        // The "unchanged" row has an empty text and is the counterpart: the same broken connection
        // without a change of the file has to end in success with exactly one job.
        QTest::addColumn<QString>("change");
        QTest::newRow("unchanged") << QString();
        QTest::newRow("grown") << u"grown"_s;
        QTest::newRow("cut") << u"cut"_s;
    }
    // The simulator closes the connection on the submission, which makes the program send the body
    // a second time; by then the file may have another size.
    void sendOfChangedFile()
    {
        QFETCH(QString, change);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        const QString path = fixture.pdfFile(u"Brief-1.pdf"_s);
        // Set after "accounts add" and tied to POST on the job list, so it is the submission that
        // loses its connection.
        fixture.simulator.injectFault("POST", u"/v3.0/rest/jobs"_s, {.closeConnection = true});
        QObject::connect(
            &fixture.simulator, &VezOreSimulator::requestReceived, &fixture.simulator,
            [&] {
                if (change.isEmpty())
                    return;
                // The handler runs in this process while cli() waits, and is connected for a
                // single request: when the body arrives again, the file is not changed once more.
                // A failed QVERIFY in here records the failure but leaves only the handler.
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadWrite));
                // "Grown" appends the six bytes of "%%EOF\n"; the seek() is needed because a file
                // opened for reading and writing starts at 0 and the header would be overwritten.
                // "Cut" takes off the last byte.
                QVERIFY(change == u"grown" ? file.seek(file.size()) && file.write("%%EOF\n") == 6
                                           : file.resize(pdf.size() - 1));
            },
            Qt::SingleShotConnection);

        const Run run = fixture.cli({u"send"_s, path, u"--to"_s, u"0301234561"_s});
        // The job's id is printed once and the simulator holds one job, so the repeated body has
        // not led to a second fax.
        if (change.isEmpty())
        {
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(run.err, QString());
            QCOMPARE(fixture.simulator.jobIds(keyNord).size(), 1);
            QCOMPARE(run.out, fixture.simulator.jobIds(keyNord).first() % u'\n');
            return;
        }
        // Exit code 2, an input error, and not 1 as for trouble with the service, although the
        // connection did break as well.
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, u"Die Datei "_s % path % u" wurde während des Sendens verändert.\n"_s);
        QVERIFY(fixture.simulator.jobIds(keyNord).isEmpty());
    }

    // Goes through paging, search, JSON, the changes of a job's state and the preview on one set
    // of jobs. Later steps build on earlier ones: the job with a document is held, then canceled,
    // and its preview is fetched after that.
    void jobsAndStates()
    {
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        // Every third job, 0, 3, … 42, is titled "Rechnung", which makes 15 of 45. All are due in
        // two days, so none is sent during the test. Only the last one, 44, has a document.
        for (int i = 0; i < 45; ++i)
            fixture.simulator.addJob(keyNord, (i % 3 == 0 ? u"Rechnung "_s : u"Brief "_s) % QString::number(i),
                                     QDateTime::currentDateTime().addDays(2), {u"0301234561"_s},
                                     i == 44 ? pdf : QByteArray());
        const Run firstPage = fixture.cli({u"jobs"_s});
        // Without options the list stops at 20 jobs. The hint about the rest goes to standard
        // error, so a script that reads standard output gets job lines only.
        QCOMPARE(lines(firstPage.out).size(), 20);
        // What is not shown is told beside the list.
        QCOMPARE(firstPage.err, u"20 von 45 Aufträgen; alle mit --all\n"_s);
        const Run everything = fixture.cli({u"jobs"_s, u"--all"_s});
        QCOMPARE(lines(everything.out).size(), 45);
        QCOMPARE(everything.err, QString());
        // With --offset 40 the last five jobs are listed, and the hint on standard error is
        // absent.
        QCOMPARE(fixture.cli({u"jobs"_s, u"--offset"_s, u"40"_s}).err, QString());
        const QStringList found = lines(fixture.cli({u"jobs"_s, u"--search"_s, u"Rechnung"_s, u"--all"_s}).out);
        // 15 matches: all the "Rechnung" jobs and no others. The newest comes first, so the top
        // line is number 42. The columns are id, title, send time and state.
        QCOMPARE(found.size(), 15);
        const QStringList newest = found.first().split(u'\t');
        QCOMPARE(newest.at(1), u"Rechnung 42"_s);
        QCOMPARE(newest.at(3), u"wird eingeplant"_s);

        const Run json = fixture.cli({u"--json"_s, u"jobs"_s, u"--offset"_s, u"40"_s});
        const QJsonObject page = QJsonDocument::fromJson(json.out.toUtf8()).object();
        // "total" counts all 45 jobs, whatever the offset; "data" holds those from the offset on,
        // 45 - 40 = 5.
        QCOMPARE(page.value(u"total"_s).toInt(), 45);
        QCOMPARE(page.value(u"data"_s).toArray().size(), 5);

        // The newest job is on top, so this is number 44, the one with a document. It can be held
        // and then canceled; to resume it after that fails with exit code 1.
        const QString withDocument = lines(fixture.cli({u"jobs"_s}).out).first().split(u'\t').first();
        QCOMPARE(fixture.cli({u"hold"_s, withDocument}).out.trimmed(), u"angehalten"_s);
        QCOMPARE(fixture.cli({u"cancel"_s, withDocument}).out.trimmed(), u"abgebrochen"_s);
        QCOMPARE(fixture.cli({u"resume"_s, withDocument}).exitCode, 1);

        // The job has been canceled by now, and its preview can still be saved.
        const QString target = fixture.home.filePath(u"vorschau.pdf"_s);
        QCOMPARE(fixture.cli({u"preview"_s, withDocument, u"-o"_s, target}).exitCode, 0);
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().startsWith("%PDF"));

        // The second line is job 43, which was added without a document. Its preview ends with
        // exit code 1 and a text of its own.
        const QString withoutDocument = lines(fixture.cli({u"jobs"_s}).out).at(1).split(u'\t').first();
        const Run missing = fixture.cli({u"preview"_s, withoutDocument, u"-o"_s, target});
        QCOMPARE(missing.exitCode, 1);
        QCOMPARE(missing.err.trimmed(), u"Eine Vorschau für diesen Brevimo-Auftrag ist nicht verfügbar."_s);
        QVERIFY(!fixture.keysShown());
    }

    // Any time of the days from today to the last one is accepted, an earlier time of today included.
    void sendAtEdgesOfTheWindow_data()
    {
        QTest::addColumn<QString>("at");
        // Worked out in the same way as in sendRefusesBadInput_data(), so the two tests meet at
        // the same day: 23:59 on it is accepted, 00:00 on the next is refused.
        const QDate lastDay = QDateTime::currentDateTime().addSecs(14 * 24 * 3600).date();
        QTest::newRow("earlier today") << QDate::currentDate().toString(u"dd.MM.yyyy 00:00"_s);
        QTest::newRow("last day, last minute") << lastDay.toString(u"dd.MM.yyyy 23:59"_s);
    }
    void sendAtEdgesOfTheWindow()
    {
        QFETCH(QString, at);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        const Run run =
            fixture.cli({u"send"_s, fixture.pdfFile(u"Brief-1.pdf"_s), u"--to"_s, u"0301234561"_s, u"--at"_s, at});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(fixture.simulator.jobIds(keyNord), QStringList{run.out.trimmed()});
        // The third column shows the time exactly as it was given. For "earlier today" this proves
        // that a time already past is passed on and not replaced by the present one.
        QCOMPARE(lines(fixture.cli({u"jobs"_s}).out).first().split(u'\t').at(2), at);
    }

    // The result of each recipient as the job's details show it, also for recipients without result on a
    // held or canceled job.
    void recipientResults_data()
    {
        // "hold" and "cancel" are commands of the program and are run as such. "send" is none: it
        // tells the test to move the simulator's time on. An empty text leaves the job waiting.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("results");
        QTest::newRow("sent") << u"send"_s << QStringList{u"OK"_s, u"Der Anschluss des Empfängers ist besetzt"_s};
        QTest::newRow("waiting") << QString() << QStringList{u"wird eingeplant"_s, u"wird eingeplant"_s};
        QTest::newRow("held") << u"hold"_s << QStringList{u"angehalten"_s, u"angehalten"_s};
        QTest::newRow("canceled") << u"cancel"_s << QStringList{u"abgebrochen"_s, u"abgebrochen"_s};
    }
    // Checks the last column of "recipients" for a job in each state. Where a recipient has no
    // result yet, the state of the whole job is shown in its place.
    void recipientResults()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, results);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        const bool send = change == u"send";
        // A job to be sent is due now. For the other rows it is due in two days, so no fax goes
        // out before it is looked at.
        const QDateTime time = send ? fixture.simulator.now() : fixture.simulator.now().addDays(2);
        const QString id = fixture.simulator.addJob(keyNord, u"Brief"_s, time, {u"0301234561"_s, u"0301234500"_s}, pdf);
        // Twenty later jobs push this one off the first page of the list, which shows the newest
        // first, 20 at a time. A state taken from the first page alone would miss it.
        for (int i = 0; i < 20; ++i)
            fixture.simulator.addJob(keyNord, u"Später"_s, time, {u"0301234561"_s});
        if (send)
            fixture.simulator.advance(120);
        else if (!change.isEmpty())
            QCOMPARE(fixture.cli({change, id}).exitCode, 0);

        const Run run = fixture.cli({u"recipients"_s, id});
        QCOMPARE(run.exitCode, 0);
        QStringList shown;
        for (const QString& line : lines(run.out))
        {
            const QStringList columns = line.split(u'\t');
            // Checked before at(2) is used below. The result is the third column, and the line has
            // three columns whatever the state.
            QCOMPARE(columns.size(), 3);
            shown << columns.at(2);
        }
        QCOMPARE(shown, results);
    }

    // The rows expect the order in which the entries were added, Meier before Becker, so the
    // listing is not sorted by name. The query "mei" finds "Meier" in spite of the capital letter.
    void addresses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all") << QStringList{u"addresses"_s}
                             << QStringList{u"Meier, Anna\t+49 251 856054"_s, u"Becker\t0421 6476060"_s};
        QTest::newRow("query") << QStringList{u"addresses"_s, u"--query"_s, u"mei"_s}
                               << QStringList{u"Meier, Anna\t+49 251 856054"_s};
    }
    // Runs the same arguments twice, plain and with --json before the command. In JSON "total"
    // counts the matches of the query, and the name stands in a field of its own, without the
    // first name that the plain line adds.
    void addresses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, shown);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        fixture.simulator.addAddress(keyNord, address(u"Meier"_s, u"Anna"_s, u"+49 251 856054"_s));
        fixture.simulator.addAddress(keyNord, address(u"Becker"_s, QString(), u"0421 6476060"_s));
        const Run run = fixture.cli(arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(lines(run.out), shown);

        const Run json = fixture.cli(QStringList{u"--json"_s} + arguments);
        QCOMPARE(json.exitCode, 0);
        const QJsonObject page = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(page.value(u"total"_s).toInt(), shown.size());
        QCOMPARE(page.value(u"data"_s).toArray().first().toObject().value(u"name"_s).toString(), u"Meier"_s);
    }

    // The verdict sentence goes with the status the service reports: "deprecated" recommends an
    // update, "active" confirms the installed version. What is said for a status the program does
    // not know is checked in hostileTextIsShownEscaped().
    void checkVersion_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("recommended");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("deprecated") << u"deprecated"_s << u"3.1.0"_s
                                    << u"Für den Tessaro Brevimo liegt ein empfohlenes Update vor."_s;
        QTest::newRow("current") << u"active"_s << u"3.0.0"_s << u"Die installierte Version ist aktuell."_s;
    }
    // No account is added here, so the call must work without any key.
    void checkVersion()
    {
        QFETCH(QString, status);
        QFETCH(QString, recommended);
        QFETCH(QString, verdict);
        Fixture fixture;
        fixture.simulator.setVersionVerdict(status, recommended);
        const Run run = fixture.cli({u"check-version"_s});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(lines(run.out), (QStringList{u"Status: "_s % status, u"Installierte Version: 3.0.0"_s,
                                              u"Empfohlene Version: "_s % recommended, verdict}));
    }

    // Every command that takes a job says so when the service does not know the job: exit 2.
    void unknownJob_data()
    {
        // One row for each command that takes a job id, with whatever else the command needs, so
        // that the unknown job is the only thing wrong.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("recipients") << QStringList{u"recipients"_s, u"999"_s};
        QTest::newRow("hold") << QStringList{u"hold"_s, u"999"_s};
        QTest::newRow("resume") << QStringList{u"resume"_s, u"999"_s};
        QTest::newRow("cancel") << QStringList{u"cancel"_s, u"999"_s};
        QTest::newRow("preview") << QStringList{u"preview"_s, u"999"_s, u"-o"_s, u"Vorschau.pdf"_s};
        QTest::newRow("report") << QStringList{u"report"_s, u"999"_s};
        QTest::newRow("resend") << QStringList{u"resend"_s, u"999"_s};
    }
    void unknownJob()
    {
        QFETCH(QStringList, arguments);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        // "report" without -o writes to the current folder. Running in the profile folder makes
        // the check at the end look where the file would be, and keeps the test's own folder free
        // of it.
        fixture.workingDirectory = fixture.home.path();
        const Run run = fixture.cli(arguments);
        QCOMPARE(run.err, u"Der Auftrag 999 wurde nicht gefunden.\n"_s);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        QVERIFY(!QFileInfo::exists(fixture.home.filePath(u"Sendebericht-999.pdf"_s)));
    }

    // Text from outside reaches the terminal without its control characters: escape sequences, line breaks
    // and tabs in names, titles, versions and details are shown as \xNN; the tabs between columns stay.
    void hostileTextIsShownEscaped()
    {
        Fixture fixture;
        // The simulator already has this key from the constructor of Fixture; adding it again
        // gives the account another name. The program takes the name from the service, so it is
        // outside text.
        fixture.simulator.addAccount(keyNord, controls(u"Kanzlei\nNord\t{ESC}[2J"_s));
        Run run = fixture.cli({u"accounts"_s, u"add"_s, keyNord});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, u"Konto \"Kanzlei\\x0aNord\\x09\\x1b[2J\" hinzugefügt.\n"_s);
        QCOMPARE(fixture.cli({u"accounts"_s}).out,
                 u"* Kanzlei\\x0aNord\\x09\\x1b[2J\t"_s % QString(28, QChar(0x2022)) % u"O5p6\n"_s);

        // A fixed date, so that the expected line can be written out in full.
        const QDateTime time(QDate(2030, 1, 2), QTime(9, 5));
        const QString id = fixture.simulator.addJob(keyNord, controls(u"{ESC}]0;Kanzlei{BEL}Rechnung{DEL}"_s), time,
                                                    {u"0301234561"_s});
        QCOMPARE(fixture.cli({u"jobs"_s}).out,
                 id % u"\t\\x1b]0;Kanzlei\\x07Rechnung\\x7f\t02.01.2030 09:05\twird eingeplant\n"_s);

        fixture.simulator.addAddress(keyNord, address(controls(u"Meier{CSI}2J"_s), u"Anna\r"_s, u"0301234561"_s));
        // U+009B lies above the ASCII range and opens a control sequence by itself in terminals
        // that honor C1 controls. It is shown as \x9b, just like the controls below 0x20 and DEL.
        QCOMPARE(fixture.cli({u"addresses"_s}).out, u"Meier\\x9b2J, Anna\\x0d\t0301234561\n"_s);

        // The version check needs no account: a clipboard write (OSC 52) and a cleared screen.
        fixture.simulator.setVersionVerdict(controls(u"{ESC}]52;c;SGFsbG8={BEL}"_s), controls(u"3.1.0{ESC}[2J"_s));
        QCOMPARE(fixture.cli({u"check-version"_s}).out,
                 u"Status: \\x1b]52;c;SGFsbG8=\\x07\nInstallierte Version: 3.0.0\nEmpfohlene Version: "
                 u"3.1.0\\x1b[2J\nBitte wenden Sie sich an den Support.\n"_s);

        fixture.simulator.injectFault(
            "GET", u"jobs"_s,
            {.status = 500, .body = QByteArray("{\"code\":42,\"title\":\"x\",\"detail\":\"\\u001b[2J\\nOK\"}")});
        run = fixture.cli({u"jobs"_s});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, u"Fehler bei der Kommunikation mit der Brevimo-API. (VezOreException: VezORE Error 42: "
                          u"\\x1b[2J\\x0aOK (code 42))\n"_s);
    }

    // A service that reports a total it never delivers and sends the same page again: every listing ends
    // once a page brings nothing new.
    void listsThatDoNotEnd_data()
    {
        // The last three columns hold the lines shown and the exact number of requests for the job
        // list and for recipients. Exact numbers show both that the program stops and that it asks
        // again before it stops.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("faultPath");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("shownLines");
        QTest::addColumn<int>("jobListRequests");
        QTest::addColumn<int>("recipientRequests");
        // 9223372036854775807 is 2^63 - 1, the largest signed 64-bit number. The count of entries
        // read cannot reach it, so only a page without anything new can end the reading.
        const QByteArray endless = R"(,"total":9223372036854775807})";
        const QByteArray jobs = R"({"data":[{"options":{"timeToSend":"2030-01-02T08:00:00Z"},"id":"J1",)"
                                R"("info":{"templateIsAvailable":false,"previewIsAvailable":false}},)"
                                R"({"options":{"timeToSend":"2030-01-02T08:00:00Z"},"id":"J2",)"
                                R"("info":{"templateIsAvailable":false,"previewIsAvailable":false}}])" +
                                endless;
        // The first request brings J1 and J2, the second brings them again, and the reading ends:
        // two lines, two requests for the job list, none for recipients.
        QTest::newRow("jobs --all") << QStringList{u"jobs"_s, u"--all"_s} << u"jobs"_s << jobs << 2 << 2 << 0;
        // With a result text in place, the recipients need no look at the job's state, which is
        // why the "recipients --all" row expects no request for the job list.
        const QByteArray delivered = QByteArray(recipientJson).replace(R"("resultText":null)", R"("resultText":"OK")");
        QTest::newRow("recipients --all")
            << QStringList{u"recipients"_s, u"{id}"_s, u"--all"_s} << u"jobs/*"_s
            << R"({"data":[)" + delivered + "," + QByteArray(delivered).replace("0301234561", "0301234562") + "]" +
                   endless
            << 2 << 0 << 2;
        // Recipients without result make the job list tell the job's state; the job is not on it.
        QTest::newRow("job list for a state")
            << QStringList{u"recipients"_s, u"{id}"_s} << u"jobs"_s << jobs << 1 << 2 << 1;
    }
    // Sets the endless answer up after the account and the job are in place, makes one call and
    // counts what it asked for.
    void listsThatDoNotEnd()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, faultPath);
        QFETCH(QByteArray, page);
        QFETCH(int, shownLines);
        QFETCH(int, jobListRequests);
        QFETCH(int, recipientRequests);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        const QString id =
            fixture.simulator.addJob(keyNord, u"Brief"_s, fixture.simulator.now().addDays(2), {u"0301234561"_s});
        // times = 0 leaves the fault in force for every matching request. With the default it
        // would be used up, and the simulator's real answer would end the list.
        fixture.simulator.injectFault("GET", faultPath, {.body = page, .times = 0});
        // Forgets the request of "accounts add", so that the counts below belong to the call under
        // test alone.
        fixture.simulator.clearRequests();
        const Run run = fixture.cli(arguments.replaceInStrings(u"{id}"_s, id));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(lines(run.out).size(), shownLines);
        QCOMPARE(requestsTo(fixture.simulator, "/rest/jobs"), jobListRequests);
        QCOMPARE(requestsTo(fixture.simulator, "/recipients"), recipientRequests);
    }

    // send --wait ends at its deadline also in the middle of reading a long list of recipients, and a
    // list that does not end costs no more than two requests a poll.
    void waitEndsAtItsDeadline_data()
    {
        // The last column is the upper limit for recipient requests during the whole call, worked
        // out from a --timeout of one second.
        QTest::addColumn<int>("recipients");
        QTest::addColumn<int>("pageDelayMs");
        QTest::addColumn<bool>("endlessPage");
        QTest::addColumn<int>("mostRecipientRequests");
        // Every page takes at least 400 ms: after the third, the second of --timeout has passed.
        QTest::newRow("long list, slow pages") << 200 << 400 << false << 3;
        // Two requests a poll; the time is up after the second poll, or the third when the wait between polls
        // ended a little early (a coarse timer may).
        QTest::newRow("page sent again and again") << 1 << 0 << true << 6;
    }
    void waitEndsAtItsDeadline()
    {
        QFETCH(int, recipients);
        QFETCH(int, pageDelayMs);
        QFETCH(bool, endlessPage);
        QFETCH(int, mostRecipientRequests);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        // Both rows use one fault for the recipient pages: a delay, a fixed body, or neither.
        // Without a body the simulator's own answer is sent, only later.
        VezOreSimulator::Fault fault{.delayMs = pageDelayMs, .times = 0};
        // The recipient in this page has no result, so the job never looks finished and only the
        // deadline can end the wait.
        if (endlessPage)
            fault.body = R"({"data":[)" + recipientJson + R"(],"total":9223372036854775807})";
        fixture.simulator.injectFault("GET", u"jobs/*"_s, fault);
        // The numbers come in through standard input, so 200 recipients need no file.
        const Run run = fixture.cli({u"send"_s, fixture.pdfFile(u"Brief-1.pdf"_s), u"--to-file"_s, u"-"_s, u"--wait"_s,
                                     u"--timeout"_s, u"1"_s, u"--poll-interval"_s, u"1"_s},
                                    numberLines(recipients));
        // Exit code 4, as for a failed recipient: in both cases not everyone is known to have the
        // fax. The job itself exists and its id is in the message.
        QCOMPARE(run.exitCode, 4);
        const QString id = fixture.simulator.jobIds(keyNord).value(0);
        QCOMPARE(run.err, u"Wartezeit überschritten: der Auftrag "_s % id %
                              u" ist noch nicht abgeschlossen.\nNicht alle Empfänger haben das Fax erhalten.\n"_s);
        // At least one request is required too; otherwise a call that gave up before its first
        // poll would pass.
        const int requests = requestsTo(fixture.simulator, "/recipients");
        QVERIFY2(requests >= 1 && requests <= mostRecipientRequests, qPrintable(QString::number(requests)));
    }

    // --to-file is read a line at a time; more recipients than the build allows (10,000) are refused.
    void recipientLimit_data()
    {
        // The limit counts distinct numbers over all sources together. 0301100000 is the first
        // number of the file, so the row with 10000 numbers stays at the limit. 0401234561 is not
        // in the file and makes 10001.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<int>("numbers");
        QTest::addColumn<int>("exitCode");
        const QStringList none;
        QTest::newRow("file at the limit, with duplicates") << u"file"_s << QStringList{u"0301100000"_s} << 10000 << 0;
        QTest::newRow("file over the limit") << u"file"_s << none << 10001 << 2;
        QTest::newRow("standard input over the limit") << u"-"_s << none << 10001 << 2;
        QTest::newRow("--to and file over the limit") << u"file"_s << QStringList{u"0401234561"_s} << 10000 << 2;
    }
    void recipientLimit()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, more);
        QFETCH(int, numbers);
        QFETCH(int, exitCode);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        // Lines that are no number, and numbers given twice, do not count.
        const QByteArray text = "Empfänger\r\n" + numberLines(numbers) + numberLines(3) + "\n";
        // For the file row this becomes a path; for the other it stays "-", and the same text goes
        // to the program's standard input instead.
        QString list = source;
        if (source == u"file")
        {
            list = fixture.home.filePath(u"nummern.txt"_s);
            QFile file(list);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        QStringList arguments{u"send"_s, fixture.pdfFile(u"Brief-1.pdf"_s), u"--to-file"_s, list};
        for (const QString& number : more)
            arguments << u"--to"_s << number;
        const Run run = fixture.cli(arguments, source == u"-" ? text : QByteArray());
        QCOMPARE(run.exitCode, exitCode);
        // Every row over the limit ends with the same message, wherever the numbers came from, and
        // without a job at the service.
        if (exitCode != 0)
        {
            QCOMPARE(run.err, u"Zu viele Empfänger: ein Auftrag kann höchstens 10000 Empfänger haben.\n"_s);
            QVERIFY(fixture.simulator.jobIds(keyNord).isEmpty());
            return;
        }
        QCOMPARE(fixture.simulator.jobIds(keyNord).size(), 1);
        // Each recipient in the submitted body has one "faxNumber" field, so this counts
        // recipients: the header line, the three repeated numbers and the repeated --to have added
        // none.
        QCOMPARE(fixture.simulator.lastRequest().body.count("\"faxNumber\""), 10000);
    }

    // The version check, which needs no account, stops reading an answer that does not end at the limit
    // of 64 MiB.
    void checkVersionAnswerWithoutEnd()
    {
        Fixture fixture;
        RawResponder responder;
        // 0xFFFF blanks and one more make 65536 bytes, the size that HTTP's chunked encoding
        // announces as the hexadecimal 10000.
        const QByteArray chunk = QByteArray(0xFFFF, ' ') + ' ';
        // The opening {"a":[ has 6 bytes and 0xFFFA = 65530 blanks follow, again 65536 together.
        // Blanks within an open array are valid JSON, so a parser finds no error to stop at. No
        // chunk of size 0 is sent, so the answer has no end.
        responder.answerWith({.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000\r\n{\"a\":[" +
                                       QByteArray(0xFFFA, ' ') + "\r\n",
                              .repeat = "10000\r\n" + chunk + "\r\n"});
        // Replaces the simulator's address for this call, so that the endless answer reaches the
        // version check.
        fixture.apiUrl = responder.baseAddress();
        const Run run = fixture.cli({u"check-version"_s});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, u"Fehler bei der Kommunikation mit der Brevimo-API. (ConnectionException: Die Antwort des "
                          u"Faxdienstes ist zu groß.)\n"_s);
        // 64 MiB are 67,108,864 bytes, or 1024 of these chunks. The server counts what it has
        // sent, including the chunk headers and data still in the network buffers when the program
        // stops reading; that is what the margin of 16 MiB is for.
        const qint64 limit = 64 * 1024 * 1024;
        QVERIFY2(responder.bytesSent() > limit && responder.bytesSent() < limit + 16 * 1024 * 1024,
                 qPrintable(QString::number(responder.bytesSent())));
    }

    // Every failure exit with its exact text on standard error. "{id}" stands for the id of the job
    // that was sent, "{pdf}" for a document.
    void failures_data()
    {
        using Fault = VezOreSimulator::Fault;
        // A row uses at most one of the two causes, a closed port or a fault; Fault{} means that
        // the simulator answers normally.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        const QString communication = u"Fehler bei der Kommunikation mit der Brevimo-API."_s;
        const QStringList jobs{u"jobs"_s};
        QTest::newRow("no network") << jobs << true << Fault{} << 1
                                    << communication % u"\nBitte prüfen Sie Ihre Internetverbindung. "
                                                       u"(ConnectionException: Connection refused)\n"_s;
        // Only the status is given here, so the error text in the expected message comes from the
        // simulator's answer, passed on by the program.
        QTest::newRow("service error")
            << jobs << false << Fault{.status = 500} << 1
            << communication %
                   u" (VezOreException: VezORE Error 500: The service could not handle the request. (code 500))\n"_s;
        QTest::newRow("answer is no JSON") << jobs << false << Fault{.body = QByteArray("<html>Wartung</html>")} << 1
                                           << communication % u" (VezOreException: Unable to parse response)\n"_s;
        // The answer is valid JSON, but its job has a status the program does not know. That is
        // reported as a format error with exit code 1, not shown as a job without a state.
        QTest::newRow("job of unknown status")
            << jobs << false
            << Fault{.body = QByteArray(R"({"data": [{"options": {"timeToSend": "2025-06-10T08:00:00.000Z"},)"
                                        R"( "id": "1", "status": "lost"}], "total": 1})")}
            << 1 << u"Fehler: FormatException: Unknown status: lost\n"_s;
        // No timer moves the simulator's time in this test, unlike in sendAndWait(), so the job is
        // still open when the second of --timeout is over.
        const QStringList waitingSend{u"send"_s, u"{pdf}"_s, u"--to"_s, u"0301234561"_s, u"--wait"_s};
        QTest::newRow("send --wait times out")
            << waitingSend + QStringList{u"--timeout"_s, u"1"_s, u"--poll-interval"_s, u"1"_s} << false << Fault{} << 4
            << u"Wartezeit überschritten: der Auftrag {id} ist noch nicht abgeschlossen.\n"
               u"Nicht alle Empfänger haben das Fax erhalten.\n"_s;
    }
    // Brings about the row's failure after the account has been added, so it hits the command and
    // not the setup.
    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, closedPort);
        QFETCH(VezOreSimulator::Fault, fault);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        // Used to get hold of a port on which nobody listens. Port 0 lets the system choose a free
        // one, and the address has to be put together before close(), because serverPort() returns
        // 0 afterwards.
        QTcpServer closed;
        if (closedPort)
        {
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            fixture.apiUrl = u"http://127.0.0.1:"_s % QString::number(closed.serverPort());
            closed.close();
        }
        else if (fault.status || fault.body)
            fixture.simulator.injectFault("GET", u"jobs"_s, fault);
        // Rows without "{pdf}" are left as they are. replaceInStrings() changes the list in place.
        arguments.replaceInStrings(u"{pdf}"_s, fixture.pdfFile(u"Brief-1.pdf"_s));
        const Run run = fixture.cli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        // value(0) gives an empty text when no job exists, so rows that send nothing need no case
        // of their own.
        QCOMPARE(run.err, QString(err).replace(u"{id}"_s, fixture.simulator.jobIds(keyNord).value(0)));
        QVERIFY(!fixture.keysShown());
    }

    // Every job sent is kept in the send journal beside the account store, with what went out.
    void sendKeepsJournal()
    {
        // Sends with the second of two accounts, so the journal must name the account that was
        // used and not the default one.
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keySued}).exitCode, 0);
        // Together with the time taken after the call this frames submittedAt. The start is set
        // one millisecond early, so that an entry made right away still lies within it.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        const Run run =
            fixture.cli({u"--account"_s, u"Kanzlei Süd"_s, u"send"_s, fixture.pdfFile(u"Brief-1.pdf"_s), u"--to"_s,
                         u"0301234561"_s, u"--to"_s, u"+49 40 7654321"_s, u"--title"_s, u"Mahnung"_s});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        const QList<JournalEntry> entries = SendJournal(journalPath(fixture)).entries();
        QCOMPARE(entries.size(), 1);
        const JournalEntry& entry = entries.first();
        QCOMPARE(entry.job.jobId, run.out.trimmed());
        QCOMPARE(entry.accountName, u"Kanzlei Süd"_s);
        QVERIFY(entry.submittedAt >= before && entry.submittedAt <= QDateTime::currentDateTimeUtc());
        QCOMPARE(entry.job.title, u"Mahnung"_s);
        QCOMPARE(entry.job.documents.size(), 1);
        QCOMPARE(entry.job.documents.first().name, u"Brief-1.pdf"_s);
        QCOMPARE(entry.job.documents.first().size, pdf.size());
        QCOMPARE(entry.job.documents.first().sha256, QCryptographicHash::hash(pdf, QCryptographicHash::Sha256));
        // The numbers are kept as typed, blanks and country code included, with an empty name for
        // a recipient given by number only.
        QCOMPARE(entry.job.recipients,
                 (QList<SubmittedJob::Recipient>{{u"0301234561"_s, QString()}, {u"+49 40 7654321"_s, QString()}}));
        QVERIFY(!fixture.keysShown());
        // The raw file is searched as well: the key of the account used must not be in it in any
        // field.
        QFile stored(journalPath(fixture));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(!stored.readAll().contains(keySued.toUtf8()));
    }

    // A journal that cannot be written: the job is sent all the same, the call says so and succeeds.
    void sendWithUnwritableJournal()
    {
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        // mkpath() makes a folder at the very path of the journal, so the program finds something
        // there that is no regular file.
        QVERIFY(QDir().mkpath(journalPath(fixture)));
        const Run run = fixture.cli({u"send"_s, fixture.pdfFile(u"Brief-1.pdf"_s), u"--to"_s, u"0301234561"_s});
        // The fax is on its way, so the call counts as a success and prints the id. The trouble
        // with the journal is told on standard error only.
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(fixture.simulator.jobIds(keyNord), QStringList{run.out.trimmed()});
        const QString reason = u"Das Sendeprotokoll "_s % journalPath(fixture) %
                               u" ist keine gewöhnliche Datei und wird nicht verwendet."_s;
        QCOMPARE(run.err, u"Der Auftrag wurde eingeplant, konnte aber nicht im Sendeprotokoll vermerkt werden. ("_s %
                              reason % u")\n"_s);
        // The same condition is an error for "journal", which has nothing to show without the
        // file: exit code 2, with the same reason in the text.
        const Run listing = fixture.cli({u"journal"_s});
        QCOMPARE(listing.exitCode, 2);
        QCOMPARE(listing.err, u"Das Sendeprotokoll kann nicht gelesen werden: "_s % reason % u'\n');
    }

    // A new job with the old one's document, its title with " (erneut)" and the recipients that did not get
    // the fax (all of them with --all), with their names; at the time of --at.
    void resend_data()
    {
        // The simulator delivers to the first number and fails for the two ending in 00 and 10.
        // all.mid(1) leaves out the delivered one, so it is the list of those that did not get the
        // fax. After a cancel nobody got it, so all three are expected without --all.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("numbers");
        const QStringList all{u"0301234561"_s, u"0301234500"_s, u"0301234510"_s};
        const QString tomorrow = QDateTime::currentDateTime().addDays(1).toString(u"dd.MM.yyyy 09:30"_s);
        QTest::newRow("failed ones") << u"send"_s << QStringList{} << all.mid(1);
        QTest::newRow("all, at a time") << u"send"_s << QStringList{u"--all"_s, u"--at"_s, tomorrow} << all;
        QTest::newRow("canceled before sending") << u"cancel"_s << QStringList{} << all;
    }
    // The old job is made directly in the simulator and is not in the program's journal. Resending
    // has to work from what the service knows and must print no message about that.
    void resend()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, options);
        QFETCH(QStringList, numbers);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        // The added PDF comment makes this document differ from the plain `pdf`, so the comparison
        // with the new job's document proves that the service's copy was taken, byte for byte.
        const QByteArray document = pdf + "% the document as it was sent\n";
        const bool send = change == u"send"_s;
        const QDateTime time = send ? fixture.simulator.now() : fixture.simulator.now().addDays(2);
        const QString old = fixture.simulator.addJob(keyNord, u"Mahnung"_s, time,
                                                     {u"0301234561"_s, u"0301234500"_s, u"0301234510"_s}, document);
        // Two of the three recipients get a name. The third stays without one, and the new job
        // must not make one up for it.
        fixture.simulator.setRecipientName(old, u"0301234500"_s, u"Müller & Söhne"_s);
        fixture.simulator.setRecipientName(old, u"0301234561"_s, u"Amt"_s);
        // 300 simulated seconds are enough for all three recipients to have a result. In the other
        // row `change` is a command, run through the program itself.
        if (send)
            fixture.simulator.advance(300);
        else
            QCOMPARE(fixture.cli({change, old}).exitCode, 0);

        const Run run = fixture.cli(QStringList{u"resend"_s, old} + options);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        const QString id = run.out.trimmed();
        QCOMPARE(fixture.simulator.jobIds(keyNord), (QStringList{old, id}));
        const VezOreSim::SimJob* job = fixture.simulator.job(id);
        // job() gives a pointer, so it is checked before it is used; QVERIFY leaves the test if
        // there is no such job.
        QVERIFY(job);
        QCOMPARE(job->title(), u"Mahnung (erneut)"_s);
        QCOMPARE(job->document, document);
        QStringList sentTo;
        for (const VezOreSim::SimRecipient& recipient : job->recipients)
        {
            sentTo << recipient.faxNumber;
            const QString name = recipient.faxNumber == u"0301234500"_s   ? u"Müller & Söhne"_s
                                 : recipient.faxNumber == u"0301234561"_s ? u"Amt"_s
                                                                          : QString();
            QCOMPARE(recipient.name.toString(), name);
        }
        // The recipients keep the order of the old job, with the ones left out simply missing.
        QCOMPARE(sentTo, numbers);
        // In the row with --at the time is the last option, so options.last() is the text that the
        // list must show again.
        if (options.contains(u"--at"_s))
            QCOMPARE(lines(fixture.cli({u"jobs"_s}).out).first().split(u'\t').at(2), options.last());
        // Kept in the journal like any other submission.
        const std::optional<JournalEntry> entry = SendJournal(journalPath(fixture)).find(id);
        QVERIFY(entry);
        QCOMPARE(entry->job.title, u"Mahnung (erneut)"_s);
        QCOMPARE(entry->job.documents.first().sha256, QCryptographicHash::hash(document, QCryptographicHash::Sha256));
        QCOMPARE(entry->job.recipients.size(), numbers.size());
        // The document was kept only for the call.
        QCOMPARE(
            QDir(fixture.home.filePath(u"tmp"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }

    // What the journal knows of the old job is checked before anything is sent: a document the service
    // hands out that is not the one sent goes only with --force, and the job goes out with its own
    // account as the journal names it, never with another one without a word.
    void resendChecked_data()
    {
        // The columns name the account the journal has for the old job, whether its document hash
        // fits the service's copy, the options of the call and the expected message; an empty
        // message means that the job goes out. "Kanzlei Alt" is an account that was not set up.
        QTest::addColumn<QString>("journalAccount");
        QTest::addColumn<bool>("sameDocument");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("error");
        const QString changed =
            u"Das Dokument beim Faxdienst weicht vom gesendeten ab (Mahnung-3.pdf). Mit --force trotzdem senden.\n"_s;
        const QString gone = u"Das Konto des ursprünglichen Auftrags ist nicht mehr eingerichtet.\n"_s;
        QTest::newRow("document changed") << u"Kanzlei Nord"_s << false << QStringList() << changed;
        QTest::newRow("document changed, --force")
            << u"Kanzlei Nord"_s << false << QStringList{u"--force"_s} << QString();
        QTest::newRow("the journal's account, not the default")
            << u"Kanzlei Nord"_s << true << QStringList() << QString();
        QTest::newRow("account gone") << u"Kanzlei Alt"_s << true << QStringList() << gone;
        QTest::newRow("account gone, --account")
            << u"Kanzlei Alt"_s << true << QStringList{u"--account"_s, u"Kanzlei Nord"_s} << QString();
    }
    // Writes the journal entry for the old job by hand, so that it can disagree with the service
    // in its document or its account.
    void resendChecked()
    {
        QFETCH(QString, journalAccount);
        QFETCH(bool, sameDocument);
        QFETCH(QStringList, options);
        QFETCH(QString, error);
        Fixture fixture;
        // The default account is the first; the job belongs to the second.
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keySued}).exitCode, 0);
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        const QByteArray document = pdf + "% the document the service keeps\n";
        const QString old = fixture.simulator.addJob(keyNord, u"Mahnung"_s, fixture.simulator.now(),
                                                     {u"0301234561"_s, u"0301234500"_s}, document);
        fixture.simulator.advance(300);
        // Title, job id and hash are what the entry needs here. The size is given as 0 even in the
        // rows where the document counts as the same, so the program's comparison goes by the
        // hash.
        SubmittedJob sent;
        sent.jobId = old;
        sent.title = u"Mahnung"_s;
        sent.sendTime = QDateTime::currentDateTime();
        sent.documents = {
            {u"Mahnung-3.pdf"_s, 0, std::nullopt,
             QCryptographicHash::hash(sameDocument ? document : QByteArray("anderes"), QCryptographicHash::Sha256)}};
        SendJournal(journalPath(fixture)).add({journalAccount, QDateTime::currentDateTimeUtc(), sent});
        // Kept to prove for the row with the missing account that the call sent no request at all.
        const qsizetype requestsBefore = fixture.simulator.requests().size();

        // --account is a word of the call before the command.
        const bool global = options.value(0) == u"--account"_s;
        // The test puts --account before "resend" and every other option behind the job's id.
        const Run run =
            fixture.cli(global ? options + QStringList{u"resend"_s, old} : QStringList{u"resend"_s, old} + options);
        QCOMPARE(run.err, error);
        if (!error.isEmpty())
        {
            QCOMPARE(run.exitCode, 2);
            QCOMPARE(run.out, QString());
            QCOMPARE(fixture.simulator.jobIds(keyNord), QStringList{old});
            // The default account must have no job either: a call that is refused must not fall
            // back to it.
            QCOMPARE(fixture.simulator.jobIds(keySued), QStringList());
            // An account that is gone is found out before the service is asked anything.
            if (journalAccount != u"Kanzlei Nord"_s)
                QCOMPARE(fixture.simulator.requests().size(), requestsBefore);
            return;
        }
        // The job went out: with its own account, with the service's copy of the document, and
        // with a new entry in the journal under the account that was really used, also where the
        // old entry named one that is gone.
        QCOMPARE(run.exitCode, 0);
        const QString id = run.out.trimmed();
        QCOMPARE(fixture.simulator.jobIds(keyNord), (QStringList{old, id}));
        QCOMPARE(fixture.simulator.job(id)->document, document);
        QCOMPARE(SendJournal(journalPath(fixture)).find(id)->accountName, u"Kanzlei Nord"_s);
    }

    // Two ways to have no failed recipient: everyone got the fax, or, with 0 seconds, nothing has
    // been sent yet. A canceled job is different; resend() expects all of its recipients.
    void resendWithoutFailures_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("all delivered") << qint64(300);
        QTest::newRow("not sent yet") << qint64(0);
    }
    // Without --all there is nobody to send to, which is an input error: exit code 2, nothing on
    // standard output and no new job.
    void resendWithoutFailures()
    {
        QFETCH(qint64, seconds);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        const QString old = fixture.simulator.addJob(keyNord, u"Brief"_s, fixture.simulator.now(),
                                                     {u"0301234561"_s, u"0401234561"_s}, pdf);
        fixture.simulator.advance(seconds);
        const Run run = fixture.cli({u"resend"_s, old});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, u"Keine fehlgeschlagenen Empfänger.\n"_s);
        QCOMPARE(run.out, QString());
        QCOMPARE(fixture.simulator.jobIds(keyNord), QStringList{old});
    }

    // The user's own contacts: imported from an export (each skipped entry named, the last line the
    // counts), listed, exported and read back as already there, removed; a file that is none is refused.
    void contacts()
    {
        // One test for the whole life of the contacts, since each step needs the result of the one
        // before: trial import, import, listing, export, import of the export, removal.
        Fixture fixture;
        const QString csv = fixture.home.filePath(u"Outlook.csv"_s);
        {
            // The extra scope closes the file, and so writes it out, before the program reads it.
            QFile file(csv);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The header has "ä" as the single byte 0xE4, as in Latin-1 and Windows-1252, not as
            // UTF-8, and still the column has to be recognized. The literal is split there because
            // the "f" that follows is a hex digit and would become part of the escape.
            file.write("Vorname;Nachname;Firma;Fax gesch\xe4"
                       "ftlich;Fax privat\r\n"
                       "Anna;Berger;Kanzlei Berger;030 / 123 45-67;\r\n"
                       "Bernd;Ohnefax;;;\r\n"
                       "Carla;Kaputt;;030 12ab;\r\n"
                       ";;Stadtwerke;0221 998877;030-1234567\r\n");
        }
        const QString summary = u"Importiert: 2, übersprungen: 2, schon vorhanden: 1\n"_s;
        const QString report = u"Übersprungen: Zeile 3: keine Faxnummer\n"
                               "Übersprungen: Zeile 4: ungültige Faxnummer „030 12ab“\n"
                               "Übersprungen: Zeile 5: schon vorhanden\n"_s;
        // --dry-run must print exactly what the real import prints below, and the listing after it
        // must still be empty.
        const Run dry = fixture.cli({u"contacts"_s, u"import"_s, csv, u"--dry-run"_s});
        QCOMPARE(dry.err, QString());
        QCOMPARE(dry.out, report % summary);
        QCOMPARE(fixture.cli({u"contacts"_s}).out, u"Es sind noch keine eigenen Kontakte gespeichert.\n"_s);
        const Run imported = fixture.cli({u"contacts"_s, u"import"_s, csv});
        QCOMPARE(imported.exitCode, 0);
        QCOMPARE(imported.out, report % summary);
        // The name is put as "last name, first name" and the number is spelled uniformly. An entry
        // with a company only keeps its empty first column, so the columns do not move.
        QCOMPARE(fixture.cli({u"contacts"_s}).out,
                 u"Berger, Anna\tKanzlei Berger\t030 123 45 67\n\tStadtwerke\t0221 998877\n"_s);
        QCOMPARE(fixture.cli({u"--json"_s, u"contacts"_s}).out,
                 indented(uR"({"data":[{"name":"Berger, Anna","company":"Kanzlei Berger","faxNumber":"030 123 45 67"},)"
                          uR"({"name":"","company":"Stadtwerke","faxNumber":"0221 998877"}],"total":2})"_s));

        // Importing the program's own export must change nothing: both contacts are recognized by
        // their data. In a vCard file there are no rows to point at, so the report numbers the
        // contacts.
        const QString exported = fixture.home.filePath(u"Kontakte.vcf"_s);
        QCOMPARE(fixture.cli({u"contacts"_s, u"export"_s, exported}).out, u"Exportiert: 2\n"_s);
        QCOMPARE(fixture.cli({u"contacts"_s, u"import"_s, exported}).out,
                 u"Übersprungen: Kontakt 1: schon vorhanden\nÜbersprungen: Kontakt 2: schon vorhanden\n"
                 "Importiert: 0, übersprungen: 0, schon vorhanden: 2\n"_s);

        // The number is compared without regard to its spelling: "0221-998877" removes the contact
        // listed as "0221 998877". The second attempt shows that it is gone.
        QCOMPARE(fixture.cli({u"contacts"_s, u"remove"_s, u"0221-998877"_s}).exitCode, 0);
        const Run gone = fixture.cli({u"contacts"_s, u"remove"_s, u"0221 998877"_s});
        QCOMPARE(gone.exitCode, 2);
        QCOMPARE(gone.err, u"Kein Kontakt mit der Faxnummer 0221 998877.\n"_s);

        // A proper CSV file with a phone column but none for fax numbers. It is refused as a
        // whole, instead of each line being reported as lacking a number.
        const QString notes = fixture.home.filePath(u"Notizen.csv"_s);
        {
            QFile file(notes);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Name,Telefon\nAnna,030 1\n");
        }
        const Run refused = fixture.cli({u"contacts"_s, u"import"_s, notes});
        QCOMPARE(refused.exitCode, 2);
        QCOMPARE(refused.err, u"Die Datei "_s % notes %
                                  u" kann nicht importiert werden: Sie ist weder eine vCard-Datei noch eine CSV-Datei "
                                  "mit einer Spalte für Faxnummern.\n");
    }

    // "--to" with a text that is no number names one of the user's own contacts.
    void sendToContact_data()
    {
        // An empty `error` means that the text led to exactly one contact. The search covers name
        // and company, in part and without regard to case.
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("error");
        QTest::newRow("part of the name, other case") << u"berger"_s << QString();
        QTest::newRow("part of the company") << u"Kanzlei B"_s << QString();
        QTest::newRow("none") << u"Meier"_s << u"Kein Kontakt „Meier“.\n"_s;
        // "er" is in both "Berger" and "Werner". The program does not choose one but lists the
        // matches with their numbers.
        QTest::newRow("several")
            << u"er"_s << u"Mehrere Kontakte „er“: Berger, Anna (030 123 45 67); Werner, Eva (040 987654)\n"_s;
        // A text that looks like a mistyped number is treated as a number and reported as such,
        // not looked up as a name.
        QTest::newRow("a number with a letter") << u"030 12ab"_s << u"Die Faxnummer enthält Buchstaben: 030 12ab\n"_s;
    }
    // Both contacts are imported first, so that a search can find none, one or several.
    void sendToContact()
    {
        QFETCH(QString, to);
        QFETCH(QString, error);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        const QString vcf = fixture.home.filePath(u"k.vcf"_s);
        {
            QFile file(vcf);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("BEGIN:VCARD\nVERSION:3.0\nN:Berger;Anna\nORG:Kanzlei Berger\nTEL;TYPE=FAX:030 123 45 67\n"
                       "END:VCARD\nBEGIN:VCARD\nVERSION:3.0\nN:Werner;Eva\nTEL;TYPE=FAX:040 987654\nEND:VCARD\n");
        }
        QCOMPARE(fixture.cli({u"contacts"_s, u"import"_s, vcf}).exitCode, 0);
        const Run run = fixture.cli({u"send"_s, fixture.pdfFile(u"Brief.pdf"_s), u"--to"_s, to});
        QCOMPARE(run.err, error);
        QCOMPARE(run.exitCode, error.isEmpty() ? 0 : 2);
        if (!error.isEmpty())
            return;
        // The contact's name goes into the job together with the number, in the form that the
        // listing shows.
        const VezOreSim::SimJob* job = fixture.simulator.job(run.out.trimmed());
        QVERIFY(job);
        QCOMPARE(job->recipients.size(), 1);
        QCOMPARE(job->recipients.first().faxNumber, u"030 123 45 67"_s);
        QCOMPARE(job->recipients.first().name.toString(), u"Berger, Anna"_s);
    }

    // --json is accepted on both sides of the command and must give the same output.
    void journal_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("json");
        QTest::newRow("plain") << QStringList{u"journal"_s} << false;
        QTest::newRow("--json after the command") << QStringList{u"journal"_s, u"--json"_s} << true;
        QTest::newRow("--json before the command") << QStringList{u"--json"_s, u"journal"_s} << true;
    }
    // Writes two entries into the journal by hand and compares the listing in full. It starts with
    // the empty journal, before any entry or account exists.
    void journal()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, json);
        Fixture fixture;
        // An empty journal: said so, and an empty list in JSON.
        Run run = fixture.cli(arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, json ? indented(u"{\"data\":[],\"total\":0}"_s) : u"Das Sendeprotokoll ist leer.\n"_s);

        // A fixed instant in UTC with 250 milliseconds, so that the JSON shows whether fractions
        // and zone are kept.
        const QDateTime first(QDate(2026, 12, 17), QTime(8, 5, 9, 250), Qt::UTC);
        JournalEntry older;
        older.accountName = u"Kanzlei Nord"_s;
        older.submittedAt = first;
        // The values are in the order id, title, send time, recipients, documents. The send time
        // has an offset of 3600 seconds and must come out as 09:30 with "+01:00", not turned into
        // UTC.
        older.job = {u"J-1"_s,
                     u"Mahnung"_s,
                     QDateTime(QDate(2026, 12, 18), QTime(9, 30), Qt::OffsetFromUTC, 3600),
                     {{u"0301234561"_s, u"Müller"_s}},
                     {{u"Brief-1.pdf"_s, 1234, 2, QByteArray(32, '\x01')}}};
        JournalEntry newer;
        newer.accountName = u"Kanzlei Süd"_s;
        // One hour later than the other entry. It is added second and must be listed first, as the
        // newest comes on top.
        newer.submittedAt = first.addSecs(3600);
        // Outside text with a control character: shown escaped in the plain listing.
        newer.job = {u"J-2"_s,
                     u"Rechnung\u001b[2J"_s,
                     newer.submittedAt,
                     {{u"0301234561"_s, QString()}, {u"+49 40 7654321"_s, u"Süd"_s}},
                     {{u"Rechnung 4711.pdf"_s, 99, std::nullopt, QByteArray(32, '\xab')}}};
        const SendJournal journal(journalPath(fixture));
        journal.add(older);
        journal.add(newer);

        run = fixture.cli(arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        const QString format = u"dd.MM.yyyy HH:mm"_s;
        // The plain listing gives times in local time, to the minute, so the expected text is
        // converted in the same way and the test does not depend on the machine's zone.
        if (!json)
        {
            QCOMPARE(run.out, u"J-2\t"_s % newer.submittedAt.toLocalTime().toString(format) %
                                  u"\tKanzlei Süd\tRechnung\\x1b[2J\tRechnung 4711.pdf\t2 Empfänger\n"
                                  u"J-1\t"_s %
                                  first.toLocalTime().toString(format) %
                                  u"\tKanzlei Nord\tMahnung\tBrief-1.pdf\t1 Empfänger\n"_s);
            return;
        }
        // Each hash is 32 equal bytes and is printed as 64 hex digits. The expected text is built
        // by replacing every one of 32 letters by the two digits of the byte; replace() does not
        // look again at what it has put in, so the "a" in "ab" does no harm. The control character
        // in the title stays a JSON escape here, not the \x1b of the plain listing. A missing page
        // count is null.
        QCOMPARE(
            run.out,
            indented(
                u"{\"data\":["
                "{\"id\":\"J-2\",\"account\":\"Kanzlei Süd\",\"title\":\"Rechnung\\u001b[2J\","
                "\"submittedAt\":\"2026-12-17T09:05:09.250Z\",\"sendTime\":\"2026-12-17T09:05:09.250Z\","
                "\"document\":{\"name\":\"Rechnung 4711.pdf\",\"size\":99,\"pageCount\":null,\"sha256\":\""_s %
                QString(64 / 2, u'a').replace(u"a"_s, u"ab"_s) %
                u"\"},\"documents\":[{\"name\":\"Rechnung 4711.pdf\",\"size\":99,\"pageCount\":null,\"sha256\":\""_s %
                QString(64 / 2, u'a').replace(u"a"_s, u"ab"_s) %
                u"\"}],\"recipients\":[{\"faxNumber\":\"0301234561\",\"name\":\"\"},"
                "{\"faxNumber\":\"+49 40 7654321\",\"name\":\"Süd\"}]},"
                "{\"id\":\"J-1\",\"account\":\"Kanzlei Nord\",\"title\":\"Mahnung\","
                "\"submittedAt\":\"2026-12-17T08:05:09.250Z\",\"sendTime\":\"2026-12-18T09:30:00.000+01:00\","
                "\"document\":{\"name\":\"Brief-1.pdf\",\"size\":1234,\"pageCount\":2,\"sha256\":\""_s %
                QString(32, u'x').replace(u"x"_s, u"01"_s) %
                u"\"},\"documents\":[{\"name\":\"Brief-1.pdf\",\"size\":1234,\"pageCount\":2,\"sha256\":\""_s %
                QString(32, u'x').replace(u"x"_s, u"01"_s) %
                u"\"}],\"recipients\":[{\"faxNumber\":\"0301234561\",\"name\":\"Müller\"}]}"
                "],\"total\":2}"_s));
    }

    // The send report of a job, read back from the PDF: the job's data, a row per recipient with its
    // result text, code and time (local with its offset, and UTC), what the journal knows of the document,
    // and the footer. Without -o it is written to the current folder under the job's name.
    void report_data()
    {
        // The columns: is the job in the journal, is -o left out, and is there already a file
        // under the expected name.
        QTest::addColumn<bool>("journaled");
        QTest::addColumn<bool>("defaultName");
        QTest::addColumn<bool>("taken");
        QTest::newRow("in the journal, -o over a file") << true << false << true;
        QTest::newRow("sent elsewhere, default name") << false << true << false;
        // Without -o nothing is overwritten: the next free name.
        QTest::newRow("default name taken") << false << true << true;
    }
    // Produces the report of a finished job with one delivered and one busy recipient, then reads
    // the PDF back and checks its text.
    void report()
    {
        QFETCH(bool, journaled);
        QFETCH(bool, defaultName);
        QFETCH(bool, taken);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        const QDateTime sendTime = fixture.simulator.now();
        const QString id =
            fixture.simulator.addJob(keyNord, u"Mahnung 7"_s, sendTime, {u"0301234561"_s, u"0301234500"_s}, pdf);
        fixture.simulator.advance(600);
        // The hash of another text than the job's document, so the report can have it only from
        // the journal and not by computing it from what the service holds.
        const QByteArray sha = QCryptographicHash::hash("das gesendete Dokument", QCryptographicHash::Sha256);
        if (journaled)
        {
            SubmittedJob sent{
                id, u"Mahnung 7"_s, sendTime, {{u"0301234561"_s, u"Meier"_s}}, {{u"Mahnung-7.pdf"_s, 4711, 2, sha}}};
            SendJournal(journalPath(fixture)).add({u"Kanzlei Nord"_s, QDateTime::currentDateTimeUtc(), sent});
        }
        fixture.workingDirectory = fixture.home.path();
        // Fixes the zone for the program alone. Its offset is one hour in winter and two in
        // summer, the only two values accepted for the times below.
        fixture.environment.insert(u"TZ"_s, u"Europe/Berlin"_s);
        const QString named =
            fixture.home.filePath(defaultName ? u"Sendebericht-"_s % id % u".pdf"_s : u"Bericht vom Tag.pdf"_s);
        // An older file of seven bytes under the name. With -o it has to be replaced by the
        // report; without -o it has to stay as it is.
        if (taken)
        {
            QFile earlier(named);
            QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("frueher") == 7);
        }
        // Only without -o does the program avoid the existing file, by adding " (2)" before the
        // ending. With -o the given name is used.
        const QString target =
            taken && defaultName ? fixture.home.filePath(u"Sendebericht-"_s % id % u" (2).pdf"_s) : named;
        QStringList arguments{u"report"_s, id};
        if (!defaultName)
            arguments << u"-o"_s << target;
        const Run run = fixture.cli(arguments);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, u"Sendebericht gespeichert: "_s % target % u'\n');
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Read from the start of the file, so in the row with -o this also shows that the old
        // content is gone.
        QVERIFY(file.read(5) == "%PDF-");
        if (taken && defaultName)
        {
            QFile earlier(named);
            QVERIFY(earlier.open(QIODevice::ReadOnly) && earlier.readAll() == "frueher");
        }
        const QStringList pages = pdfPageTexts(target);
        QCOMPARE(pages.size(), 1);
        const QString& text = pages.first();
        // One page count; the size in German.
        QCOMPARE(text.count(u"Seiten:"_s), 1);
        QVERIFY2(!text.contains(u"Seitenzahl"_s), qPrintable(text));
        // 4711 bytes / 1024 = 4.60 KB, written with a decimal comma and with a dot between the
        // thousands. The size is known only from the journal, so the text must be missing in the
        // other rows.
        QCOMPARE(text.contains(u"Größe: 4,60 KB (4.711 Bytes)"_s), journaled);
        for (const QString& expected : QStringList{u"Sendebericht"_s, u"Konto: Kanzlei Nord"_s, u"Titel: Mahnung 7"_s,
                                                   u"Auftrag: "_s % id, u"0301234561 OK (Code 0)"_s,
                                                   u"0301234500 Der Anschluss des Empfängers ist besetzt (Code 100)"_s,
                                                   u"Seite 1 von 1"_s, u"Erstellt am "_s, u" mit Tessaro Brevimo "_s})
            QVERIFY2(text.contains(expected), qPrintable(expected % u" not in: "_s % text));
        // (Beside the page in the fax view the hash takes two lines.)
        QCOMPARE(QString(text).remove(u' ').contains(QString::fromLatin1(sha.toHex())), journaled);
        // Compared with `journaled` instead of just searched for: each text has to be there in one
        // kind of row and missing in the other.
        QCOMPARE(text.contains(u"Dokument: Mahnung-7.pdf"_s), journaled);
        QCOMPARE(text.contains(u"nicht im Sendeprotokoll"_s), !journaled);
        // Each result's time: local with its offset, and the same instant in UTC.
        static const QRegularExpression times(
            uR"((\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d) \(UTC([+-]\d\d):(\d\d)\) (?:· )?(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d) UTC)"_s);
        // Counted because the loop below passes without a single check when the pattern matches
        // nothing.
        int rows = 0;
        for (auto match = times.globalMatch(text); match.hasNext(); ++rows)
        {
            const QRegularExpressionMatch time = match.next();
            const QString format = u"dd.MM.yyyy HH:mm:ss"_s;
            // "+02" and "00" give 2 * 3600 + 0 = 7200. Adding the minutes in this way is right for
            // offsets east of UTC, and others are refused by the next check.
            const int offset = time.captured(2).toInt() * 3600 + time.captured(3).toInt() * 60;
            QVERIFY2(offset == 3600 || offset == 7200, qPrintable(time.captured(0)));
            // fromString() takes the text as local time of the machine. setTimeZone() then keeps
            // date and time as they are and only changes the zone they are read in, so 12:00:00
            // stays 12:00:00, now in UTC.
            QDateTime utc = QDateTime::fromString(time.captured(4), format);
            utc.setTimeZone(QTimeZone::utc());
            QDateTime local = QDateTime::fromString(time.captured(1), format);
            local.setTimeZone(QTimeZone(offset));
            // The printed local time, less its printed offset, has to be the printed UTC time:
            // 14:00:00 at +02:00 and 12:00:00 UTC agree.
            QCOMPARE(local.toUTC(), utc);
        }
        // Two recipients, and the two times of the header (submitted, send time).
        QVERIFY2(rows == 4, qPrintable(text));
    }

    // A thousand recipients: the table runs over several pages, its header on each of them, every
    // recipient once, and every page numbered "Seite n von m".
    void reportOfManyRecipients()
    {
        // Each row of the table is counted over all pages, so a recipient lost or repeated at a
        // page break changes the sum.
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        QStringList numbers;
        // The numbers run from 0301000001 to 0301009991 in steps of ten. All of them end in 1, so
        // none has an ending for which the simulator reports a failure, and every row can be
        // expected to read "OK (Code 0)".
        for (int i = 0; i < 1000; ++i)
            numbers << u"030%1"_s.arg(1000000 + i * 10 + 1);
        const QString id = fixture.simulator.addJob(keyNord, u"Rundschreiben"_s, fixture.simulator.now(), numbers, pdf);
        // One delivery time more than there are recipients, so that the last one has its result
        // too.
        fixture.simulator.advance(1001 * VezOreSimulator::deliverySeconds);
        const QString target = fixture.home.filePath(u"viele.pdf"_s);
        const Run run = fixture.cli({u"report"_s, id, u"-o"_s, target});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        const QStringList pages = pdfPageTexts(target);
        QVERIFY2(pages.size() > 10, qPrintable(QString::number(pages.size())));
        qsizetype rows = 0;
        for (qsizetype page = 0; page < pages.size(); ++page)
        {
            const QString& text = pages.at(page);
            QVERIFY2(text.contains(u"Faxnummer Name Ergebnis (Code) Zeit (Ortszeit / UTC)"_s), qPrintable(text));
            // The total in "Seite n von m" must be the real number of pages, which is known only
            // when the whole table has been laid out.
            QVERIFY(text.contains(u"Seite %1 von %2"_s.arg(page + 1).arg(pages.size())));
            rows += text.count(u"OK (Code 0)"_s);
        }
        QCOMPARE(rows, 1000);
        // The first number is on the first page and the last on the last, so the table keeps the
        // order of the recipients.
        QVERIFY(pages.first().contains(numbers.first() % u" OK"_s));
        QVERIFY(pages.last().contains(numbers.last() % u" OK"_s));
    }

    // A long name is broken into the lines of its cell, the last one cut with "…": nothing of it runs
    // into the next column, whatever the script, also a word longer than its cell. The fax number and the
    // result with its code are never cut: the number's column is as wide as the number needs.
    void reportKeepsTextInItsColumn_data()
    {
        // Each name strains the column in another way: several lines, another script, a word
        // without a place to break, tabs. The last row takes a long number instead, which widens
        // the first column and leaves less room for the rest.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        // The numbers ending in 00 are busy: a result text of two lines.
        const QString number = u"0301234500"_s;
        QTest::newRow("words") << u"Rechtsanwaltskanzlei Dr. Hildegard Müller-Lüdenscheidt und Partner mbB, "
                                  u"Zweigstelle Nord, Eingang über den Hinterhof"_s
                               << number;
        QTest::newRow("another script") << u"Юридическая фирма Иванов Петров Сидоров и партнёры, филиал "
                                           u"Санкт-Петербург"_s
                                        << number;
        QTest::newRow("one long word") << u"Donaudampfschifffahrtsgesellschaftskapitänswitwenrentenversicherung"_s
                                       << number;
        // Control characters are shown as blanks: a tab would be drawn up to the next tab stop.
        QTest::newRow("tabs") << u"Müller\tund\tSöhne\tKG"_s << number;
        // This number ends in 00 like the other, so the long result text stands next to it here
        // too.
        QTest::newRow("long number") << u"Ordnungsamt Hannover, Abteilung Gewerbe und Gaststätten"_s
                                     << u"+49 511 6127 3344 5566 700"_s;
    }
    // Looks at positions instead of text: every word in the table's rows has to lie within one
    // column. That needs the document itself, not just the texts that pdfPageTexts() returns.
    void reportKeepsTextInItsColumn()
    {
        QFETCH(QString, name);
        QFETCH(QString, number);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        const QString id = fixture.simulator.addJob(keyNord, u"Brief"_s, fixture.simulator.now(), {number});
        fixture.simulator.setRecipientName(id, number, name);
        fixture.simulator.advance(600);
        const QString target = fixture.home.filePath(u"Bericht.pdf"_s);
        QCOMPARE(fixture.cli({u"report"_s, id, u"-o"_s, target}).exitCode, 0);

        QPdfDocument document(nullptr);
        QCOMPARE(document.load(target), QPdfDocument::Error::None);
        const QString text = document.getAllText(0).text();
        // The first "Faxnummer" in the text is the title of the first column; its nine letters are
        // the selection measured below. The rows of the table begin under its lower edge.
        const qsizetype tableHeader = text.indexOf(u"Faxnummer"_s);
        QVERIFY(tableHeader >= 0);
        const double tableTop = document.getSelectionAtIndex(0, int(tableHeader), 9).boundingRectangle().bottom();
        // Makes sure first that the name and the result are in the text at all. Without this, a
        // report that left them out would pass the check of the positions.
        QVERIFY2(text.contains(QString(name).replace(u'\t', u' ').left(10)) && text.contains(u"Der Anschluss"_s),
                 qPrintable(text));
        // The number stands in one piece with a blank after it, and the code of the result is
        // there: neither has been cut.
        QVERIFY2(text.contains(number % u' ') && text.contains(u"(Code "_s), qPrintable(text));
        // Every word of the table's rows stays between two of the columns' edges (in points from the page's
        // left edge, each column's title 3 points right of its edge): a text that ran on into the next
        // column would cross one.
        const auto edgeOf = [&](const QString& title) {
            // Searched for from the table's header on, so that the same word further up on the
            // page is not taken for the title.
            const qsizetype at = text.indexOf(title, tableHeader);
            return document.getSelectionAtIndex(0, int(at), int(title.size())).boundingRectangle().left() - 3;
        };
        // Five edges for four columns. The outer ones are 42 points from either side of an A4
        // page: 595 - 42 = 553. The inner ones are measured, since the width of the first column
        // depends on the number.
        const double edges[] = {42, edgeOf(u"Name"_s), edgeOf(u"Ergebnis"_s), edgeOf(u"Zeit"_s), 553};
        // The titles must stand in the expected order, and the first column must be more than 68
        // points wide. Only with rising edges do the comparisons below mean anything.
        QVERIFY2(edges[1] > 110 && edges[1] < edges[2] && edges[2] < edges[3], qPrintable(text));
        static const QRegularExpression word(u"\\S+"_s);
        for (auto match = word.globalMatch(text); match.hasNext();)
        {
            const QRegularExpressionMatch found = match.next();
            const QRectF box = document.getSelectionAtIndex(0, int(found.capturedStart()), int(found.capturedLength()))
                                   .boundingRectangle();
            // An A4 page is 842 points high, and the footer is in the lowest 66, so words starting
            // below 776 are left out.
            if (box.top() < tableTop || box.top() > 842 - 66)
                continue; // the lines above the table and the footer are no cells
            // The lambda takes the edge by reference, and it has to: (&left)[1] is the next
            // element of the array, the right edge of the same column. With a copy this would read
            // beyond a single variable. The range stops one short of the end, so the next element
            // always exists. Half a point is allowed on both sides for rounding.
            const bool inOneColumn = std::any_of(std::begin(edges), std::end(edges) - 1, [&](const double& left) {
                return box.left() >= left - 0.5 && box.right() <= (&left)[1] + 0.5;
            });
            QVERIFY2(inOneColumn, qPrintable(found.captured() % u": "_s % QString::number(box.left()) % u"–"_s %
                                             QString::number(box.right())));
        }
    }

    // A service that promises recipients it never sends, or sends the same page again: the report ends
    // with the recipients it brought, after a few requests.
    void reportOfListsThatDoNotEnd_data()
    {
        QTest::addColumn<QString>("answers");
        QTest::newRow("total never reached") << u"total"_s;
        QTest::newRow("same page again") << u"same page"_s;
        // The first page while the fax goes out, every further one after: the same numbers with their
        // results. Each recipient is in the report once.
        QTest::newRow("same numbers, results moved on") << u"moved on"_s;
    }
    // Prepares one of three kinds of recipient list that give no proper end, and requires each
    // recipient exactly once in the report.
    void reportOfListsThatDoNotEnd()
    {
        QFETCH(QString, answers);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        const QString id =
            fixture.simulator.addJob(keyNord, u"Brief"_s, fixture.simulator.now(), {u"0301234561"_s, u"0301234562"_s});
        fixture.simulator.advance(600);
        // Makes a page of two recipients out of one by changing the number in a copy. The total is
        // again the largest signed 64-bit number, out of reach for any count.
        const auto pageOf = [](const QByteArray& recipient) -> QByteArray {
            return R"({"data":[)" + recipient + "," + QByteArray(recipient).replace("0301234561", "0301234562") +
                   R"(],"total":9223372036854775807})";
        };
        // The same recipient with a result: text "OK" and code 0. It differs from the first form
        // only in these fields, so the program must recognize it by its number and not by
        // comparing whole entries.
        const QByteArray delivered = QByteArray(recipientJson)
                                         .replace(R"("resultText":null)", R"("resultText":"OK")")
                                         .replace(R"("resultCode":null)", R"("resultCode":0)");
        const QString path = u"jobs/"_s % id % u"/recipients"_s;
        // Here the simulator sends its real page of two recipients and only the total is wrong: a
        // thousand million.
        if (answers == u"total")
            fixture.simulator.setRecipientTotal(id, 1'000'000'000);
        // Set before the lasting fault below and used for one request, so the first page has no
        // results yet and all further ones do.
        if (answers == u"moved on")
            fixture.simulator.injectFault("GET", path, {.body = pageOf(recipientJson)});
        if (answers != u"total")
            fixture.simulator.injectFault("GET", path, {.body = pageOf(delivered), .times = 0});
        fixture.simulator.clearRequests();
        const QString target = fixture.home.filePath(u"Bericht.pdf"_s);
        const Run run = fixture.cli({u"report"_s, id, u"-o"_s, target});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        const QStringList pages = pdfPageTexts(target);
        QCOMPARE(pages.size(), 1);
        // Counted over the whole page: a second row for the number would make it 2.
        QCOMPARE(pages.first().count(u"0301234561"_s), 1);
        QCOMPARE(pages.first().count(u"0301234562"_s), 1);
        // An upper limit, not an exact number: it allows a few repeated attempts but no reading
        // that goes on with the promised total.
        QVERIFY2(requestsTo(fixture.simulator, "/recipients") <= 6,
                 qPrintable(QString::number(requestsTo(fixture.simulator, "/recipients"))));
    }

    // A report that cannot be written: exit 2 with the file's name and the reason, and no file.
    void reportToUnwritableFile_data()
    {
        // Two reasons why the file cannot be opened for writing: its folder does not exist, or the
        // name belongs to a folder.
        QTest::addColumn<QString>("name");
        QTest::newRow("missing folder") << u"fehlt/Bericht.pdf"_s;
        QTest::newRow("a folder in its place") << u"Ordner"_s;
    }
    void reportToUnwritableFile()
    {
        QFETCH(QString, name);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        const QString id = fixture.simulator.addJob(keyNord, u"Brief"_s, fixture.simulator.now(), {u"0301234561"_s});
        QVERIFY(QDir(fixture.home.path()).mkpath(u"Ordner"_s));
        const QString target = fixture.home.filePath(name);
        // Tries to open the same path in this process. That proves that the path cannot be written
        // here, and it supplies the reason in the words of this system, which the program's
        // message has to repeat.
        QSaveFile probe(target);
        QVERIFY(!probe.open(QIODevice::WriteOnly));
        const Run run = fixture.cli({u"report"_s, id, u"-o"_s, target});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err,
                 u"Die Datei "_s % target % u" kann nicht geschrieben werden: "_s % probe.errorString() % u'\n');
        QCOMPARE(run.out, QString());
        // isFile() and not exists(): in the second row the path does exist, as the folder made
        // above.
        QVERIFY(!QFileInfo(target).isFile());
    }

    // Mistakes in the call, found before anything is sent.
    void usageErrors_data()
    {
        // `withAccount` is false in one row only, where the missing account is itself the mistake.
        // The job id 240001 belongs to no job; these calls have to fail before anyone asks for it.
        QTest::addColumn<bool>("withAccount");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("err");
        QTest::newRow("no account yet") << false << QStringList{u"jobs"_s}
                                        << u"Es ist noch kein Konto eingerichtet (brevimo-cli accounts add)."_s;
        QTest::newRow("unknown account") << true << QStringList{u"--account"_s, u"Kanzlei West"_s, u"jobs"_s}
                                         << u"Kein Konto mit dem Namen \"Kanzlei West\"."_s;
        QTest::newRow("option without value")
            << true << QStringList{u"jobs"_s, u"--search"_s} << u"--search braucht einen Wert."_s;
        QTest::newRow("negative offset") << true << QStringList{u"jobs"_s, u"--offset"_s, u"-1"_s}
                                         << u"--offset braucht eine Zahl ab 0."_s;
        QTest::newRow("left over") << true << QStringList{u"addresses"_s, u"Meier"_s} << u"Unerwartete Angabe: Meier"_s;
        QTest::newRow("job missing") << true << QStringList{u"hold"_s} << u"Bitte geben Sie die Auftragsnummer an."_s;
        QTest::newRow("preview without target")
            << true << QStringList{u"preview"_s, u"240001"_s} << u"preview braucht -o DATEI."_s;
        QTest::newRow("resend at an unreadable time")
            << true << QStringList{u"resend"_s, u"240001"_s, u"--at"_s, u"morgen"_s}
            << u"Ungültiger Sendezeitpunkt \"morgen\" (erwartet: dd.MM.yyyy HH:mm)"_s;
        QTest::newRow("resend without job")
            << true << QStringList{u"resend"_s, u"--all"_s} << u"Bitte geben Sie die Auftragsnummer an."_s;
        QTest::newRow("report without job") << true << QStringList{u"report"_s, u"-o"_s, u"Bericht.pdf"_s}
                                            << u"Bitte geben Sie die Auftragsnummer an."_s;
    }
    // Each call must end with exit code 2 and its message before the program has contacted the
    // service.
    void usageErrors()
    {
        QFETCH(bool, withAccount);
        QFETCH(QStringList, arguments);
        QFETCH(QString, err);
        Fixture fixture;
        if (withAccount)
            QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        // "accounts add" has already asked the service about the key. With those requests
        // forgotten, an empty list after the call means that the call itself sent none.
        fixture.simulator.clearRequests();
        const Run run = fixture.cli(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, err % u'\n');
        QVERIFY(fixture.simulator.requests().isEmpty());
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The .moc file is included
// because a class with Q_OBJECT that is defined in a .cpp file needs its generated code in the
// same file.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
