// Renders every screen and dialog of the shell in its main states into PNG files for review:
// BREVIMO_GALLERY_DIR (default: "gallery" in the working folder). Each row fails when its picture is
// missing, so the gallery cannot rot unnoticed. What each picture must show is listed in
// expected-pictures.txt: the topmost dialog (its object name, "-" for none) and whether anything on it is
// still busy (a loading dialog or spinner, a page not drawn yet); a picture is taken once that holds, and
// its row fails when it does not come to hold. BREVIMO_GALLERY_RECORD=1 writes the list anew.
#include "app/my_app.h"
#include "app/splash_screen.h"
#include "contacts/contact_store.h"
#include "screens/main_screen.h"
#include "screens/missing_config_screen.h"
#include "screens/preview_screen.h"
#include "sending/send_report_writer.h"
#include "task_helpers.h"
#include "ui/navigator.h"
#include "ui/routes.h"
#include "ui_fixture.h"
#include "ui_helpers.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "widgets/accounts/api_account_dialog.h"
#include "widgets/accounts/config_dialog.h"
#include "widgets/creation/create_job_tab.h"
#include "widgets/creation/recipients_form.h"
#include "widgets/kit/error_dialog.h"
#include "widgets/kit/loading_dialog.h"
#include "widgets/kit/message_dialog.h"
#include "widgets/kit/overlay_dialog.h"
#include "widgets/kit/progress_spinner.h"
#include "widgets/kit/theme.h"
#include "widgets/monitoring/job_details_dialog.h"
#include "widgets/monitoring/job_overview_tab.h"
#include "widgets/monitoring/job_recipient_list.h"
#include "widgets/preview/pdf_page_view.h"
#include "widgets/preview/preview_document.h"
#include "widgets/preview/small_preview.h"
#include "widgets/updates/info_dialog.h"
#include "widgets/updates/update_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTcpServer>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Lets the test table of jobDetails carry this type in a column, as QTest::addColumn and QFETCH
// need it known to Qt's meta-type system. The macro specialises a Qt template, so it must stay at
// global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(std::optional<FaxJobStatus>)
namespace {
// jobOverview registers this account with the simulator together with its 30 jobs. The next key
// gets an account without jobs and the third an inactive one, so the key that a row puts into the
// configuration decides what the service answers.
const QString overviewKey = u"G4l3r13Jobs00000000000000000000a"_s;
const QString overviewEmptyKey = u"G4l3r13L33r0000000000000000000b1"_s;
const QString overviewRefusedKey = u"G4l3r131n4kt1v00000000000000000c"_s;
// Goes into the configuration as the second account only; jobOverview does not register it with
// the simulator.
const QString overviewSecondKey = u"G4l3r13Zw31t000000000000000000d2"_s;
} // namespace

// Draws the program's screens and dialogs and stores them as PNG files. Qt Test runs initTestCase
// once, then init, a test and cleanup for each test or table row, and cleanupTestCase at the end.
// Apart from sendReport, which renders a PDF, the tests put a screen into _window with showScreen,
// bring it into a state through its own controls and call save for each picture. _window and _size
// describe the window being drawn and must change together, and init and cleanup keep the
// fixture's state from reaching the next test.
class Gallery : public QObject
{
    Q_OBJECT

private:
    // BREVIMO_GALLERY_RECORD=1: what each picture showed, written to the list at the end.
    QMap<QString, QString> _recorded;
    // Declared before _window and therefore destroyed after it, so the fixture outlives the
    // screens built from its context.
    TestSupport::UiFixture _ui;
    // Set in initTestCase. Besides the pictures it takes short-lived working files, such as the
    // CSV of recipients and the PDF of sendReport, which those tests remove again.
    QDir _out;
    // Owns the screen on show through Qt's parent and child relation. Null between tests and in
    // sendReport.
    std::unique_ptr<QWidget> _window;
    // Listens on a free port that the system picks. Nothing reads from its connections, so a
    // request to it stays open without an answer.
    QTcpServer _silentService;
    // The window's size in the pictures: the program's start size unless a scene asks for another.
    QSize _size;

    AppContext context() { return _ui.context(); }

    // Puts the screen into a fresh window and waits until that is on display. The window takes
    // ownership of the screen. A failed QVERIFY leaves only this method; the caller runs on,
    // though the test counts as failed.
    void showScreen(QWidget* screen, QSize size = QSize(MyApp::windowWidth, MyApp::windowHeight))
    {
        // save compares the stored picture with this size, so code that resizes the window later
        // must set _size as well.
        _size = size;
        // The assignment deletes the former window with its screen. In preview, which shows three
        // windows in turn, pointers into the first one, such as tab and small, are invalid after
        // the second call.
        _window = std::make_unique<QWidget>();
        _window->setWindowTitle(MyApp::title);
        auto* layout = new QVBoxLayout(_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        _window->resize(size);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    // What the picture shows: the topmost dialog's object name ("-" for none) and "busy" or "still".
    QString shown() const
    {
        QWidget* dialog = QApplication::activeModalWidget();
        // An error dialog at rest gives "errorDialog still"; a window without a dialog whose page
        // is still being drawn gives "- busy".
        const QString top = dialog && dialog != _window.get() ? dialog->objectName() : u"-"_s;
        bool busy = false;
        // Looks at all visible windows, not just the topmost, so a spinner in the main window
        // keeps the picture busy even under a dialog.
        for (QWidget* window : QApplication::topLevelWidgets())
        {
            if (!window->isVisible())
                continue;
            // findChildren also descends into dialogs that are children of this window, so a
            // spinner may be met twice. That does no harm, since the results are only joined by
            // "or".
            for (const ProgressSpinner* spinner : window->findChildren<ProgressSpinner*>())
                busy = busy || spinner->isVisible();
            // A page view that is hidden, for example on a tab in the background, does not hold
            // the picture back.
            for (const PdfPageView* view : window->findChildren<PdfPageView*>())
                busy = busy || (view->isVisible() && view->isBusy());
            // The loading dialog counts as busy by its name alone, whatever it contains.
            busy = busy || (window->objectName() == u"loadingDialog"_s);
        }
        // The text is compared as a whole with the second column of the list, so the single space
        // and both words are part of that file's format.
        return top + u' ' + (busy ? u"busy"_s : u"still"_s);
    }

    // Reads the list once, at the first call, and keeps it for the whole run. If the file can't be
    // opened the table stays empty, and each save then fails because its picture isn't listed.
    static QHash<QString, QString>& expectedPictures()
    {
        static QHash<QString, QString> expected = [] {
            QHash<QString, QString> read;
            QFile file(QStringLiteral(BREVIMO_GALLERY_EXPECTED));
            // Text mode turns Windows line ends into plain ones, so no carriage return sticks to
            // the state. A line has the form name, tab, state. Lines without exactly one tab are
            // passed over, among them the empty piece after the last line end.
            if (file.open(QIODevice::ReadOnly | QIODevice::Text))
                for (const QByteArray& line : file.readAll().split('\n'))
                    if (const QList<QByteArray> parts = line.split('\t'); parts.size() == 2)
                        read.insert(QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1]));
            return read;
        }();
        return expected;
    }

    // Only the number 1 switches recording on. An unset variable or one that is not a number reads
    // as 0, and the pictures are then compared with the list.
    static bool recording() { return qEnvironmentVariableIntValue("BREVIMO_GALLERY_RECORD") == 1; }

    // The window with the dialog that is open over it, where the dialog stands, once it shows what the
    // list of expected pictures says.
    void save(const QString& name)
    {
        if (recording())
        {
            // There is no expected state to wait for while recording, so a fixed pause gives the
            // screen time to settle. What is busy after it goes into the list as busy.
            QTest::qWait(300);
            _recorded.insert(name, shown());
        }
        else
        {
            // Checked first, since an unlisted name would otherwise be compared with an empty text
            // and only fail after the full ten seconds.
            QVERIFY2(expectedPictures().contains(name), qPrintable(name + u" is not in expected-pictures.txt"_s));
            // Calls shown() again and again while events are processed, so the program can go on
            // loading and drawing. The picture is taken as soon as the state matches.
            QTRY_COMPARE_WITH_TIMEOUT(shown(), expectedPictures().value(name), 10000);
        }
        // grab draws the window with its child widgets but not dialogs, which are windows of their
        // own. They are painted on top below.
        QPixmap picture = _window->grab();
        if (QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog != _window.get())
        {
            // The walk goes from the topmost dialog up through its parents and prepends, so the
            // lowest layer comes first. With an account dialog opened over the list of accounts,
            // the list is painted first and the account dialog over it. Parents that are not
            // windows are skipped.
            QList<QWidget*> stack;
            for (QWidget* widget = dialog; widget && widget != _window.get(); widget = widget->parentWidget())
                if (widget->isWindow())
                    stack.prepend(widget);
            // The painter ends with this block, before the picture is written to its file.
            QPainter painter(&picture);
            for (QWidget* layer : stack)
            {
                // Both positions are in screen coordinates, so their difference is the place
                // within the picture. A window at (100, 80) and a dialog at (250, 200) put the
                // dialog at (150, 120).
                const QPoint at = layer->geometry().topLeft() - _window->geometry().topLeft();
                painter.drawPixmap(at, layer->grab());
                // Dialog windows get their frame from the window system, which this rendering lacks.
                if (!qobject_cast<OverlayDialog*>(layer))
                {
                    painter.setPen(QColor(0x9E, 0x9E, 0x9E));
                    // drawRect with a one pixel pen reaches one pixel further right and down than
                    // the rectangle's size. Taking one off keeps the outline of a 400 x 300 dialog
                    // within its own columns 0 to 399 and rows 0 to 299.
                    painter.drawRect(QRect(at, layer->size()).adjusted(0, 0, -1, -1));
                }
            }
        }
        const QString path = _out.filePath(name + u".png"_s);
        QVERIFY(picture.save(path, "PNG"));
        // Reads the file back, which shows that it is a whole picture and that the window really
        // took the size asked for; a minimum size larger than _size would fail here. The
        // comparison is in device pixels and so expects a scale factor of 1.
        QVERIFY(QImage(path).size() == _size);
    }

    // Starts a coroutine that shows a dialog and returns while the dialog is still open. The
    // fixture keeps the task, and cleanup waits for its end once the dialogs are closed. The check
    // only asks for some modal dialog; which one it is gets settled by the list when save runs.
    template <typename T>
    void open(QCoro::Task<T> task)
    {
        _ui.run(std::move(task));
        QTest::qWait(30);
        QVERIFY(QApplication::activeModalWidget());
    }

    // Null when no modal widget is open or when it is not a QDialog. Fetch it anew after a dialog
    // opens or closes, as the result then changes.
    static QDialog* top() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }

    // A version answer for the update dialog with the given status. The values are given by
    // position and must follow the order of the fields of VersionData. The download link is only a
    // placeholder here; download() replaces it before it presses the button.
    VersionData version(const QString& status) const
    {
        return VersionData{u"3.0.0"_s, status, u"3.1.0"_s, u"https://127.0.0.1:1/TessaroBrevimo-3.1.0.exe"_s,
                           std::optional(u"https://www.example.org/brevimo/3.1"_s)};
    }

    // The job creation tab on the main screen with the sample letter, at a fixed time.
    CreateJobTab* showJobCreation(const QList<ApiAccountPtr>& accounts,
                                  QSize size = QSize(MyApp::windowWidth, MyApp::windowHeight))
    {
        // The order matters: the simulator's address and the stored accounts must be in place
        // before the configuration is loaded, and the loaded configuration before the main screen
        // is built from it.
        _ui.pointAtSimulator();
        _ui.storeAccounts(accounts);
        TestSupport::awaitTask(_ui.config->load());
        _ui.input = std::make_unique<InputFileProvider>(QStringLiteral(BREVIMO_GALLERY_SAMPLE_PDF));
        showScreen(new MainScreen(context()), size);
        CreateJobTab* tab = nullptr;
        // The main screen may build the tab only after some turns of the event loop, so it is
        // looked for up to 100 times, 20 ms apart, about two seconds in all.
        for (int i = 0; i < 100 && !(tab = _window->findChild<CreateJobTab*>()); ++i)
            QTest::qWait(20);
        // QVERIFY returns without a value and can't be used in a function that returns one.
        // Callers must check for null themselves.
        if (!tab)
            return nullptr;
        // Keeps dates and times in the form the same from run to run. The date picked in
        // jobCreation, 12 March 2027, lies a week after this one.
        tab->setClock(std::make_shared<FixedClock>(QDateTime(QDate(2027, 3, 5), QTime(9, 41), Qt::LocalTime)));
        QTest::qWait(200);
        return tab;
    }

    // One recipient with a name and an international number, one with only a national number, so
    // the list shows both kinds of row.
    static void addRecipients(CreateJobTab* tab)
    {
        FaxJobRecipient first;
        first.faxNumber = u"+49 30 1234567"_s;
        first.name = u"Meyer, Anna"_s;
        tab->recipientsForm()->addRecipient(first);
        FaxJobRecipient second;
        second.faxNumber = u"0221 998877"_s;
        tab->recipientsForm()->addRecipient(second);
    }

    // Chooses an entry as a user would. The text must be that of the entry in the installed German
    // language; an unknown text gives index -1 and clears the choice.
    static void chooseDelivery(CreateJobTab* tab, const QString& text)
    {
        auto* field = tab->findChild<QComboBox*>(u"deliveryField"_s);
        field->setCurrentIndex(field->findText(text));
        // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user.
        // Without this line a slot bound to that signal would not run and no date picker would
        // open.
        Q_EMIT field->activated(field->currentIndex());
        QTest::qWait(30);
    }

private Q_SLOTS:
    // Writes the list after the last test. Opening it for writing empties it first, so it then
    // holds only the pictures of this run: recording must be done with all tests, or the entries
    // of those left out are lost.
    void cleanupTestCase()
    {
        if (!recording())
            return;
        QFile list(QStringLiteral(BREVIMO_GALLERY_EXPECTED));
        QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Text));
        // QMap hands out its entries sorted by name, so the order in the file does not depend on
        // the order of the tests.
        for (auto picture = _recorded.cbegin(); picture != _recorded.cend(); ++picture)
            list.write((picture.key() + u'\t' + picture.value() + u'\n').toUtf8());
    }

    void initTestCase()
    {
        // Must come before any widget is made, as texts are translated when they are set. The
        // tests also rely on the language, for instance when chooseDelivery looks for an entry by
        // its German text.
        MyApp::installGermanLanguage();
        Theme::apply(*qApp);
        _out = QDir(qEnvironmentVariable("BREVIMO_GALLERY_DIR", u"gallery"_s));
        // Creates the output folder itself along with missing parents, and succeeds as well when
        // it is already there.
        QVERIFY(_out.mkpath(u"."_s));
        QVERIFY(_ui.start());
        // A service that takes requests and never answers: the splash screen stays at its version check.
        QVERIFY(_silentService.listen(QHostAddress::LocalHost));
    }

    void init()
    {
        _ui.reset();
        // The default for each test is the service that never answers. Tests that need answers
        // call _ui.pointAtSimulator() afterwards.
        qputenv("BREVIMO_API_URL",
                "http://127.0.0.1:" + QByteArray::number(_silentService.serverPort()) + "/v3.0/rest");
        // Tests start with the sample letter as the input document; mainScreen and jobOverview
        // take it away again where a picture needs the program without one.
        _ui.input = std::make_unique<InputFileProvider>(QStringLiteral(BREVIMO_GALLERY_SAMPLE_PDF));
    }

    // Closing the dialogs comes first, because the tasks that show them can't end while they are
    // open. The window goes last, since those tasks were started with it as the parent of their
    // dialogs.
    void cleanup()
    {
        TestSupport::closeDialogs();
        QVERIFY(_ui.waitUntilAllEnded());
        // Fails the test when a task ended in an error, even if its pictures were fine.
        QCOMPARE(_ui.failures(), QStringList());
        _window.reset();
        // Lets waiting events, deferred deletions among them, run before the next test sets up its
        // state.
        QTest::qWait(20);
    }

    void splash()
    {
        showScreen(new SplashScreen(context(), [] {}));
        save(u"01-splash"_s);
    }

    void missingConfiguration()
    {
        TestSupport::awaitTask(_ui.config->load());
        showScreen(new MissingConfigScreen(context()));
        save(u"02-missing-configuration"_s);
        open(showMessageDialog(_window.get(),
                               u"Ihre Autorisierungsschlüssel aus der Brevimo 2.x Konfiguration wurden erfolgreich "
                               u"übernommen."_s));
        save(u"03-import-message"_s);
        // The message has to go first, or it would remain in the next picture beneath the account
        // dialog.
        TestSupport::closeDialogs();
        open(ApiAccountDialog::showAsync(_window.get(), context(), nullptr, true));
        save(u"04-account-key-default"_s);
        top()->findChild<QLineEdit*>(u"apiKeyField"_s)->setText(u"abc"_s);
        // Return submits the short key. The dialog has to stay open for the picture, which shows
        // its complaint.
        QTest::keyClick(top()->findChild<QLineEdit*>(u"apiKeyField"_s), Qt::Key_Return);
        save(u"05-account-key-too-short"_s);
    }

    // The row names are also the names of the pictures, as the test passes its data tag to save.
    // The other tables here work the same way, so renaming a row means renaming its entry in the
    // list.
    void mainScreen_data()
    {
        QTest::addColumn<bool>("withDocument");
        QTest::newRow("06-main-with-document") << true;
        QTest::newRow("07-main-without-document") << false;
    }
    void mainScreen()
    {
        QFETCH(bool, withDocument);
        if (!withDocument)
            _ui.input->setInputFile(std::nullopt);
        showScreen(new MainScreen(context()));
        save(QString::fromLatin1(QTest::currentDataTag()));
    }

    void accounts()
    {
        TestSupport::awaitTask(_ui.config->load());
        TestSupport::awaitTask(
            _ui.config->addApiAccount(ApiAccount::create(u"Kanzlei Berger"_s, u"K4nzl31K3y000000000000000000000a"_s)));
        TestSupport::awaitTask(_ui.config->addApiAccount(ApiAccount::create(u"Standardkonto"_s, QString())));
        showScreen(new MainScreen(context()));
        open(showConfigDialog(_window.get(), context()));
        save(u"08-accounts"_s);
        // Opened with the list of accounts as its parent, so save finds both dialogs on the way up
        // and draws one over the other.
        open(ApiAccountDialog::showAsync(top(), context(), nullptr, false));
        save(u"09-account-key-new"_s);
        // Closes only the upper dialog. After the short wait top() is the list of accounts again,
        // which the next dialog needs as its parent.
        top()->done(QDialog::Rejected);
        QTest::qWait(20);
        open(ApiAccountDialog::showAsync(top(), context(), _ui.config->apiAccounts().first(), false));
        save(u"10-account-key-edit"_s);
        top()->done(QDialog::Rejected);
        QTest::qWait(20);
        open(showConfirmationDialog(top(), u"Möchten Sie das Brevimo-Konto \"Standardkonto\" wirklich entfernen?"_s,
                                    u"Abbrechen"_s, u"Bestätigen"_s));
        save(u"11-remove-account"_s);
    }

    void commonDialogs()
    {
        showScreen(new MainScreen(context()));
        open(showErrorDialog(_window.get(),
                             u"Konnte keine Verbindung zum Brevimo aufbauen.\nBitte überprüfen Sie Ihre "
                             u"Internetverbindung und versuchen es erneut."_s,
                             u"ConnectionException: Connection refused"_s));
        save(u"12-error"_s);
        TestSupport::closeDialogs();
        // The guard must stay in a named variable until the picture is taken; as a temporary it
        // would be gone at the end of this statement.
        LoadingDialogGuard loading = showLoadingDialog(_window.get(), u"Prüfe auf Updates..."_s);
        save(u"13-loading"_s);
    }

    void updates_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("14-update-deprecated") << u"deprecated"_s;
        QTest::newRow("15-update-inactive") << u"inactive"_s;
    }
    void updates()
    {
        QFETCH(QString, status);
        // With the configuration loaded, the splash screen only checks the version (the simulator's is
        // current, so it goes on without a dialog of its own).
        TestSupport::awaitTask(_ui.config->load());
        showScreen(new SplashScreen(context(), [] {}));
        open(UpdateDialog::showAsync(_window.get(), version(status), _ui.systemActions()));
        save(QString::fromLatin1(QTest::currentDataTag()));
    }

    void download()
    {
        TestSupport::awaitTask(_ui.config->load());
        showScreen(new SplashScreen(context(), [] {}));
        // From a server that takes the request and never answers: the download stays in preparation.
        VersionData offered = version(u"deprecated"_s);
        // The link from version() names port 1, where a connection would normally be refused at
        // once and the dialog would show a failure instead of the preparation.
        offered.recommendedVersionDownloadLink =
            u"http://127.0.0.1:%1/TessaroBrevimo-3.1.0.exe"_s.arg(_silentService.serverPort());
        open(UpdateDialog::showAsync(_window.get(), offered, _ui.systemActions()));
        QTest::mouseClick(top()->findChild<QPushButton*>(u"updateNow"_s), Qt::LeftButton);
        save(u"15b-download-preparing"_s);
    }

    void info()
    {
        showScreen(new MainScreen(context()));
        open(InfoDialog::showAsync(_window.get(), context()));
        save(u"16-info"_s);
    }

    void licences()
    {
        showScreen(new MainScreen(context()));
        open(InfoDialog::showAsync(_window.get(), context()));
        QTest::mouseClick(top()->findChild<QPushButton*>(u"infoLicences"_s), Qt::LeftButton);
        // Gives the licences time to open, as the lookup of their list below goes through top().
        QTest::qWait(30);
        save(u"17-licences"_s);
        // Selects the second component. The picture's name speaks of the MIT licence, so a change
        // in the order of the components changes what it shows.
        top()->findChild<QListWidget*>(u"licenceComponents"_s)->setCurrentRow(1);
        save(u"18-licence-mit"_s);
    }

    void jobCreation()
    {
        const QString key = u"K4nzl31K3y000000000000000000000a"_s;
        // Makes the key known to the simulator; jobCreationTwoAccounts leaves this out to get a
        // failure.
        _ui.simulator.addAccount(key, u"Kanzlei Berger"_s);
        CreateJobTab* tab = showJobCreation({ApiAccount::create(u"Kanzlei Berger"_s, key)});
        QVERIFY(tab);
        save(u"40-create-job-one-account"_s);
        addRecipients(tab);
        save(u"41-create-job-recipients"_s);

        chooseDelivery(tab, u"Versandzeit wählen"_s);
        QVERIFY(TestSupport::topmost(u"datePickerDialog"_s));
        top()->findChild<QCalendarWidget*>(u"datePicker"_s)->setSelectedDate(QDate(2027, 3, 12));
        save(u"42-date-picker"_s);
        top()->findChild<QDialogButtonBox*>(u"pickerButtons"_s)->button(QDialogButtonBox::Ok)->click();
        // The time picker opens only after the date dialog has closed and its task has gone on, so
        // it is waited for rather than checked at once.
        QTRY_VERIFY(TestSupport::topmost(u"timePickerDialog"_s));
        top()->findChild<QTimeEdit*>(u"timePicker"_s)->setTime(QTime(8, 15));
        save(u"43-time-picker"_s);
        top()->findChild<QDialogButtonBox*>(u"pickerButtons"_s)->button(QDialogButtonBox::Ok)->click();
        QTest::qWait(50);
        save(u"44-create-job-time-picked"_s);

        // A second document and the cover page with its fields, at the smallest window the form is
        // made for; then the cover in the fax view.
        _size = QSize(850, 640);
        _window->resize(_size);
        const QString annex = _ui.profile.filePath(u"Anlage K1.pdf"_s);
        // QFile::copy does not overwrite and would return false if a copy were left from before.
        QFile::remove(annex);
        QVERIFY(QFile::copy(QStringLiteral(BREVIMO_GALLERY_SAMPLE_PDF), annex));
        QVERIFY(TestSupport::awaitTask(tab->addDocument(annex)));
        tab->findChild<QCheckBox*>(u"coverCheck"_s)->setChecked(true);
        tab->findChild<QLineEdit*>(u"coverSubject"_s)->setText(u"Klage 12 O 345/26"_s);
        tab->findChild<QPlainTextEdit*>(u"coverMessage"_s)
            ->setPlainText(u"Sehr geehrte Damen und Herren,\nanbei die Klageschrift mit Anlage K1."_s);
        // Waits up to three seconds for the preview to be put together from three parts: the cover
        // page, the sample letter and the annex. The comparison after the loop then reports the
        // number actually reached if one is missing.
        for (int i = 0; i < 100 && tab->preview()->document()->fileStarts().size() != 3; ++i)
            QTest::qWait(30);
        QCOMPARE(tab->preview()->document()->fileStarts().size(), 3);
        QTest::qWait(300);
        save(u"44b-create-job-documents-and-cover"_s);
        tab->preview()->findChild<QCheckBox*>(u"faxViewSwitch"_s)->setChecked(true);
        QTest::qWait(500);
        save(u"44c-create-job-cover-fax-view"_s);
    }

    // A 1366 x 768 screen at 125 % (its whole area), at 150 % with the window maximised between its title
    // bar and the taskbar, and a window lower than the form needs: its content scrolls, down to "Auftrag
    // einplanen".
    void jobCreationSmallWindow()
    {
        const QString key = u"K4nzl31K3y000000000000000000000a"_s;
        _ui.simulator.addAccount(key, u"Kanzlei Berger"_s);
        // 1366 / 1.25 is 1092.8 and 768 / 1.25 is 614.4, rounded to 1093 x 614.
        CreateJobTab* tab = showJobCreation({ApiAccount::create(u"Kanzlei Berger"_s, key)}, QSize(1093, 614));
        QVERIFY(tab);
        addRecipients(tab);
        save(u"48-create-job-1093x614"_s);
        // 1366 / 1.5 is 910.67, cut to 910. Of the height, 768 / 1.5 = 512, title bar and taskbar
        // take 47, which leaves 465.
        _size = QSize(910, 465);
        _window->resize(_size);
        save(u"49-create-job-910x465"_s);
        _size = QSize(600, 320);
        _window->resize(_size);
        auto* scroll = _window->findChild<QScrollArea*>(u"createJobTabScroll"_s);
        QVERIFY(scroll);
        // The scroll range is worked out by the layout after the resize. Moving the bar before
        // that would be clamped to the old range, and a range above 0 also shows that the form
        // really is taller than the window.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        save(u"49b-create-job-600x320-scrolled"_s);
    }

    void jobCreationTwoAccounts()
    {
        CreateJobTab* tab =
            showJobCreation({ApiAccount::create(u"Kanzlei Berger"_s, u"Unb3k4nnt00000000000000000000000"_s),
                             ApiAccount::create(u"Zweitkonto"_s, u"Zw31tK3y000000000000000000000000"_s)});
        QVERIFY(tab);
        addRecipients(tab);
        save(u"45-create-job-two-accounts"_s);
        // The first account's key is unknown to the service.
        QTest::mouseClick(tab->findChild<QPushButton*>(u"submitJobButton"_s), Qt::LeftButton);
        // Waits at most two seconds, 100 times 20 ms, for the service's refusal to come back and
        // be shown.
        for (int i = 0; i < 100 && !TestSupport::topmost(u"errorDialog"_s); ++i)
            QTest::qWait(20);
        QVERIFY(TestSupport::topmost(u"errorDialog"_s));
        save(u"46-create-job-submit-failure"_s);
    }

    // The small preview on the sample letter, page 2 of 3 with the pointer over it, then focused by the
    // keyboard; the failure display;
    // the full window on page 3, fitted and zoomed.
    void preview()
    {
        const QString key = u"K4nzl31K3y000000000000000000000a"_s;
        _ui.simulator.addAccount(key, u"Kanzlei Berger"_s);
        CreateJobTab* tab = showJobCreation({ApiAccount::create(u"Kanzlei Berger"_s, key)});
        QVERIFY(tab);
        auto* small = tab->findChild<SmallPreview*>();
        QVERIFY(small);
        // True once the view has come to rest: not loading, not turning a page, and either failed
        // or with its page drawn. Failure counts too because the broken preview further down is
        // awaited with the same test, so this does not prove that a page is visible. It hides the
        // class's own shown() within this method.
        const auto shown = [](const PdfPageView* view) {
            return view->display() != PdfPageView::Display::Loading && !view->isTurning() &&
                   (view->display() == PdfPageView::Display::Failed || view->isCurrentPageReady());
        };
        QTRY_VERIFY(shown(small->pageView()));
        small->pageView()->nextPage();
        QTRY_VERIFY(shown(small->pageView()));
        // The pointer is not really moved; the event is sent by hand, and the leave event further
        // down takes it back.
        QEnterEvent enter(QPointF(40, 40), QPointF(40, 40), small->mapToGlobal(QPointF(40, 40)));
        QApplication::sendEvent(small, &enter);
        QTest::qWait(1100);
        save(u"30-preview-small-page-2"_s);

        // By keyboard: the pointer elsewhere, the pages focused.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(small, &leave);
        // A widget can only have the keyboard focus while its window is active.
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        // The Tab reason makes this look like keyboard use rather than a click. The focus is then
        // expected to pass on to the page view.
        small->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(small->pageView()->hasFocus());
        save(u"34-preview-small-keyboard-focus"_s);

        // The small preview in the fax view, on page 1.
        small->pageView()->goToPage(1);
        // click() emits clicked as a user's click does, which setChecked would not.
        small->findChild<QCheckBox*>(u"faxViewSwitch"_s)->click();
        QTRY_VERIFY(shown(small->pageView()));
        save(u"35-preview-small-fax-view"_s);
        small->findChild<QCheckBox*>(u"faxViewSwitch"_s)->click();

        // The stretch factors 3 and 2 give the preview the right two fifths of the width. Its file
        // does not exist, which brings up the failure display.
        auto* failing = new QWidget;
        auto* failingLayout = new QHBoxLayout(failing);
        failingLayout->addStretch(3);
        auto* broken = new SmallPreview(context(), _out.filePath(u"fehlt.pdf"_s));
        failingLayout->addWidget(broken, 2);
        showScreen(failing);
        QTRY_VERIFY(shown(broken->pageView()));
        QTest::qWait(1100);
        save(u"31-preview-failure"_s);

        // This view gets a navigator of its own, set in a copy of the context, so the fixture's
        // navigator is left alone. The route has to be registered before it is pushed, and the
        // empty home page lies beneath it. The window owns the navigator from showScreen on.
        auto* navigator = new Navigator;
        AppContext app = context();
        app.navigator = navigator;
        PreviewScreen::registerRoute(app);
        navigator->setHome(new QWidget);
        showScreen(navigator);
        navigator->pushNamed(
            Routes::preview(),
            Routes::previewArguments(PreviewDocument::openFile(QStringLiteral(BREVIMO_GALLERY_SAMPLE_PDF)), 3));
        auto* full = qobject_cast<PreviewScreen*>(navigator->currentWidget());
        QVERIFY(full);
        QTRY_VERIFY(shown(full->pageView()));
        QTest::qWait(1100);
        save(u"32-preview-full-page-3"_s);
        full->pageView()->setZoom(2.0);
        QTest::qWait(300);
        save(u"33-preview-full-zoomed"_s);

        // The letter's first page in the fax view, fitted and zoomed to its dots.
        full->pageView()->goToPage(1);
        // The switch has the same object name as in the small preview but is a QToolButton here;
        // findChild with the other type would return null.
        full->findChild<QToolButton*>(u"faxViewSwitch"_s)->click();
        QTRY_VERIFY(shown(full->pageView()));
        save(u"36-preview-full-fax-view"_s);
        full->pageView()->setZoom(3.0, full->pageView()->pageRect(1).topLeft() + QPointF(120, 120));
        // The page can count as ready while a sharper picture for the new zoom is still being
        // drawn, so both conditions are awaited.
        QTRY_VERIFY(!full->pageView()->isRendering() && full->pageView()->isCurrentPageReady());
        save(u"37-preview-full-fax-view-zoomed"_s);
    }

    void jobCreationWithoutAccount()
    {
        QVERIFY(showJobCreation({}));
        save(u"47-create-job-no-account"_s);
    }

    // A job's details over the main screen, with recipients of every result kind as the service lists them.
    void jobDetails_data()
    {
        QTest::addColumn<std::optional<FaxJobStatus>>("status");
        QTest::addColumn<bool>("askToCancel");
        QTest::newRow("60-job-details-halted") << std::optional(FaxJobStatus::halted) << false;
        QTest::newRow("61-job-details-processing") << std::optional(FaxJobStatus::processing) << false;
        QTest::newRow("62-job-details-error") << std::optional(FaxJobStatus::error) << false;
        QTest::newRow("63-job-details-finished") << std::optional(FaxJobStatus::finished) << false;
        QTest::newRow("64-job-details-canceled") << std::optional(FaxJobStatus::canceled) << false;
        QTest::newRow("65-job-details-cancel-question") << std::optional(FaxJobStatus::scheduled) << true;
    }
    void jobDetails()
    {
        QFETCH(std::optional<FaxJobStatus>, status);
        QFETCH(bool, askToCancel);
        _ui.pointAtSimulator();
        // The codes may still be loaded from an earlier row or test and are then used as they are.
        if (!_ui.resultCodes.isLoaded())
            TestSupport::awaitTask(_ui.resultCodes.load());
        const QString key = u"G4ll3ryJ0bK3y0000000000000000000"_s;
        _ui.simulator.addAccount(key, u"Kanzlei Berger"_s);
        VezOreSimulator::Fault recipients;
        recipients.times = 0;
        recipients.status = 200;
        // The total matches the six recipients listed. One has result code 0, three have other
        // codes, of which 4711 comes with a text of its own, and the last two have no result yet.
        recipients.body =
            QByteArray(R"({"total":6,"data":[)"
                       R"({"faxNumber":"+49 30 1234561","name":null,"resultText":"OK","resultCode":0,)"
                       R"("senderTime":"2026-03-04T09:31:00Z"},)"
                       R"({"faxNumber":"+49 30 1234500","name":null,"resultText":"BUSY","resultCode":100,)"
                       R"("senderTime":"2026-03-04T09:32:00Z"},)"
                       R"({"faxNumber":"+49 89 5550100","name":null,"resultText":"NO FAX","resultCode":102,)"
                       R"("senderTime":"2026-03-04T09:33:00Z"},)"
                       R"({"faxNumber":"+49 40 777123","name":null,"resultText":"Line noise",)"
                       R"("resultCode":4711,"senderTime":"2026-03-04T09:34:00Z"},)"
                       R"({"faxNumber":"+49 221 9876540","name":null,"resultText":null,"resultCode":null},)"
                       R"({"faxNumber":"+49 711 2223331","name":null,"resultText":null,"resultCode":null}]})");
        // Must be in place before the dialog opens, as its recipient list sends its request then.
        _ui.simulator.injectFault("GET", u"jobs/*"_s, recipients);
        auto job = std::make_shared<FaxJob>();
        job->id = u"240017"_s;
        job->options.title = u"Rundschreiben 42 – Änderung der Kanzleizeiten zum Quartalsende"_s;
        job->options.timeToSend = IsoDateTime::parse(u"2026-03-04T09:30:00Z");
        job->status = status;
        // Only the failed job carries an error code, and only the cancelled one has no preview, so
        // these parts of the dialog appear in both forms across the rows.
        if (status == FaxJobStatus::error)
            job->errorCode = 102;
        job->info.previewIsAvailable = status != FaxJobStatus::canceled;
        showScreen(new MainScreen(context()));
        open(JobDetailsDialog::show(context(), _window.get(), job,
                                    AccountClient{ApiAccount::create(u"Kanzlei Berger"_s, key), _ui.clients.get(key)}));
        auto* list = top()->findChild<JobRecipientList*>();
        // Waits for the list to be loaded; if it isn't in time, the query's own failure text goes
        // into the test log.
        QTRY_VERIFY2(list->query()->firstPage() == PagedQueryBase::FirstPage::loaded,
                     qPrintable(list->query()->failureText()));
        if (askToCancel)
        {
            QTest::mouseClick(top()->findChild<QPushButton*>(u"cancelButton"_s), Qt::LeftButton);
            QTRY_COMPARE(top()->objectName(), u"confirmationDialog"_s);
        }
        save(QString::fromLatin1(QTest::currentDataTag()));
    }

    // The first page of a send report, rendered from the PDF as a viewer shows it: a job of the simulator
    // with delivered and failed recipients, its document's first page in the fax view, not in the journal.
    void sendReport()
    {
        _ui.pointAtSimulator();
        if (!_ui.resultCodes.isLoaded())
            TestSupport::awaitTask(_ui.resultCodes.load());
        const QString key = u"G4ll3ryB3r1cht000000000000000000"_s;
        _ui.simulator.addAccount(key, u"Kanzlei Berger"_s);
        QFile sample(QStringLiteral(BREVIMO_GALLERY_SAMPLE_PDF));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        QStringList numbers;
        // Gives +49 30 1234501, then 04, 07 and so on up to 88, each padded to two digits. None
        // ends in 00 or 20 like the two numbers added after the loop, which brings the job to 32
        // recipients.
        for (int i = 0; i < 30; ++i)
            numbers << u"+49 30 12345%1"_s.arg(i * 3 + 1, 2, 10, QChar(u'0'));
        numbers << u"+49 30 1234500"_s << u"+49 89 5550120"_s;
        const QString id = _ui.simulator.addJob(key, u"Rundschreiben 42 – Änderung der Kanzleizeiten"_s,
                                                _ui.simulator.now(), numbers, sample.readAll());
        // Moves the simulator's clock on by 40 delivery periods, more than the job has recipients,
        // so that the report finds finished results.
        _ui.simulator.advance(40 * VezOreSimulator::deliverySeconds);
        auto client = std::make_shared<const Client>(_ui.clients.get(key));
        SendReportData report = TestSupport::awaitTask(SendReportData::collect(
            client, id, u"Kanzlei Berger"_s, _ui.profile.filePath(u"journal.sqlite"_s), _ui.resultCodes));
        // The report bears the current time, so this picture differs from run to run. It is not a
        // widget and does not go through save, so it has no entry in the list.
        report.createdAt = QDateTime::currentDateTime();
        report.version = BuildSettings::version();
        const QString path = _out.filePath(u"66-send-report.pdf"_s);
        SendReportWriter::save(report, path);
        QPdfDocument pdf(nullptr);
        QCOMPARE(pdf.load(path), QPdfDocument::Error::None);
        const QSizeF points = pdf.pagePointSize(0);
        // A PDF point is 1/72 inch, so doubling gives 144 dots per inch: a page of 595 x 842
        // points becomes 1190 x 1684 pixels.
        QImage page = pdf.render(0, (points * 2).toSize());
        // The rendered page is transparent where nothing is printed. Drawing it on white gives the
        // paper a viewer would show.
        QImage paper(page.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        // The painter is a temporary and ends with this statement, so the picture is complete when
        // it is saved.
        QPainter(&paper).drawImage(0, 0, page);
        QVERIFY(paper.save(_out.filePath(u"66-send-report-page-1.png"_s), "PNG"));
        QFile::remove(path);
    }

    // The tab "Aufträge": jobs in every state with the success line, the introduction, the empty and
    // failure texts, the up-button and a further page that failed.
    void jobOverview_data()
    {
        // The key picks the first account and thereby the service's answer; the scene picks what
        // the test does besides. Rows without a scene get their picture from the account alone.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("scene");
        QTest::newRow("50-overview-every-state") << overviewKey << u"states"_s;
        QTest::newRow("51-overview-introduction") << overviewKey << u"introduction"_s;
        QTest::newRow("52-overview-empty") << overviewEmptyKey << QString();
        QTest::newRow("53-overview-empty-filter") << overviewKey << u"filter"_s;
        QTest::newRow("54-overview-failure") << overviewKey << u"failure"_s;
        QTest::newRow("55-overview-account-failure") << overviewRefusedKey << QString();
        QTest::newRow("56-overview-up-button") << overviewKey << u"scrolled"_s;
        QTest::newRow("57-overview-further-page-failed") << overviewKey << u"further failed"_s;
        QTest::newRow("58-overview-1093x614") << overviewKey << u"small window"_s;
        QTest::newRow("58b-overview-refresh-failed") << overviewKey << u"refresh failed"_s;
    }

    void jobOverview()
    {
        QFETCH(QString, key);
        QFETCH(QString, scene);
        // The failures these pictures show are logged as the screen meets them.
        const QByteArray row = QTest::currentDataTag();
        // Goes by the row's name: a new picture of a logged failure needs "failure" or "failed" in
        // its name, or its log line is not announced as expected.
        if (row.contains("failure") || row.contains("failed"))
            TestSupport::UiFixture::expectCritical(u"_logFailure: "_s);
        // Fills the simulator only when the account has no jobs yet, so that no row adds them a
        // second time. The jobs are due a day ahead and stay unsent while the pictures are taken.
        // There must be more of them than one page holds, as a later row needs a further page.
        if (_ui.simulator.jobIds(overviewKey).isEmpty())
        {
            _ui.simulator.addAccount(overviewKey, u"Kanzlei Berger"_s);
            _ui.simulator.addAccount(overviewEmptyKey, u"Leeres Konto"_s);
            _ui.simulator.addAccount(overviewRefusedKey, u"Inaktiv"_s, VezOreSimulator::AccountState::inactive);
            const QDateTime later = _ui.simulator.now().addDays(1);
            for (int number = 1; number <= 30; ++number)
                _ui.simulator.addJob(overviewKey, u"Rundschreiben %1/2026"_s.arg(number), later, {u"0891234567"_s});
        }
        _ui.pointAtSimulator();
        _ui.input->setInputFile(std::nullopt);
        _ui.storeAccounts(
            {ApiAccount::create(u"Kanzlei Berger"_s, key), ApiAccount::create(u"Zweitkonto"_s, overviewSecondKey)});
        QVERIFY(TestSupport::failureOf(_ui.config->load()).isEmpty());
        if (scene == u"states")
        {
            _ui.overview.setShowJobCreated(true);
            // Pairs with the titles by position, so both lists must keep the same length, nine,
            // which is also the total given in the answer. The empty last entry stands for a job
            // without a status.
            const QStringList states{u"scheduling"_s, u"scheduled"_s, u"processing"_s, u"halted"_s, u"locked"_s,
                                     u"finished"_s,   u"error"_s,     u"canceled"_s,   QString()};
            const QStringList titles{u"Rundschreiben Mai"_s,
                                     u"Einladung Jahresversammlung"_s,
                                     u"Preisliste 2026"_s,
                                     u"Mahnung Schulz"_s,
                                     u"Angebot Meier"_s,
                                     u"Rechnung 2026-17"_s,
                                     u"Lieferschein 4711"_s,
                                     u"Storno Bestellung"_s,
                                     u"Ein sehr langer Titel eines Faxauftrags, der nicht in eine Zeile passt und "
                                     u"deshalb mit Auslassungspunkten endet"_s};
            QByteArray data;
            for (int index = 0; index < states.size(); ++index)
            {
                // Carries its own trailing comma, so the JSON stays valid when the status is left
                // out.
                const QString status =
                    states.at(index).isEmpty() ? QString() : u"\"status\":\"%1\","_s.arg(states.at(index));
                // The number 20 - index serves as the day and as the end of the id: the first job
                // gets 2026-05-20 and 240020, the ninth 2026-05-12 and 240012. It needs two digits
                // for a valid date, so the list can't grow beyond eleven entries this way.
                data += (index ? "," : "") +
                        u"{\"options\":{\"title\":\"%1\",\"timeToSend\":\"2026-05-%2T09:30:00Z\"},\"id\":\"2400%2\","
                        u"%3\"info\":{\"templateIsAvailable\":true,\"previewIsAvailable\":true}}"_s
                            .arg(titles.at(index), QString::number(20 - index), status)
                            .toUtf8();
            }
            // An injected fault can also be a good answer: here only the body is set and replaces
            // the simulator's own list.
            _ui.simulator.injectFault("GET", u"jobs"_s, {.body = "{\"data\":[" + data + "],\"total\":9}"});
        }
        if (scene == u"introduction")
        {
            _ui.overview.setShowJobCreated(true);
            _ui.overview.setShowIntroduction(true);
        }
        // Injected before the screen is built, as the tab asks for its first page at once.
        if (scene == u"failure")
            _ui.simulator.injectFault("GET", u"jobs"_s, {.status = 500});
        showScreen(new MainScreen(context()),
                   scene == u"small window" ? QSize(1093, 614) : QSize(MyApp::windowWidth, MyApp::windowHeight));
        auto* tab = _window->findChild<JobOverviewTab*>();
        QVERIFY(tab);
        // None of the titles, "Rundschreiben 1/2026" to "30/2026", contains this word, so the
        // filtered list is empty.
        if (scene == u"filter")
            tab->findChild<QLineEdit*>(u"searchField"_s)->setText(u"Kündigung"_s);
        // Any outcome will do here, loaded or failed, because some rows want the failure.
        QTRY_VERIFY(tab->query()->firstPage() != PagedQueryBase::FirstPage::pending);
        if (scene == u"scrolled")
        {
            tab->listView()->verticalScrollBar()->setValue(400);
            QTRY_VERIFY(tab->listView()->upButton()->isVisible());
        }
        if (scene == u"further failed")
        {
            // Only now, with the first page loaded, does the fault hit the request for the next
            // one, which scrolling to the end sets off.
            _ui.simulator.injectFault("GET", u"jobs"_s, {.status = 500});
            tab->listView()->verticalScrollBar()->setValue(tab->listView()->verticalScrollBar()->maximum());
            QTRY_VERIFY(tab->listView()->findChild<QWidget*>(u"loadingMoreFailed"_s));
            QTest::qWait(30);
            // The failure row makes the list longer, so the former end is no longer the last
            // position.
            tab->listView()->verticalScrollBar()->setValue(tab->listView()->verticalScrollBar()->maximum());
        }
        if (scene == u"refresh failed")
        {
            // The jobs are already loaded when the service goes away, so the refresh fails with
            // the list still filled.
            _ui.pointAtClosedPort();
            QTest::mouseClick(tab->findChild<QToolButton*>(u"refreshButton"_s), Qt::LeftButton);
            QTRY_VERIFY(tab->query()->refreshFailed());
        }
        save(QString::fromLatin1(QTest::currentDataTag()));
    }

    // The recipients form in the left column of a window, its suggestions, its failure and the address
    // book, against the simulator.
    void recipients()
    {
        const QString key = u"G4ll3ryR3c1p13nt5K3y000000000000"_s;
        _ui.simulator.addAccount(key, u"Kanzlei Berger"_s);
        const QList<QStringList> book{
            {u"Berger"_s, u"Anna"_s, u"+49 30 1234567"_s},   {u"Bergmann GmbH"_s, QString(), u"030 7654321"_s},
            {u"Bernstein"_s, u"Jonas"_s, u"040 5566778"_s},  {u"Amtsgericht Köln"_s, QString(), u"0221 4770"_s},
            {u"Notariat Süd"_s, QString(), u"089 301200"_s}, {u"Steuerbüro Weber"_s, QString(), u"0711 987650"_s}};
        // Each entry is name, first name and number. Three names begin with "Ber", the text typed
        // below, and the other three do not.
        for (const QStringList& entry : book)
        {
            VezOreSim::SimAddress address;
            address.name = entry.at(0);
            address.firstName = entry.at(1);
            address.faxNumber = entry.at(2);
            _ui.simulator.addAddress(key, address);
        }
        _ui.pointAtSimulator();
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(16, 16, 16, 16);
        // Captures the key by value: the form lives in _window until cleanup, after this method's
        // variables are gone.
        auto* form = new RecipientsForm(context(), [key] { return key; });
        row->addWidget(form, 3);
        row->addStretch(2);
        showScreen(page);
        save(u"20-recipients-empty"_s);

        const QList<QStringList> listed{
            {u"+49 30 1234567"_s, u"Berger, Anna"_s}, {u"0221 4770"_s, u"Amtsgericht Köln"_s}, {u"+49 40 998877"_s}};
        for (const QStringList& entry : listed)
        {
            FaxJobRecipient recipient;
            recipient.faxNumber = entry.at(0);
            // The third entry has only a number, so its recipient stays without a name.
            if (entry.size() > 1)
                recipient.name = entry.at(1);
            form->addRecipient(recipient);
        }
        QTest::qWait(300);
        save(u"21-recipients-list"_s);

        form->entryField()->setFocus();
        QTest::keyClicks(form->entryField(), u"Ber"_s);
        // Rows are named after their number. This one is Bergmann GmbH, so its presence shows that
        // the lookup's answer has arrived and been laid out.
        QTRY_VERIFY(form->suggestionBox() && form->suggestionBox()->findChild<QWidget*>(u"recipient_030 7654321"_s));
        save(u"22-recipients-suggestions"_s);

        // A name too long for its row, and names in right-to-left scripts.
        QJsonArray named;
        const QStringList names{u"Berufsausübungsgemeinschaft Dr. Bernhard Bergmann-Wittkowski und Kollegen, "
                                u"Fachärzte für Allgemeinmedizin, Innere Medizin und Arbeitsmedizin, Zweigpraxis "
                                u"Berlin-Charlottenburg"_s,
                                u"مكتب المحاماة الأردني"_s, u"משרד עורכי דין כהן"_s};
        for (int index = 0; index < names.size(); ++index)
            named.append(QJsonObject{
                {u"id"_s, index + 1}, {u"name"_s, names.at(index)}, {u"faxNumber"_s, u"+49 30 99887%1"_s.arg(index)}});
        VezOreSimulator::Fault answer;
        answer.body = QJsonDocument(QJsonObject{{u"total"_s, int(names.size())}, {u"data"_s, named}})
                          .toJson(QJsonDocument::Compact);
        // Replaces the simulator's answer to the next lookup. The text is then cleared and typed
        // again, since only a new entry starts a new lookup.
        _ui.simulator.injectFault("GET", u"addresses"_s, answer);
        form->entryField()->clear();
        QTest::keyClicks(form->entryField(), u"Ber"_s);
        QTRY_VERIFY(form->suggestionBox() && form->suggestionBox()->findChild<QWidget*>(u"recipient_+49 30 998870"_s));
        save(u"22b-recipients-suggestions-long-and-right-to-left-names"_s);

        form->entryField()->clear();
        QTest::keyClick(form->entryField(), Qt::Key_Return);
        save(u"23-recipients-invalid-entry"_s);

        VezOreSimulator::Fault failure;
        failure.status = 500;
        failure.body = QByteArray(R"({"code":900,"title":"Error","detail":"Service unavailable"})");
        _ui.simulator.injectFault("GET", u"addresses"_s, failure);
        QTest::keyClicks(form->entryField(), u"Ber"_s);
        QTRY_VERIFY(form->suggestionBox() && form->suggestionBox()->findChild<QWidget*>(u"suggestionFailure"_s));
        save(u"24-recipients-lookup-failure"_s);
        form->entryField()->clear();

        QAction* addressBook =
            form->findChild<QToolButton*>(u"recipientsMenuButton"_s)->menu()->findChild<QAction*>(u"openAddressBook"_s);
        // Triggers the action directly, without opening the menu, whose popup would get in the way
        // of the dialog.
        addressBook->trigger();
        QTRY_VERIFY(top() && top()->findChild<QListView*>(u"addressList"_s)->isVisible());
        auto* list = top()->findChild<QListView*>(u"addressList"_s);
        // Item views take mouse events on their viewport, and visualRect is in its coordinates, so
        // the clicks land in the middle of the third and then the second row.
        for (const int picked : {2, 1})
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(list->model()->index(picked, 0)).center());
        save(u"25-address-book"_s);
        QTest::keyClicks(top()->findChild<QLineEdit*>(u"addressFilter"_s), u"BERG"_s);
        save(u"26-address-book-filtered"_s);
        TestSupport::closeDialogs();

        // The user's own contacts beside the service's addresses, a new one, and the preview of an import.
        {
            const auto own = [](const QString& name, const QString& company, const QString& number) {
                Contact contact;
                contact.name = name;
                contact.company = company;
                contact.faxNumber = number;
                return contact;
            };
            // Writes the contacts before the address book is opened again. One has no name and one
            // no company, so the list shows how such rows look.
            ContactStore(ContactStore::pathBeside(_ui.settingsPath()))
                .addAll({own(u"Zander, Ute"_s, u"Praxis am Markt"_s, u"030 123 45 67"_s),
                         own(QString(), u"Amtsgericht Köln"_s, u"0221 4770"_s),
                         own(u"Yılmaz, Ömer"_s, QString(), u"+49 89 123 456"_s)});
        }
        addressBook->trigger();
        QTRY_VERIFY(top() && top()->findChild<QTabBar*>(u"addressSources"_s));
        top()->findChild<QTabBar*>(u"addressSources"_s)->setCurrentIndex(1);
        QTRY_COMPARE(top()->findChild<QListView*>(u"addressList"_s)->model()->rowCount(), 3);
        save(u"26b-address-book-own-contacts"_s);
        top()->findChild<QPushButton*>(u"newContactButton"_s)->click();
        QTRY_VERIFY(TestSupport::topmost(u"contactEditDialog"_s));
        QTest::keyClicks(TestSupport::topmost(u"contactEditDialog"_s)->findChild<QLineEdit*>(u"contactName"_s),
                         u"Berger, Anna"_s);
        // Letters in the number make the entry invalid, so saving is refused and the dialog stays
        // open with its message.
        QTest::keyClicks(TestSupport::topmost(u"contactEditDialog"_s)->findChild<QLineEdit*>(u"contactNumber"_s),
                         u"0221 / 12ab"_s);
        TestSupport::topmost(u"contactEditDialog"_s)->findChild<QPushButton*>(u"saveButton"_s)->click();
        save(u"26c-contact-new"_s);
        TestSupport::topmost(u"contactEditDialog"_s)->reject();
        const QString contactsFile = _out.filePath(u"Outlook-Kontakte.csv"_s);
        {
            // The inner block closes the file, so its content is on disk before the import reads
            // it.
            QFile csv(contactsFile);
            QVERIFY(csv.open(QIODevice::WriteOnly));
            // The byte E4 is "ä" in Windows-1252. The literal is split after it because the "f"
            // that follows would otherwise be read as a further hex digit. The four rows are a
            // usable contact, one without a number, one with letters in its number, and one whose
            // number, written differently, is already stored for Amtsgericht Köln.
            csv.write("Vorname;Nachname;Firma;Fax gesch\xe4"
                      "ftlich\r\nAnna;Berger;Kanzlei Berger;0221 / 123 45-0\r\n"
                      "Bernd;Ohnefax;;\r\nCarla;Kaputt;;030 12ab\r\n;;Amtsgericht;0221-4770\r\n");
        }
        // The fixture returns this path in place of a file dialog, so it has to be set before the
        // button is clicked.
        _ui.openAnswer = contactsFile;
        top()->findChild<QPushButton*>(u"importContactsButton"_s)->click();
        QTRY_VERIFY(TestSupport::topmost(u"contactImportDialog"_s));
        save(u"26d-contact-import-preview"_s);
        TestSupport::closeDialogs();
        QFile::remove(contactsFile);

        _ui.simulator.injectFault("GET", u"addresses"_s, failure);
        addressBook->trigger();
        QTRY_VERIFY(top() && top()->findChild<QLabel*>(u"addressFailure"_s)->isVisible());
        save(u"27-address-book-failure"_s);
        TestSupport::closeDialogs();

        // The first number is already in the form, the next two are new and the last line holds no
        // number, so the message has each kind of result to report.
        QGuiApplication::clipboard()->setText(u"+49 30 1234567\r\n0301112233\r\n0402223344\r\nFax\r\n"_s);
        form->findChild<QToolButton*>(u"recipientsMenuButton"_s)
            ->menu()
            ->findChild<QAction*>(u"importClipboard"_s)
            ->trigger();
        QTRY_VERIFY(TestSupport::topmost(u"messageDialog"_s));
        save(u"28-clipboard-message"_s);
        TestSupport::closeDialogs();

        form->findChild<QToolButton*>(u"recipientsMenuButton"_s)->menu()->findChild<QAction*>(u"clearAll"_s)->trigger();
        QTRY_VERIFY(TestSupport::topmost(u"confirmationDialog"_s));
        save(u"29-recipients-remove-all-question"_s);
    }
};

// Creates the QApplication that widgets need and runs the tests. The generated file is included
// afterwards because a class with Q_OBJECT defined in a source file needs its meta-object code in
// the same place.
QTEST_MAIN(Gallery)
#include "gallery.moc"
