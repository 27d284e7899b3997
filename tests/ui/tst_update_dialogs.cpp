/*
 * Drives the update notice and its download dialog through simulated clicks and compares the
 * German texts, buttons, exit codes and started installers with what is expected. Each test builds
 * version data, opens the notice as a coroutine and then works on whichever modal widget is on
 * top: notice, download dialog or error dialog. A simulator serves the installer, and single tests
 * change its bytes, pace or faults, or put another server or address in its place. One fixture and
 * one result field serve the whole run, so settings are restored before each test, and after it
 * the dialogs are closed before the coroutines are awaited.
 */
#include "label_formats.h"
#include "raw_responder.h"
#include "ui/async.h"
#include "ui_fixture.h"
#include "ui_helpers.h"
#include "widgets/updates/update_dialog.h"

#include <QApplication>
#include <QDirIterator>
#include <QHostAddress>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {
// Data and system actions are taken by value, so they live in the coroutine's own frame while it
// is suspended; a reference to a caller's local would dangle there. The target of `result` is
// written only when the notice completes and must outlive the coroutine.
QCoro::Task<void> showUpdate(QWidget* parent, VersionData data, SystemActions system, std::optional<bool>* result)
{
    *result = co_await UpdateDialog::showAsync(parent, std::move(data), std::move(system));
}

// The simulator serves installers over plain http on this computer, which only test builds accept.

// The installers of downloads below `folder`.
QStringList installersIn(const QString& folder)
{
    QStringList found;
    // The filter matches the file name at any depth below the folder. The iterator promises no
    // order, so callers either loop over the list or compare it with an empty one.
    QDirIterator files(folder, {u"TessaroBrevimo-*.exe"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        found.append(files.next());
    return found;
}

// The search goes through the whole object tree and also finds hidden buttons. Comparing the list
// therefore checks which buttons were created and in which order, not merely which are visible.
QStringList buttonsOf(QDialog* dialog)
{
    QStringList texts;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        texts.append(button->text());
    return texts;
}
} // namespace

// Qt Test calls init and cleanup around every test function and every data row, so a row may rely
// on the defaults set there but not on what the row before it left behind.
class TestUpdateDialogs : public QObject
{
    Q_OBJECT

private:
    TestSupport::UiFixture _ui;
    // What the notice completed with.
    std::optional<bool> _result;

    // The first version is fixed at 3.0.0: a recommended 3.0.0 gives a notice without an update,
    // 3.1.0 one with an update. An empty `infoLink` is passed on as no link at all, since a data
    // row can only hold a string.
    VersionData data(const QString& status, const QString& recommended, const QString& infoLink = {})
    {
        return VersionData{u"3.0.0"_s, status, recommended, _ui.simulator.installerUrl().toString(),
                           infoLink.isEmpty() ? std::nullopt : std::optional(infoLink)};
    }

    // Returns null when the active modal widget is not an update notice. Without `system` the
    // fixture's recording actions are used, so that exits and installer starts end up in its
    // lists.
    UpdateDialog* open(const VersionData& versionData, std::optional<SystemActions> system = std::nullopt)
    {
        // The next line looks for the dialog at once, without waiting, so the coroutine has to
        // have shown it by the time this call returns.
        _ui.run(showUpdate(&_ui.window, versionData, system.value_or(_ui.systemActions()), &_result));
        return qobject_cast<UpdateDialog*>(QApplication::activeModalWidget());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the tests, which could not work without the fixture.
        QVERIFY(_ui.start());
        _ui.simulator.setVersionVerdict(u"active"_s, u"3.1.0"_s);
        TestSupport::UiFixture::showWindow(_ui.window);
    }

    void init()
    {
        _ui.reset();
        _result.reset();
        // These three lines undo what single tests change: refusedDownloadAndCancel leaves a delay
        // and larger bytes behind, downloadFailuresAreShown a truncated delivery. The default
        // installer has 2 + 50000 = 50002 bytes.
        _ui.simulator.setInstallerDelivery(VezOreSimulator::InstallerDelivery::withContentLength);
        _ui.simulator.setInstallerPieceDelay(0);
        _ui.simulator.setInstallerBytes(QByteArray("MZ") + QByteArray(50000, 'x'));
    }

    // Closes what a test left open the regular way, so that every awaiting coroutine ends.
    void cleanup()
    {
        // Closing comes first because an open notice keeps its coroutine suspended, and the wait
        // below would then have nothing to wait for. The coroutine must have ended before the next
        // test, as it still writes to `_result`.
        TestSupport::closeDialogs();
        QVERIFY(_ui.waitUntilAllEnded());
        QCOMPARE(_ui.failures(), QStringList());
    }

    void contents_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("recommended");
        QTest::addColumn<QString>("infoLink");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("versionLines");
        QTest::addColumn<bool>("infoLine");
        // This row passes a link and still expects no info line: without an update to offer, the
        // link is not shown.
        QTest::newRow("inactive, same version")
            << u"inactive"_s << u"3.0.0"_s << u"https://www.brevimo.de/neu"_s << u"Update Benachrichtigung"_s
            << QStringList{u"Beenden"_s} << false << false;
        // An inactive version with an update gets no button for going on without it; the
        // deprecated and active rows below do.
        QTest::newRow("inactive, update") << u"inactive"_s << u"3.1.0"_s << u""_s << u"Neue Version verfügbar"_s
                                          << QStringList{u"Jetzt aktualisieren"_s} << true << false;
        QTest::newRow("deprecated, update, empty link")
            << u"deprecated"_s << u"3.1.0"_s << u""_s << u"Neue Version verfügbar"_s
            << QStringList{u"Jetzt aktualisieren"_s, u"Ohne Update fortfahren"_s} << true << false;
        QTest::newRow("active, update, link")
            << u"active"_s << u"3.1.0"_s << u"Siehe https://www.brevimo.de/neu"_s << u"Neue Version verfügbar"_s
            << QStringList{u"Jetzt aktualisieren"_s, u"Ohne Update fortfahren"_s} << true << true;
        // A status the program does not know must not lock the user out: the notice offers to
        // continue, as it does for a version still allowed.
        QTest::newRow("unrecognised") << u"retired"_s << u"3.0.0"_s << u""_s << u"Update Benachrichtigung"_s
                                      << QStringList{u"Ohne Update fortfahren"_s} << false << false;
    }
    void contents()
    {
        QFETCH(QString, status);
        QFETCH(QString, recommended);
        QFETCH(QString, infoLink);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        QFETCH(bool, versionLines);
        QFETCH(bool, infoLine);
        UpdateDialog* dialog = open(data(status, recommended, infoLink));
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(u"updateTitle"_s)->text(), title);
        QCOMPARE(buttonsOf(dialog), buttons);
        // findChild also finds hidden labels, so this tests that the version lines are not created
        // at all when there is no update, rather than merely hidden.
        QCOMPARE(dialog->findChild<QLabel*>(u"updateInstalled"_s) != nullptr, versionLines);
        auto* info = dialog->findChild<QLabel*>(u"updateInfoLink"_s);
        QCOMPARE(info != nullptr, infoLine);
        if (info)
        {
            // The signal carries "#", yet the expected address is the one from the version data.
            // The dialog must therefore open its own stored link and not the target named in the
            // label's markup.
            Q_EMIT info->linkActivated(u"#"_s);
            QCOMPARE(_ui.openedUrls, QList<QUrl>{QUrl(infoLink)});
        }
        // Escape never dismisses the notice.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
    }

    // Where the system's package management brings new versions (this system), the notice names the
    // version to get there and offers no download; a version that may not be used any more can only end.
    void packageManagementOnThisSystem_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("inactive, update") << u"inactive"_s << QStringList{u"Beenden"_s};
        QTest::newRow("deprecated, update") << u"deprecated"_s << QStringList{u"Ohne Update fortfahren"_s};
        QTest::newRow("active, update") << u"active"_s << QStringList{u"Ohne Update fortfahren"_s};
    }
    void packageManagementOnThisSystem()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, buttons);
        // Checks the real system actions, which ties this test to platforms where they do not
        // install updates. The fixture's copy is then set to the same value, so the dialog's
        // behaviour does not hang on the fixture's default.
        QVERIFY(!SystemActions::system().installsUpdates);
        SystemActions system = _ui.systemActions();
        system.installsUpdates = false;
        UpdateDialog* dialog = open(data(status, u"3.1.0"_s), system);
        QVERIFY(dialog);
        QCOMPARE(buttonsOf(dialog), buttons);
        QCOMPARE(dialog->findChild<QLabel*>(u"updatePackages"_s)->text(),
                 u"Die Version 3.1.0 ist über die Paketverwaltung Ihres Systems erhältlich."_s);
        QVERIFY(!dialog->findChild<QPushButton*>(u"updateNow"_s));
        // Only the inactive row has the quit button; in the other two findChild would return null
        // here.
        if (status == u"inactive"_s)
        {
            QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateQuit"_s), Qt::LeftButton);
            QCOMPARE(_ui.exitCodes, QList<int>{0});
        }
    }

    void continueAndQuit()
    {
        UpdateDialog* dialog = open(data(u"inactive"_s, u"3.0.0"_s));
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateQuit"_s), Qt::LeftButton);
        QCOMPARE(_ui.exitCodes, QList<int>{0});
        // Ends the first notice completely before the second opens. Its coroutine may write
        // `_result` while it is being closed, so the field is cleared after this call and not
        // before; otherwise the final comparison could see the first notice's answer.
        cleanup();
        _result.reset();
        dialog = open(data(u"deprecated"_s, u"3.0.0"_s));
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateContinue"_s), Qt::LeftButton);
        // Going on without the update completes the notice with false. The coroutine may resume
        // only on a later turn of the event loop, hence the waiting comparison.
        QTRY_COMPARE(_result, std::optional(false));
    }

    // The update button of `dialog`, then waits until the download has ended and its start
    // button is shown.
    static void downloadFrom(UpdateDialog* dialog, DownloadUpdateDialog*& download, QPushButton*& start)
    {
        // The results go out through reference parameters because the QTRY macros need a function
        // returning void. Their failure leaves only this function, with the pointers possibly
        // still null, so each caller checks currentTestFailed before using them. Having parameters
        // also keeps Qt Test from running this slot as a test.
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateNow"_s), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<DownloadUpdateDialog*>(QApplication::activeModalWidget()));
        download = qobject_cast<DownloadUpdateDialog*>(QApplication::activeModalWidget());
        start = download->findChild<QPushButton*>(u"downloadStart"_s);
        // The start button exists from the beginning and is merely hidden, so finding it proves
        // nothing; its becoming visible marks the end of the download.
        QTRY_VERIFY(start->isVisible());
    }

    void downloadAndStartOnce()
    {
        UpdateDialog* dialog = open(data(u"active"_s, u"3.1.0"_s));
        DownloadUpdateDialog* download = nullptr;
        QPushButton* start = nullptr;
        downloadFrom(dialog, download, start);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(download->findChild<QLabel*>(u"downloadHeading"_s)->text(), u"Update erfolgreich heruntergeladen!"_s);
        QCOMPARE(download->findChild<QLabel*>(u"downloadPercent"_s)->text(), u"100%"_s);
        QTest::mouseClick(start, Qt::LeftButton);
        // The second click falls into the time when the first is still being handled or has just
        // been handled. It must not start the installer again, which the count of 1 below
        // confirms.
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_COMPARE(_ui.exitCodes, QList<int>{0});
        QCOMPARE(_ui.startedInstallers.size(), 1);
        // Only the end of the path is compared, since the folder holding the download is not
        // fixed.
        QVERIFY(_ui.startedInstallers.first().endsWith(u"TessaroBrevimo-3.1.0.exe"_s));
        QCOMPARE(_ui.startedVersions, QStringList{u"3.1.0"_s});
    }

    void refusedInstallerIsNotStarted()
    {
        // The fixture's start action fails with this text for as long as it is set. The error
        // dialog is expected to show it with "Exception: " in front.
        _ui.installerRefusal = u"Die Signatur des Installationsprogramms ist ungültig."_s;
        UpdateDialog* dialog = open(data(u"active"_s, u"3.1.0"_s));
        DownloadUpdateDialog* download = nullptr;
        QPushButton* start = nullptr;
        downloadFrom(dialog, download, start);
        if (QTest::currentTestFailed())
            return;
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY(TestSupport::topmost(u"errorDialog"_s));
        QWidget* error = TestSupport::topmost(u"errorDialog"_s);
        QCOMPARE(error->findChild<QLabel*>(u"errorMessage"_s)->text(), u"Das Update konnte nicht gestartet werden!"_s);
        QCOMPARE(error->findChild<QLabel*>(u"errorDetails"_s)->text(),
                 u"Exception: Die Signatur des Installationsprogramms ist ungültig."_s);
        QVERIFY(_ui.startedInstallers.isEmpty());
        QVERIFY(_ui.exitCodes.isEmpty());
        QTest::mouseClick(error->findChild<QPushButton*>(u"errorOk"_s), Qt::LeftButton);
        // The user may try again.
        _ui.installerRefusal.reset();
        QTRY_VERIFY(!TestSupport::topmost(u"errorDialog"_s));
        // Pressed until the dialog, done with the failure, starts the installer.
        const auto pressStart = [&] {
            QTest::mouseClick(start, Qt::LeftButton);
            return _ui.startedInstallers.size();
        };
        // QTRY_COMPARE evaluates its expression again on every poll, so each poll presses the
        // button once more. Presses that come too early leave the count at 0, and one that follows
        // the start must not raise it to 2. `start` is still valid because a failed start leaves
        // the download dialog open.
        QTRY_COMPARE(pressStart(), 1);
    }

    void refusedDownloadAndCancel()
    {
        VezOreSimulator::Fault notFound;
        notFound.status = 404;
        _ui.simulator.injectFault("GET", _ui.simulator.installerUrl().path(), notFound);
        UpdateDialog* dialog = open(data(u"active"_s, u"3.1.0"_s));
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateNow"_s), Qt::LeftButton);
        QTRY_VERIFY(TestSupport::topmost(u"errorDialog"_s));
        QWidget* error = TestSupport::topmost(u"errorDialog"_s);
        QCOMPARE(error->findChild<QLabel*>(u"errorMessage"_s)->text(),
                 u"Der Download konnte nicht gestartet werden."_s);
        QCOMPARE(error->findChild<QLabel*>(u"errorDetails"_s)->text(), u"HTTP Statuscode: 404"_s);
        QTest::mouseClick(error->findChild<QPushButton*>(u"errorOk"_s), Qt::LeftButton);
        // Waits until both the error and the download dialog are gone; the next click has to reach
        // the notice.
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);

        // Cancelled mid-way: back at the notice, nothing started.
        _ui.simulator.clearFaults();
        _ui.simulator.setInstallerBytes(QByteArray(200000, 'x'));
        // The delay between pieces keeps the larger transfer running long enough to be cancelled;
        // at full speed it could be finished before the click.
        _ui.simulator.setInstallerPieceDelay(100);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateNow"_s), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<DownloadUpdateDialog*>(QApplication::activeModalWidget()));
        auto* download = qobject_cast<DownloadUpdateDialog*>(QApplication::activeModalWidget());
        // Waiting for the first bytes makes sure that a running transfer is cancelled and not
        // merely its preparation.
        QTRY_VERIFY(download->download().received() > 0);
        QTest::mouseClick(download->findChild<QPushButton*>(u"downloadCancel"_s), Qt::LeftButton);
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
        QVERIFY(_ui.startedInstallers.isEmpty());
    }

    // An installer address that is not https is not fetched: the error names the reason, and the user is
    // back at the notice.
    void refusedLinkIsNamed()
    {
        VersionData versionData = data(u"active"_s, u"3.1.0"_s);
        // Replaces the simulator's address, the one data() fills in, with a link to a file. The
        // details below must name that kind of address, so the refusal comes from checking the
        // link and not from a failed fetch.
        versionData.recommendedVersionDownloadLink = u"file://fileserver/share/TessaroBrevimo-3.1.0.exe"_s;
        UpdateDialog* dialog = open(versionData);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateNow"_s), Qt::LeftButton);
        QTRY_VERIFY(TestSupport::topmost(u"errorDialog"_s));
        QWidget* error = TestSupport::topmost(u"errorDialog"_s);
        QCOMPARE(error->findChild<QLabel*>(u"errorMessage"_s)->text(),
                 u"Der Download konnte nicht gestartet werden."_s);
        QCOMPARE(error->findChild<QLabel*>(u"errorDetails"_s)->text(),
                 u"Die Download-Adresse verweist auf eine Datei (file:); erlaubt sind nur https-Adressen."_s);
        QTest::mouseClick(error->findChild<QPushButton*>(u"errorOk"_s), Qt::LeftButton);
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
        QVERIFY(_ui.startedInstallers.isEmpty());
    }

    // A redirect that is not followed (here an endless one) is the final answer: the download dialog
    // closes and names its status instead of waiting in "Herunterladen wird vorbereitet".
    void unfollowedRedirectShowsItsStatus()
    {
        VezOreSimulator::Fault loop;
        loop.status = 302;
        // The answer points back to the path it is given for, so every hop ends in the same 302.
        // With `times` at 0 the fault does not wear off, and the loop never reaches the installer.
        loop.headers = {{"Location", _ui.simulator.installerUrl().toEncoded()}};
        loop.times = 0;
        _ui.simulator.injectFault("GET", _ui.simulator.installerUrl().path(), loop);
        _ui.allowRepeatedRequests(); // the download follows the loop up to its hop limit
        UpdateDialog* dialog = open(data(u"active"_s, u"3.1.0"_s));
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateNow"_s), Qt::LeftButton);
        // Twice the default wait of five seconds, because the whole chain of redirects has to run
        // before the error appears.
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::topmost(u"errorDialog"_s), 10000);
        QWidget* error = TestSupport::topmost(u"errorDialog"_s);
        QCOMPARE(error->findChild<QLabel*>(u"errorMessage"_s)->text(),
                 u"Der Download konnte nicht gestartet werden."_s);
        QCOMPARE(error->findChild<QLabel*>(u"errorDetails"_s)->text(), u"HTTP Statuscode: 302"_s);
        QTest::mouseClick(error->findChild<QPushButton*>(u"errorOk"_s), Qt::LeftButton);
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
    }

    // The version texts and the info link come from the service: shown as they read, the link line
    // being the one text with markup of the program's own.
    void serviceTextsStayPlain()
    {
        // Differs from 3.0.0, so the notice shows it as an update, and contains markup that would
        // vanish from the text if the label interpreted it.
        const QString recommended = u"<b>3.1.0</b>"_s;
        UpdateDialog* dialog = open(data(u"active"_s, recommended, u"<i>Neu:</i> https://www.brevimo.de/neu"_s));
        auto* version = dialog->findChild<QLabel*>(u"updateRecommended"_s);
        QCOMPARE(version->text(), recommended);
        QCOMPARE(version->textFormat(), Qt::PlainText);
        auto* info = dialog->findChild<QLabel*>(u"updateInfoLink"_s);
        // This label needs rich text for its link, so the service's part has to be escaped: "<i>"
        // must arrive as "&lt;i&gt;". Otherwise the service could put markup of its own into the
        // notice.
        QCOMPARE(info->textFormat(), Qt::RichText);
        QVERIFY2(info->text().contains(u"&lt;i&gt;Neu:&lt;/i&gt;"_s), qPrintable(info->text()));
        // A QLabel left at its default format guesses from the text whether it is markup. Neither
        // this dialog nor the download dialog below may leave a label to that guess.
        QCOMPARE(TestSupport::labelsWithGuessedFormat(dialog), QStringList());
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateNow"_s), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<DownloadUpdateDialog*>(QApplication::activeModalWidget()));
        QCOMPARE(TestSupport::labelsWithGuessedFormat(QApplication::activeModalWidget()), QStringList());
    }

    // A download that does not start or breaks off closes the download dialog and says so, with the
    // reason as details, over the update dialog; nothing of it stays on disk.
    void downloadFailuresAreShown_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details"); // the beginning of the details
        // The two messages separate a failure before any answer has come, as with a refused
        // connection or handshake, from one after the transfer has begun.
        const QString notStarted = u"Der Download konnte nicht gestartet werden."_s;
        const QString broken = u"Der Download wurde unterbrochen."_s;
        QTest::newRow("closed port") << u"closed"_s << notStarted << u"Connection refused"_s;
        QTest::newRow("TLS handshake refused") << u"tls"_s << notStarted << u"SSL handshake failed"_s;
        QTest::newRow("broken transfer") << u"truncated"_s << broken << u"Connection closed"_s;
        QTest::newRow("stalled transfer")
            << u"stalled"_s << broken << u"Vom Server sind zu lange keine Daten mehr angekommen."_s;
    }
    void downloadFailuresAreShown()
    {
        QFETCH(QString, server);
        QFETCH(QString, message);
        QFETCH(QString, details);
        // Installers from earlier tests may still lie in the shared profile and would spoil the
        // check for leftovers below. The list is complete before the loop begins, so removing
        // folders does not disturb the search.
        for (const QString& earlier : installersIn(_ui.profile.path()))
            QVERIFY(QDir(QFileInfo(earlier).absolutePath()).removeRecursively());
        _ui.simulator.setInstallerBytes(QByteArray("MZ") + QByteArray(200000, 'x'));
        _ui.simulator.setInstallerDelivery(VezOreSimulator::InstallerDelivery::truncated);
        RawResponder responder;
        // The header announces 200002 bytes, but only 2 + 5000 = 5002 follow before the connection
        // hangs. The client keeps waiting for the other 195000 until its stall timeout ends the
        // download.
        responder.answerWith(RawResponder::Answer{
            "HTTP/1.1 200 OK\r\nContent-Length: 200002\r\n\r\nMZ" + QByteArray(5000, 'x'), RawResponder::End::hang});
        // Answers the client's greeting with the alert "handshake failure", as a server does that refuses the
        // connection.
        QTcpServer refusingTls;
        QVERIFY(refusingTls.listen(QHostAddress::LocalHost));
        // The lambda holds the local server by reference. That works because the server is also
        // the sender: its destruction at the end of the function removes the connection.
        connect(&refusingTls, &QTcpServer::newConnection, this, [&refusingTls] {
            QTcpSocket* socket = refusingTls.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write(QByteArray::fromHex("15030300020228"));
                socket->disconnectFromHost();
            });
        });
        // The "truncated" row matches none of the branches below and keeps this address, where the
        // simulator breaks off the delivery as set above.
        QUrl address = _ui.simulator.installerUrl();
        if (server == u"closed")
        {
            // Listening obtains a free port from the system, and leaving this block closes it
            // again. The port must be read before that; afterwards nothing listens there and the
            // connection is refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            address.setPort(closed.serverPort());
        }
        else if (server == u"tls")
        {
            address = QUrl(u"https://127.0.0.1:%1/x.exe"_s.arg(refusingTls.serverPort()));
        }
        else if (server == u"stalled")
        {
            address = QUrl(u"http://127.0.0.1:%1/x.exe"_s.arg(responder.port()));
        }
        VersionData versionData = data(u"active"_s, u"3.1.0"_s);
        versionData.recommendedVersionDownloadLink = address.toString();
        UpdateDialog* dialog = open(versionData);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateNow"_s), Qt::LeftButton);
        // Only this row touches the running download, to cut its stall timeout to 200 ms so that
        // the test need not sit out the regular one. In the other rows the download dialog may
        // already have closed by now.
        if (server == u"stalled")
        {
            QTRY_VERIFY(qobject_cast<DownloadUpdateDialog*>(QApplication::activeModalWidget()));
            auto* download = qobject_cast<DownloadUpdateDialog*>(QApplication::activeModalWidget());
            download->download().setStallTimeout(std::chrono::milliseconds(200));
        }
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::topmost(u"errorDialog"_s), 10000);
        QWidget* error = TestSupport::topmost(u"errorDialog"_s);
        QCOMPARE(error->findChild<QLabel*>(u"errorMessage"_s)->text(), message);
        const QString shown = error->findChild<QLabel*>(u"errorDetails"_s)->text();
        // Only the beginning is compared, since the rest of a network error's text can vary.
        QVERIFY2(shown.startsWith(details), qPrintable(shown));
        // Checked while the error is still open: the partial file has to be gone by the time the
        // user reads the message, not only after it is dismissed.
        QCOMPARE(installersIn(_ui.profile.path()), QStringList());
        QTest::mouseClick(error->findChild<QPushButton*>(u"errorOk"_s), Qt::LeftButton);
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
        QVERIFY(_ui.startedInstallers.isEmpty());
    }

    // The installer is checked and started off the UI thread: the window stays responsive while the check
    // waits, the buttons stay inert, and the program ends once it has started.
    void installerStartsOffTheUiThread()
    {
        // The flags and the semaphore are shared with a lambda that runs on another thread. If a
        // check fails and this function returns early, the lambda's copies keep them alive until
        // it is done.
        auto entered = std::make_shared<std::atomic<bool>>(false);
        // Starts as true, so the check below can succeed only if the action really ran and found
        // itself on another thread.
        auto onUiThread = std::make_shared<std::atomic<bool>>(true);
        auto release = std::make_shared<QSemaphore>();
        SystemActions system = _ui.systemActions();
        // The fixture's own action is kept and called at the end of the replacement, so the
        // started installer is still recorded.
        const auto record = system.startInstaller;
        system.startInstaller = [=](const QString& path, const QString& version) {
            *onUiThread = QThread::currentThread() == qApp->thread();
            *entered = true;
            // Bounded, so that a check on the UI thread cannot hang the test for good.
            release->tryAcquire(1, 5000);
            record(path, version);
        };
        UpdateDialog* dialog = open(data(u"active"_s, u"3.1.0"_s), system);
        DownloadUpdateDialog* download = nullptr;
        QPushButton* start = nullptr;
        downloadFrom(dialog, download, start);
        if (QTest::currentTestFailed())
            return;
        QTest::mouseClick(start, Qt::LeftButton);
        // `entered` is set after `onUiThread`, so once it reads true the other flag holds its
        // final value.
        QTRY_VERIFY(*entered);
        QVERIFY(!*onUiThread);
        // While the check runs: the event loop serves the window, and neither button nor Escape acts.
        QTest::mouseClick(start, Qt::LeftButton);
        QTest::mouseClick(download->findChild<QPushButton*>(u"downloadCancel"_s), Qt::LeftButton);
        QTest::keyClick(download, Qt::Key_Escape);
        QCOMPARE(QApplication::activeModalWidget(), download);
        QVERIFY(_ui.exitCodes.isEmpty());
        // Released only after the checks above, which need the action to be still blocked. From
        // here the installer is recorded and the program ends; waiting for the exit code first
        // means that the list is complete when it is read.
        release->release();
        QTRY_COMPARE(_ui.exitCodes, QList<int>{0});
        QCOMPARE(_ui.startedInstallers.size(), 1);
    }
};

QTEST_MAIN(TestUpdateDialogs)
#include "tst_update_dialogs.moc"
