/*
 * Exercises platform services on a POSIX system: an installer start that must end in an exception,
 * a download folder that must come out with exact rights, and system facts that must agree with
 * the kernel. The expected values come from direct system calls and /proc, not from the tested
 * code. The slots share no state, so they can run in any order.
 */
#include "missing_piece.h"
#include "platform/download_folder.h"
#include "platform/installer_starter.h"
#include "platform/system_info.h"
#include "utils/exception.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The platform services of systems other than Windows.
class TestPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void installerIsRefused_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("downloaded file") << true;
        QTest::newRow("missing file") << false;
    }
    void installerIsRefused()
    {
        QFETCH(bool, exists);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"TessaroBrevimo-3.1.0.exe"_s);
        if (exists)
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("MZ");
        }
        const auto starter = InstallerStarter::createDefault();
        // Stays empty when start throws nothing, so the comparison below also fails if the
        // installer is accepted.
        QString message;
        try
        {
            starter->start(path, u"3.1.0"_s);
        }
        catch (const Exception& error)
        {
            message = error.message();
        }
        QCOMPARE(message, u"Die Echtheit des Installationsprogramms kann auf diesem System nicht geprüft werden."_s);
    }

    // The folder of an update download: the user's own, closed to everyone else, and never one that exists.
    void privateDownloadFolder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"TessaroBrevimo-Update-1"_s);
        // With the mask at 0, the mode read below is the one makePrivate asked for. A mask of 077
        // would turn a careless 0777 into 0700 and hide the mistake. The mask belongs to the whole
        // process, so it is restored at once.
        const mode_t previous = ::umask(0);
        const QString failure = DownloadFolder::makePrivate(path);
        ::umask(previous);
        QCOMPARE(failure, QString());
        struct stat made
        {
        };
        // lstat does not follow links, so the checks below see the entry itself.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &made), 0);
        QVERIFY(S_ISDIR(made.st_mode));
        // 07777 also covers the setuid, setgid and sticky bits.
        QCOMPARE(made.st_mode & 07777, mode_t(0700));
        QCOMPARE(made.st_uid, ::geteuid());
        QVERIFY(!DownloadFolder::makePrivate(path).isEmpty());
        // Not even through a link someone placed under the name.
        const QString link = dir.filePath(u"TessaroBrevimo-Update-2"_s);
        QVERIFY(QFile::link(dir.path(), link));
        QVERIFY(!DownloadFolder::makePrivate(link).isEmpty());
    }

    void systemFacts()
    {
        const SystemInfo::Facts facts = SystemInfo::createDefault()->collect();
        QVERIFY(facts.osName && !facts.osName->isEmpty());
        QVERIFY(facts.loginName && !facts.loginName->isEmpty());
        QVERIFY(!facts.loginName->contains(u' '));
        QCOMPARE(facts.cpuCores, std::optional<int>(static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN))));

        // The kernel's own count of the memory, in kB.
        QFile meminfo(u"/proc/meminfo"_s);
        if (!meminfo.open(QIODevice::ReadOnly))
            SKIP_MISSING("no /proc/meminfo");
        // simplified() reduces the padding to single spaces, so the number is field 1: "MemTotal:
        // 16384000 kB" gives 16384000 / 1024 = 16000 MB.
        const QByteArray total = meminfo.readLine().simplified();
        QVERIFY(total.startsWith("MemTotal:"));
        const qint64 totalMb = total.split(' ').value(1).toLongLong() / 1024;
        QVERIFY(facts.memoryMb);
        // One MB of difference is allowed for rounding, as the division above drops the remainder.
        QVERIFY2(
            qAbs(*facts.memoryMb - totalMb) <= 1,
            qPrintable(QString::number(*facts.memoryMb) % u" MB, the kernel counts "_s % QString::number(totalMb)));
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
