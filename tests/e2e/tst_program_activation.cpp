// The program as the session bus starts it for a call: a session bus of the test's own, whose service
// folder names the built program with "--dbus-service", in a temporary profile, offscreen.
#include "missing_piece.h"
#include "user_profile.h"
#include "vezore_simulator.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>

#include <unistd.h>

using namespace Qt::StringLiterals;

class TestProgramActivation : public QObject
{
    Q_OBJECT

private:
    static bool write(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    // The process is still the program (its id not taken by another process meanwhile).
    static bool isProgram(pid_t pid)
    {
        QFile commandLine(u"/proc/%1/cmdline"_s.arg(pid));
        return commandLine.open(QIODevice::ReadOnly) &&
               commandLine.readAll().startsWith(QByteArray(BREVIMO_EXECUTABLE).append('\0'));
    }

    static int paintedPages(const QString& output)
    {
        QFile file(output);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("first page painted: ")) : 0;
    }

    // A session bus of the test's own whose service folder starts the built program (output to `output`),
    // in a temporary profile with the demo account.
    struct BusProgram
    {
        QTemporaryDir root;
        QTemporaryDir home;
        VezOreSimulator simulator;
        QProcessEnvironment environment;
        QProcess daemon;
        QString output;
        QString started;
        QString address;

        ~BusProgram()
        {
            QFile programs(started);
            if (programs.open(QIODevice::ReadOnly))
                for (const QByteArray& line : programs.readAll().split('\n'))
                    if (const pid_t pid = line.toInt(); pid > 0 && isProgram(pid))
                        ::kill(pid, SIGKILL);
            daemon.kill();
            daemon.waitForFinished();
        }

        QString inbox() const { return home.filePath(u".local/share/Tessaro/Brevimo/inbox"_s); }

        // The program's output so far.
        QByteArray printed() const
        {
            QFile file(output);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }

        bool start(const QByteArray& exitWhenReady)
        {
            if (!root.isValid() || !home.isValid() || simulator.listen() == 0)
                return false;
            simulator.seedDemo();
            environment = TestSupport::profileEnvironment(home, simulator.baseUrl().toString());
            QProcess cli;
            cli.setProcessEnvironment(environment);
            cli.start(QStringLiteral(BREVIMO_CLI_EXECUTABLE), {u"accounts"_s, u"add"_s, u"-"_s});
            cli.write(VezOreSimulator::demoKey.toUtf8() + '\n');
            cli.closeWriteChannel();
            // The simulator answers on this thread: the event loop runs while the call goes on.
            QDeadlineTimer deadline(60000);
            while (cli.state() != QProcess::NotRunning && !deadline.hasExpired())
                QTest::qWait(20);
            if (cli.state() != QProcess::NotRunning || cli.exitCode() != 0)
                return false;

            output = root.filePath(u"program-output"_s);
            const QString starter = root.filePath(u"start-brevimo"_s);
            // The starter notes each program's process id, so that none outlives a failed test.
            started = root.filePath(u"started"_s);
            if (!write(starter, "#!/bin/sh\necho $$ >>'" + QFile::encodeName(started) +
                                    "'\nexec '" BREVIMO_EXECUTABLE "' \"$@\" >>'" + QFile::encodeName(output) +
                                    "' 2>&1\n") ||
                !QFile::setPermissions(starter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
                !QDir().mkpath(root.filePath(u"services"_s)) ||
                !write(root.filePath(u"services/de.tessaro.Brevimo.service"_s),
                       "[D-BUS Service]\nName=de.tessaro.Brevimo\nExec=" + QFile::encodeName(starter) +
                           " --dbus-service\n"))
                return false;
            const QString socket = root.filePath(u"bus"_s);
            if (!write(root.filePath(u"session.conf"_s),
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n"
                       "  <type>session</type>\n  <listen>unix:path=" +
                           QFile::encodeName(socket) + "</listen>\n  <auth>EXTERNAL</auth>\n  <servicedir>" +
                           QFile::encodeName(root.filePath(u"services"_s)) +
                           "</servicedir>\n  <policy context=\"default\">\n    <allow send_destination=\"*\" "
                           "eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n"))
                return false;

            // What the bus passes on to the program it starts.
            address = u"unix:path="_s + socket;
            environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);
            environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
            environment.insert(u"BREVIMO_EXIT_WHEN_READY"_s, QString::fromLatin1(exitWhenReady));
            daemon.setProcessEnvironment(environment);
            daemon.start(u"dbus-daemon"_s,
                         {u"--nofork"_s, u"--print-address"_s, u"--config-file="_s + root.filePath(u"session.conf"_s)});
            if (!daemon.waitForStarted())
                return false;
            deadline.setRemainingTime(30000);
            while (!daemon.canReadLine() && !deadline.hasExpired())
                QTest::qWait(20);
            return daemon.canReadLine();
        }
    };

    static QDBusMessage call(QDBusConnection& bus, const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(u"de.tessaro.Brevimo"_s, u"/de/tessaro/Brevimo"_s,
                                                              u"org.freedesktop.Application"_s, method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, 60000);
    }

    static QString uri(const QString& path) { return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()); }

private Q_SLOTS:
    void init()
    {
        if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
            SKIP_MISSING("dbus-daemon is missing (Debian package dbus-daemon, installed by scripts/setup-deps).");
        // The program takes up the session's inbox beside the test's (the one in the temporary home): only
        // documents waiting in the session's would get in the way.
        if (!QDir(u"/run/user/%1/brevimo/inbox"_s.arg(::getuid())).entryList({u"*.pdf"_s}, QDir::Files).isEmpty())
            QSKIP("Documents wait in this user's session inbox: the program would open them beside the test's.");
    }

    // Open on a program not running yet: the bus starts it, the document opens in a window (it paints
    // the first page and ends, as BREVIMO_EXIT_WHEN_READY=page asks). The inbox document stays, as after
    // a crash; the next start (here by Activate) takes it up again.
    void openedByActivation()
    {
        BusProgram program;
        QVERIFY(program.start("page"));
        QVERIFY(QDir().mkpath(program.inbox()));
        const QString document = program.inbox() + u"/Brief an Jürgen-3.pdf"_s;
        QVERIFY(QFile::copy(QStringLiteral(BREVIMO_SAMPLE_PDF), document));
        {
            QDBusConnection bus = QDBusConnection::connectToBus(program.address, u"printer"_s);
            QVERIFY(bus.isConnected());
            const QDBusMessage answer = call(bus, u"Open"_s, {QStringList{uri(document)}, QVariantMap{}});
            QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));
            QTRY_COMPARE_WITH_TIMEOUT(paintedPages(program.output), 1, 60000);
            QTRY_VERIFY_WITH_TIMEOUT(!bus.interface()->isServiceRegistered(u"de.tessaro.Brevimo"_s).value(), 60000);
            QVERIFY(QFile::exists(document));

            const QDBusMessage activated = call(bus, u"Activate"_s, {QVariantMap{}});
            QVERIFY2(activated.type() == QDBusMessage::ReplyMessage, qPrintable(activated.errorMessage()));
            QTRY_COMPARE_WITH_TIMEOUT(paintedPages(program.output), 2, 60000);
            QTRY_VERIFY_WITH_TIMEOUT(!bus.interface()->isServiceRegistered(u"de.tessaro.Brevimo"_s).value(), 60000);

            // Started for a request that opens nothing, it does not stay on without a window.
            QVERIFY(QFile::remove(document));
            const QDBusMessage refused = call(bus, u"ActivateAction"_s, {u"drucken"_s, QVariantList{}, QVariantMap{}});
            QCOMPARE(refused.errorName(), u"org.freedesktop.DBus.Error.NotSupported"_s);
            QTRY_VERIFY_WITH_TIMEOUT(!bus.interface()->isServiceRegistered(u"de.tessaro.Brevimo"_s).value(), 60000);
            QCOMPARE(paintedPages(program.output), 2);
        }
        QDBusConnection::disconnectFromBus(u"printer"_s);
        QVERIFY2(!program.printed().contains("[CRIT]"), program.printed().constData());
    }

    // A program started with a document sends the version check as it starts and its window takes up
    // that answer: one check, and the window reaches its first page.
    void versionCheckedOnceAtStart()
    {
        BusProgram program;
        QVERIFY(program.start("page"));
        QTemporaryDir elsewhere;
        const QString document = elsewhere.filePath(u"Angebot.pdf"_s);
        QVERIFY(QFile::copy(QStringLiteral(BREVIMO_SAMPLE_PDF), document));
        QProcess brevimo;
        brevimo.setProcessEnvironment(program.environment);
        brevimo.start(QStringLiteral(BREVIMO_EXECUTABLE), {document});
        QVERIFY(brevimo.waitForStarted());
        // The simulator answers on this thread: the event loop runs while the program does.
        QDeadlineTimer deadline(60000);
        while (brevimo.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(20);
        QCOMPARE(brevimo.state(), QProcess::NotRunning);
        const QByteArray printed = brevimo.readAllStandardOutput() + brevimo.readAllStandardError();
        QVERIFY2(brevimo.exitStatus() == QProcess::NormalExit && brevimo.exitCode() == 0, printed.constData());
        QVERIFY2(printed.contains("first page painted: "), printed.constData());
        int checks = 0;
        for (const VezOreSimulator::RecordedRequest& request : program.simulator.requests())
            checks += request.path.endsWith("/service/checkVersion") ? 1 : 0;
        QCOMPARE(checks, 1);
    }

    // A program that runs already opens each further document in a window that reaches its form: a
    // second print (into an inbox the program did not have at its start) and a document opened from
    // elsewhere. Each window paints its document's first page; the program ends once the third has.
    void furtherWindowsOfARunningProgram()
    {
        BusProgram program;
        QVERIFY(program.start("page:3"));
        QTemporaryDir elsewhere;
        const QString first = elsewhere.filePath(u"Angebot.pdf"_s);
        QVERIFY(QFile::copy(QStringLiteral(BREVIMO_SAMPLE_PDF), first));
        {
            QDBusConnection bus = QDBusConnection::connectToBus(program.address, u"printer"_s);
            QVERIFY(bus.isConnected());
            QDBusMessage answer = call(bus, u"Open"_s, {QStringList{uri(first)}, QVariantMap{}});
            QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));
            QTRY_COMPARE_WITH_TIMEOUT(paintedPages(program.output), 1, 60000);

            // The first print since the program started makes the inbox.
            QVERIFY(!QFileInfo::exists(program.inbox()));
            QVERIFY(QDir().mkpath(program.inbox()));
            const QString printed = program.inbox() + u"/Rechnung-8.pdf"_s;
            QVERIFY(QFile::copy(QStringLiteral(BREVIMO_SAMPLE_PDF), printed));
            answer = call(bus, u"Open"_s, {QStringList{uri(printed)}, QVariantMap{}});
            QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));
            QTRY_COMPARE_WITH_TIMEOUT(paintedPages(program.output), 2, 60000);

            const QString third = elsewhere.filePath(u"Vertrag.pdf"_s);
            QVERIFY(QFile::copy(QStringLiteral(BREVIMO_SAMPLE_PDF), third));
            answer = call(bus, u"Open"_s, {QStringList{uri(third)}, QVariantMap{}});
            QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));
            QTRY_COMPARE_WITH_TIMEOUT(paintedPages(program.output), 3, 60000);
            QTRY_VERIFY_WITH_TIMEOUT(!bus.interface()->isServiceRegistered(u"de.tessaro.Brevimo"_s).value(), 60000);
        }
        QDBusConnection::disconnectFromBus(u"printer"_s);
        QVERIFY2(!program.printed().contains("[CRIT]"), program.printed().constData());
    }
};

QTEST_GUILESS_MAIN(TestProgramActivation)
#include "tst_program_activation.moc"
