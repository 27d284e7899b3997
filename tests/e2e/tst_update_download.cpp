/*
 * Runs downloads of an installer against servers on this machine and checks what ends up in memory
 * and on disk. A test starts a server, builds a download on a temporary folder of its own, calls
 * start() and then lets the event loop turn until the state settles. Only then does it compare
 * state, reason text, folders and file bytes. Separate table tests call the static helpers for
 * size text, target paths and link rules directly, without any network. Server settings and signal
 * connections have to be in place before start(), since the transfer runs from the event loop
 * afterwards.
 */
#include "raw_responder.h"
#include "updates/update_download.h"
#include "updates/update_links.h"
#include "utils/file_size.h"
#include "vezore_simulator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Delivery = VezOreSimulator::InstallerDelivery;
using State = UpdateDownload::State;

namespace {
// A download from a server on this computer over plain http, whatever the build allows.
class LocalDownload : public UpdateDownload
{
public:
    // The servers in these tests speak plain http on loopback; without this switch their addresses
    // would be refused before any request goes out.
    explicit LocalDownload(const QString& temporaryFolder) : UpdateDownload(temporaryFolder) { setLoopbackHttp(true); }
};

// The bytes in gzip form (one stored block: the header says gzip, the body is larger than it).
QByteArray gzipped(const QByteArray& bytes)
{
    // Bitwise CRC-32 as the gzip trailer needs it: it begins with all ones and is inverted at the
    // end. A decoder that checks the trailer rejects the data if either step is dropped.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
    {
        crc ^= static_cast<quint8>(byte);
        // The low bit decides whether the polynomial is mixed in: for 1 the mask 0u - 1 is all
        // ones, for 0 it is zero. This replaces a branch and relies on unsigned wrap-around.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    // gzip and zlib wrap the same deflate stream, so only the wrapping is exchanged: 4 + 2 bytes
    // go at the front and 4 at the back, 10 in all.
    const QByteArray compressed = qCompress(bytes, 9);
    // qCompress: 4 bytes of length, 2 of zlib header, the deflate stream, 4 of checksum.
    QByteArray gzip = QByteArray::fromHex("1f8b0800000000000003") + compressed.mid(6, compressed.size() - 10);
    // The gzip trailer is the checksum and then the uncompressed length, each as four bytes with
    // the lowest first. A length of 300002 is 0x000493E2 and is appended as E2 93 04 00.
    for (const quint32 value : {crc, quint32(bytes.size())})
        for (int shift = 0; shift < 32; shift += 8)
            gzip.append(char((value >> shift) & 0xFF));
    return gzip;
}

// A file that cannot be opened gives an empty array, so a missing file shows up as a mismatch
// against the expected bytes rather than as an error of its own.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The download folders in `temporary`.
QStringList downloadFolders(const QString& temporary)
{
    // Returns bare names, not paths. Links that lead to folders are listed too, which
    // freshFolderEachTime() relies on for its link entry.
    return QDir(temporary).entryList({UpdateDownload::folderPrefix() % u'*'}, QDir::Dirs | QDir::Hidden);
}

// The target lies in a download folder of its own directly in `temporary`, which only its owner can open.
bool inPrivateFolder(const QString& target, const QString& temporary)
{
    // absolutePath() drops the file name, so this describes the folder around the target; its
    // absoluteDir() below is then the parent, which has to be `temporary` itself and not something
    // deeper.
    const QFileInfo folder(QFileInfo(target).absolutePath());
    // The permissions are compared for equality, so a single group or other bit makes this false.
    // Qt reports the owner and the current user separately; both sets are expected because the
    // user running the test owns the folder.
    return folder.absoluteDir() == QDir(temporary) && folder.fileName().startsWith(UpdateDownload::folderPrefix()) &&
           folder.permissions() == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                    QFile::WriteUser | QFile::ExeUser);
}
} // namespace

// Qt Test calls each private slot as a test. A slot ending in _data fills a table first, and the
// slot of the same name without that ending then runs once per row, reading the columns with
// QFETCH.
class TestUpdateDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Values in a row must follow the order and exact types of the columns, hence the qint64(...)
    // around plain numbers.
    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Zero is the one size written without decimals.
        QTest::newRow("0") << qint64(0) << u"0 B"_s;
        QTest::newRow("1") << qint64(1) << u"1.00 B"_s;
        QTest::newRow("1023") << qint64(1023) << u"1023.00 B"_s;
        QTest::newRow("1024") << qint64(1024) << u"1.00 KB"_s;
        // 1152 / 1024 is exactly 1.125, a tie between 1.12 and 1.13, so this row pins down that
        // ties go up.
        QTest::newRow("1152 rounds up") << qint64(1152) << u"1.13 KB"_s;
        QTest::newRow("1536") << qint64(1536) << u"1.50 KB"_s;
        // The unit is chosen before rounding: 1048575 is below 1024 * 1024 and stays in KB,
        // although 1023.999 is then shown as 1024.00.
        QTest::newRow("1048575") << qint64(1048575) << u"1024.00 KB"_s;
        QTest::newRow("1048576") << qint64(1048576) << u"1.00 MB"_s;
        QTest::newRow("50 MB") << qint64(52428800) << u"50.00 MB"_s;
        // 2^50 bytes are 1024 * 2^40. TB is the largest unit, so the number grows past 1023
        // instead of moving to another one.
        QTest::newRow("1024^5 stays in TB") << (qint64(1) << 50) << u"1024.00 TB"_s;
    }
    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(getFileSizeString(bytes), text);
    }

    // The version text comes from outside and becomes part of a file name, so no version may add a
    // path level of its own.
    void targetStaysInTheTemporaryFolder_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"3.1.0"_s << u"TessaroBrevimo-3.1.0.exe"_s;
        // A pair of dots becomes one underscore and so does each slash: "../../" turns into four
        // underscores. The single dots of 3.1.0 in the row above stay.
        QTest::newRow("climbing") << u"../../Windows/evil"_s << u"TessaroBrevimo-____Windows_evil.exe"_s;
        // The colon and each backslash are replaced as well: "C:\x\..\y" gives C, two underscores,
        // x, three underscores, y.
        QTest::newRow("backslashes and drive") << u"C:\\x\\..\\y"_s << u"TessaroBrevimo-C__x___y.exe"_s;
        // CON alone is a reserved device name on Windows; behind the fixed prefix it is an
        // ordinary file name.
        QTest::newRow("device name") << u"CON"_s << u"TessaroBrevimo-CON.exe"_s;
        QTest::newRow("empty") << u""_s << u"TessaroBrevimo-_.exe"_s;
    }
    void targetStaysInTheTemporaryFolder()
    {
        QFETCH(QString, version);
        QFETCH(QString, name);
        const QString path = UpdateDownload::targetPathFor(u"/tmp/t"_s, version);
        // Turning native separators into slashes lets one expected path serve on Windows too.
        QCOMPARE(QDir::fromNativeSeparators(path), u"/tmp/t/"_s % name);
    }

    // The enum values travel through the table as int and are cast back in the test. `announced`
    // says whether the server tells the size up front.
    void deliveries_data()
    {
        QTest::addColumn<int>("delivery");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("announced");
        QTest::newRow("with length") << int(Delivery::withContentLength) << int(State::finished) << true;
        QTest::newRow("without length") << int(Delivery::withoutContentLength) << int(State::finished) << false;
        QTest::newRow("chunked") << int(Delivery::chunked) << int(State::finished) << false;
    }
    void deliveries()
    {
        QFETCH(int, delivery);
        QFETCH(int, state);
        QFETCH(bool, announced);
        VezOreSimulator simulator;
        QVERIFY(simulator.listen());
        // 200002 bytes in total, the size that total() has to report when the length is announced.
        const QByteArray installer = QByteArray("MZ") + QByteArray(200000, 'x');
        simulator.setInstallerBytes(installer);
        simulator.setInstallerDelivery(Delivery(delivery));
        QTemporaryDir temporary;
        // An earlier, longer download of the same version is removed with its folder, not appended to.
        const QString earlierFolder = temporary.filePath(UpdateDownload::folderPrefix() % u"0123abcd");
        QVERIFY(QDir().mkdir(earlierFolder));
        // This folder gets no lock file, so nothing marks it as in use and the new download may
        // clear it.
        QFile earlier(UpdateDownload::targetPathFor(earlierFolder, u"3.1.0"_s));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(QByteArray(300000, 'o'));
        // Closed before the download starts, so that the old bytes are on disk and no open handle
        // stands in the way of removing the file.
        earlier.close();

        LocalDownload download(temporary.path());
        // Connected before start(), otherwise early progress signals would be missed.
        QSignalSpy progress(&download, &UpdateDownload::progressed);
        download.start(simulator.installerUrl(), u"3.1.0"_s);
        // Waiting for failure as well ends the wait at once when something goes wrong; the
        // comparison below then shows which state was reached.
        QTRY_VERIFY(download.state() == State::finished || download.state() == State::failed);
        QCOMPARE(int(download.state()), state);
        QVERIFY(progress.count() > 0);
        const QString target = download.targetPath();
        QCOMPARE(QFileInfo(target).fileName(), u"TessaroBrevimo-3.1.0.exe"_s);
        QVERIFY2(inPrivateFolder(target, temporary.path()), qPrintable(target));
        // One check for two facts: the earlier folder is gone and the download's own folder is the
        // only one left.
        QCOMPARE(downloadFolders(temporary.path()), QStringList{QFileInfo(download.folder()).fileName()});
        QCOMPARE(fileContent(target), installer);
        // Without a Content-Length, as in the other two deliveries, the size is unknown and
        // total() stays 0.
        QCOMPARE(download.total(), announced ? installer.size() : 0);
        QCOMPARE(download.received(), download.total());
    }

    // A request that gets no answer does not start; a transfer that breaks off or stalls fails. Either way
    // the reason is told, and nothing of the download stays on disk.
    void failures_data()
    {
        // `refused` covers everything before a usable answer has begun, `failed` a transfer that
        // breaks after it has begun. The English reasons are Qt's own network error texts.
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("reason");
        QTest::newRow("closed port") << u"closed"_s << int(State::refused) << u"Connection refused"_s;
        QTest::newRow("no answer") << u"silent"_s << int(State::refused)
                                   << u"Der Server hat nicht rechtzeitig geantwortet."_s;
        QTest::newRow("broken transfer") << u"truncated"_s << int(State::failed) << u"Connection closed"_s;
        QTest::newRow("stalled transfer")
            << u"stalled"_s << int(State::failed) << u"Vom Server sind zu lange keine Daten mehr angekommen."_s;
    }
    void failures()
    {
        QFETCH(QString, server);
        QFETCH(int, state);
        QFETCH(QString, reason);
        VezOreSimulator simulator;
        QVERIFY(simulator.listen());
        simulator.setInstallerBytes(QByteArray("MZ") + QByteArray(200000, 'x'));
        // Matters for the "truncated" row alone; the other rows send the download to a different
        // address.
        simulator.setInstallerDelivery(Delivery::truncated);
        RawResponder responder;
        // Announces 200002 bytes, but the stalled row sends only 5002 of them, so the download
        // keeps waiting for the rest until its stall timeout ends it.
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 200002\r\n\r\n";
        // The stalled row gets the head and the start of a body, while the silent row gets an
        // empty answer. In both the connection is left hanging, so the timeout has to end the
        // wait.
        responder.answerWith(RawResponder::Answer{
            server == u"stalled" ? head + "MZ" + QByteArray(5000, 'x') : QByteArray(), RawResponder::End::hang});
        QUrl address = simulator.installerUrl();
        if (server == u"closed")
        {
            // A port that was just in use and is free now.
            QTcpServer closed;
            // Without a port argument the system picks a free one. The server is destroyed at the
            // end of this block, so nobody listens there when the download connects.
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            address.setPort(closed.serverPort());
        }
        else if (server != u"truncated")
        {
            address = QUrl(u"http://127.0.0.1:%1/downloads/TessaroBrevimo-3.1.0.exe"_s.arg(responder.port()));
        }
        QTemporaryDir temporary;
        LocalDownload download(temporary.path());
        // Short enough to keep the silent and stalled rows quick, and well below the 10 seconds
        // the wait below allows.
        download.setStallTimeout(std::chrono::milliseconds(300));
        download.start(address, u"3.1.0"_s);
        // Leaves the loop on any end state, not just the expected one, so a wrong outcome is
        // reported by the comparison instead of as a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(download.state() != State::preparing && download.state() != State::downloading, 10000);
        QCOMPARE(int(download.state()), state);
        // The reason is kept in one of two places: refusal() for a download that never began,
        // failure() for one that broke off.
        QCOMPARE(state == int(State::refused) ? download.refusal() : download.failure(), reason);
        QCOMPARE(downloadFolders(temporary.path()), QStringList());
    }

    // The body is asked for as it is stored; a server that compresses it anyway is taken as it comes, and
    // the progress never passes the announced size.
    void noContentEncoding()
    {
        const QByteArray installer = QByteArray("MZ") + QByteArray(300000, 'x');
        // The body is much smaller than the 300002 bytes it unpacks to, so counting unpacked bytes
        // would be noticed against the announced size.
        const QByteArray compressed = gzipped(installer);
        RawResponder responder;
        responder.answerWith(RawResponder::Answer{
            RawResponder::http(200, compressed, {"Content-Encoding: gzip", "Content-Type: application/octet-stream"})});
        QTemporaryDir temporary;
        LocalDownload download(temporary.path());
        // Holds the furthest that received() ever got ahead of total(). It starts at 0 and must
        // still be 0 at the end.
        qint64 largest = 0;
        connect(&download, &UpdateDownload::progressed, this,
                [&] { largest = std::max(largest, download.received() - download.total()); });
        download.start(QUrl(u"http://127.0.0.1:%1/x.exe"_s.arg(responder.port())), u"3.1.0"_s);
        QTRY_VERIFY(download.state() != State::preparing && download.state() != State::downloading);
        QCOMPARE(download.state(), State::finished);
        QCOMPARE(responder.requests().size(), 1);
        // Left to itself, Qt asks for compressed content and unpacks it silently, and the byte
        // count would no longer match Content-Length. Setting this header explicitly switches that
        // off.
        QVERIFY2(responder.requests().first().contains("\r\nAccept-Encoding: identity\r\n"),
                 responder.requests().first().constData());
        QCOMPARE(largest, qint64(0));
        QCOMPARE(download.total(), compressed.size());
        // The file holds the gzip bytes exactly as they were sent, not unpacked.
        QCOMPARE(fileContent(download.targetPath()), compressed);
    }

    // The folder of a download whose program still runs is left alone by later downloads, also of
    // another instance; once that program has ended, the next download clears it.
    void folderInUseStays()
    {
        VezOreSimulator simulator;
        QVERIFY(simulator.listen());
        simulator.setInstallerBytes(QByteArray("MZ") + QByteArray(1000, 'x'));
        QTemporaryDir temporary;
        // Left by a program that has ended without releasing its lock.
        const QString abandoned = temporary.filePath(UpdateDownload::folderPrefix() % u"abandoned");
        QVERIFY(QDir().mkdir(abandoned));
        QFile staleLock(QDir(abandoned).filePath(UpdateDownload::lockFileName()));
        QVERIFY(staleLock.open(QIODevice::WriteOnly));
        // The layout QLockFile reads: process id, application name and host name, one per line.
        // The host has to be this machine, because only for a local lock can QLockFile look up
        // whether the process still runs.
        staleLock.write("2147483646\nbrevimo\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        // The content must be on disk before the first download inspects the lock.
        staleLock.close();

        // On the heap so that reset() below can end its life in the middle of the test, standing
        // in for its program having ended.
        auto first = std::make_unique<LocalDownload>(temporary.path());
        first->start(simulator.installerUrl(), u"3.1.0"_s);
        QTRY_COMPARE(first->state(), State::finished);
        QVERIFY(!QFileInfo::exists(abandoned));
        // Held as another running instance holds it.
        const QString held = temporary.filePath(UpdateDownload::folderPrefix() % u"held");
        QVERIFY(QDir().mkdir(held));
        // A separate lock object from those of the downloads. It names a running process, so the
        // lock does not count as stale, unlike the one in the abandoned folder.
        QLockFile otherInstance(QDir(held).filePath(UpdateDownload::lockFileName()));
        QVERIFY(otherInstance.tryLock(0));

        LocalDownload second(temporary.path());
        second.start(simulator.installerUrl(), u"3.1.0"_s);
        QTRY_COMPARE(second.state(), State::finished);
        // `first` is still alive here, so its folder counts as in use even though its download has
        // finished.
        QVERIFY(QFileInfo::exists(first->targetPath()));
        QVERIFY(QFileInfo::exists(held));

        // Copied now, because `first` is null after the reset and can no longer be asked.
        const QString firstFolder = first->folder();
        first.reset();
        // From here nobody holds the first or the held folder, and the third download has to clear
        // both. `second` stays alive, so its folder must survive.
        otherInstance.unlock();
        LocalDownload third(temporary.path());
        third.start(simulator.installerUrl(), u"3.1.0"_s);
        QTRY_COMPARE(third.state(), State::finished);
        QVERIFY(!QFileInfo::exists(firstFolder));
        QVERIFY(!QFileInfo::exists(held));
        QVERIFY(QFileInfo::exists(second.targetPath()));
    }

    void refusedAndCancelled()
    {
        VezOreSimulator simulator;
        QVERIFY(simulator.listen());
        QTemporaryDir temporary;
        VezOreSimulator::Fault notFound;
        notFound.status = 404;
        // Placed on the same path the second half of the test downloads from, so the fault has to
        // be used up by the first request.
        simulator.injectFault("GET", simulator.installerUrl().path(), notFound);
        LocalDownload refused(temporary.path());
        refused.start(simulator.installerUrl(), u"3.1.0"_s);
        QTRY_COMPARE(refused.state(), State::refused);
        QCOMPARE(refused.httpStatus(), 404);
        QCOMPARE(refused.refusal(), u"HTTP Statuscode: 404"_s);
        QVERIFY(downloadFolders(temporary.path()).isEmpty());

        simulator.setInstallerBytes(QByteArray(400000, 'x'));
        // Slows the delivery down, so that cancel() arrives in the middle of the 400000 bytes and
        // not after the last one.
        simulator.setInstallerPieceDelay(50);
        LocalDownload cancelled(temporary.path());
        cancelled.start(simulator.installerUrl(), u"3.1.0"_s);
        QTRY_VERIFY(cancelled.received() > 0);
        cancelled.cancel();
        // Compared without a wait: cancel() changes the state before it returns.
        QCOMPARE(cancelled.state(), State::cancelled);
        const qint64 kept = QFileInfo(cancelled.targetPath()).size();
        // qWait() keeps the event loop running, so data still on its way would be written now if
        // cancel() had left the transfer connected.
        QTest::qWait(200);
        // A new QFileInfo is needed, as an existing one may answer with the size it has cached.
        QCOMPARE(QFileInfo(cancelled.targetPath()).size(), kept);
    }

    // A redirect is followed; one that is not (a loop past the hop limit, no target) is the final answer
    // and refused with its status, instead of leaving the download waiting for a body.
    void redirects_data()
    {
        // `times` is how often the server answers with the redirect before it delivers normally; 0
        // means without end.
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
        // The target is the very address being asked for. With times = 1 the second request gets
        // the installer; with 0 each hop meets the redirect again until the hop limit is reached.
        if (withTarget)
            redirect.headers = {{"Location", simulator.installerUrl().toEncoded()}};
        simulator.injectFault("GET", simulator.installerUrl().path(), redirect);
        QTemporaryDir temporary;
        LocalDownload download(temporary.path());
        download.start(simulator.installerUrl(), u"3.1.0"_s);
        QTRY_VERIFY_WITH_TIMEOUT(download.state() != State::preparing && download.state() != State::downloading, 10000);
        QCOMPARE(int(download.state()), state);
        if (state == int(State::refused))
        {
            // The status is that of the redirect itself, 302 for the loop and 301 for the missing
            // target.
            QCOMPARE(download.httpStatus(), status);
            QVERIFY(!QFile::exists(download.targetPath()));
        }
        else
        {
            QCOMPARE(fileContent(download.targetPath()), simulator.installerBytes());
        }
    }

    // Every download gets a new folder of its own; the folders of earlier ones go, and so does a file an
    // earlier one left in its folder. A name that is taken is never written into.
    void freshFolderEachTime()
    {
        VezOreSimulator simulator;
        QVERIFY(simulator.listen());
        simulator.setInstallerBytes(QByteArray("MZ") + QByteArray(1000, 'x'));
        QTemporaryDir temporary;
        // Left alone: what is no download folder, a download folder that holds a folder, and what a link
        // under a download folder's name leads to.
        QVERIFY(QDir(temporary.path()).mkpath(UpdateDownload::folderPrefix() % u"kept/inner"));
        QFile unrelated(temporary.filePath(u"TessaroBrevimo-3.0.0.exe"_s));
        QVERIFY(unrelated.open(QIODevice::WriteOnly));
        unrelated.close();
        QTemporaryDir elsewhere;
        QFile precious(elsewhere.filePath(u"letter.pdf"_s));
        QVERIFY(precious.open(QIODevice::WriteOnly));
        precious.close();
        // Clearing the folder through this link would delete letter.pdf in the other temporary
        // folder, which is what the last check looks for.
        QVERIFY(QFile::link(elsewhere.path(), temporary.filePath(UpdateDownload::folderPrefix() % u"link")));

        QStringList folders;
        // Each download is destroyed at the end of its round and gives up its folder, so the
        // second round is free to remove the first one's.
        for (int round = 0; round < 2; ++round)
        {
            LocalDownload download(temporary.path());
            download.start(simulator.installerUrl(), u"3.1.0"_s);
            QTRY_COMPARE(download.state(), State::finished);
            QVERIFY(inPrivateFolder(download.targetPath(), temporary.path()));
            folders.append(QFileInfo(download.folder()).fileName());
        }
        QVERIFY(folders[0] != folders[1]);
        QStringList expected{folders[1], UpdateDownload::folderPrefix() % u"kept",
                             UpdateDownload::folderPrefix() % u"link"};
        // Both lists are sorted because the new folder's name is not known in advance and may fall
        // before or after "kept" and "link".
        expected.sort();
        QStringList present = downloadFolders(temporary.path());
        present.sort();
        QCOMPARE(present, expected);
        QVERIFY(unrelated.exists());
        QVERIFY(precious.exists());
    }

    // Addresses from the service: https, or http for this computer only.
    void downloadLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        QTest::addColumn<bool>("loopbackHttp");
        // Shared ending of the refusals that concern the scheme; the rows for a missing server or
        // an invalid address end without it.
        const QString onlyHttps = u"; erlaubt sind nur https-Adressen."_s;
        QTest::newRow("https") << u"https://download.brevimo.de/TessaroBrevimo-3.1.0.exe"_s << QString() << true;
        QTest::newRow("https upper case") << u"HTTPS://download.brevimo.de/x.exe"_s << QString() << true;
        QTest::newRow("http localhost") << u"http://localhost:8080/x.exe"_s << QString() << true;
        QTest::newRow("http 127.0.0.1") << u"http://127.0.0.1/x.exe"_s << QString() << true;
        QTest::newRow("http 127.1.2.3") << u"http://127.1.2.3/x.exe"_s << QString() << true;
        QTest::newRow("http ::1") << u"http://[::1]:1234/x.exe"_s << QString() << true;
        QTest::newRow("http other host") << u"http://download.brevimo.de/x.exe"_s
                                         << u"Die Download-Adresse ist nicht verschlüsselt (http:)"_s + onlyHttps
                                         << true;
        // The host has to match as a whole; merely beginning with "localhost" does not make it
        // this computer.
        QTest::newRow("http host named like loopback")
            << u"http://localhost.example.org/x.exe"_s
            << u"Die Download-Adresse ist nicht verschlüsselt (http:)"_s + onlyHttps << true;
        QTest::newRow("file local") << u"file:///C:/Temp/x.exe"_s
                                    << u"Die Download-Adresse verweist auf eine Datei (file:)"_s + onlyHttps << true;
        QTest::newRow("file on another host")
            << u"file://fileserver/share/x.exe"_s
            << u"Die Download-Adresse verweist auf eine Datei (file:)"_s + onlyHttps << true;
        // Each doubled backslash in the source is one in the text, so the link begins with two,
        // the form of a Windows network path.
        QTest::newRow("UNC path") << u"\\\\fileserver\\share\\x.exe"_s
                                  << u"Die Download-Adresse ist ein Netzwerkpfad"_s + onlyHttps << true;
        QTest::newRow("UNC with slashes")
            << u"//fileserver/share/x.exe"_s << u"Die Download-Adresse ist ein Netzwerkpfad"_s + onlyHttps << true;
        QTest::newRow("ftp") << u"ftp://download.brevimo.de/x.exe"_s
                             << u"Die Download-Adresse hat das Schema ftp:"_s + onlyHttps << true;
        QTest::newRow("smb") << u"smb://fileserver/share/x.exe"_s
                             << u"Die Download-Adresse hat das Schema smb:"_s + onlyHttps << true;
        QTest::newRow("no host") << u"https:///x.exe"_s << u"Die Download-Adresse nennt keinen Server."_s << true;
        QTest::newRow("empty") << QString() << u"Die Download-Adresse ist ungültig."_s << true;
        QTest::newRow("relative") << u"x.exe"_s << u"Die Download-Adresse ist ungültig."_s << true;
        // Builds for use: https only, also on this computer.
        QTest::newRow("http localhost, build without loopback")
            << u"http://localhost:8080/x.exe"_s << u"Die Download-Adresse ist nicht verschlüsselt (http:)"_s + onlyHttps
            << false;
        // Same address form as the accepted ::1 row above; only the last column differs, so the
        // switch alone decides.
        QTest::newRow("http ::1, build without loopback")
            << u"http://[::1]:1234/x.exe"_s << u"Die Download-Adresse ist nicht verschlüsselt (http:)"_s + onlyHttps
            << false;
        QTest::newRow("https, build without loopback") << u"https://download.brevimo.de/x.exe"_s << QString() << false;
    }
    void downloadLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, refusal);
        QFETCH(bool, loopbackHttp);
        // No refusal comes back as an empty optional, which value_or() turns into the empty text
        // of the accepted rows.
        QCOMPARE(UpdateLinks::downloadRefusal(link, loopbackHttp).value_or(QString()), refusal);
    }

    // A redirect is held to the rules of an address, and never leads from https down to http.
    void redirectLinks_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("loopbackHttp");
        QTest::addColumn<QString>("refusal"); // empty: followed
        const QString down = u"Die Download-Adresse leitet von https auf eine unverschlüsselte Adresse (http:) "
                             u"weiter; erlaubt sind nur https-Adressen."_s;
        QTest::newRow("https to https") << u"https://a.brevimo.de/x.exe"_s << u"https://b.brevimo.de/x.exe"_s << false
                                        << QString();
        // The target alone would be accepted in this build. It is refused because the step goes
        // from https down to http.
        QTest::newRow("https to http loopback, allowed build")
            << u"https://a.brevimo.de/x.exe"_s << u"http://127.0.0.1:8080/x.exe"_s << true << down;
        QTest::newRow("https to http") << u"https://a.brevimo.de/x.exe"_s << u"http://b.brevimo.de/x.exe"_s << true
                                       << down;
        // Schemes are compared without regard to case, so mixed spelling does not get around the
        // downgrade rule.
        QTest::newRow("HTTPS to Http") << u"HTTPS://a.brevimo.de/x.exe"_s << u"Http://localhost/x.exe"_s << true
                                       << down;
        QTest::newRow("http loopback to http loopback")
            << u"http://127.0.0.1:1/x.exe"_s << u"http://localhost:2/x.exe"_s << true << QString();
        QTest::newRow("http loopback to https")
            << u"http://127.0.0.1:1/x.exe"_s << u"https://b.brevimo.de/x.exe"_s << true << QString();
        // The target breaks the address rules by itself, so the text names the file scheme and not
        // a downgrade.
        QTest::newRow("https to file") << u"https://a.brevimo.de/x.exe"_s << u"file:///C:/x.exe"_s << true
                                       << u"Die Download-Adresse verweist auf eine Datei (file:); erlaubt sind nur "
                                          u"https-Adressen."_s;
    }
    void redirectLinks()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, loopbackHttp);
        QFETCH(QString, refusal);
        QCOMPARE(UpdateLinks::redirectRefusal(QUrl(from), QUrl(to), loopbackHttp).value_or(QString()), refusal);
    }

    // A refused address is reported like a refused answer, without contacting anyone or writing anything.
    void refusedLinkWritesNothing()
    {
        QTemporaryDir temporary;
        LocalDownload download(temporary.path());
        // Counts state changes from the start, to show that start() itself emits none.
        QSignalSpy states(&download, &UpdateDownload::stateChanged);
        download.start(u"\\\\fileserver\\share\\x.exe"_s, u"3.1.0"_s);
        // Reported from the event loop, once the caller listens.
        QCOMPARE(states.count(), 0);
        QTRY_COMPARE(download.state(), State::refused);
        QVERIFY(download.refusal().startsWith(u"Die Download-Adresse ist ein Netzwerkpfad"_s));
        // Not even the download's own folder has been created, so the address is judged before
        // anything touches the disk.
        QVERIFY(QDir(temporary.path()).isEmpty());
    }

    // A redirect is held to the same rules as the address itself.
    void redirectToRefusedAddress()
    {
        VezOreSimulator simulator;
        QVERIFY(simulator.listen());
        VezOreSimulator::Fault redirect;
        redirect.status = 302;
        // The host is not this computer, so the loopback switch of LocalDownload does not help.
        // The redirect starts from http, which is why the plain "not encrypted" text is expected
        // and not the one about leaving https.
        redirect.headers = {{"Location", "http://download.brevimo.de/TessaroBrevimo-3.1.0.exe"}};
        simulator.injectFault("GET", simulator.installerUrl().path(), redirect);
        QTemporaryDir temporary;
        LocalDownload download(temporary.path());
        download.start(simulator.installerUrl(), u"3.1.0"_s);
        QTRY_COMPARE(download.state(), State::refused);
        QCOMPARE(download.refusal(),
                 u"Die Download-Adresse ist nicht verschlüsselt (http:); erlaubt sind nur https-Adressen."_s);
        QVERIFY(QDir(temporary.path()).isEmpty());
    }

    // Larger than the limit: refused when announced, and stopped (the file removed) when not announced.
    void sizeLimit_data()
    {
        QTest::addColumn<int>("delivery");
        QTest::addColumn<QString>("refusal");
        // 2000 / 1024 is 1.953, shown as 1.95 KB, against a limit of 1024 bytes, shown as 1.00 KB.
        // The unannounced row can name only the limit, as the full size is never learned.
        QTest::newRow("announced") << int(Delivery::withContentLength)
                                   << u"Das Installationsprogramm ist 1.95 KB groß; erlaubt sind höchstens 1.00 KB."_s;
        QTest::newRow("not announced") << int(Delivery::chunked)
                                       << u"Das Installationsprogramm ist größer als 1.00 KB."_s;
    }
    void sizeLimit()
    {
        QFETCH(int, delivery);
        QFETCH(QString, refusal);
        VezOreSimulator simulator;
        QVERIFY(simulator.listen());
        simulator.setInstallerBytes(QByteArray(2000, 'x'));
        simulator.setInstallerDelivery(Delivery(delivery));
        QTemporaryDir temporary;
        LocalDownload download(temporary.path());
        download.setSizeLimit(1024);
        download.start(simulator.installerUrl(), u"3.1.0"_s);
        QTRY_COMPARE(download.state(), State::refused);
        QCOMPARE(download.refusal(), refusal);
        // An announced size can be refused before a target has been chosen, so an empty path is as
        // good as a file that is gone.
        QVERIFY(download.targetPath().isEmpty() || !QFile::exists(download.targetPath()));

        // At the limit exactly: fetched.
        LocalDownload atLimit(temporary.path());
        // The limit is inclusive: exactly 2000 bytes pass. Both kinds of delivery go through this,
        // with the size known up front and with it counted on arrival.
        atLimit.setSizeLimit(2000);
        atLimit.start(simulator.installerUrl(), u"3.1.0"_s);
        QTRY_COMPARE(atLimit.state(), State::finished);
    }

    // The program opens only web addresses from the version answer.
    void informationLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << u"https://www.brevimo.de/neu"_s << true;
        // Plain http is fine for any host here, unlike for downloads, since the page is only shown
        // in a browser.
        QTest::newRow("http") << u"http://www.brevimo.de/neu"_s << true;
        // Handing such an address to the system could start a local program, so everything but
        // http and https is turned down.
        QTest::newRow("file") << u"file:///C:/Windows/System32/calc.exe"_s << false;
        QTest::newRow("file on another host") << u"file://fileserver/share/x.html"_s << false;
        QTest::newRow("mailto") << u"mailto:support@brevimo.de"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::newRow("other program") << u"ms-settings:windowsupdate"_s << false;
        QTest::newRow("relative") << u"neu.html"_s << false;
    }
    void informationLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        QCOMPARE(UpdateLinks::isWebLink(QUrl(link)), opened);
    }
};

// Creates a QCoreApplication without a GUI, which is enough for the event loop that the network
// code needs. The .moc include below is required because a class with Q_OBJECT is defined in this
// .cpp.
QTEST_GUILESS_MAIN(TestUpdateDownload)
#include "tst_update_download.moc"
