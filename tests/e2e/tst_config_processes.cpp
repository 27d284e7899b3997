#include "missing_piece.h"
#include "platform/legacy_key_source.h"
#include "platform/sodium_secret_protection.h"
#include "providers/config.h"
#include "task_helpers.h"
#include "tmpfs_mount.h"
#include "user_profile.h"
#include "vezore_simulator.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
QString keyOf(int i)
{
    return u"proc"_s % QString::number(i).rightJustified(2, u'0') % QString(26, u'k');
}

QString nameOf(int i)
{
    return u"Kanzlei "_s % QString::number(i);
}

QString added(int i)
{
    return u"0 Konto \""_s % nameOf(i) % u"\" hinzugefügt."_s;
}

QString removed(int i)
{
    return u"0 Konto \""_s % nameOf(i) % u"\" entfernt."_s;
}

// One user's profile, the service simulator with accounts 0 to 19, and brevimo-cli run against both.
class Profile
{
public:
    QTemporaryDir home;
    VezOreSimulator simulator;

    Profile()
    {
        simulator.listen();
        for (int i = 0; i < 20; ++i)
            simulator.addAccount(keyOf(i), nameOf(i));
    }

    // Starts every command at once and hands back "{exit code} {output}" of each, in the order given.
    QStringList runTogether(const QList<QStringList>& commands)
    {
        std::vector<std::unique_ptr<QProcess>> processes;
        for (const QStringList& arguments : commands)
        {
            processes.push_back(std::make_unique<QProcess>());
            QProcess& process = *processes.back();
            process.setProcessEnvironment(_environment());
            process.start(QStringLiteral(BREVIMO_CLI_EXECUTABLE), arguments);
            process.closeWriteChannel();
        }
        // The simulator answers in this event loop, so the processes are awaited with it running.
        // One that does not end in time shows as "did not end".
        (void)QTest::qWaitFor(
            [&] {
                return std::all_of(processes.begin(), processes.end(),
                                   [](const auto& process) { return process->state() == QProcess::NotRunning; });
            },
            60000);
        QStringList results;
        for (const auto& process : processes)
        {
            const bool ended =
                process->state() == QProcess::NotRunning && process->exitStatus() == QProcess::NormalExit;
            const QByteArray output =
                process->exitCode() == 0 ? process->readAllStandardOutput() : process->readAllStandardError();
            results.append(ended ? QString::number(process->exitCode()) % u' ' % QString::fromUtf8(output).trimmed()
                                 : u"did not end"_s);
            process->kill();
            process->waitForFinished();
        }
        return results;
    }

    // Runs one command to its end without handling any event of this process meanwhile, so that a Config
    // here cannot notice the change before it makes its own.
    QString runUnseen(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(_environment());
        process.start(QStringLiteral(BREVIMO_CLI_EXECUTABLE), arguments);
        process.closeWriteChannel();
        if (!process.waitForFinished(60000))
            return u"did not end"_s;
        return QString::number(process.exitCode()) % u' ' %
               QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    struct Run
    {
        bool ended = false;
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Runs one command with this event loop running (the simulator answers in it); `prepare` runs in the
    // child before the program starts. A command that has not ended after 30 s, far beyond its normal
    // time, is killed and counts as not ended.
    Run run(const QStringList& arguments, const QString& temporaryFolder = {},
            const std::function<void()>& prepare = {})
    {
        QProcess process;
        QProcessEnvironment environment = _environment();
        if (!temporaryFolder.isEmpty())
            environment.insert(u"TMPDIR"_s, temporaryFolder);
        process.setProcessEnvironment(environment);
        if (prepare)
            process.setChildProcessModifier(prepare);
        process.start(QStringLiteral(BREVIMO_CLI_EXECUTABLE), arguments);
        process.closeWriteChannel();
        Run result;
        result.ended = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000) &&
                       process.exitStatus() == QProcess::NormalExit;
        result.exitCode = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        process.kill();
        process.waitForFinished();
        return result;
    }

    QString storePath() const { return home.filePath(u"data/Tessaro/Brevimo/brevimo.ini"_s); }
    QString keyPath() const { return home.filePath(u"config/Tessaro/Brevimo/secret.key"_s); }

    // The store as the program opens it.
    std::unique_ptr<Config> config() const { return TestSupport::profileConfig(home); }

    // "name=key" per stored account, sorted.
    QStringList stored() const { return entriesOf(*config()); }

    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(not readable)");
    }

    static QStringList entriesOf(const Config& config)
    {
        QStringList entries;
        for (const ApiAccountPtr& account : config.apiAccounts())
            entries.append(account->name() % u'=' % account->apiKey());
        entries.sort();
        return entries;
    }

    static QStringList entries(const QList<int>& accounts)
    {
        QStringList result;
        for (int i : accounts)
            result.append(nameOf(i) % u'=' % keyOf(i));
        result.sort();
        return result;
    }

private:
    QProcessEnvironment _environment() const
    {
        return TestSupport::profileEnvironment(home, simulator.baseUrl().toString());
    }
};
} // namespace

class TestConfigProcesses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parallelAdds()
    {
        Profile profile;
        QList<QStringList> commands;
        QStringList expected;
        QList<int> accounts;
        for (int i = 0; i < 10; ++i)
        {
            commands.append({u"accounts"_s, u"add"_s, keyOf(i)});
            expected.append(added(i));
            accounts.append(i);
        }
        QCOMPARE(profile.runTogether(commands), expected);
        QCOMPARE(profile.stored(), Profile::entries(accounts));
    }

    // The same account added by several processes at once: one adds it, the others are told it exists
    // (exit 2), none reports a success it did not have.
    void sameAccountAtOnce()
    {
        Profile profile;
        const QStringList results = profile.runTogether(QList<QStringList>(4, {u"accounts"_s, u"add"_s, keyOf(0)}));
        QCOMPARE(results.count(added(0)), 1);
        for (const QString& result : results)
        {
            if (result != added(0))
                QVERIFY2(result == u"2 Ein Konto mit dem Namen \""_s % nameOf(0) % u"\" existiert bereits."_s ||
                             result == u"2 Ein Konto mit diesen Schlüssel existiert bereits"_s,
                         qPrintable(result));
        }
        QCOMPARE(profile.stored(), Profile::entries({0}));
    }

    void parallelAddsAndRemoves()
    {
        Profile profile;
        QList<QStringList> commands;
        for (int i = 0; i < 6; ++i)
            commands.append({u"accounts"_s, u"add"_s, keyOf(i)});
        profile.runTogether(commands);
        QCOMPARE(profile.stored(), Profile::entries({0, 1, 2, 3, 4, 5}));

        // Half of them go while as many new ones come.
        commands.clear();
        QStringList expected;
        for (int i = 0; i < 3; ++i)
        {
            commands.append({u"accounts"_s, u"remove"_s, nameOf(i)});
            expected.append(removed(i));
            commands.append({u"accounts"_s, u"add"_s, keyOf(10 + i)});
            expected.append(added(10 + i));
        }
        QCOMPARE(profile.runTogether(commands), expected);
        QCOMPARE(profile.stored(), Profile::entries({3, 4, 5, 10, 11, 12}));
    }

    void openProgramBesideTheCommandLine()
    {
        Profile profile;
        QCOMPARE(profile.runTogether({{u"accounts"_s, u"add"_s, keyOf(0)}}), QStringList{added(0)});
        auto open = profile.config();
        const ApiAccountPtr first = open->apiAccounts().first();
        QSignalSpy changed(open.get(), &Config::changed);

        QCOMPARE(profile.runTogether({{u"accounts"_s, u"add"_s, keyOf(1)}}), QStringList{added(1)});
        QTRY_VERIFY(changed.count() > 0);
        QCOMPARE(Profile::entriesOf(*open), Profile::entries({0, 1}));
        QCOMPARE(open->apiAccounts().first(), first);

        TestSupport::awaitTask(open->addApiAccount(ApiAccount::create(nameOf(2), keyOf(2))));
        QCOMPARE(profile.stored(), Profile::entries({0, 1, 2}));
    }

    void openProgramRemovesWhatTheCommandLineRemoved()
    {
        Profile profile;
        profile.runTogether({{u"accounts"_s, u"add"_s, keyOf(0)}, {u"accounts"_s, u"add"_s, keyOf(1)}});
        auto open = profile.config();
        QCOMPARE(Profile::entriesOf(*open), Profile::entries({0, 1}));
        ApiAccountPtr gone;
        for (const ApiAccountPtr& account : open->apiAccounts())
        {
            if (account->name() == nameOf(0))
                gone = account;
        }

        QCOMPARE(profile.runUnseen({u"accounts"_s, u"remove"_s, nameOf(0)}), removed(0));
        // The open program still lists it and removes it too: no failure, and it does not come back.
        QVERIFY(open->apiAccounts().contains(gone));
        QCOMPARE(TestSupport::failureOf(open->removeApiAccount(gone)), QString());
        QCOMPARE(Profile::entriesOf(*open), Profile::entries({1}));
        QCOMPARE(profile.stored(), Profile::entries({1}));
    }

    // A write that fails in any way leaves the store as it was and is reported; the command fails.
    void failedWriteKeepsTheStore_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("size limit of the process") << u"size limit"_s;
        QTest::newRow("temporary folder full") << u"temporary folder full"_s;
        // Nothing can be written beside the store, not even its lock file: the command must not claim
        // that the account exists (it is not stored).
        QTest::newRow("data folder read-only") << u"read-only"_s;
    }
    void failedWriteKeepsTheStore()
    {
        QFETCH(QString, fault);
        Profile profile;
        QCOMPARE(profile.runTogether({{u"accounts"_s, u"add"_s, keyOf(0)}}), QStringList{added(0)});
        const QByteArray before = Profile::bytesOf(profile.storePath());
        const QString folder = QFileInfo(profile.storePath()).absolutePath();
        const QString temporary = profile.home.filePath(u"tmp"_s);
        QVERIFY(QDir().mkpath(temporary));

        std::function<void()> prepare;
        std::unique_ptr<TestSupport::TmpfsMount> mount;
        QString reason;
        if (fault == u"size limit")
        {
            // Every file the process writes is cut off at the size of the store as it is.
            const auto limit = static_cast<rlim_t>(before.size());
            prepare = [limit] {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit cap{limit, limit};
                ::setrlimit(RLIMIT_FSIZE, &cap);
            };
            reason = u"Arbeitskopie in "_s % temporary % u": unvollständig geschrieben"_s;
        }
        else if (fault == u"temporary folder full")
        {
            // Room for the copy of the store, not for the new content beside it.
            mount = std::make_unique<TestSupport::TmpfsMount>(temporary, 2);
            SKIP_UNLESS_MOUNTED(*mount);
            reason = u"Arbeitskopie in "_s % temporary % u": unvollständig geschrieben"_s;
        }
        else
        {
            mount = std::make_unique<TestSupport::TmpfsMount>(folder, 16);
            SKIP_UNLESS_MOUNTED(*mount);
            QFile store(profile.storePath());
            QVERIFY(store.open(QIODevice::WriteOnly));
            QCOMPARE(store.write(before), before.size());
            store.close();
            QVERIFY(mount->makeReadOnly());
            reason = u"keine Schreibberechtigung im Ordner "_s % folder;
        }

        const Profile::Run run = profile.run({u"accounts"_s, u"add"_s, keyOf(1)}, temporary, prepare);
        QVERIFY(run.ended);
        QCOMPARE(run.err, u"Fehler: Exception: Die Einstellungsdatei "_s % profile.storePath() %
                              u" kann nicht geschrieben werden ("_s % reason % u").\n"_s);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(Profile::bytesOf(profile.storePath()), before);
        QCOMPARE(profile.stored(), Profile::entries({0}));
    }

    // The store, its lock file and the key file are used only when they are regular files: nothing is
    // written through a link, and a FIFO in their place does not keep a process waiting. A link to nothing
    // as lock file is left by no running process and is taken over.
    void filesThatAreNotRegular_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        for (const QString& file : {u"store"_s, u"lock"_s, u"key"_s})
        {
            for (const QString& kind : {u"link to another file"_s, u"FIFO"_s})
                QTest::addRow("%s: %s", qPrintable(file), qPrintable(kind)) << file << kind;
        }
        QTest::newRow("key: folder") << u"key"_s << u"folder"_s;
        QTest::newRow("lock: link to nothing") << u"lock"_s << u"link to nothing"_s;
    }
    void filesThatAreNotRegular()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        Profile profile;
        QCOMPARE(profile.runTogether({{u"accounts"_s, u"add"_s, keyOf(0)}}), QStringList{added(0)});
        const QByteArray storeBefore = Profile::bytesOf(profile.storePath());
        const QString path = file == u"store"  ? profile.storePath()
                             : file == u"lock" ? Config::lockPath(profile.storePath())
                                               : profile.keyPath();
        const QString other = profile.home.filePath(u"anderes-programm.ini"_s);
        // Another program's settings, in a form the store's reader would take.
        const QByteArray otherBytes = "[Fenster]\nbreite=1200\n";
        {
            QFile note(other);
            QVERIFY(note.open(QIODevice::WriteOnly));
            note.write(otherBytes);
        }
        QFile::remove(path);
        if (kind == u"link to another file")
            QVERIFY(QFile::link(other, path));
        else if (kind == u"link to nothing")
            QVERIFY(QFile::link(profile.home.filePath(u"nirgends"_s), path));
        else if (kind == u"FIFO")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkpath(path));

        const Profile::Run run = profile.run({u"accounts"_s, u"add"_s, keyOf(1)});
        QVERIFY(run.ended);
        QCOMPARE(Profile::bytesOf(other), otherBytes);
        if (kind == u"link to nothing")
        {
            QCOMPARE(run.out, u"Konto \""_s % nameOf(1) % u"\" hinzugefügt.\n"_s);
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(profile.stored(), Profile::entries({0, 1}));
            return;
        }
        const QString noun = file == u"store"  ? u"Die Einstellungsdatei"_s
                             : file == u"lock" ? u"Die Sperrdatei"_s
                                               : u"Die Schlüsseldatei"_s;
        QCOMPARE(run.err, u"Fehler: Exception: "_s % noun % u' ' % path %
                              u" ist keine gewöhnliche Datei und wird nicht verwendet.\n"_s);
        QCOMPARE(run.exitCode, 1);
        if (file != u"store")
            QCOMPARE(Profile::bytesOf(profile.storePath()), storeBefore);
    }
};

QTEST_GUILESS_MAIN(TestConfigProcesses)
#include "tst_config_processes.moc"
