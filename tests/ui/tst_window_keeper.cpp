#include "app/application_service.h"
#include "app/my_app.h"
#include "app/window_keeper.h"
#include "fake_legacy_key_source.h"
#include "providers/api_account.h"
#include "providers/input_file_provider.h"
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
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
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
            _keeper->setInbox(_inbox);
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
            QSKIP("dbus-daemon is missing (Debian package dbus-daemon, installed by scripts/setup-deps).");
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
        QTest::newRow("inbox, closed") << inbox << u"close"_s << true;
        QTest::newRow("inbox, closed after the question") << inbox << u"confirm"_s << true;
        QTest::newRow("inbox, question cancelled") << inbox << u"cancel"_s << false;
        QTest::newRow("inbox, window kept") << inbox << u"nothing"_s << false;
        QTest::newRow("request into the inbox, closed") << request << u"close"_s << true;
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
        CreateJobTab* tab = createJobTab(app);
        QVERIFY(tab);
        if (action != u"close"_s && action != u"nothing"_s)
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
};

QTEST_MAIN(TestWindowKeeper)
#include "tst_window_keeper.moc"
