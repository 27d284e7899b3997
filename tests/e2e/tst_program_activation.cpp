// The program as the session bus starts it for a call: a session bus of the test's own, whose service
// folder names the built program with "--dbus-service", in a temporary profile, offscreen.
#include "user_profile.h"
#include "vezore_simulator.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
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

private Q_SLOTS:
    // Open on a program not running yet: the bus starts it, the document opens in a window (it paints
    // the first page and ends, as BREVIMO_EXIT_WHEN_READY=page asks). The inbox document stays, as after
    // a crash; the next start (here by Activate) takes it up again.
    void openedByActivation()
    {
        if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
            QSKIP("dbus-daemon is missing (Debian package dbus-daemon, installed by scripts/setup-deps).");
        if (QFileInfo::exists(u"/run/user/%1"_s.arg(::getuid())))
            QSKIP("This user has a login session: the program's inbox would be the session's, not the test's.");
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QTemporaryDir home;
        VezOreSimulator simulator;
        QVERIFY(simulator.listen() != 0);
        simulator.seedDemo();
        QProcessEnvironment environment = TestSupport::profileEnvironment(home, simulator.baseUrl().toString());
        QProcess cli;
        cli.setProcessEnvironment(environment);
        cli.start(QStringLiteral(BREVIMO_CLI_EXECUTABLE), {u"accounts"_s, u"add"_s, u"-"_s});
        cli.write(VezOreSimulator::demoKey.toUtf8() + '\n');
        cli.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, 60000);
        QCOMPARE(cli.exitCode(), 0);

        const QString inbox = home.filePath(u".local/share/Tessaro/Brevimo/inbox"_s);
        QVERIFY(QDir().mkpath(inbox));
        const QString document = inbox + u"/Brief an Jürgen-3.pdf"_s;
        QVERIFY(QFile::copy(QStringLiteral(BREVIMO_SAMPLE_PDF), document));

        const QString output = root.filePath(u"program-output"_s);
        const QString starter = root.filePath(u"start-brevimo"_s);
        // The starter notes each program's process id, so that none outlives a failed test.
        const QString started = root.filePath(u"started"_s);
        QVERIFY(write(starter, "#!/bin/sh\necho $$ >>'" + QFile::encodeName(started) +
                                   "'\nexec '" BREVIMO_EXECUTABLE "' \"$@\" >>'" + QFile::encodeName(output) +
                                   "' 2>&1\n"));
        QVERIFY(QFile::setPermissions(starter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QDir().mkpath(root.filePath(u"services"_s)));
        QVERIFY(write(root.filePath(u"services/de.tessaro.Brevimo.service"_s),
                      "[D-BUS Service]\nName=de.tessaro.Brevimo\nExec=" + QFile::encodeName(starter) +
                          " --dbus-service\n"));
        const QString socket = root.filePath(u"bus"_s);
        QVERIFY(write(root.filePath(u"session.conf"_s),
                      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n"
                      "  <type>session</type>\n  <listen>unix:path=" +
                          QFile::encodeName(socket) + "</listen>\n  <auth>EXTERNAL</auth>\n  <servicedir>" +
                          QFile::encodeName(root.filePath(u"services"_s)) +
                          "</servicedir>\n  <policy context=\"default\">\n    <allow send_destination=\"*\" "
                          "eavesdrop=\"true\"/>\n"
                          "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n"));

        // What the bus passes on to the program it starts.
        const QString address = u"unix:path="_s + socket;
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"BREVIMO_EXIT_WHEN_READY"_s, u"page"_s);
        QProcess daemon;
        daemon.setProcessEnvironment(environment);
        daemon.start(u"dbus-daemon"_s,
                     {u"--nofork"_s, u"--print-address"_s, u"--config-file="_s + root.filePath(u"session.conf"_s)});
        const auto stop = qScopeGuard([&] {
            QFile programs(started);
            if (programs.open(QIODevice::ReadOnly))
                for (const QByteArray& line : programs.readAll().split('\n'))
                    if (const pid_t pid = line.toInt(); pid > 0 && isProgram(pid))
                        ::kill(pid, SIGKILL);
            daemon.kill();
            daemon.waitForFinished();
        });
        QVERIFY(daemon.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(daemon.canReadLine(), 30000);

        {
            QDBusConnection bus = QDBusConnection::connectToBus(address, u"printer"_s);
            QVERIFY(bus.isConnected());
            QDBusMessage open = QDBusMessage::createMethodCall(u"de.tessaro.Brevimo"_s, u"/de/tessaro/Brevimo"_s,
                                                               u"org.freedesktop.Application"_s, u"Open"_s);
            open << QStringList{QString::fromLatin1(QUrl::fromLocalFile(document).toEncoded())} << QVariantMap{};
            const QDBusMessage answer = bus.call(open, QDBus::Block, 60000);
            QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));
            QTRY_COMPARE_WITH_TIMEOUT(paintedPages(output), 1, 60000);
            QTRY_VERIFY_WITH_TIMEOUT(!bus.interface()->isServiceRegistered(u"de.tessaro.Brevimo"_s).value(), 60000);
            QVERIFY(QFile::exists(document));

            QDBusMessage activate = QDBusMessage::createMethodCall(u"de.tessaro.Brevimo"_s, u"/de/tessaro/Brevimo"_s,
                                                                   u"org.freedesktop.Application"_s, u"Activate"_s);
            activate << QVariantMap{};
            const QDBusMessage activated = bus.call(activate, QDBus::Block, 60000);
            QVERIFY2(activated.type() == QDBusMessage::ReplyMessage, qPrintable(activated.errorMessage()));
            QTRY_COMPARE_WITH_TIMEOUT(paintedPages(output), 2, 60000);
            QTRY_VERIFY_WITH_TIMEOUT(!bus.interface()->isServiceRegistered(u"de.tessaro.Brevimo"_s).value(), 60000);

            // Started for a request that opens nothing, it does not stay on without a window.
            QVERIFY(QFile::remove(document));
            QDBusMessage action = QDBusMessage::createMethodCall(u"de.tessaro.Brevimo"_s, u"/de/tessaro/Brevimo"_s,
                                                                 u"org.freedesktop.Application"_s, u"ActivateAction"_s);
            action << u"drucken"_s << QVariantList{} << QVariantMap{};
            const QDBusMessage refused = bus.call(action, QDBus::Block, 60000);
            QCOMPARE(refused.errorName(), u"org.freedesktop.DBus.Error.NotSupported"_s);
            QTRY_VERIFY_WITH_TIMEOUT(!bus.interface()->isServiceRegistered(u"de.tessaro.Brevimo"_s).value(), 60000);
            QCOMPARE(paintedPages(output), 2);
        }
        QDBusConnection::disconnectFromBus(u"printer"_s);
        QFile out(output);
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray printed = out.readAll();
        QVERIFY2(!printed.contains("[CRIT]"), printed.constData());
    }
};

QTEST_GUILESS_MAIN(TestProgramActivation)
#include "tst_program_activation.moc"
