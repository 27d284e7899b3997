#include "utils/file_size.h"
#include "utils/update_download.h"
#include "vezore_simulator.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Delivery = VezOreSimulator::InstallerDelivery;
using State = UpdateDownload::State;

namespace {
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestUpdateDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << u"0 B"_s;
        QTest::newRow("1") << qint64(1) << u"1.00 B"_s;
        QTest::newRow("1023") << qint64(1023) << u"1023.00 B"_s;
        QTest::newRow("1024") << qint64(1024) << u"1.00 KB"_s;
        QTest::newRow("1152 rounds up") << qint64(1152) << u"1.13 KB"_s;
        QTest::newRow("1536") << qint64(1536) << u"1.50 KB"_s;
        QTest::newRow("1048575") << qint64(1048575) << u"1024.00 KB"_s;
        QTest::newRow("1048576") << qint64(1048576) << u"1.00 MB"_s;
        QTest::newRow("50 MB") << qint64(52428800) << u"50.00 MB"_s;
        QTest::newRow("1024^5 stays in TB") << (qint64(1) << 50) << u"1024.00 TB"_s;
    }
    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(getFileSizeString(bytes), text);
    }

    void targetStaysInTheTemporaryFolder_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"3.1.0"_s << u"TessaroBrevimo-3.1.0.exe"_s;
        QTest::newRow("climbing") << u"../../Windows/evil"_s << u"TessaroBrevimo-____Windows_evil.exe"_s;
        QTest::newRow("backslashes and drive") << u"C:\\x\\..\\y"_s << u"TessaroBrevimo-C__x___y.exe"_s;
        QTest::newRow("device name") << u"CON"_s << u"TessaroBrevimo-CON.exe"_s;
        QTest::newRow("empty") << u""_s << u"TessaroBrevimo-_.exe"_s;
    }
    void targetStaysInTheTemporaryFolder()
    {
        QFETCH(QString, version);
        QFETCH(QString, name);
        const QString path = UpdateDownload::targetPathFor(u"/tmp/t"_s, version);
        QCOMPARE(QDir::fromNativeSeparators(path), u"/tmp/t/"_s % name);
    }

    void deliveries_data()
    {
        QTest::addColumn<int>("delivery");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("announced");
        QTest::newRow("with length") << int(Delivery::withContentLength) << int(State::finished) << true;
        QTest::newRow("without length") << int(Delivery::withoutContentLength) << int(State::finished) << false;
        QTest::newRow("chunked") << int(Delivery::chunked) << int(State::finished) << false;
        // A body shorter than announced is no installer, never "finished".
        QTest::newRow("short body") << int(Delivery::truncated) << int(State::failed) << true;
    }
    void deliveries()
    {
        QFETCH(int, delivery);
        QFETCH(int, state);
        QFETCH(bool, announced);
        VezOreSimulator simulator;
        QVERIFY(simulator.listen());
        const QByteArray installer = QByteArray("MZ") + QByteArray(200000, 'x');
        simulator.setInstallerBytes(installer);
        simulator.setInstallerDelivery(Delivery(delivery));
        QTemporaryDir temporary;
        // An earlier, longer download of the same version is replaced, not appended to.
        const QString target = UpdateDownload::targetPathFor(temporary.path(), u"3.1.0"_s);
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(QByteArray(300000, 'o'));
        earlier.close();

        UpdateDownload download(temporary.path());
        QSignalSpy progress(&download, &UpdateDownload::progressed);
        download.start(simulator.installerUrl(), u"3.1.0"_s);
        QTRY_VERIFY(download.state() == State::finished || download.state() == State::failed);
        QCOMPARE(int(download.state()), state);
        QVERIFY(progress.count() > 0);
        QCOMPARE(download.targetPath(), target);
        if (state == int(State::finished))
        {
            QCOMPARE(fileContent(target), installer);
            QCOMPARE(download.total(), announced ? installer.size() : 0);
            QCOMPARE(download.received(), download.total());
        }
        else
        {
            QVERIFY(download.received() < download.total());
        }
    }

    void refusedAndCancelled()
    {
        VezOreSimulator simulator;
        QVERIFY(simulator.listen());
        QTemporaryDir temporary;
        VezOreSimulator::Fault notFound;
        notFound.status = 404;
        simulator.injectFault("GET", simulator.installerUrl().path(), notFound);
        UpdateDownload refused(temporary.path());
        refused.start(simulator.installerUrl(), u"3.1.0"_s);
        QTRY_COMPARE(refused.state(), State::refused);
        QCOMPARE(refused.httpStatus(), 404);
        QVERIFY(!QFile::exists(refused.targetPath()));

        simulator.setInstallerBytes(QByteArray(400000, 'x'));
        simulator.setInstallerPieceDelay(50);
        UpdateDownload cancelled(temporary.path());
        cancelled.start(simulator.installerUrl(), u"3.1.0"_s);
        QTRY_VERIFY(cancelled.received() > 0);
        cancelled.cancel();
        QCOMPARE(cancelled.state(), State::cancelled);
        const qint64 kept = QFileInfo(cancelled.targetPath()).size();
        QTest::qWait(200);
        QCOMPARE(QFileInfo(cancelled.targetPath()).size(), kept);
    }

    // A redirect is followed; one that is not (a loop past the hop limit, no target) is the final answer
    // and refused with its status, instead of leaving the download waiting for a body.
    void redirects_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("withTarget");
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("state");
        QTest::newRow("one hop") << 302 << true << 1 << int(State::finished);
        QTest::newRow("endless loop") << 302 << true << 0 << int(State::refused);
        QTest::newRow("no target") << 301 << false << 1 << int(State::refused);
    }
    void redirects()
    {
        QFETCH(int, status);
        QFETCH(bool, withTarget);
        QFETCH(int, times);
        QFETCH(int, state);
        VezOreSimulator simulator;
        QVERIFY(simulator.listen());
        VezOreSimulator::Fault redirect;
        redirect.status = status;
        redirect.times = times;
        if (withTarget)
            redirect.headers = {{"Location", simulator.installerUrl().toEncoded()}};
        simulator.injectFault("GET", simulator.installerUrl().path(), redirect);
        QTemporaryDir temporary;
        UpdateDownload download(temporary.path());
        download.start(simulator.installerUrl(), u"3.1.0"_s);
        QTRY_VERIFY_WITH_TIMEOUT(download.state() != State::preparing && download.state() != State::downloading, 10000);
        QCOMPARE(int(download.state()), state);
        if (state == int(State::refused))
        {
            QCOMPARE(download.httpStatus(), status);
            QVERIFY(!QFile::exists(download.targetPath()));
        }
        else
        {
            QCOMPARE(fileContent(download.targetPath()), simulator.installerBytes());
        }
    }
};

QTEST_GUILESS_MAIN(TestUpdateDownload)
#include "tst_update_download.moc"
