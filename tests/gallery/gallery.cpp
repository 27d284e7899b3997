// Renders every screen and dialog of the shell in its main states into PNG files for review:
// BREVIMO_GALLERY_DIR (default: "gallery" in the working folder). Each row fails when its picture is
// missing, so the gallery cannot rot unnoticed.
#include "app/my_app.h"
#include "app/splash_screen.h"
#include "screens/main_screen.h"
#include "screens/missing_config_screen.h"
#include "task_helpers.h"
#include "ui_fixture.h"
#include "ui_helpers.h"
#include "widgets/api_account_dialog.h"
#include "widgets/config_dialog.h"
#include "widgets/error_dialog.h"
#include "widgets/info_dialog.h"
#include "widgets/loading_dialog.h"
#include "widgets/message_dialog.h"
#include "widgets/overlay_dialog.h"
#include "widgets/recipients_form.h"
#include "widgets/theme.h"
#include "widgets/update_dialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

class Gallery : public QObject
{
    Q_OBJECT

private:
    TestSupport::UiFixture _ui;
    QDir _out;
    std::unique_ptr<QWidget> _window;
    QTcpServer _silentService;

    AppContext context() { return _ui.context(); }

    void showScreen(QWidget* screen)
    {
        _window = std::make_unique<QWidget>();
        _window->setWindowTitle(MyApp::title);
        auto* layout = new QVBoxLayout(_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        _window->resize(MyApp::windowWidth, MyApp::windowHeight);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    // The window with the dialog that is open over it, where the dialog stands.
    void save(const QString& name)
    {
        QTest::qWait(30);
        QPixmap picture = _window->grab();
        if (QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog != _window.get())
        {
            QList<QWidget*> stack;
            for (QWidget* widget = dialog; widget && widget != _window.get(); widget = widget->parentWidget())
                if (widget->isWindow())
                    stack.prepend(widget);
            QPainter painter(&picture);
            for (QWidget* layer : stack)
            {
                const QPoint at = layer->geometry().topLeft() - _window->geometry().topLeft();
                painter.drawPixmap(at, layer->grab());
                // Dialog windows get their frame from the window system, which this rendering lacks.
                if (!qobject_cast<OverlayDialog*>(layer))
                {
                    painter.setPen(QColor(0x9E, 0x9E, 0x9E));
                    painter.drawRect(QRect(at, layer->size()).adjusted(0, 0, -1, -1));
                }
            }
        }
        const QString path = _out.filePath(name + u".png"_s);
        QVERIFY(picture.save(path, "PNG"));
        QVERIFY(QImage(path).size() == QSize(MyApp::windowWidth, MyApp::windowHeight));
    }

    template <typename T>
    void open(QCoro::Task<T> task)
    {
        _ui.run(std::move(task));
        QTest::qWait(30);
        QVERIFY(QApplication::activeModalWidget());
    }

    static QDialog* top() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }

    VersionData version(const QString& status) const
    {
        return VersionData{u"3.0.0"_s, status, u"3.1.0"_s, u"https://127.0.0.1:1/TessaroBrevimo-3.1.0.exe"_s,
                           std::optional(u"https://www.example.org/brevimo/3.1"_s)};
    }

private Q_SLOTS:
    void initTestCase()
    {
        MyApp::installGermanLanguage();
        Theme::apply(*qApp);
        _out = QDir(qEnvironmentVariable("BREVIMO_GALLERY_DIR", u"gallery"_s));
        QVERIFY(_out.mkpath(u"."_s));
        QVERIFY(_ui.start());
        // A service that takes requests and never answers: the splash screen stays at its version check.
        QVERIFY(_silentService.listen(QHostAddress::LocalHost));
    }

    void init()
    {
        _ui.reset();
        qputenv("BREVIMO_API_URL",
                "http://127.0.0.1:" + QByteArray::number(_silentService.serverPort()) + "/v3.0/rest");
        _ui.input = std::make_unique<InputFileProvider>(u"C:\\Spool\\Rundschreiben-42.pdf"_s);
    }

    void cleanup()
    {
        TestSupport::closeDialogs();
        QVERIFY(_ui.waitUntilAllEnded());
        QCOMPARE(_ui.failures(), QStringList());
        _window.reset();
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
        TestSupport::closeDialogs();
        open(ApiAccountDialog::showAsync(_window.get(), context(), nullptr, true));
        save(u"04-account-key-default"_s);
        top()->findChild<QLineEdit*>(u"apiKeyField"_s)->setText(u"abc"_s);
        QTest::keyClick(top()->findChild<QLineEdit*>(u"apiKeyField"_s), Qt::Key_Return);
        save(u"05-account-key-too-short"_s);
    }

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
        open(ApiAccountDialog::showAsync(top(), context(), nullptr, false));
        save(u"09-account-key-new"_s);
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
        // A loaded configuration keeps the splash screen from starting its own work.
        TestSupport::awaitTask(_ui.config->load());
        showScreen(new SplashScreen(context(), [] {}));
        open(UpdateDialog::showAsync(_window.get(), version(status), _ui.systemActions()));
        save(QString::fromLatin1(QTest::currentDataTag()));
    }

    void download()
    {
        TestSupport::awaitTask(_ui.config->load());
        showScreen(new SplashScreen(context(), [] {}));
        open(UpdateDialog::showAsync(_window.get(), version(u"deprecated"_s), _ui.systemActions()));
        QTest::mouseClick(top()->findChild<QPushButton*>(u"updateNow"_s), Qt::LeftButton);
        QTest::qWait(30);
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
        QTest::qWait(30);
        save(u"17-licences"_s);
        top()->findChild<QListWidget*>(u"licenceComponents"_s)->setCurrentRow(1);
        save(u"18-licence-mit"_s);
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
            if (entry.size() > 1)
                recipient.name = entry.at(1);
            form->addRecipient(recipient);
        }
        QTest::qWait(300);
        save(u"21-recipients-list"_s);

        form->entryField()->setFocus();
        QTest::keyClicks(form->entryField(), u"Ber"_s);
        QTRY_VERIFY(form->suggestionBox() && form->suggestionBox()->findChild<QWidget*>(u"recipient_030 7654321"_s));
        save(u"22-recipients-suggestions"_s);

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
        addressBook->trigger();
        QTRY_VERIFY(top() && top()->findChild<QListView*>(u"addressList"_s)->isVisible());
        auto* list = top()->findChild<QListView*>(u"addressList"_s);
        for (const int picked : {2, 1})
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(list->model()->index(picked, 0)).center());
        save(u"25-address-book"_s);
        QTest::keyClicks(top()->findChild<QLineEdit*>(u"addressFilter"_s), u"BERG"_s);
        save(u"26-address-book-filtered"_s);
        TestSupport::closeDialogs();

        _ui.simulator.injectFault("GET", u"addresses"_s, failure);
        addressBook->trigger();
        QTRY_VERIFY(top() && top()->findChild<QLabel*>(u"addressFailure"_s)->isVisible());
        save(u"27-address-book-failure"_s);
        TestSupport::closeDialogs();

        QGuiApplication::clipboard()->setText(u"+49 30 1234567\r\n0301112233\r\n0402223344\r\nFax\r\n"_s);
        form->findChild<QToolButton*>(u"recipientsMenuButton"_s)
            ->menu()
            ->findChild<QAction*>(u"importClipboard"_s)
            ->trigger();
        QTRY_VERIFY(TestSupport::topmost(u"messageDialog"_s));
        save(u"28-clipboard-message"_s);
    }
};

QTEST_MAIN(Gallery)
#include "gallery.moc"
