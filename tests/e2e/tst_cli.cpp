#include "fake_legacy_key_source.h"
#include "platform/sodium_secret_protection.h"
#include "providers/config.h"
#include "task_helpers.h"
#include "vezore_simulator.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using State = VezOreSimulator::AccountState;

namespace {
const QString keyNord = u"A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6"_s;
const QString keySued = u"Zz9Yy8Xx7Ww6Vv5Uu4Tt3Ss2Rr1Qq0Pp"_s;
const QByteArray pdf = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n";

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// A user profile in a temporary folder, the simulator, and the command-line program run against both.
class Fixture
{
public:
    QTemporaryDir home;
    VezOreSimulator simulator;
    QString apiUrl;
    QStringList everything; // all output, to look for keys in clear

    Fixture()
    {
        simulator.listen();
        simulator.addAccount(keyNord, u"Kanzlei Nord"_s);
        simulator.addAccount(keySued, u"Kanzlei Süd"_s);
        apiUrl = simulator.baseUrl().toString();
    }

    Run cli(const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        environment.insert(u"BREVIMO_API_URL"_s, apiUrl);
        process.setProcessEnvironment(environment);
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        process.start(QStringLiteral(BREVIMO_CLI_EXECUTABLE), arguments);
        process.write(input);
        process.closeWriteChannel();
        loop.exec();
        Run run;
        run.exitCode = process.state() == QProcess::NotRunning ? process.exitCode() : -2;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        everything << run.out << run.err;
        process.kill();
        return run;
    }

    // The program's own store, as the desktop program opens it.
    std::unique_ptr<Config> config() const
    {
        auto result = std::make_unique<Config>(
            home.filePath(u"data/Tessaro/Brevimo/brevimo.ini"_s),
            std::make_shared<SodiumSecretProtection>(home.filePath(u"config/Tessaro/Brevimo/secret.key"_s)),
            std::make_shared<NoLegacyKeySource>());
        TestSupport::awaitTask(result->load());
        return result;
    }

    QString pdfFile(const QString& name)
    {
        const QString path = home.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(pdf);
        return path;
    }

    bool keysShown() const
    {
        const QString all = everything.join(u'\n');
        return all.contains(keyNord) || all.contains(keySued);
    }
};

QStringList lines(const QString& text)
{
    return text.split(u'\n', Qt::SkipEmptyParts);
}
} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void accounts()
    {
        Fixture fixture;
        Run run = fixture.cli({u"accounts"_s, u"add"_s, keyNord});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, u"Konto \"Kanzlei Nord\" hinzugefügt.\n"_s);
        // The key can come from standard input, so that it never stands in the process list.
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, u"-"_s}, keySued.toUtf8() + "\n").exitCode, 0);

        auto config = fixture.config();
        QCOMPARE(config->apiAccounts().size(), 2);
        QCOMPARE(config->apiAccounts().first()->apiKey(), keyNord);
        QCOMPARE(config->apiAccounts().last()->name(), u"Kanzlei Süd"_s);

        run = fixture.cli({u"accounts"_s});
        QCOMPARE(lines(run.out),
                 (QStringList{u"* Kanzlei Nord\t"_s % QString(28, QChar(0x2022)) % u"O5p6"_s,
                              u"  Kanzlei Süd\t"_s % QString(28, QChar(0x2022)) % u"Qq0Pp"_s.right(4)}));

        run = fixture.cli({u"accounts"_s, u"remove"_s, u"Kanzlei Nord"_s});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(fixture.config()->apiAccounts().first()->name(), u"Kanzlei Süd"_s);
        QVERIFY(!fixture.keysShown());
    }

    void refusedKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("31 characters") << QString(31, u'a') << 2 << u"Muss 32 Zeichen lang sein"_s;
        QTest::newRow("already configured") << keyNord << 2 << u"Ein Konto mit diesen Schlüssel existiert bereits"_s;
        QTest::newRow("unknown to the service") << QString(32, u'b') << 3 << u"Ungültiger Schlüssel"_s;
    }
    void refusedKeys()
    {
        QFETCH(QString, key);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        const Run run = fixture.cli({u"accounts"_s, u"add"_s, key});
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.err.trimmed(), message);
        QCOMPARE(fixture.config()->apiAccounts().size(), 1);
    }

    void refusedAccounts_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("812") << int(State::inactive) << u"Das gewählte Brevimo-Konto ist inaktiv."_s;
        QTest::newRow("813") << int(State::customerLocked)
                             << u"Das Kundenkonto zum gewählten Brevimo-Konto ist inaktiv oder gesperrt."_s;
        QTest::newRow("820") << -1 << u"Der Schlüssel zum gewählten Brevimo-Konto ist ungültig."_s;
    }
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
            stranger.listen();
            fixture.apiUrl = stranger.baseUrl().toString();
        }
        const Run run = fixture.cli({u"jobs"_s});
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.err.trimmed(), message);
        QVERIFY(!fixture.keysShown());
    }

    void sendAndWait_data()
    {
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("delivered") << QStringList{u"0301234561"_s, u"+49 40 7654321"_s} << 0;
        QTest::newRow("one fails") << QStringList{u"0301234561"_s, u"0301234500"_s} << 4;
    }
    void sendAndWait()
    {
        QFETCH(QStringList, numbers);
        QFETCH(int, exitCode);
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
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
        QCOMPARE(output.size(), 3);
        const QString id = output.first();
        QVERIFY(fixture.simulator.jobIds(keyNord).contains(id));
        QCOMPARE(output.at(1), numbers.first() % u"\tOK"_s);
        QVERIFY(output.at(2).startsWith(numbers.last() % u'\t'));
        if (exitCode == 0)
            QCOMPARE(output.at(2), numbers.last() % u"\tOK"_s);
        else
            QVERIFY2(!output.at(2).endsWith(u"\tOK"_s), qPrintable(output.at(2)));
        // Without --title the job is named after the document name of the file.
        QCOMPARE(lines(fixture.cli({u"jobs"_s}).out).first().split(u'\t').at(1), u"Rechnung 4711"_s);
        QVERIFY(!fixture.keysShown());
    }

    void sendRefusesBadInput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad number") << QStringList{u"--to"_s, u"030-1234567"_s}
                                    << u"Die Faxnummer enthält Buchstaben: 030-1234567"_s;
        QTest::newRow("no recipient") << QStringList{} << u"Bitte fügen Sie mindestens einen Empfänger hinzu."_s;
        QTest::newRow("15 days ahead")
            << QStringList{u"--to"_s, u"0301234561"_s, u"--at"_s,
                           QDateTime::currentDateTime().addDays(15).toString(u"dd.MM.yyyy HH:mm"_s)}
            << u"Der Sendezeitpunkt muss zwischen jetzt und 14 Tagen in der Zukunft liegen."_s;
        QTest::newRow("yesterday") << QStringList{u"--to"_s, u"0301234561"_s, u"--at"_s,
                                                  QDateTime::currentDateTime().addDays(-1).toString(
                                                      u"dd.MM.yyyy HH:mm"_s)}
                                   << u"Der Sendezeitpunkt muss zwischen jetzt und 14 Tagen in der Zukunft liegen."_s;
    }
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

    void jobsAndStates()
    {
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        for (int i = 0; i < 45; ++i)
            fixture.simulator.addJob(keyNord, (i % 3 == 0 ? u"Rechnung "_s : u"Brief "_s) % QString::number(i),
                                     QDateTime::currentDateTime().addDays(2), {u"0301234561"_s},
                                     i == 44 ? pdf : QByteArray());
        QCOMPARE(lines(fixture.cli({u"jobs"_s}).out).size(), 20);
        QCOMPARE(lines(fixture.cli({u"jobs"_s, u"--all"_s}).out).size(), 45);
        const QStringList found = lines(fixture.cli({u"jobs"_s, u"--search"_s, u"Rechnung"_s, u"--all"_s}).out);
        QCOMPARE(found.size(), 15);
        const QStringList newest = found.first().split(u'\t');
        QCOMPARE(newest.at(1), u"Rechnung 42"_s);
        QCOMPARE(newest.at(3), u"wird eingeplant"_s);

        const Run json = fixture.cli({u"--json"_s, u"jobs"_s, u"--offset"_s, u"40"_s});
        const QJsonObject page = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(page.value(u"total"_s).toInt(), 45);
        QCOMPARE(page.value(u"data"_s).toArray().size(), 5);

        const QString withDocument = lines(fixture.cli({u"jobs"_s}).out).first().split(u'\t').first();
        QCOMPARE(fixture.cli({u"hold"_s, withDocument}).out.trimmed(), u"angehalten"_s);
        QCOMPARE(fixture.cli({u"cancel"_s, withDocument}).out.trimmed(), u"abgebrochen"_s);
        QCOMPARE(fixture.cli({u"resume"_s, withDocument}).exitCode, 1);

        const QString target = fixture.home.filePath(u"vorschau.pdf"_s);
        QCOMPARE(fixture.cli({u"preview"_s, withDocument, u"-o"_s, target}).exitCode, 0);
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().startsWith("%PDF"));

        const QString withoutDocument = lines(fixture.cli({u"jobs"_s}).out).at(1).split(u'\t').first();
        const Run missing = fixture.cli({u"preview"_s, withoutDocument, u"-o"_s, target});
        QCOMPARE(missing.exitCode, 1);
        QCOMPARE(missing.err.trimmed(), u"Eine Vorschau für diesen Brevimo-Auftrag ist nicht verfügbar."_s);
        QVERIFY(!fixture.keysShown());
    }

    void noNetwork()
    {
        Fixture fixture;
        QCOMPARE(fixture.cli({u"accounts"_s, u"add"_s, keyNord}).exitCode, 0);
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        fixture.apiUrl = u"http://127.0.0.1:"_s % QString::number(closed.serverPort());
        closed.close();
        const Run run = fixture.cli({u"jobs"_s});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith(u"Fehler bei der Kommunikation mit der Brevimo-API."_s), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
