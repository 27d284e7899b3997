// The program itself, started as the user's system starts it, against the simulator.
#include "user_profile.h"
#include "vezore_simulator.h"

#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// Check ended before the other fields: after a timeout, status and exitCode were read from a
// process still running and say nothing about how it went.
struct Run
{
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    bool ended = false;
    QString out;
    QString err;
};

// Waits in an event loop rather than in waitForFinished, because the simulator answers on this
// same thread: a blocking wait would leave the child without replies until the timeout.
Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
        const QByteArray& input = {}, int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context object, so a timer still pending when run returns is dropped
    // with it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    loop.exec();
    Run result;
    // Taken before the kill below, so a process stopped for running past timeoutMs still counts as
    // not ended.
    result.ended = process.state() == QProcess::NotRunning;
    result.status = process.exitStatus();
    result.exitCode = process.exitCode();
    if (!result.ended)
    {
        process.kill();
        process.waitForFinished();
    }
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // BREVIMO_EXIT_WHEN_READY ends the program with 0 once its main screen is painted: the start-up
    // benchmark relies on it. Arguments after the input path are ignored.
    void endsWhenReady_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("with the sample letter") << QStringList{QStringLiteral(BREVIMO_SAMPLE_PDF)};
        QTest::newRow("without input") << QStringList{};
        QTest::newRow("further arguments") << QStringList{QStringLiteral(BREVIMO_SAMPLE_PDF), u"--egal"_s};
    }

    // Each row gets a fresh profile and simulator. The command line tool first stores the demo
    // account there, then the program starts in the same environment and finds it.
    void endsWhenReady()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir home;
        VezOreSimulator simulator;
        // Must come before the environment is built, which carries the simulator's address.
        QVERIFY(simulator.listen() != 0);
        simulator.seedDemo();

        QProcessEnvironment environment = TestSupport::profileEnvironment(home, simulator.baseUrl().toString());
        const Run added = run(QStringLiteral(BREVIMO_CLI_EXECUTABLE), {u"accounts"_s, u"add"_s, u"-"_s}, environment,
                              VezOreSimulator::demoKey.toUtf8() + '\n');
        // Compared before the exit code, so that a failure shows the tool's own message.
        QCOMPARE(added.err, QString());
        QCOMPARE(added.exitCode, 0);

        // Set only now, so the command line tool above runs without it.
        environment.insert(u"BREVIMO_EXIT_WHEN_READY"_s, u"1"_s);
        const Run program = run(QStringLiteral(BREVIMO_EXECUTABLE), arguments, environment);
        QVERIFY2(program.ended, "the program did not end once its main screen was shown");
        QCOMPARE(program.status, QProcess::NormalExit);
        QCOMPARE(program.exitCode, 0);
        QVERIFY2(!program.out.contains(u"[CRIT]"_s), qPrintable(program.out));
        // The version check was made: the main screen comes only after it.
        bool checked = false;
        for (const auto& request : simulator.requests())
            checked = checked || request.path.endsWith("service/checkVersion");
        QVERIFY(checked);
    }
};

// An application object without a GUI is enough for the event loop in run; the windows belong to
// the child process.
QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
