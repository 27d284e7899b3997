/*
 * Drives the whole program through its widgets against a simulated fax service and checks
 * starting, failing, composing, closing and the keyboard focus. A typical test stores accounts or
 * sets a fault first, then calls start(), which builds window and app, and waits with the QTRY_
 * macros for the screen or dialog the event loop brings up. The shared fixture holds the profile
 * folder, the simulator, the recorded exit codes and the opened addresses; init() resets it and
 * cleanup() takes app and window down. Order counts at the end: the language and look set by one
 * test stay in force for the one after it.
 */
#include "app/home_screen.h"
#include "app/my_app.h"
#include "app/splash_screen.h"
#include "app/window_setup.h"
#include "fake_legacy_key_source.h"
#include "label_formats.h"
#include "missing_piece.h"
#include "platform/sodium_secret_protection.h"
#include "platform/system_info.h"
#include "platform/window_stacking.h"
#include "providers/config.h"
#include "providers/input_file_provider.h"
#include "screens/main_screen.h"
#include "screens/missing_config_screen.h"
#include "task_helpers.h"
#include "tmpfs_mount.h"
#include "ui/async.h"
#include "ui/navigator.h"
#include "ui_fixture.h"
#include "ui_helpers.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "widgets/creation/create_job_tab.h"
#include "widgets/creation/recipients_form.h"
#include "widgets/kit/theme.h"
#include "widgets/preview/small_preview.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {
// Both keys are registered with the simulator in initTestCase(). Two are needed so that a test can
// tell an added or imported account from the one entered or stored by itself.
const QString validKey = u"K4nzl31K3y000000000000000000000a"_s;
const QString secondKey = u"Zw31tK3y000000000000000000000000"_s;

// Counts the times a widget is hidden.
class HideCounter : public QObject
{
public:
    // Runs from zero and is not reset, so one counter serves one observation.
    int count = 0;

protected:
    // Counts and passes on: the base class returns false, so the watched widget still handles its
    // own hide event.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

// The whole program from its app root on, against the service simulator, with the store in a
// temporary folder and the end of the process recorded instead of carried out.
class TestAppShell : public QObject
{
    Q_OBJECT

private:
    // Declared before the window and the app and therefore destroyed after them: the app is given
    // a pointer to the fixture's clients.
    TestSupport::UiFixture _ui;
    // Shared with the app through its options. A test fills in the old keys before start(); init()
    // puts a fresh source without keys in its place.
    std::shared_ptr<FakeLegacyKeySource> _legacy;
    // The app gets this window as a bare pointer and must not outlive it. Declaring the window
    // before the app gives the right order of destruction even without cleanup().
    std::unique_ptr<QWidget> _window;
    std::unique_ptr<MyApp> _app;
    // The store the program is started with, when not the fixture's.
    QString _settingsPath;

    // Returns while the splash screen is still in front, so callers wait for the screen they need.
    // Without an input the program starts with no print job. Call it once per test: a second call
    // would replace the window first, while the earlier app still refers to it. The returned
    // pointer stays owned by the fixture member and is valid until cleanup().
    MyApp* start(std::optional<QString> input = std::nullopt)
    {
        _window = std::make_unique<QWidget>();
        MyApp::Options options = _ui.appOptions(_legacy);
        if (!_settingsPath.isEmpty())
            options.settingsPath = _settingsPath;
        _app = std::make_unique<MyApp>(std::move(input), &_ui.clients, std::move(options), _window.get());
        _window->resize(MyApp::windowWidth, MyApp::windowHeight);
        _window->show();
        return _app.get();
    }

    // Asked anew at each use, because the home screen exchanges its screens: a pointer kept across
    // a change from one to the next may dangle. Needs start() to have run.
    QWidget* screen() const { return _app->homeScreen()->currentScreen(); }

    // Needs the main screen in front, as the cast is not checked; callers wait for it first. The
    // titles come in tab order, so a comparison checks their sequence too.
    QStringList tabTitles() const
    {
        QStringList titles;
        QTabWidget* tabs = qobject_cast<MainScreen*>(screen())->tabs();
        for (int index = 0; index < tabs->count(); ++index)
            titles << tabs->tabText(index);
        return titles;
    }

    // A missing button marks the test as failed, but QVERIFY2 returns from this helper only and
    // the calling test runs on. The click is delivered at once; a dialog it opens still has to be
    // waited for.
    static void click(QWidget* parent, const QString& name)
    {
        auto* button = parent->findChild<QAbstractButton*>(name);
        QVERIFY2(button, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // A print job in the profile, named the way the printer side names its files.
    QString printJob()
    {
        const QString path = _ui.profile.filePath(u"Rundschreiben-42.pdf"_s);
        // QFile::copy() does not overwrite, so a copy that is already there is used as it is.
        if (!QFile::exists(path))
            QFile::copy(QStringLiteral(BREVIMO_SAMPLE_PDF), path);
        return path;
    }

    // The main screen's job creation tab, once it is there.
    CreateJobTab* createJobTab() const
    {
        CreateJobTab* tab = nullptr;
        // On failure QTRY_VERIFY leaves with a bare return, which a function with a result does
        // not allow; the void lambda takes that return. A timeout thus ends the lambda only, and
        // callers check the pointer themselves. The search is repeated on each try, since the tab
        // may appear later than its screen.
        [&] { QTRY_VERIFY((tab = screen()->findChild<CreateJobTab*>()) && qobject_cast<MainScreen*>(screen())); }();
        return tab;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once; if it fails, Qt Test runs none of the test functions.
        QVERIFY(_ui.start());
        _ui.simulator.addAccount(validKey, u"Kanzlei Berger"_s);
        _ui.simulator.addAccount(secondKey, u"Zweitkonto"_s);
        // Tests close the program's window; the test run goes on.
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }

    // Runs before each test function and each data row, so that an old key, a version verdict or a
    // store path set by one does not reach the next. The verdict "active" lets a start go through
    // without a dialog; tests that want another one set it before start().
    void init()
    {
        _ui.reset();
        _legacy = std::make_shared<FakeLegacyKeySource>();
        _legacy->mainKeyExists = false;
        _ui.simulator.setVersionVerdict(u"active"_s, u"3.0.0"_s);
        _settingsPath.clear();
    }

    // Runs after failed tests as well, so it cannot count on dialogs having been answered. Dialogs
    // go first, then the app, then the window the app refers to. The short wait gives queued
    // events and deferred deletions a turn before the next test sets up its own program.
    void cleanup()
    {
        TestSupport::closeDialogs();
        _app.reset();
        _window.reset();
        QTest::qWait(20);
    }

    void splashGoesOnWithoutDialog()
    {
        _ui.storeAccounts({ApiAccount::create(u"Kanzlei Berger"_s, validKey)});
        start();
        auto* splash = qobject_cast<SplashScreen*>(screen());
        QVERIFY(splash);
        // The program's picture is the window's icon (read from its PNG by name).
        QCOMPARE(_window->windowIcon().pixmap(128, 128).size(), QSize(128, 128));
        // Nothing has waited since start(), so the first status text still stands; the next one
        // comes only with the event loop and has to be waited for.
        QCOMPARE(splash->statusText(), u"Lade Konfiguration ..."_s);
        QTRY_COMPARE(splash->statusText(), u"Überprüfe Version ..."_s);
        QTRY_VERIFY(qobject_cast<MainScreen*>(screen()));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(_ui.exitCodes.isEmpty());
        // One version check, without an account key, with the installed version (the job list, in front
        // without a print job, asks for its jobs afterwards).
        QList<VezOreSimulator::RecordedRequest> checks;
        // Filtered by path, as the number of all requests would depend on how far the job list has
        // got by now.
        for (const auto& request : _ui.simulator.requests())
            if (request.path.endsWith("service/checkVersion"))
                checks.append(request);
        QCOMPARE(checks.size(), 1);
        QVERIFY(checks.first().target.contains("3.0.0"));
    }

    // The verdict has to be set before start(), because the version check is part of starting. The
    // dialog holds the program on the splash screen with the text of the check still showing; only
    // the answer "continue" brings up the main screen, and no exit code is recorded.
    void deprecatedVersionAsksFirst()
    {
        _ui.storeAccounts({ApiAccount::create(u"Kanzlei Berger"_s, validKey)});
        _ui.simulator.setVersionVerdict(u"deprecated"_s, u"3.1.0"_s);
        start();
        QTRY_VERIFY(TestSupport::topmost(u"updateDialog"_s));
        QVERIFY(qobject_cast<SplashScreen*>(screen()));
        QCOMPARE(qobject_cast<SplashScreen*>(screen())->statusText(), u"Überprüfe Version ..."_s);
        click(TestSupport::topmost(u"updateDialog"_s), u"updateContinue"_s);
        QTRY_VERIFY(qobject_cast<MainScreen*>(screen()));
        QVERIFY(_ui.exitCodes.isEmpty());
    }

    // The column "fault" chooses the branch in failedStartEnds(). {store} and {folder} are
    // placeholders filled in there, since the temporary paths are known only at run time. The
    // details need only be contained in the dialog's text, so a row may give a part such as
    // "Connection refused".
    void failedStartEnds_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details");
        // Shared by three rows: different causes give the user the same message, and only the
        // details tell them apart.
        const QString noConnection = u"Konnte keine Verbindung zum Brevimo aufbauen.\nBitte überprüfen Sie Ihre "
                                     u"Internetverbindung und versuchen es erneut."_s;
        QTest::newRow("no network") << u"closed port"_s << noConnection << u"Connection refused"_s;
        QTest::newRow("service error") << u"status 500"_s << noConnection << u"VezOreException"_s;
        // Refused before any request is made, while the client is being made.
        QTest::newRow("service address refused")
            << u"plain http"_s << noConnection << u"Exception: Die Adresse des Faxdienstes"_s;
        QTest::newRow("unreadable store") << u"bad store"_s
                                          << u"Die Konfiguration konnte nicht geladen werden.\nBitte wenden Sie "
                                             u"sich an den Support."_s
                                          << u"FormatException: Missing key: apiKey\nEinstellungsdatei: {store}"_s;
        // A first start (no store yet) in a data folder nobody can write: the legacy import cannot store
        // its result.
        QTest::newRow("read-only data folder") << u"read-only"_s
                                               << u"Die Konfiguration konnte nicht geladen werden.\nBitte wenden Sie "
                                                  u"sich an den Support."_s
                                               << u"Exception: Die Einstellungsdatei {store} kann nicht geschrieben "
                                                  u"werden (keine Schreibberechtigung im Ordner {folder})."_s;
    }
    // Sets up one fault, starts, and checks that the program ends with code 1, but only once the
    // error dialog has been answered.
    void failedStartEnds()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(QString, details);
        QByteArray storeBefore;
        // Declared outside the branch so that the mount lasts to the end of the test; inside it,
        // the folder would be unmounted again before start().
        std::unique_ptr<TestSupport::TmpfsMount> mount;
        if (fault == u"read-only"_s)
        {
            const QString folder = _ui.profile.filePath(u"nur-lesen"_s);
            mount = std::make_unique<TestSupport::TmpfsMount>(folder, 4);
            SKIP_UNLESS_MOUNTED(*mount);
            // A read-only file system refuses writes even to root, whom permission bits would not
            // stop, so the row works for a test run under root too.
            QVERIFY(mount->makeReadOnly());
            _settingsPath = folder % u"/brevimo.ini"_s;
            // Only this row names a folder; {store} is replaced further down for all rows.
            details.replace(u"{folder}"_s, folder);
        }
        else if (fault == u"closed port"_s)
        {
            _ui.pointAtClosedPort();
        }
        else if (fault == u"plain http"_s)
        {
            qputenv("BREVIMO_API_URL", "http://vezore.example.org/v3.0/rest");
        }
        else if (fault == u"status 500"_s)
        {
            VezOreSimulator::Fault down;
            down.status = 500;
            _ui.simulator.injectFault("GET", u"service/checkVersion"_s, down);
        }
        else
        {
            // This branch stands for "bad store", the one fault not named above. A row with a new
            // fault needs a branch of its own, or it would end up here.
            QFile file(_ui.settingsPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // In the file this reads accounts="{\"name\":\"A\"}", which the INI format unescapes
            // to the JSON object {"name":"A"}. It parses, but has no apiKey, hence the expected
            // "Missing key: apiKey". The file is closed, and so written out, when it goes out of
            // scope before start().
            storeBefore = "[General]\naccounts=\"{\\\"name\\\":\\\"A\\\"}\"\n";
            file.write(storeBefore);
        }
        details.replace(u"{store}"_s, _settingsPath.isEmpty() ? _ui.settingsPath() : _settingsPath);
        start();
        QTRY_VERIFY(TestSupport::topmost(u"errorDialog"_s));
        auto* dialog = TestSupport::topmost(u"errorDialog"_s);
        QCOMPARE(dialog->findChild<QLabel*>(u"errorMessage"_s)->text(), message);
        QVERIFY2(dialog->findChild<QLabel*>(u"errorDetails"_s)->text().contains(details),
                 qPrintable(dialog->findChild<QLabel*>(u"errorDetails"_s)->text()));
        // The dialog alone must not end the program: the code is recorded after the click, not
        // before.
        QVERIFY(_ui.exitCodes.isEmpty());
        click(dialog, u"errorOk"_s);
        QTRY_COMPARE(_ui.exitCodes, QList<int>{1});
        // Filled only for "bad store". A store that could not be read must be left byte for byte
        // as it was, or a failed start would destroy the accounts in it.
        if (!storeBefore.isEmpty())
        {
            QFile file(_ui.settingsPath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), storeBefore);
        }
    }

    // An empty optional stands for a start without a document. The print job's path is only
    // compared as text with what the tab was given; the document's content plays no part here.
    void tabsFollowTheInputDocument_data()
    {
        QTest::addColumn<std::optional<QString>>("input");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("no document") << std::optional<QString>() << QStringList{u"Aufträge"_s};
        QTest::newRow("print job") << std::optional(u"C:\\Spool\\Rechnung-12.pdf"_s)
                                   << QStringList{u"Versenden"_s, u"Aufträge"_s};
    }
    void tabsFollowTheInputDocument()
    {
        QFETCH(std::optional<QString>, input);
        QFETCH(QStringList, tabs);
        _ui.storeAccounts({ApiAccount::create(u"Kanzlei Berger"_s, validKey)});
        start(input);
        QTRY_VERIFY(qobject_cast<MainScreen*>(screen()));
        QCOMPARE(tabTitles(), tabs);
        // The first tab is in front in both rows: "Versenden" with a document, the job list
        // without one.
        QCOMPARE(qobject_cast<MainScreen*>(screen())->tabs()->currentIndex(), 0);
        if (!input)
            return;
        QTRY_VERIFY(screen()->findChild<CreateJobTab*>());
        QCOMPARE(screen()->findChild<CreateJobTab*>()->pdfPath(), *input);
        // After a submission the document is gone, and so is its tab.
        _app->context().inputFile->setInputFile(std::nullopt);
        QCOMPARE(tabTitles(), QStringList{u"Aufträge"_s});
        // The titles change at once, while the tab's widget may be deleted a little later;
        // therefore the titles are compared directly and the widget is waited for.
        QTRY_VERIFY(!screen()->findChild<CreateJobTab*>());
    }

    // The ending .txt is what is refused, as the details show. The main screen's creation tab must
    // not appear beside the error, and as with a failed start the program ends with code 1 only
    // after the dialog is answered.
    void refusedInputDocumentEnds()
    {
        _ui.storeAccounts({ApiAccount::create(u"Kanzlei Berger"_s, validKey)});
        start(u"C:\\Spool\\brief.txt"_s);
        QTRY_VERIFY(TestSupport::topmost(u"errorDialog"_s));
        auto* dialog = TestSupport::topmost(u"errorDialog"_s);
        QCOMPARE(dialog->findChild<QLabel*>(u"errorMessage"_s)->text(), u"Fehler beim einlesen des Druckauftrags."_s);
        QCOMPARE(dialog->findChild<QLabel*>(u"errorDetails"_s)->text(),
                 u"Exception: Unknown file type C:\\Spool\\brief.txt"_s);
        QVERIFY(!screen()->findChild<CreateJobTab*>());
        QVERIFY(_ui.exitCodes.isEmpty());
        click(dialog, u"errorOk"_s);
        QTRY_COMPARE(_ui.exitCodes, QList<int>{1});
    }

    // The main screen is built anew when another process removes the only account and adds one again:
    // the job composed on "Versenden" is taken up by the new tab.
    void composedJobSurvivesARebuild()
    {
        _ui.storeAccounts({ApiAccount::create(u"Kanzlei Berger"_s, validKey)});
        start(printJob());
        CreateJobTab* tab = createJobTab();
        QVERIFY(tab);
        // With the clock held at 5 March 2027, 09:30, the chosen 12 March, 08:15 lies a week ahead
        // whenever the test is run; by the real clock it would be in the past some day.
        tab->setClock(std::make_shared<FixedClock>(QDateTime(QDate(2027, 3, 5), QTime(9, 30), Qt::LocalTime)));
        tab->findChild<QLineEdit*>(u"titleField"_s)->setText(u"Mahnung"_s);
        auto* delivery = tab->findChild<QComboBox*>(u"deliveryField"_s);
        const int select = delivery->findText(u"Versandzeit wählen"_s);
        delivery->setCurrentIndex(select);
        // setCurrentIndex() does not send activated(), which QComboBox keeps for a choice made by
        // the user. It is sent by hand here so that the date dialog opens.
        Q_EMIT delivery->activated(select);
        QDialog* dates = nullptr;
        QTRY_VERIFY((dates = TestSupport::topmost(u"datePickerDialog"_s)));
        dates->findChild<QCalendarWidget*>(u"datePicker"_s)->setSelectedDate(QDate(2027, 3, 12));
        dates->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QDialog* times = nullptr;
        // The time dialog follows the accepted date dialog, so it has to be waited for separately;
        // the combo box shows the combined result only after both.
        QTRY_VERIFY((times = TestSupport::topmost(u"timePickerDialog"_s)));
        times->findChild<QTimeEdit*>(u"timePicker"_s)->setTime(QTime(8, 15));
        times->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QTRY_COMPARE(delivery->currentText(), u"12.03.2027 08:15"_s);
        FaxJobRecipient first;
        first.faxNumber = u"+49 30 1234567"_s;
        tab->recipientsForm()->addRecipient(first);
        FaxJobRecipient second;
        second.faxNumber = u"0221 998877"_s;
        // The first recipient has no name, this one has a comma in it: a list carried over as
        // joined text would come apart here.
        second.name = u"Meyer, Anna"_s;
        tab->recipientsForm()->addRecipient(second);
        // Typed but not added: it must come back as text in the entry field and not turn into a
        // third recipient.
        tab->recipientsForm()->entryField()->setText(u"089 30"_s);

        // Another process sharing the store.
        std::unique_ptr<Config> other = _ui.freshConfig();
        // Loading comes first, because the removal takes its account from the loaded list.
        TestSupport::awaitTask(other->load());
        TestSupport::awaitTask(other->removeApiAccount(other->apiAccounts().first()));
        // This wait is needed between the two changes. Without it the program might see removal
        // and addition as one change, and the main screen would not be built anew.
        QTRY_VERIFY(qobject_cast<MissingConfigScreen*>(screen()));
        TestSupport::awaitTask(other->addApiAccount(ApiAccount::create(u"Zweitkonto"_s, secondKey)));
        QTRY_VERIFY(qobject_cast<MainScreen*>(screen()));
        // The earlier pointer belongs to the screen that was replaced, so the tab is looked up
        // again.
        tab = createJobTab();
        QVERIFY(tab);
        QCOMPARE(tabTitles(), (QStringList{u"Versenden"_s, u"Aufträge"_s}));
        QCOMPARE(tab->findChild<QLineEdit*>(u"titleField"_s)->text(), u"Mahnung"_s);
        QCOMPARE(tab->findChild<QComboBox*>(u"deliveryField"_s)->currentText(), u"12.03.2027 08:15"_s);
        QCOMPARE(tab->sendTime(), std::optional(QDateTime(QDate(2027, 3, 12), QTime(8, 15), Qt::LocalTime)));
        const QList<FaxJobRecipient>& recipients = tab->recipientsForm()->recipients();
        QCOMPARE(recipients.size(), 2);
        QCOMPARE(recipients.at(0).faxNumber, u"+49 30 1234567"_s);
        QCOMPARE(recipients.at(1).faxNumber, u"0221 998877"_s);
        QCOMPARE(recipients.at(1).name, std::optional(u"Meyer, Anna"_s));
        QCOMPARE(tab->recipientsForm()->entryField()->text(), u"089 30"_s);
        // The account the job was begun with no longer exists; the new tab must have chosen the
        // one added since.
        QCOMPARE(tab->selectedAccount(), _app->context().config->apiAccounts().first());
    }

    // Closing the window with a job that has recipients and was not sent asks first; "Abbrechen" (the
    // default, also for Enter) keeps the window, "Beenden" closes it. Without recipients it closes at once.
    void closingWithAComposedJob_data()
    {
        QTest::addColumn<bool>("withRecipients");
        QTest::newRow("no recipients") << false;
        QTest::newRow("with recipients") << true;
    }
    void closingWithAComposedJob()
    {
        QFETCH(bool, withRecipients);
        _ui.storeAccounts({ApiAccount::create(u"Kanzlei Berger"_s, validKey)});
        start(printJob());
        CreateJobTab* tab = createJobTab();
        QVERIFY(tab);
        if (!withRecipients)
        {
            // close() returns true only if the window accepted the close event, so the return
            // value tells whether the program asked back.
            QVERIFY(_window->close());
            QVERIFY(!_window->isVisible());
            QVERIFY(!QApplication::activeModalWidget());
            return;
        }
        FaxJobRecipient recipient;
        recipient.faxNumber = u"+49 30 1234567"_s;
        tab->recipientsForm()->addRecipient(recipient);

        // The close is refused at once, while the question appears later and is waited for.
        QVERIFY(!_window->close());
        QDialog* question = nullptr;
        QTRY_VERIFY((question = TestSupport::topmost(u"confirmationDialog"_s)));
        QCOMPARE(question->findChild<QLabel*>(u"messageText"_s)->text(),
                 u"Der Auftrag wurde noch nicht eingeplant. Programm trotzdem beenden?"_s);
        auto* cancel = question->findChild<QPushButton*>(u"rejectButton"_s);
        auto* quit = question->findChild<QPushButton*>(u"acceptButton"_s);
        QCOMPARE(cancel->text(), u"Abbrechen"_s);
        QCOMPARE(quit->text(), u"Beenden"_s);
        // Default button and focus are checked separately: either could make Return quit the
        // program and lose the job if it were on the other button.
        QVERIFY(cancel->isDefault());
        QCOMPARE(question->focusWidget(), cancel);
        // Sent to the dialog and not to a button, so the dialog's own handling of Return is what
        // picks the answer.
        QTest::keyClick(question, Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(_window->isVisible());

        // The answer reaches the app root a turn after the dialog has closed; until then a close is ignored.
        QTRY_VERIFY(!_window->close() && (question = TestSupport::topmost(u"confirmationDialog"_s)));
        click(question, u"acceptButton"_s);
        QTRY_VERIFY(!_window->isVisible());
        // Leaving this way just closes the window; the exit with a code is what a failed start
        // uses.
        QVERIFY(_ui.exitCodes.isEmpty());
    }

    // Walks from the import through the message and the first-key screen to the main screen. The
    // named key alone does not get the program going: it asks for the missing default key first.
    void importMessageThenFirstKey()
    {
        // Two keys of the 2.x generation, the default one empty: nothing to work with yet.
        _legacy->mainKeyExists = true;
        _legacy->defaultValue = FakeLegacyKeySource::DefaultValue{u""_s};
        _legacy->namedValues = QList<FakeLegacyKeySource::NamedValue>{{secondKey, u"Zweitkonto"_s}};
        start();
        QTRY_VERIFY(qobject_cast<MissingConfigScreen*>(screen()));
        QTRY_VERIFY(TestSupport::topmost(u"messageDialog"_s));
        QCOMPARE(TestSupport::topmost(u"messageDialog"_s)->findChild<QLabel*>(u"messageText"_s)->text(),
                 u"Ihre Autorisierungsschlüssel aus der Brevimo 2.x Konfiguration wurden erfolgreich übernommen."_s);
        click(TestSupport::topmost(u"messageDialog"_s), u"acceptButton"_s);
        QTRY_VERIFY(!QApplication::activeModalWidget());

        click(screen(), u"helpButton"_s);
        // The fixture records addresses instead of opening a browser, so the list must hold
        // exactly this one.
        QCOMPARE(_ui.openedUrls, QList<QUrl>{QUrl(BuildSettings::helpUrl())});

        click(screen(), u"setKeyButton"_s);
        QTRY_VERIFY(TestSupport::topmost(u"apiAccountDialog"_s));
        auto* dialog = TestSupport::topmost(u"apiAccountDialog"_s);
        QCOMPARE(dialog->findChild<QLabel*>(u"apiAccountTitle"_s)->text(), u"Autorisierungs-Schlüssel hinterlegen"_s);
        QTest::keyClicks(dialog->findChild<QLineEdit*>(u"apiKeyField"_s), validKey);
        // Return in the key field stands for accepting the dialog; no button is clicked.
        QTest::keyClick(dialog->findChild<QLineEdit*>(u"apiKeyField"_s), Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<MainScreen*>(screen()));
        const auto accounts = _app->context().config->apiAccounts();
        // Two and not three: the entered key completes the default account, which comes first, and
        // the imported second account is kept beside it.
        QCOMPARE(accounts.size(), 2);
        QCOMPARE(accounts[0]->name(), u"Standardkonto"_s);
        QCOMPARE(accounts[0]->apiKey(), validKey);
        // The message is shown once per run, not again over the main screen.
        _ui.waitForAnswers();
        // Checked only after the outstanding answers are in; done earlier, it would pass before a
        // late message had a chance to appear.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // With the default key present the program goes straight to the main screen and shows the
    // message over it. One key gives the singular wording, unlike the two keys of the test above.
    void singleImportedKeyMessage()
    {
        _legacy->mainKeyExists = true;
        _legacy->defaultValue = FakeLegacyKeySource::DefaultValue{validKey};
        start();
        QTRY_VERIFY(qobject_cast<MainScreen*>(screen()));
        QTRY_VERIFY(TestSupport::topmost(u"messageDialog"_s));
        QCOMPARE(TestSupport::topmost(u"messageDialog"_s)->findChild<QLabel*>(u"messageText"_s)->text(),
                 u"Ihr Autorisierungsschlüssel aus der Brevimo 2.x Konfiguration wurde erfolgreich übernommen."_s);
        // A click beside it closes it.
        QTest::mouseClick(TestSupport::topmost(u"messageDialog"_s), Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    void removingTheOnlyAccount()
    {
        _ui.storeAccounts({ApiAccount::create(u"Kanzlei Berger"_s, validKey)});
        start();
        QTRY_VERIFY(qobject_cast<MainScreen*>(screen()));
        click(screen(), u"configButton"_s);
        QTRY_VERIFY(TestSupport::topmost(u"configDialog"_s));
        // Kept to check below that the very same dialog outlives the exchange of the screen under
        // it.
        auto* accounts = TestSupport::topmost(u"configDialog"_s);
        click(accounts, u"removeAccountButton"_s);
        QTRY_VERIFY(TestSupport::topmost(u"confirmationDialog"_s));
        click(TestSupport::topmost(u"confirmationDialog"_s), u"acceptButton"_s);
        QTRY_VERIFY(qobject_cast<MissingConfigScreen*>(screen()));
        // The accounts dialog stays open over the new screen, now with an empty list.
        QCOMPARE(QApplication::activeModalWidget(), accounts);
        // Waited for, since the list may be refreshed a turn after the screen has changed.
        QTRY_VERIFY(accounts->findChildren<QWidget*>(u"accountCard"_s).isEmpty());
    }

    // Goes down the chain of info, support and confirmation dialog. Unlike the removal of a single
    // account, which leaves its dialog open, the reset must close everything above the screen, and
    // the program must go on running.
    void resetFromTheInfoDialog()
    {
        _ui.storeAccounts({ApiAccount::create(u"Kanzlei Berger"_s, validKey)});
        start();
        QTRY_VERIFY(qobject_cast<MainScreen*>(screen()));
        click(screen(), u"infoButton"_s);
        QTRY_VERIFY(TestSupport::topmost(u"infoDialog"_s));
        click(TestSupport::topmost(u"infoDialog"_s), u"infoSupport"_s);
        QTRY_VERIFY(TestSupport::topmost(u"supportDialog"_s));
        click(TestSupport::topmost(u"supportDialog"_s), u"supportReset"_s);
        QTRY_VERIFY(TestSupport::topmost(u"confirmationDialog"_s));
        click(TestSupport::topmost(u"confirmationDialog"_s), u"acceptButton"_s);
        // The emptied configuration brings up the first-key screen; the dialogs over it are gone.
        QTRY_VERIFY(qobject_cast<MissingConfigScreen*>(screen()));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(_app->context().config->apiAccounts().isEmpty());
        QVERIFY(_ui.exitCodes.isEmpty());
    }

    // No label of the screens and of the dialogs they open guesses whether its text is markup; an
    // account name with markup is shown as it was typed.
    void labelsDoNotGuessMarkup_data()
    {
        QTest::addColumn<bool>("withAccount");
        QTest::newRow("main screen") << true;
        QTest::newRow("missing configuration") << false;
    }
    // Checks splash screen, following screen, info dialog and accounts dialog in turn. A QLabel
    // left at its default format renders text that looks like markup, so this name would show in
    // bold and broken over two lines.
    void labelsDoNotGuessMarkup()
    {
        QFETCH(bool, withAccount);
        const QString name = u"<b>Kanzlei</b> <br>Berger"_s;
        if (withAccount)
            _ui.storeAccounts({ApiAccount::create(name, validKey)});
        start();
        QVERIFY(qobject_cast<SplashScreen*>(screen()));
        QCOMPARE(TestSupport::labelsWithGuessedFormat(_window.get()), QStringList());
        if (withAccount)
            QTRY_VERIFY(qobject_cast<MainScreen*>(screen()));
        else
            QTRY_VERIFY(qobject_cast<MissingConfigScreen*>(screen()));
        QCOMPARE(TestSupport::labelsWithGuessedFormat(_window.get()), QStringList());
        click(screen(), u"infoButton"_s);
        QTRY_VERIFY(TestSupport::topmost(u"infoDialog"_s));
        QCOMPARE(TestSupport::labelsWithGuessedFormat(TestSupport::topmost(u"infoDialog"_s)), QStringList());
        // The info dialog has to be gone before the next button of the screen under it is used.
        TestSupport::closeDialogs();
        click(screen(), u"configButton"_s);
        QTRY_VERIFY(TestSupport::topmost(u"configDialog"_s));
        QDialog* accounts = TestSupport::topmost(u"configDialog"_s);
        QCOMPARE(TestSupport::labelsWithGuessedFormat(accounts), QStringList());
        if (withAccount)
        {
            auto* shown = accounts->findChild<QLabel*>(u"accountName"_s);
            QCOMPARE(shown->text(), name);
            // text() returns the raw string whatever the format, so the comparison above would
            // hold for rendered markup too; only the format shows that the tags are displayed as
            // typed.
            QCOMPARE(shown->textFormat(), Qt::PlainText);
        }
    }

    // Tests the navigator by itself, without the app. The number 3 passes through the argument map
    // and comes out as the text "3", which shows that the route's builder received it.
    void namedRoutes()
    {
        Navigator navigator;
        auto* home = new QLabel(u"home"_s);
        navigator.setHome(home);
        navigator.registerRoute(u"/preview"_s, [](const QVariantMap& arguments) {
            return new QLabel(arguments.value(u"initialPage"_s).toString());
        });
        auto* page = qobject_cast<QLabel*>(navigator.pushNamed(u"/preview"_s, {{u"initialPage"_s, 3}}));
        QCOMPARE(page->text(), u"3"_s);
        QCOMPARE(navigator.currentWidget(), page);
        navigator.pop();
        QCOMPARE(navigator.currentWidget(), home);
        // Only the home page is left now: a further pop() must leave it in place and not empty the
        // navigator.
        navigator.pop();
        QCOMPARE(navigator.currentWidget(), home);
        QVERIFY_THROWS_EXCEPTION(Exception, navigator.pushNamed(u"/unknown"_s));
    }

    // Start and minimum size 850 x 640, or as much of each as the screen's available area allows (a small
    // screen, a large scaling); the window, its frame included, then lies within the area.
    void windowSetUp_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::newRow("large screen") << QRect(0, 0, 1920, 1040);
        // At 125 % a screen of 1366 x 768 measures 1366 / 1.25 = 1093 by 768 / 1.25 = 614 units; a
        // taskbar of 32 leaves 582. In the same way 1024 x 600 becomes 819 x 480, and a taskbar of
        // 40 at the side leaves 779.
        QTest::newRow("1366 x 768 at 125 %, taskbar below") << QRect(0, 0, 1093, 582);
        QTest::newRow("1366 x 768 at 125 %, taskbar above") << QRect(0, 32, 1093, 582);
        QTest::newRow("1024 x 600 at 125 %, taskbar beside") << QRect(40, 0, 779, 480);
        QTest::newRow("the screen's own area") << QRect();
    }
    void windowSetUp()
    {
        QFETCH(QRect, available);
        QWidget window;
        // Begins maximized, so that the later check of the window state shows setUpWindow()
        // brought it back to normal.
        window.showMaximized();
        // Shown once: letting go of "stay on top" does not take the window down and show it again.
        HideCounter hides;
        // Installed after the first showing, so only what setUpWindow() causes is counted.
        window.installEventFilter(&hides);
        // The null rectangle stands for the call without an area. The screen's own area is then
        // read for the checks below.
        if (available.isNull())
        {
            available = window.screen()->availableGeometry();
            TestSupport::awaitTask(setUpWindow(&window));
        }
        else
        {
            TestSupport::awaitTask(setUpWindow(&window, available));
        }
        QVERIFY(window.isVisible());
        QVERIFY(!(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)));
        const QRect outer = window.frameGeometry();
        QVERIFY2(available.contains(outer), qPrintable(QDebug::toString(outer)));
        QVERIFY(window.width() <= 850 && window.height() <= 640);
        // Each side is either the full wanted size or, with the frame, fills the area exactly. In
        // an area of 1093 x 582 the width is 850, and the height is 582 less the frame.
        QVERIFY(window.width() == 850 || outer.width() == available.width());
        QVERIFY(window.height() == 640 || outer.height() == available.height());
        QCOMPARE(window.minimumSize(), window.size());
        QVERIFY(!WindowStacking::staysOnTop(&window));
        QVERIFY(!window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        // QWidget::setWindowFlags() hides a window that is showing, so clearing the flag that way
        // would be counted here.
        QCOMPARE(hides.count, 0);
        const QSize size = window.size();
        // 100 less each way falls below the minimum size, so the window must keep the size it had.
        window.resize(size - QSize(100, 100));
        QCOMPARE(window.size(), size);
    }

    void windowSizeWithinTheArea_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("size");
        // The frame is taken off the area first, then each side is capped at 850 x 640 and kept
        // from going below zero. "Just enough" leaves 866 - 16 = 850 and 679 - 39 = 640; the
        // framed row leaves 582 - 31 = 551; the last one would give 20 - 30 = -10 and ends at 0.
        QTest::newRow("room enough") << QSize(1920, 1040) << QSize(16, 39) << QSize(850, 640);
        QTest::newRow("just enough") << QSize(866, 679) << QSize(16, 39) << QSize(850, 640);
        QTest::newRow("1366 x 768 at 125 %") << QSize(1093, 614) << QSize(0, 0) << QSize(850, 614);
        QTest::newRow("1366 x 768 at 125 %, framed") << QSize(1093, 582) << QSize(13, 31) << QSize(850, 551);
        QTest::newRow("narrow and low") << QSize(800, 600) << QSize(0, 0) << QSize(800, 600);
        QTest::newRow("frame larger than the area") << QSize(20, 20) << QSize(30, 30) << QSize(0, 0);
    }
    void windowSizeWithinTheArea()
    {
        QFETCH(QSize, available);
        QFETCH(QSize, frame);
        QTEST(windowSizeWithin(available, frame), "size");
    }

    // The app bar's icon buttons answer Return and Enter as on Windows.
    void appBarButtonsTakeReturn_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Konfiguration, Return") << u"configButton"_s << Qt::Key_Return << u"configDialog"_s;
        QTest::newRow("Info, Enter") << u"infoButton"_s << Qt::Key_Enter << u"infoDialog"_s;
    }
    // Qt tells the main Return key from Enter on the number pad, so a button has to answer both;
    // the two rows take one key each.
    void appBarButtonsTakeReturn()
    {
        QFETCH(QString, button);
        QFETCH(Qt::Key, key);
        QFETCH(QString, dialog);
        _ui.storeAccounts({ApiAccount::create(u"Kanzlei Berger"_s, validKey)});
        start();
        QTRY_VERIFY(qobject_cast<MainScreen*>(screen()));
        // Without an active window setFocus() is only remembered and QApplication::focusWidget()
        // stays null, so the key would have no target.
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        screen()->findChild<QToolButton*>(button)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), key);
        QTRY_VERIFY(TestSupport::topmost(dialog));
    }

    // Ctrl+Tab and Ctrl+Shift+Tab switch the tabs wherever the keyboard is in the window.
    void ctrlTabSwitchesTabs_data()
    {
        // The tab's index, 0 for "Versenden" and 1 for the job list, followed by the object name
        // of the widget that has the keyboard when the keys are pressed.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("focus");
        QTest::newRow("title field") << 0 << u"titleField"_s;
        QTest::newRow("recipient entry") << 0 << u"recipientEntry"_s;
        QTest::newRow("delivery field") << 0 << u"deliveryField"_s;
        QTest::newRow("app bar") << 0 << u"infoButton"_s;
        QTest::newRow("job search") << 1 << u"searchField"_s;
        QTest::newRow("job list") << 1 << u"jobList"_s;
    }
    void ctrlTabSwitchesTabs()
    {
        QFETCH(int, tab);
        QFETCH(QString, focus);
        _ui.storeAccounts({ApiAccount::create(u"Kanzlei Berger"_s, validKey)});
        // Stored before start(), so that the job list has an entry when it is loaded. It is
        // planned a day ahead by the simulator's own clock.
        _ui.simulator.addJob(validKey, u"Rundschreiben"_s, _ui.simulator.now().addDays(1), {u"+49301234561"_s});
        start(printJob());
        QVERIFY(createJobTab());
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        QTabWidget* tabs = qobject_cast<MainScreen*>(screen())->tabs();
        tabs->setCurrentIndex(tab);
        QWidget* target = nullptr;
        // findChild() also finds widgets on a tab that is not in front, hence the check that the
        // target is visible.
        QTRY_VERIFY((target = screen()->findChild<QWidget*>(focus)) && target->isVisible());
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        // 1 - tab names the other tab and holds only as long as there are exactly two, which the
        // print job ensures. From tab 0 the keys lead to 1, round again to 0 and backwards to 1.
        // Each key goes to whatever has the focus by then, as switching may move it.
        QCOMPARE(tabs->currentIndex(), 1 - tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), tab);
        // Backwards: Shift+Tab arrives as Backtab.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tabs->currentIndex(), 1 - tab);
    }

    // From here on Qt's own texts are German and the program's look is set.
    void germanLanguageAndTheme()
    {
        // Works on the whole process and is not undone. Qt Test runs the functions in the order
        // they are declared, so tests that expect the default look belong above this one.
        MyApp::installGermanLanguage();
        QCOMPARE(QLocale().language(), QLocale::German);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Abbrechen"_s);
        Theme::apply(*qApp);
        // Written as alpha, red, green, blue, so the leading FF is a fully opaque colour.
        QCOMPARE(qApp->palette().color(QPalette::Highlight).rgba(), 0xFF4D87C7u);
        QCOMPARE(qApp->palette().color(QPalette::Window), QColor(Qt::white));
    }

    // In the program's look (set above): the first field of the tab shown has the keyboard at start, and
    // every stop that Tab reaches in the window shows that it has the focus.
    void firstFocusAndVisibleTabStops_data()
    {
        QTest::addColumn<bool>("withDocument");
        QTest::addColumn<QString>("first");
        QTest::newRow("Versenden") << true << u"titleField"_s;
        QTest::newRow("Aufträge") << false << u"searchField"_s;
    }
    // Follows Tab once round the window and compares each widget's picture with and without the
    // focus.
    void firstFocusAndVisibleTabStops()
    {
        QFETCH(bool, withDocument);
        QFETCH(QString, first);
        _ui.storeAccounts({ApiAccount::create(u"Kanzlei Berger"_s, validKey)});
        if (withDocument)
        {
            start(printJob());
            QVERIFY(createJobTab());
        }
        else
        {
            start();
            QTRY_VERIFY(qobject_cast<MainScreen*>(screen()));
        }
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        QTRY_VERIFY(QApplication::focusWidget());
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), first);

        // The page view of the small preview draws its own focus; its tests check it.
        const auto inPreview = [](QWidget* widget) {
            for (; widget; widget = widget->parentWidget())
                if (qobject_cast<SmallPreview*>(widget))
                    return true;
            return false;
        };
        // From here on this name hides the method start(), which has been called above.
        QWidget* start = QApplication::focusWidget();
        QStringList unseen;
        // The round normally ends at the break. 60 is only a limit that keeps a Tab order which
        // never returns to its beginning from looping forever; the comparison after the loop then
        // fails.
        for (int stop = 0; stop < 60; ++stop)
        {
            QWidget* focused = QApplication::focusWidget();
            const QImage withFocus = focused->grab().toImage();
            QTest::keyClick(focused, Qt::Key_Tab);
            // A widget that keeps Tab to itself would trap the keyboard.
            QVERIFY(QApplication::focusWidget() != focused);
            // Pictures that are equal before and after the focus left mean that the user cannot
            // see the stop. Names are collected, so one run covers the whole round and does not
            // end at the first such widget.
            if (!inPreview(focused) && focused->grab().toImage() == withFocus)
                unseen << focused->objectName();
            if (QApplication::focusWidget() == start)
                break;
        }
        QCOMPARE(QApplication::focusWidget(), start);
        QCOMPARE(unseen, QStringList());
    }
};

// Creates the QApplication and runs the tests in order of declaration, on which the last test
// relies. The include after it is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(TestAppShell)
#include "tst_app_shell.moc"
