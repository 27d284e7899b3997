#include "platform/legacy_key_source.h"
#include "platform/sodium_secret_protection.h"
#include "providers/config.h"
#include "task_helpers.h"
#include "user_profile.h"
#include "vezore_simulator.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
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

    // The store as the program opens it.
    std::unique_ptr<Config> config() const { return TestSupport::profileConfig(home); }

    // "name=key" per stored account, sorted.
    QStringList stored() const { return entriesOf(*config()); }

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
};

QTEST_GUILESS_MAIN(TestConfigProcesses)
#include "tst_config_processes.moc"
