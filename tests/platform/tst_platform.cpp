#include "platform/installer_verifier.h"
#include "platform/system_info.h"
#include "utils/exception.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
        const auto verifier = InstallerVerifier::createDefault();
        QString message;
        try
        {
            verifier->verify(path);
        }
        catch (const Exception& error)
        {
            message = error.message();
        }
        QCOMPARE(message, u"Die Echtheit des Installationsprogramms kann auf diesem System nicht geprüft werden."_s);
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
            QSKIP("no /proc/meminfo");
        const QByteArray total = meminfo.readLine().simplified();
        QVERIFY(total.startsWith("MemTotal:"));
        const qint64 totalMb = total.split(' ').value(1).toLongLong() / 1024;
        QVERIFY(facts.memoryMb);
        QVERIFY2(
            qAbs(*facts.memoryMb - totalMb) <= 1,
            qPrintable(QString::number(*facts.memoryMb) % u" MB, the kernel counts "_s % QString::number(totalMb)));
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
