#include "app/application_service.h"
#include "app/home_screen.h"
#include "app/inbox_owner.h"
#include "app/my_app.h"
#include "app/window_keeper.h"
#include "fake_legacy_key_source.h"
#include "missing_piece.h"
#include "providers/api_account.h"
#include "providers/input_file_provider.h"
#include "sending/job_resend.h"
#include "ui/job_draft.h"
#include "ui_fixture.h"
#include "ui_helpers.h"
#include "widgets/creation/create_job_tab.h"
#include "widgets/creation/recipients_form.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
const QString validKey = u"K4nzl31K3y000000000000000000000a"_s;
} // namespace

// The program's windows, one job each, and its face on a session bus of the test's own: documents opened
// over the bus and taken up from an inbox in the profile, against the service simulator.
class TestWindowKeeper : public QObject
{
    Q_OBJECT

private:
    TestSupport::UiFixture _ui;
    QProcess _bus;
    std::unique_ptr<WindowKeeper> _keeper;
    QString _inbox;
    QString _elsewhere;

    WindowKeeper* keeper()
    {
        if (!_keeper)
        {
            _keeper =
                std::make_unique<WindowKeeper>(&_ui.clients, _ui.appOptions(std::make_shared<FakeLegacyKeySource>()));
            _keeper->setInboxes({_inbox});
        }
        return _keeper.get();
    }

    // A PDF named `name` in `folder`, last changed at `changed` when given.
    static QString document(const QString& folder, const QString& name, const QDateTime& changed = {})
    {
        const QString path = QDir(folder).filePath(name);
        if (!QFile::copy(QStringLiteral(BREVIMO_SAMPLE_PDF), path))
            return {};
        QFile file(path);
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        if (changed.isValid() &&
            (!file.open(QIODevice::ReadWrite) || !file.setFileTime(changed, QFileDevice::FileModificationTime)))
            return {};
        return path;
    }

    static QString uri(const QString& path) { return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()); }

    // The input documents of the open windows, oldest window first.
    QStringList shown() const
    {
        QStringList paths;
        for (MyApp* app : _keeper->apps())
            paths.append(app->context().inputFile->inputFile().value_or(u"(none)"_s));
        return paths;
    }

    // A call to the program as the printer side makes it, from a connection of its own; the answer's error
    // name, empty for success.
    QString call(const QString& method, const QVariantList& arguments)
    {
        QDBusConnection caller =
            QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), u"caller"_s);
        QDBusMessage message = QDBusMessage::createMethodCall(
            ApplicationService::busName, ApplicationService::objectPath, u"org.freedesktop.Application"_s, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = caller.asyncCall(message);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 10000); }();
        return pending.isError() ? pending.error().name() : QString();
    }

    CreateJobTab* createJobTab(MyApp* app) const
    {
        CreateJobTab* tab = nullptr;
        [&] { QTRY_VERIFY((tab = app->window()->findChild<CreateJobTab*>())); }();
        return tab;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
            SKIP_MISSING("dbus-daemon is missing (Debian package dbus-daemon, installed by scripts/setup-deps).");
        _bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address"_s});
        QVERIFY(_bus.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(_bus.canReadLine(), 10000);
        const QByteArray address = _bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QVERIFY(_ui.start());
        _ui.simulator.addAccount(validKey, u"Kanzlei Berger"_s);
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }

    void cleanupTestCase()
    {
        _bus.kill();
        _bus.waitForFinished();
    }

    void init()
    {
        _ui.reset();
        _ui.storeAccounts({ApiAccount::create(u"Kanzlei Berger"_s, validKey)});
        _inbox = _ui.profile.filePath(u"inbox"_s);
        _elsewhere = _ui.profile.filePath(u"Dokumente"_s);
        QVERIFY(QDir().mkpath(_inbox) && QDir().mkpath(_elsewhere));
    }

    void cleanup()
    {
        TestSupport::closeDialogs();
        QDBusConnection::sessionBus().unregisterService(ApplicationService::busName);
        _keeper.reset();
        QDir(_inbox).removeRecursively();
        QDir(_elsewhere).removeRecursively();
        QTest::qWait(20);
    }

    // Each document of an Open call gets a window of its own; a document already shown only raises its
    // window; Activate raises the newest window, or opens a plain one when there is none.
    void openAndActivate()
    {
        QVERIFY(ApplicationService::publish(keeper()));
        const QString first = document(_elsewhere, u"Brief.pdf"_s);
        const QString second = document(_elsewhere, u"Rechnung.pdf"_s);
        QCOMPARE(call(u"Open"_s, {QStringList{uri(first), uri(second)}, QVariantMap{}}), QString());
        QCOMPARE(shown(), (QStringList{first, second}));
        QTRY_VERIFY(_keeper->apps().at(1)->window()->isVisible());

        _keeper->apps().at(0)->window()->showMinimized();
        QCOMPARE(call(u"Open"_s, {QStringList{uri(first)}, QVariantMap{}}), QString());
        QCOMPARE(shown(), (QStringList{first, second}));
        QVERIFY(!_keeper->apps().at(0)->window()->isMinimized());

        _keeper->apps().at(1)->window()->showMinimized();
        QCOMPARE(call(u"Activate"_s, {QVariantMap{}}), QString());
        QCOMPARE(shown().size(), 2);
        QVERIFY(!_keeper->apps().at(1)->window()->isMinimized());

        for (MyApp* app : _keeper->apps())
            QVERIFY(app->window()->close());
        QTRY_VERIFY(_keeper->apps().isEmpty());
        QCOMPARE(call(u"Activate"_s, {QVariantMap{}}), QString());
        QCOMPARE(shown(), QStringList{u"(none)"_s});
        // The program has no actions.
        QCOMPARE(call(u"ActivateAction"_s, {u"neu"_s, QVariantList{}, QVariantMap{}}),
                 u"org.freedesktop.DBus.Error.NotSupported"_s);
        QCOMPARE(shown().size(), 1);
        // Documents from elsewhere are the user's: closing their windows leaves them.
        QVERIFY(QFile::exists(first) && QFile::exists(second));
    }

    // What is no local, readable file is refused with an error, and nothing of the call is opened.
    void refusedUris_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::newRow("web address") << u"https://example.org/Brief.pdf"_s;
        QTest::newRow("missing file") << u"file:///nonexistent/Brief.pdf"_s;
        QTest::newRow("folder") << u"file:///tmp"_s;
        QTest::newRow("plain path") << u"Brief.pdf"_s;
        QTest::newRow("another host") << u"file://server/srv/Brief.pdf"_s;
        QTest::newRow("empty") << QString();
    }
    void refusedUris()
    {
        QFETCH(QString, uri);
        QVERIFY(ApplicationService::publish(keeper()));
        const QString good = document(_elsewhere, u"Brief.pdf"_s);
        QCOMPARE(call(u"Open"_s, {QStringList{this->uri(good), uri}, QVariantMap{}}),
                 u"org.freedesktop.DBus.Error.InvalidArgs"_s);
        QVERIFY(_keeper->apps().isEmpty());
    }

    // The inbox's waiting PDFs open oldest first, one window each, and never twice; hidden files (the
    // printer side's unfinished ones), other files and folders stay.
    void inboxTakeUp()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QString newest = document(_inbox, u"A-3.pdf"_s, now.addSecs(-10));
        const QString oldest = document(_inbox, u"C-1.pdf"_s, now.addSecs(-300));
        const QString middle = document(_inbox, u"B-2.pdf"_s, now.addSecs(-60));
        document(_inbox, u".Unfertig-4.pdf"_s, now.addSecs(-600));
        document(_inbox, u"Notiz.txt"_s, now.addSecs(-600));
        QVERIFY(QDir(_inbox).mkdir(u"Ordner.pdf"_s));
        QVERIFY(QFile::link(_ui.profile.filePath(u"x.pdf"_s), QDir(_inbox).filePath(u"Link.pdf"_s)));

        keeper()->takeUpInbox();
        QCOMPARE(shown(), (QStringList{oldest, middle, newest}));
        QCOMPARE(_keeper->apps().first()->window()->windowTitle(), u"Tessaro Brevimo – C"_s);
        _keeper->takeUpInbox();
        QCOMPARE(shown().size(), 3);

        // An Open call takes up what has arrived meanwhile, after the document it names.
        QVERIFY(ApplicationService::publish(_keeper.get()));
        const QString later = document(_inbox, u"D-5.pdf"_s, now.addSecs(-5));
        const QString named = document(_inbox, u"E-6.pdf"_s, now);
        QCOMPARE(call(u"Open"_s, {QStringList{uri(named)}, QVariantMap{}}), QString());
        QCOMPARE(shown(), (QStringList{oldest, middle, newest, named, later}));
    }

    // Every window of the process reaches its screen, whatever the shared parts have done before it: a
    // second one opened over the bus and a third for a job to send again, once the first has loaded the
    // configuration, with accounts (the send form) and without (the screen that asks for one).
    void furtherWindowsReachTheirScreen_data()
    {
        QTest::addColumn<bool>("withAccount");
        QTest::newRow("with an account") << true;
        QTest::newRow("without accounts") << false;
    }
    void furtherWindowsReachTheirScreen()
    {
        QFETCH(bool, withAccount);
        if (!withAccount)
            _ui.reset();
        const auto reached = [withAccount](MyApp* app) {
            QWidget* screen = app->homeScreen()->currentScreen();
            return withAccount ? app->window()->findChild<CreateJobTab*>() != nullptr
                               : screen && screen->objectName() == u"missingConfigScreen"_s;
        };
        QVERIFY(ApplicationService::publish(keeper()));
        MyApp* first = _keeper->open(document(_elsewhere, u"Brief.pdf"_s), WindowKeeper::Origin::elsewhere);
        QTRY_VERIFY2(reached(first), qPrintable(first->homeScreen()->currentScreen()->objectName()));

        QCOMPARE(call(u"Open"_s, {QStringList{uri(document(_elsewhere, u"Rechnung.pdf"_s))}, QVariantMap{}}),
                 QString());
        QCOMPARE(_keeper->apps().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(reached(_keeper->apps().at(1)), 10000);

        QFile sample(QStringLiteral(BREVIMO_SAMPLE_PDF));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        JobDraft draft;
        draft.started = true;
        draft.title = u"Mahnung (erneut)"_s;
        first->context().openSendWindow(JobResend::keepDocument(sample.readAll(), u"Mahnung-3.pdf"_s), draft);
        QCOMPARE(_keeper->apps().size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(reached(_keeper->apps().at(2)), 10000);
        QVERIFY(_keeper->apps().at(2)->formReached() == withAccount);
    }

    // An inbox that is made while the program runs (the session's, at the first print after login) is
    // one all the same: its document is the program's and goes once sent. Documents printed without a
    // session wait in the home folder's inbox and are taken up beside the session's.
    void inboxesMadeLater()
    {
        const QString session = _ui.profile.filePath(u"run/brevimo/inbox"_s);
        QDir(session).removeRecursively();
        keeper()->setInboxes({session, _inbox});
        const QString waiting = document(_inbox, u"Ohne Sitzung-2.pdf"_s, QDateTime::currentDateTime().addSecs(-60));
        QVERIFY(ApplicationService::publish(_keeper.get()));

        QVERIFY(QDir().mkpath(session));
        const QString printed = document(session, u"Brief-8.pdf"_s);
        QCOMPARE(call(u"Open"_s, {QStringList{uri(printed)}, QVariantMap{}}), QString());
        QCOMPARE(shown(), (QStringList{printed, waiting}));
        for (MyApp* app : _keeper->apps())
        {
            CreateJobTab* tab = createJobTab(app);
            QVERIFY(tab);
            FaxJobRecipient recipient;
            recipient.faxNumber = u"+49 30 1234567"_s;
            tab->recipientsForm()->addRecipient(recipient);
            const qsizetype jobsBefore = _ui.simulator.jobIds(validKey).size();
            QTest::mouseClick(tab->findChild<QPushButton*>(u"submitJobButton"_s), Qt::LeftButton);
            QTRY_COMPARE(_ui.simulator.jobIds(validKey).size(), jobsBefore + 1);
        }
        QTRY_VERIFY(!QFile::exists(printed));
        QTRY_VERIFY(!QFile::exists(waiting));
        QDir(_ui.profile.filePath(u"run"_s)).removeRecursively();
    }

    // A private folder of a fetched document that an ended process left behind goes at the next start;
    // one that a running process holds stays.
    void leftOverFoldersCleared()
    {
        QTemporaryDir temporary;
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        QFile sample(QStringLiteral(BREVIMO_SAMPLE_PDF));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        const QString held = JobResend::keepDocument(sample.readAll(), u"Gehalten.pdf"_s);
        QVERIFY(held.startsWith(temporary.path()));

        // As a killed process leaves it: a lock naming a process that has ended.
        QProcess ended;
        ended.start(u"true"_s, {});
        QVERIFY(ended.waitForStarted());
        const qint64 endedId = ended.processId();
        QVERIFY(ended.waitForFinished());
        const QString left = temporary.filePath(u"brevimo-erneut-abc123"_s);
        QVERIFY(QDir().mkpath(left));
        QFile lock(left + u"/.brevimo.lock"_s);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(endedId) + "\ntst_window_keeper\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        QVERIFY(QFile::copy(QStringLiteral(BREVIMO_SAMPLE_PDF), left + u"/Brief.pdf"_s));
        // Being made by another process just now: no lock yet.
        const QString young = temporary.filePath(u"brevimo-erneut-jung42"_s);
        QVERIFY(QDir().mkpath(young));

        InboxOwner::removeLeftOvers(temporary.path());
        qunsetenv("TMPDIR");
        QVERIFY(!QFileInfo::exists(left));
        QVERIFY(QFileInfo::exists(young));
        QVERIFY(QFile::exists(held));
        QVERIFY(JobResend::removeKeptDocument(held));
        QVERIFY(!QFileInfo::exists(QFileInfo(held).absolutePath()));
    }

    // An inbox document goes when its job has been submitted or its window was closed without sending;
    // one from elsewhere never does, and one whose window is still open stays.
    void inboxDocumentEnd_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("deleted");
        const int inbox = int(WindowKeeper::Origin::inbox);
        const int request = int(WindowKeeper::Origin::request);
        const int elsewhere = int(WindowKeeper::Origin::elsewhere);
        QTest::newRow("inbox, submitted") << inbox << u"submit"_s << true;
        QTest::newRow("inbox, closed after the question") << inbox << u"confirm"_s << true;
        QTest::newRow("inbox, no recipient, closed after the question") << inbox << u"confirm empty"_s << true;
        QTest::newRow("inbox, question cancelled") << inbox << u"cancel"_s << false;
        QTest::newRow("inbox, no recipient, question cancelled") << inbox << u"cancel empty"_s << false;
        QTest::newRow("inbox, closed before its form") << inbox << u"close early"_s << false;
        QTest::newRow("inbox, window kept") << inbox << u"nothing"_s << false;
        QTest::newRow("request into the inbox, closed after the question") << request << u"confirm empty"_s << true;
        QTest::newRow("command line into the inbox, closed") << elsewhere << u"close"_s << false;
        QTest::newRow("command line into the inbox, submitted") << elsewhere << u"submit"_s << false;
    }
    void inboxDocumentEnd()
    {
        QFETCH(int, origin);
        QFETCH(QString, action);
        QFETCH(bool, deleted);
        const QString path = document(_inbox, u"Brief-7.pdf"_s);
        MyApp* app = keeper()->open(path, WindowKeeper::Origin(origin));
        if (action == u"close early"_s)
        {
            // Still on the splash: the document waits for the next start, and this process leaves it.
            QVERIFY(!app->formReached());
            QVERIFY(app->window()->close());
            QTRY_VERIFY(_keeper->apps().isEmpty());
            QTest::qWait(50);
            QVERIFY(QFile::exists(path));
            _keeper->takeUpInbox();
            QVERIFY(_keeper->apps().isEmpty());
            return;
        }
        CreateJobTab* tab = createJobTab(app);
        QVERIFY(tab);
        const bool empty = action.endsWith(u" empty"_s);
        if (empty)
            action.chop(6);
        if (action != u"close"_s && action != u"nothing"_s && !empty)
        {
            FaxJobRecipient recipient;
            recipient.faxNumber = u"+49 30 1234567"_s;
            tab->recipientsForm()->addRecipient(recipient);
        }
        if (action == u"submit"_s)
        {
            const qsizetype jobsBefore = _ui.simulator.jobIds(validKey).size();
            QTest::mouseClick(tab->findChild<QPushButton*>(u"submitJobButton"_s), Qt::LeftButton);
            QTRY_COMPARE(_ui.simulator.jobIds(validKey).size(), jobsBefore + 1);
            QTRY_VERIFY(!app->context().inputFile->inputFile());
            QVERIFY(app->window()->isVisible());
        }
        else if (action == u"close"_s)
        {
            QVERIFY(app->window()->close());
        }
        else if (action == u"confirm"_s || action == u"cancel"_s)
        {
            QVERIFY(!app->window()->close());
            QDialog* question = nullptr;
            QTRY_VERIFY((question = TestSupport::topmost(u"confirmationDialog"_s)));
            QCOMPARE(question->findChild<QLabel*>(u"messageText"_s)->text(),
                     u"Der Auftrag wurde noch nicht eingeplant. Programm trotzdem beenden?\n"
                     "Das gedruckte Dokument wird verworfen."_s);
            QVERIFY(QFile::exists(path));
            question->findChild<QPushButton*>(action == u"confirm"_s ? u"acceptButton"_s : u"rejectButton"_s)->click();
            QTRY_VERIFY(!QApplication::activeModalWidget());
            if (action == u"confirm"_s)
                QTRY_VERIFY(_keeper->apps().isEmpty());
        }
        QTRY_COMPARE(QFile::exists(path), !deleted);
        // What is over is not taken up again; what stays is not opened a second time.
        _keeper->takeUpInbox();
        QCOMPARE(_keeper->apps().size(),
                 action == u"submit"_s || action == u"cancel"_s || action == u"nothing"_s ? 1 : 0);
    }

    // A document the program fetched for a window (a job's document to send again) opens, on the request
    // of another window, with the job composed for it; it goes with its folder once its job is submitted,
    // its window closed or the program ended, and not before.
    void fetchedDocumentEnd_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("submitted") << u"submit"_s;
        QTest::newRow("closed after the question") << u"confirm"_s;
        QTest::newRow("program ended") << u"end"_s;
    }
    void fetchedDocumentEnd()
    {
        QFETCH(QString, action);
        QFile sample(QStringLiteral(BREVIMO_SAMPLE_PDF));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        const QString path = JobResend::keepDocument(sample.readAll(), u"Mahnung-3.pdf"_s);
        JobDraft draft;
        draft.started = true;
        draft.title = u"Mahnung (erneut)"_s;
        FaxJobRecipient recipient;
        recipient.faxNumber = u"+49 30 1234500"_s;
        recipient.name = u"Müller & Söhne"_s;
        draft.recipients = {recipient};

        MyApp* first = keeper()->open(std::nullopt, WindowKeeper::Origin::elsewhere);
        QVERIFY(first->context().openSendWindow);
        first->context().openSendWindow(path, draft);
        QCOMPARE(shown(), (QStringList{u"(none)"_s, path}));
        MyApp* app = _keeper->apps().at(1);
        QCOMPARE(app->window()->windowTitle(), u"Tessaro Brevimo – Mahnung"_s);
        CreateJobTab* tab = createJobTab(app);
        QVERIFY(tab);
        QCOMPARE(tab->findChild<QLineEdit*>(u"titleField"_s)->text(), u"Mahnung (erneut)"_s);
        QCOMPARE(tab->recipientsForm()->recipients().size(), 1);
        QCOMPARE(tab->recipientsForm()->recipients().first().faxNumber, recipient.faxNumber);
        QCOMPARE(tab->recipientsForm()->recipients().first().name, recipient.name);
        QVERIFY(QFile::exists(path));

        if (action == u"submit"_s)
        {
            const qsizetype jobsBefore = _ui.simulator.jobIds(validKey).size();
            QTest::mouseClick(tab->findChild<QPushButton*>(u"submitJobButton"_s), Qt::LeftButton);
            QTRY_COMPARE(_ui.simulator.jobIds(validKey).size(), jobsBefore + 1);
        }
        else if (action == u"confirm"_s)
        {
            QVERIFY(!app->window()->close());
            QDialog* question = nullptr;
            QTRY_VERIFY((question = TestSupport::topmost(u"confirmationDialog"_s)));
            QVERIFY(QFile::exists(path));
            question->findChild<QPushButton*>(u"acceptButton"_s)->click();
            QTRY_COMPARE(_keeper->apps().size(), 1);
        }
        else
            _keeper.reset();
        QTRY_VERIFY(!QFile::exists(path));
        QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
    }
};

QTEST_MAIN(TestWindowKeeper)
#include "tst_window_keeper.moc"
