// The Debian package installed on this computer and removed again, with the system's own print server:
// the files and their modes, the operation policy in cupsd.conf, the queue the post-installation step adds
// (or the command it names while CUPS is not running), and what removal and purge take away. Needs root;
// leaves /etc/cups and the print server's folders as it found them.
#include "missing_piece.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString queue = u"Tessaro_Brevimo_Fax"_s;
const QString cupsdConf = u"/etc/cups/cupsd.conf"_s;
const QString blockBegin =
    u"### BEGIN brevimo: the operation policy of the queue Tessaro_Brevimo_Fax (kept by the package brevimo)"_s;
const QString addCommand = u"lpadmin -p Tessaro_Brevimo_Fax -E -v brevimo:/ -P /usr/share/ppd/brevimo/brevimo.ppd -D "
                           u"\"Tessaro Brevimo Fax\" -o printer-is-shared=false -o printer-error-policy=abort-job "
                           u"-o printer-op-policy=brevimo"_s;

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DEBIAN_FRONTEND"_s, u"noninteractive"_s);
    environment.insert(u"PATH"_s, u"/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"_s);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.closeWriteChannel();
    Run result;
    if (!process.waitForFinished(240000))
    {
        process.kill();
        process.waitForFinished();
        result.err = u"did not end: "_s + program;
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

Run runC(const QString& program, const QStringList& arguments)
{
    return run(u"env"_s, QStringList{u"LC_ALL=C"_s, program} + arguments);
}

bool schedulerRunning()
{
    return runC(u"lpstat"_s, {u"-r"_s}).out.trimmed() == u"scheduler is running";
}

bool queueExists()
{
    return runC(u"lpstat"_s, {u"-p"_s, queue}).exitCode == 0;
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What a folder held before the test: its entries (as copies) and their modes. restore() takes away what
// was added, and puts back what was changed or removed, with owner, mode and times (cp -a).
class FolderSnapshot
{
public:
    FolderSnapshot(QString folder, const QString& store) : _folder(std::move(folder)), _copy(store)
    {
        _existed = QFileInfo(_folder).isDir();
        if (!_existed)
            return;
        QDirIterator it(_folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            _entries.insert(it.next().mid(_folder.size()));
        _copied = run(u"cp"_s, {u"-a"_s, _folder, _copy}).exitCode == 0;
    }

    bool usable() const { return !_existed || _copied; }

    void restore() const
    {
        if (!_existed)
        {
            run(u"rm"_s, {u"-rf"_s, _folder});
            return;
        }
        QStringList added;
        QDirIterator it(_folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            const QString relative = it.next().mid(_folder.size());
            if (!_entries.contains(relative))
                added << relative;
        }
        // Deepest first, so that a new folder is empty when its turn comes.
        std::sort(added.begin(), added.end(), [](const QString& a, const QString& b) { return a > b; });
        for (const QString& relative : added)
            run(u"rm"_s, {u"-rf"_s, _folder + relative});
        for (const QString& relative : _entries)
        {
            const QFileInfo now(_folder + relative);
            const QFileInfo before(_copy + relative);
            if (before.isDir() || before.isSymLink())
                continue;
            if (!now.exists() || now.permissions() != before.permissions() || now.size() != before.size() ||
                readText(now.filePath()) != readText(before.filePath()))
                run(u"cp"_s, {u"-a"_s, before.filePath(), now.filePath()});
        }
    }

private:
    QString _folder;
    QString _copy;
    QSet<QString> _entries;
    bool _existed = false;
    bool _copied = false;
};

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (geteuid() != 0)
            SKIP_MISSING("The package is installed with dpkg on this computer: run as root (as CI does).");
        if (!QFileInfo::exists(u"/usr/sbin/cupsd"_s) || !QFileInfo::exists(cupsdConf))
            SKIP_MISSING("Debian's cups is not installed (scripts/setup-deps installs it).");
        QVERIFY(_store.isValid());
        // A package brevimo installed on this computer already is kept as a copy of what is installed
        // (dpkg-repack), purged for the test, and installed again from that copy at its end.
        if (run(u"dpkg-query"_s, {u"-W"_s, u"-f"_s, u"${Status}"_s, u"brevimo"_s}).out.contains(u"installed"_s))
        {
            const QString kept = _store.filePath(u"installed"_s);
            QVERIFY(QDir().mkpath(kept));
            QProcess repack;
            repack.setWorkingDirectory(kept);
            repack.start(u"dpkg-repack"_s, {u"brevimo"_s});
            QVERIFY(repack.waitForFinished(240000));
            QVERIFY2(repack.exitCode() == 0, repack.readAllStandardError().constData());
            const QStringList made = QDir(kept).entryList({u"brevimo_*.deb"_s}, QDir::Files);
            QCOMPARE(made.size(), 1);
            _installedBefore = QDir(kept).filePath(made.first());
            const Run purged = run(u"dpkg"_s, {u"--purge"_s, u"brevimo"_s});
            QVERIFY2(purged.exitCode == 0, qPrintable(purged.out + purged.err));
        }
        // The system's print server is stopped for the test (it starts and stops its own on /etc/cups) and
        // started again at its end; under systemd its socket too, or a question would start it again.
        if (schedulerRunning())
        {
            _systemd = QFileInfo::exists(u"/run/systemd/system"_s);
            const Run stopped =
                _systemd ? run(u"systemctl"_s, {u"stop"_s, u"cups.socket"_s, u"cups.path"_s, u"cups.service"_s})
                         : run(u"service"_s, {u"cups"_s, u"stop"_s});
            QVERIFY2(stopped.exitCode == 0, qPrintable(stopped.out + stopped.err));
            _restartSystemCups = true;
            QTRY_VERIFY_WITH_TIMEOUT(!schedulerRunning(), 30000);
        }
        if (readText(u"/etc/cups/printers.conf"_s).contains(queue))
            QSKIP("The queue Tessaro_Brevimo_Fax is set up on this computer already; it is left alone.");

        _originalConf = readText(cupsdConf);
        int n = 0;
        for (const QString& folder :
             {u"/etc/cups"_s, u"/var/cache/cups"_s, u"/var/spool/cups"_s, u"/var/log/cups"_s, u"/run/cups"_s})
        {
            _snapshots.push_back(std::make_unique<FolderSnapshot>(folder, _store.filePath(QString::number(n++))));
            QVERIFY2(_snapshots.back()->usable(), qPrintable(u"cannot keep a copy of "_s + folder));
        }

        const Run made = run(QStringLiteral(BREVIMO_PACKAGE_SCRIPT),
                             {QStringLiteral(BREVIMO_BUILD_DIR), QStringLiteral(BREVIMO_BUILD_DIR "/package")});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        _deb = made.out.trimmed().section(u'\n', -1);
        QVERIFY2(_deb.endsWith(u"/brevimo_" BREVIMO_VERSION "-1_amd64.deb"), qPrintable(_deb));
    }

    void cleanupTestCase()
    {
        if (!_snapshots.empty())
        {
            run(u"dpkg"_s, {u"--purge"_s, u"brevimo"_s});
            _stopCupsd();
            for (const auto& snapshot : _snapshots)
                snapshot->restore();
        }
        if (_restartSystemCups)
        {
            if (_systemd)
                run(u"systemctl"_s, {u"start"_s, u"cups.socket"_s, u"cups.path"_s, u"cups.service"_s});
            else
                run(u"service"_s, {u"cups"_s, u"start"_s});
        }
        // What was installed before the test is installed again (with the print server as it was, so that
        // its queue comes back when the server runs).
        if (!_installedBefore.isEmpty())
        {
            const Run restored = run(u"dpkg"_s, {u"-i"_s, _installedBefore});
            if (restored.exitCode != 0)
                qWarning("%s", qPrintable(u"The earlier package brevimo could not be installed again: "_s +
                                          restored.out + restored.err));
        }
    }

    // Without a running print server the policy is written all the same, and the post-installation step
    // names the command that adds the queue later.
    void installWithoutPrintServer()
    {
        const Run installed = run(u"dpkg"_s, {u"-i"_s, _deb});
        QVERIFY2(installed.exitCode == 0, qPrintable(installed.out + installed.err));
        QVERIFY2(installed.out.contains(
                     u"Der Druckdienst CUPS läuft nicht: Die Warteschlange \"Tessaro Brevimo Fax\" wurde nicht "
                     u"angelegt.\nLegen Sie sie an, sobald CUPS läuft (als root):\n  "_s +
                     addCommand + u'\n'),
                 qPrintable(installed.out));
        QCOMPARE(_policyBlocks(), 1);
    }

    void installedFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("executable");
        QTest::newRow("program") << u"/usr/bin/brevimo"_s << u"755"_s << true;
        QTest::newRow("command line") << u"/usr/bin/brevimo-cli"_s << u"755"_s << true;
        QTest::newRow("backend") << u"/usr/lib/cups/backend/brevimo"_s << u"700"_s << true;
        QTest::newRow("PPD") << u"/usr/share/ppd/brevimo/brevimo.ppd"_s << u"644"_s << false;
        QTest::newRow("policy") << u"/usr/share/brevimo/cups-policy.conf"_s << u"644"_s << false;
        QTest::newRow("desktop entry") << u"/usr/share/applications/de.tessaro.Brevimo.desktop"_s << u"644"_s << false;
        QTest::newRow("D-Bus service") << u"/usr/share/dbus-1/services/de.tessaro.Brevimo.service"_s << u"644"_s
                                       << false;
        QTest::newRow("AppStream") << u"/usr/share/metainfo/de.tessaro.Brevimo.metainfo.xml"_s << u"644"_s << false;
        QTest::newRow("icon") << u"/usr/share/icons/hicolor/48x48/apps/de.tessaro.Brevimo.png"_s << u"644"_s << false;
        QTest::newRow("manual brevimo") << u"/usr/share/man/de/man1/brevimo.1.gz"_s << u"644"_s << false;
        QTest::newRow("manual brevimo-cli") << u"/usr/share/man/de/man1/brevimo-cli.1.gz"_s << u"644"_s << false;
        QTest::newRow("manual backend") << u"/usr/share/man/de/man8/brevimo-backend.8.gz"_s << u"644"_s << false;
        QTest::newRow("copyright") << u"/usr/share/doc/brevimo/copyright"_s << u"644"_s << false;
        QTest::newRow("changelog") << u"/usr/share/doc/brevimo/changelog.Debian.gz"_s << u"644"_s << false;
        QTest::newRow("lintian overrides") << u"/usr/share/lintian/overrides/brevimo"_s << u"644"_s << false;
    }

    // Every file in place with its mode and owned by root; the executables stripped and linked with relro
    // and immediate binding.
    void installedFiles()
    {
        QFETCH(QString, path);
        QFETCH(QString, mode);
        QFETCH(bool, executable);
        const Run stat = run(u"stat"_s, {u"-c"_s, u"%a %U %G"_s, path});
        QCOMPARE(stat.out.trimmed(), mode + u" root root"_s);
        if (!executable)
            return;
        const Run sections = runC(u"readelf"_s, {u"-S"_s, u"-W"_s, path});
        QCOMPARE(sections.exitCode, 0);
        QVERIFY2(!sections.out.contains(u".symtab"_s) && !sections.out.contains(u".debug_info"_s), "not stripped");
        QVERIFY(runC(u"readelf"_s, {u"-l"_s, u"-W"_s, path}).out.contains(u"GNU_RELRO"_s));
        QVERIFY(runC(u"readelf"_s, {u"-d"_s, u"-W"_s, path}).out.contains(u"BIND_NOW"_s));
        // Built with Debian's hardening flags (the stack protector, fortified calls) and without the
        // compiler's identification.
        QVERIFY(!sections.out.contains(u".comment"_s));
        QString symbols = runC(u"readelf"_s, {u"--dyn-syms"_s, u"-W"_s, path}).out;
        QVERIFY2(symbols.contains(u"__stack_chk_fail"_s), qPrintable(path));
        // The backend is too small to call a C library function that has a fortified form.
        if (!path.contains(u"/backend/"_s))
            QVERIFY2(QRegularExpression(u"__[a-z]+_chk\\b"_s).match(symbols.remove(u"__stack_chk_fail"_s)).hasMatch(),
                     qPrintable(path));
    }

    // The package users get is made from a build as it is shipped: no setting for tests in it, and a
    // build with one is refused. It recommends Qt's German texts.
    void shippedBuildOnly()
    {
        QFile cache(QStringLiteral(BREVIMO_BUILD_DIR "/CMakeCache.txt"));
        QVERIFY(cache.open(QIODevice::ReadOnly));
        const QByteArray settings = cache.readAll();
        QVERIFY(!settings.contains("BREVIMO_UPDATE_LOOPBACK_HTTP:BOOL=ON"));
        QVERIFY(!settings.contains("BREVIMO_SANITIZE:BOOL=ON"));
        QVERIFY2(runC(u"dpkg-deb"_s, {u"-f"_s, _deb, u"Recommends"_s}).out.contains(u"qt6-translations-l10n"_s),
                 qPrintable(_deb));

        QTemporaryDir testBuild;
        QFile testCache(testBuild.filePath(u"CMakeCache.txt"_s));
        QVERIFY(testCache.open(QIODevice::WriteOnly));
        testCache.write("CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\nBREVIMO_UPDATE_LOOPBACK_HTTP:BOOL=ON\n");
        testCache.close();
        const Run refused =
            run(QStringLiteral(BREVIMO_PACKAGE_SCRIPT), {testBuild.path(), testBuild.filePath(u"out"_s)});
        QCOMPARE(refused.exitCode, 2);
        QCOMPARE(refused.err, u"package: "_s % testBuild.path() %
                                  u" is built with BREVIMO_UPDATE_LOOPBACK_HTTP=ON, a setting for tests; the package "
                                  u"needs a build without it\n"_s);
    }

    // The manual pages as man sets them: German, each command's tag on one line, no test hooks.
    void manualPages()
    {
        const auto shown = [](const QString& page) {
            return run(u"env"_s,
                       {u"MANWIDTH=200"_s, u"LC_ALL=C.UTF-8"_s, u"MAN_KEEP_FORMATTING="_s, u"man"_s, u"-l"_s, page})
                .out.replace(QRegularExpression(u".\b"_s), QString());
        };
        const QString cli = shown(u"/usr/share/man/de/man1/brevimo-cli.1.gz"_s);
        for (const QString& tag : {u"jobs [--search TEXT] [--all] [--offset N]"_s, u"hold|resume|cancel AUFTRAG"_s,
                                   u"addresses [--query TEXT]"_s, u"accounts add SCHLÜSSEL|-"_s})
            QVERIFY2(cli.contains(u"\n       "_s + tag + u'\n'), qPrintable(tag + u" not a tag line in\n"_s + cli));
        const QString program = shown(u"/usr/share/man/de/man1/brevimo.1.gz"_s);
        QVERIFY2(program.contains(u"BREVIMO_API_URL"_s), qPrintable(program));
        QVERIFY(!program.contains(u"BREVIMO_EXIT_WHEN_READY"_s));
    }

    // The command the post-installation step named works once CUPS runs: the policy it needs is there.
    void namedCommandAddsTheQueue()
    {
        _startCupsd();
        const Run added = run(u"sh"_s, {u"-c"_s, addCommand});
        QVERIFY2(added.exitCode == 0, qPrintable(added.err));
        QVERIFY(queueExists());
    }

    // Removal with CUPS running deletes the queue and the policy (cupsd.conf as it was before); the files go.
    void removeDeletesQueueAndPolicy()
    {
        const Run removed = run(u"dpkg"_s, {u"-r"_s, u"brevimo"_s});
        QVERIFY2(removed.exitCode == 0, qPrintable(removed.out + removed.err));
        QVERIFY(!queueExists());
        QCOMPARE(readText(cupsdConf), _originalConf);
        QVERIFY(!QFileInfo::exists(u"/usr/lib/cups/backend/brevimo"_s));
        QVERIFY(!QFileInfo::exists(u"/usr/bin/brevimo"_s));
    }

    // Installed while CUPS runs as Debian starts it (the init script, whose cupsd runs again as "cupsd -C
    // /etc/cups/cupsd.conf -s /etc/cups/cups-files.conf"): the policy is written and loaded (the print
    // server reloads) and the queue is added with its options. Installed once more (an upgrade to the same
    // version), the queue stays and cupsd.conf does not change.
    void installWithPrintServerAddsTheQueue()
    {
        _stopCupsd();
        _startCupsd(true);
        const Run installed = run(u"dpkg"_s, {u"-i"_s, _deb});
        QVERIFY2(installed.exitCode == 0, qPrintable(installed.out + installed.err));
        QVERIFY2(installed.out.contains(u"Die Warteschlange \"Tessaro Brevimo Fax\" ist eingerichtet.\n"_s),
                 qPrintable(installed.out + installed.err));
        QVERIFY(queueExists());
        QCOMPARE(runC(u"lpstat"_s, {u"-v"_s, queue}).out.trimmed(), u"device for Tessaro_Brevimo_Fax: brevimo:/"_s);
        QVERIFY(runC(u"lpstat"_s, {u"-a"_s, queue}).out.startsWith(queue + u" accepting requests"_s));

        const QString confBefore = readText(cupsdConf);
        const Run again = run(u"dpkg"_s, {u"-i"_s, _deb});
        QVERIFY2(again.exitCode == 0, qPrintable(again.out + again.err));
        QVERIFY(queueExists());
        QCOMPARE(readText(cupsdConf), confBefore);
        QCOMPARE(_policyBlocks(), 1);

        // The print server writes its queues when it stops.
        _stopCupsd();
        const QString printers = readText(u"/etc/cups/printers.conf"_s);
        const QString entry = printers.section(u"<Printer Tessaro_Brevimo_Fax>"_s, 1).section(u"</Printer>"_s, 0, 0);
        QVERIFY2(!entry.isEmpty(), qPrintable(printers));
        for (const QString& line : {u"OpPolicy brevimo"_s, u"ErrorPolicy abort-job"_s, u"Shared No"_s,
                                    u"DeviceURI brevimo:/"_s, u"State Idle"_s, u"Accepting Yes"_s})
            QVERIFY2(entry.contains(u'\n' + line + u'\n'), qPrintable(line + u" missing in\n"_s + entry));
    }

    // Purge with CUPS running leaves nothing of the package: no queue, cupsd.conf as it was, no files.
    void purgeLeavesNothing()
    {
        _startCupsd();
        QVERIFY(queueExists());
        const Run purged = run(u"dpkg"_s, {u"--purge"_s, u"brevimo"_s});
        QVERIFY2(purged.exitCode == 0, qPrintable(purged.out + purged.err));
        QVERIFY(!queueExists());
        QCOMPARE(readText(cupsdConf), _originalConf);
        QVERIFY(run(u"dpkg-query"_s, {u"-W"_s, u"brevimo"_s}).exitCode != 0);
        for (const QString& path :
             {u"/usr/lib/cups/backend/brevimo"_s, u"/usr/share/ppd/brevimo"_s, u"/usr/share/brevimo"_s,
              u"/usr/share/doc/brevimo"_s, u"/usr/share/applications/de.tessaro.Brevimo.desktop"_s})
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    }

private:
    int _policyBlocks() const { return int(readText(cupsdConf).count(blockBegin)); }

    // The system's print server on the system's configuration: in the foreground as the test's child, or
    // as a service the way Debian starts it.
    void _startCupsd(bool asService = false)
    {
        if (_cupsd || _cupsService)
            return;
        if (asService)
        {
            const Run started = run(u"service"_s, {u"cups"_s, u"start"_s});
            QVERIFY2(started.exitCode == 0, qPrintable(started.out + started.err));
            _cupsService = true;
            QTRY_VERIFY_WITH_TIMEOUT(schedulerRunning(), 30000);
            return;
        }
        _cupsd = std::make_unique<QProcess>();
        _cupsd->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _cupsd->start(u"/usr/sbin/cupsd"_s, {u"-f"_s});
        QVERIFY(_cupsd->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(schedulerRunning(), 30000);
    }

    void _stopCupsd()
    {
        if (_cupsService)
        {
            run(u"service"_s, {u"cups"_s, u"stop"_s});
            _cupsService = false;
            QTRY_VERIFY_WITH_TIMEOUT(!schedulerRunning(), 30000);
        }
        if (!_cupsd)
            return;
        _cupsd->terminate();
        if (!_cupsd->waitForFinished(30000))
        {
            _cupsd->kill();
            _cupsd->waitForFinished();
        }
        _cupsd.reset();
    }

    QTemporaryDir _store;
    std::vector<std::unique_ptr<FolderSnapshot>> _snapshots;
    std::unique_ptr<QProcess> _cupsd;
    bool _cupsService = false;
    // The system's print server ran before the test, under systemd or its init script.
    bool _restartSystemCups = false;
    bool _systemd = false;
    // A copy of the package brevimo that was installed before the test.
    QString _installedBefore;
    QString _deb;
    QString _originalConf;
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
