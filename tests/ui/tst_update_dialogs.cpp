#include "app/async.h"
#include "label_formats.h"
#include "platform/installer_verifier.h"
#include "ui_helpers.h"
#include "utils/exception.h"
#include "vezore_simulator.h"
#include "widgets/update_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
class FakeVerifier : public InstallerVerifier
{
public:
    std::optional<QString> refusal;
    void verify(const QString&) override
    {
        if (refusal)
            throw Exception(*refusal);
    }
};

struct Outcome
{
    QStringList started;
    QList<int> exits;
    QList<QUrl> opened;
    std::optional<bool> result;
};

QCoro::Task<void> showUpdate(QWidget* parent, VersionData data, UpdateEnvironment environment, Outcome* outcome)
{
    outcome->result = co_await UpdateDialog::showAsync(parent, std::move(data), std::move(environment));
}

QStringList buttonsOf(QDialog* dialog)
{
    QStringList texts;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        texts.append(button->text());
    return texts;
}
} // namespace

class TestUpdateDialogs : public QObject
{
    Q_OBJECT

private:
    QWidget _window;
    QTemporaryDir _temporary;
    VezOreSimulator _simulator;
    std::shared_ptr<FakeVerifier> _verifier;
    Outcome _outcome;

    UpdateEnvironment environment()
    {
        UpdateEnvironment result;
        result.temporaryFolder = _temporary.path();
        result.verifier = _verifier;
        result.startDetached = [this](const QString& path) { _outcome.started.append(path); };
        result.exit = [this](int code) { _outcome.exits.append(code); };
        result.openUrl = [this](const QUrl& address) { _outcome.opened.append(address); };
        return result;
    }

    VersionData data(const QString& status, const QString& recommended, const QString& infoLink = {})
    {
        return VersionData{u"3.0.0"_s, status, recommended, _simulator.installerUrl().toString(),
                           infoLink.isEmpty() ? std::nullopt : std::optional(infoLink)};
    }

    UpdateDialog* open(const VersionData& versionData)
    {
        runDetached(showUpdate(&_window, versionData, environment(), &_outcome));
        return qobject_cast<UpdateDialog*>(QApplication::activeModalWidget());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_simulator.listen());
        _simulator.setVersionVerdict(u"active"_s, u"3.1.0"_s);
        _window.resize(850, 640);
        _window.show();
    }

    void init()
    {
        _verifier = std::make_shared<FakeVerifier>();
        _outcome = Outcome{};
        _simulator.clearFaults();
        _simulator.setInstallerDelivery(VezOreSimulator::InstallerDelivery::withContentLength);
        _simulator.setInstallerPieceDelay(0);
        _simulator.setInstallerBytes(QByteArray("MZ") + QByteArray(50000, 'x'));
    }

    // Closes what a test left open the regular way, so that every awaiting coroutine ends.
    void cleanup() { TestSupport::closeDialogs(); }

    void contents_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("recommended");
        QTest::addColumn<QString>("infoLink");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("versionLines");
        QTest::addColumn<bool>("infoLine");
        QTest::newRow("inactive, same version")
            << u"inactive"_s << u"3.0.0"_s << u"https://www.brevimo.de/neu"_s << u"Update Benachrichtigung"_s
            << QStringList{u"Beenden"_s} << false << false;
        QTest::newRow("inactive, update") << u"inactive"_s << u"3.1.0"_s << u""_s << u"Neue Version verfügbar"_s
                                          << QStringList{u"Jetzt aktualisieren"_s} << true << false;
        QTest::newRow("deprecated, update, empty link")
            << u"deprecated"_s << u"3.1.0"_s << u""_s << u"Neue Version verfügbar"_s
            << QStringList{u"Jetzt aktualisieren"_s, u"Ohne Update fortfahren"_s} << true << false;
        QTest::newRow("active, update, link")
            << u"active"_s << u"3.1.0"_s << u"Siehe https://www.brevimo.de/neu"_s << u"Neue Version verfügbar"_s
            << QStringList{u"Jetzt aktualisieren"_s, u"Ohne Update fortfahren"_s} << true << true;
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
        QCOMPARE(dialog->findChild<QLabel*>(u"updateInstalled"_s) != nullptr, versionLines);
        auto* info = dialog->findChild<QLabel*>(u"updateInfoLink"_s);
        QCOMPARE(info != nullptr, infoLine);
        if (info)
        {
            Q_EMIT info->linkActivated(u"#"_s);
            QCOMPARE(_outcome.opened, QList<QUrl>{QUrl(infoLink)});
        }
        // Escape never dismisses the notice.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
    }

    void continueAndQuit()
    {
        UpdateDialog* dialog = open(data(u"inactive"_s, u"3.0.0"_s));
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateQuit"_s), Qt::LeftButton);
        QCOMPARE(_outcome.exits, QList<int>{0});
        cleanup();
        _outcome.result.reset();
        dialog = open(data(u"deprecated"_s, u"3.0.0"_s));
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateContinue"_s), Qt::LeftButton);
        QTRY_COMPARE(_outcome.result, std::optional(false));
    }

    void downloadAndStartOnce()
    {
        UpdateDialog* dialog = open(data(u"active"_s, u"3.1.0"_s));
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateNow"_s), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<DownloadUpdateDialog*>(QApplication::activeModalWidget()));
        auto* download = qobject_cast<DownloadUpdateDialog*>(QApplication::activeModalWidget());
        auto* start = download->findChild<QPushButton*>(u"downloadStart"_s);
        QTRY_VERIFY(start->isVisible());
        QCOMPARE(download->findChild<QLabel*>(u"downloadHeading"_s)->text(), u"Update erfolgreich heruntergeladen!"_s);
        QCOMPARE(download->findChild<QLabel*>(u"downloadPercent"_s)->text(), u"100%"_s);
        QTest::mouseClick(start, Qt::LeftButton);
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_COMPARE(_outcome.exits, QList<int>{0});
        QCOMPARE(_outcome.started.size(), 1);
        QVERIFY(_outcome.started.first().endsWith(u"TessaroBrevimo-3.1.0.exe"_s));
    }

    void refusedInstallerIsNotStarted()
    {
        _verifier->refusal = u"Die Signatur des Installationsprogramms ist ungültig."_s;
        UpdateDialog* dialog = open(data(u"active"_s, u"3.1.0"_s));
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateNow"_s), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<DownloadUpdateDialog*>(QApplication::activeModalWidget()));
        auto* download = qobject_cast<DownloadUpdateDialog*>(QApplication::activeModalWidget());
        auto* start = download->findChild<QPushButton*>(u"downloadStart"_s);
        QTRY_VERIFY(start->isVisible());
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY(TestSupport::topmost(u"errorDialog"_s));
        QWidget* error = TestSupport::topmost(u"errorDialog"_s);
        QCOMPARE(error->findChild<QLabel*>(u"errorMessage"_s)->text(), u"Das Update konnte nicht gestartet werden!"_s);
        QCOMPARE(error->findChild<QLabel*>(u"errorDetails"_s)->text(),
                 u"Exception: Die Signatur des Installationsprogramms ist ungültig."_s);
        QVERIFY(_outcome.started.isEmpty());
        QVERIFY(_outcome.exits.isEmpty());
        QTest::mouseClick(error->findChild<QPushButton*>(u"errorOk"_s), Qt::LeftButton);
        // The user may try again.
        _verifier->refusal.reset();
        QTRY_VERIFY(!TestSupport::topmost(u"errorDialog"_s));
        QTest::qWait(100);
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_COMPARE(_outcome.started.size(), 1);
    }

    void refusedDownloadAndCancel()
    {
        VezOreSimulator::Fault notFound;
        notFound.status = 404;
        _simulator.injectFault("GET", _simulator.installerUrl().path(), notFound);
        UpdateDialog* dialog = open(data(u"active"_s, u"3.1.0"_s));
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateNow"_s), Qt::LeftButton);
        QTRY_VERIFY(TestSupport::topmost(u"errorDialog"_s));
        QWidget* error = TestSupport::topmost(u"errorDialog"_s);
        QCOMPARE(error->findChild<QLabel*>(u"errorMessage"_s)->text(),
                 u"Der Download konnte nicht gestartet werden."_s);
        QCOMPARE(error->findChild<QLabel*>(u"errorDetails"_s)->text(), u"HTTP Statuscode: 404"_s);
        QTest::mouseClick(error->findChild<QPushButton*>(u"errorOk"_s), Qt::LeftButton);
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);

        // Cancelled mid-way: back at the notice, nothing started.
        _simulator.clearFaults();
        _simulator.setInstallerBytes(QByteArray(200000, 'x'));
        _simulator.setInstallerPieceDelay(100);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateNow"_s), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<DownloadUpdateDialog*>(QApplication::activeModalWidget()));
        auto* download = qobject_cast<DownloadUpdateDialog*>(QApplication::activeModalWidget());
        QTRY_VERIFY(download->download().received() > 0);
        QTest::mouseClick(download->findChild<QPushButton*>(u"downloadCancel"_s), Qt::LeftButton);
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
        QVERIFY(_outcome.started.isEmpty());
    }

    // A redirect that is not followed (here an endless one) is the final answer: the download dialog
    // closes and names its status instead of waiting in "Herunterladen wird vorbereitet".
    void unfollowedRedirectShowsItsStatus()
    {
        VezOreSimulator::Fault loop;
        loop.status = 302;
        loop.headers = {{"Location", _simulator.installerUrl().toEncoded()}};
        loop.times = 0;
        _simulator.injectFault("GET", _simulator.installerUrl().path(), loop);
        UpdateDialog* dialog = open(data(u"active"_s, u"3.1.0"_s));
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateNow"_s), Qt::LeftButton);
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
        const QString recommended = u"<b>3.1.0</b>"_s;
        UpdateDialog* dialog = open(data(u"active"_s, recommended, u"<i>Neu:</i> https://www.brevimo.de/neu"_s));
        auto* version = dialog->findChild<QLabel*>(u"updateRecommended"_s);
        QCOMPARE(version->text(), recommended);
        QCOMPARE(version->textFormat(), Qt::PlainText);
        auto* info = dialog->findChild<QLabel*>(u"updateInfoLink"_s);
        QCOMPARE(info->textFormat(), Qt::RichText);
        QVERIFY2(info->text().contains(u"&lt;i&gt;Neu:&lt;/i&gt;"_s), qPrintable(info->text()));
        QCOMPARE(TestSupport::labelsWithGuessedFormat(dialog), QStringList());
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"updateNow"_s), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<DownloadUpdateDialog*>(QApplication::activeModalWidget()));
        QCOMPARE(TestSupport::labelsWithGuessedFormat(QApplication::activeModalWidget()), QStringList());
    }
};

QTEST_MAIN(TestUpdateDialogs)
#include "tst_update_dialogs.moc"
