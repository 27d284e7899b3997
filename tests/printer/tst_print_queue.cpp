#include "missing_piece.h"
#include "vezore_simulator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString queue = u"Tessaro_Brevimo_Fax"_s;
// Throw-away accounts: made by the test, removed at its end (and at the start of the next run when an
// earlier one ended early). The second one is the name a job claims when it is not the sender's.
const QString testUser = u"brevimo-queue-test"_s;
const QString otherUser = u"brevimo-queue-other"_s;

struct Account
{
    uid_t uid = 0;
    gid_t gid = 0;
    QString home;
    QString session() const { return u"/run/user/%1"_s.arg(uid); }
    QString inbox() const { return session() + u"/brevimo/inbox"_s; }
};

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// Every process of a throw-away account ends: the account is the test's own, so is everything it runs
// (a session bus and what the bus started).
void endProcessesOf(uid_t uid)
{
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
    {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        struct stat info
        {
        };
        if (number && ::stat(QFile::encodeName(u"/proc/"_s + entry).constData(), &info) == 0 && info.st_uid == uid)
            ::kill(pid, SIGKILL);
    }
}

bool removeAccount(const QString& name)
{
    const QByteArray encoded = name.toUtf8();
    const passwd* entry = ::getpwnam(encoded.constData());
    if (!entry)
        return true;
    const uid_t uid = entry->pw_uid;
    endProcessesOf(uid);
    QDir(u"/run/user/%1"_s.arg(uid)).removeRecursively();
    QProcess process;
    process.start(u"userdel"_s, {name});
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

// Every file below a folder, links not followed.
QStringList filesBelow(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

// The print queue as a user meets it: a real print server (cupsd, started by the test in the foreground
// with its own configuration, spool, log, cache and state folders, reachable only on a domain socket of
// the test) with the queue set up as the package sets it up (our PPD, our operation policy, the backend
// from the build, owned by root with mode 0700 so that the server runs it as root), and `lp` run by a
// throw-away user with a session folder of its own.
class TestPrintQueue : public QObject
{
    Q_OBJECT

public:
    ~TestPrintQueue() override { _cleanUp(); }

private:
    QTemporaryDir _root;
    QProcess _cupsd;
    QString _socket;
    Account _user;
    Account _other;
    bool _accountsMade = false;
    QString _letter;

    QString _path(const QString& name) const { return _root.filePath(name); }

    static bool _run(QProcess& process, int timeoutMs = 60000)
    {
        return process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    // The environment of a client of the test's print server.
    QProcessEnvironment _clientEnvironment() const
    {
        QProcessEnvironment environment;
        environment.insert(u"PATH"_s, u"/usr/sbin:/usr/bin:/sbin:/bin"_s);
        environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
        environment.insert(u"CUPS_SERVER"_s, _socket);
        return environment;
    }

    // A command run as root against the test's print server.
    Run _asRoot(const QString& program, const QStringList& arguments) const
    {
        QProcess process;
        QProcessEnvironment environment = _clientEnvironment();
        environment.insert(u"CUPS_STATEDIR"_s, _path(u"state"_s));
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        return _finished(process);
    }

    // What a started client printed and how it ended; no status when it did not end normally in time.
    static Run _finished(QProcess& process)
    {
        Run run;
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return run;
        run.status = process.exitCode();
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // Started as the test user would start it: that user's ids, in a session of its own without a
    // terminal (a client asked for a password has nowhere to ask and gives up instead of waiting).
    void _startAsUser(QProcess& process, const Account& account, const QStringList& command,
                      const QProcessEnvironment& environment) const
    {
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(u"/"_s);
        process.setChildProcessModifier([] { ::setsid(); });
        process.start(u"setpriv"_s, QStringList{u"--reuid=%1"_s.arg(account.uid), u"--regid=%1"_s.arg(account.gid),
                                                u"--init-groups"_s, u"--"_s} +
                                        command);
    }

    Run _runAs(const Account& account, const QStringList& command) const
    {
        QProcess process;
        QProcessEnvironment environment = _clientEnvironment();
        environment.insert(u"HOME"_s, account.home);
        _startAsUser(process, account, command, environment);
        return _finished(process);
    }

    Run _lp(const QStringList& arguments, const Account* account = nullptr) const
    {
        return _runAs(account ? *account : _user, QStringList{u"lp"_s, u"-d"_s, queue} + arguments);
    }

    // The job's number from lp's answer "request id is QUEUE-N (1 file(s))".
    static QString _jobId(const Run& run)
    {
        const QRegularExpression answer(u"^request id is "_s + queue + u"-(\\d+) \\(1 file\\(s\\)\\)\n$"_s);
        return answer.match(run.out).captured(1);
    }

    // The jobs the server knows of, finished or not ("QUEUE-N user size date" lines).
    QStringList _jobs(const QString& which) const
    {
        return _asRoot(u"lpstat"_s, {u"-W"_s, which, u"-o"_s, queue}).out.split(u'\n', Qt::SkipEmptyParts);
    }

    bool _listed(const QString& which, const QString& id) const
    {
        const QStringList jobs = _jobs(which);
        return std::any_of(jobs.begin(), jobs.end(),
                           [&](const QString& line) { return line.startsWith(queue + u'-' + id + u' '); });
    }

    // The server's own word that the job ended completed (not aborted, not cancelled).
    bool _jobCompleted(const QString& id) const
    {
        QFile log(_path(u"log/error_log"_s));
        return log.open(QIODevice::ReadOnly) &&
               log.readAll().contains(QByteArray("] [Job " + id.toUtf8() + "] Job completed.\n"));
    }

    bool _makeAccount(const QString& name, Account& account)
    {
        account.home = _path(u"home-"_s + name);
        QProcess add;
        add.start(u"useradd"_s, {u"--no-create-home"_s, u"--home-dir"_s, account.home, u"--shell"_s,
                                 u"/usr/sbin/nologin"_s, u"--user-group"_s, name});
        if (!_run(add))
            return false;
        const QByteArray encoded = name.toUtf8();
        const passwd* entry = ::getpwnam(encoded.constData());
        if (!entry)
            return false;
        account.uid = entry->pw_uid;
        account.gid = entry->pw_gid;
        return QDir().mkpath(account.home) &&
               ::chown(QFile::encodeName(account.home).constData(), account.uid, account.gid) == 0;
    }

    // The session folder a login makes: the user's, closed to everyone else.
    static bool _makeSession(const Account& account)
    {
        const QByteArray path = QFile::encodeName(account.session());
        return QDir().mkpath(account.session()) && ::chown(path.constData(), account.uid, account.gid) == 0 &&
               ::chmod(path.constData(), 0700) == 0;
    }

    static bool _write(const QString& path, const QByteArray& content, QFile::Permissions permissions)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size() &&
               file.setPermissions(permissions);
    }

    // The server's own folders and configuration; the programs it runs are the system's, except our
    // backend, which comes from the build.
    bool _configure() const
    {
        for (const QString& folder :
             {u"conf"_s, u"spool/tmp"_s, u"log"_s, u"cache"_s, u"state"_s, u"bin/backend"_s, u"docs"_s})
            if (!QDir().mkpath(_path(folder)))
                return false;
        const QDir system(u"/usr/lib/cups"_s);
        for (const QString& entry : system.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (entry != u"backend"_s && !QFile::link(system.filePath(entry), _path(u"bin/"_s + entry)))
                return false;
        const QDir backends(system.filePath(u"backend"_s));
        // The system's own backends, but not an installed brevimo: ours is the one from the build.
        for (const QString& entry : backends.entryList(QDir::Files | QDir::NoDotAndDotDot))
            if (entry != u"brevimo"_s && !QFile::link(backends.filePath(entry), _path(u"bin/backend/"_s + entry)))
                return false;
        const QString backend = _path(u"bin/backend/brevimo"_s);
        if (!QFile::copy(QStringLiteral(BREVIMO_BACKEND), backend) ||
            ::chown(QFile::encodeName(backend).constData(), 0, 0) != 0 ||
            ::chmod(QFile::encodeName(backend).constData(), 0700) != 0)
            return false;

        const QByteArray root = QFile::encodeName(_root.path());
        const QByteArray files = "ServerRoot " + root + "/conf\nRequestRoot " + root + "/spool\nTempDir " + root +
                                 "/spool/tmp\nCacheDir " + root + "/cache\nStateDir " + root + "/state\nServerBin " +
                                 root + "/bin\nErrorLog " + root + "/log/error_log\nAccessLog " + root +
                                 "/log/access_log\nPageLog " + root +
                                 "/log/page_log\nSystemGroup root\nPeerCred on\nUser lp\nGroup lp\n";
        QFile policy(QStringLiteral(BREVIMO_CUPS_POLICY));
        if (!policy.open(QIODevice::ReadOnly))
            return false;
        const QByteArray server = "LogLevel debug\nMaxLogSize 0\nListen " + QFile::encodeName(_socket) +
                                  "\nBrowsing No\nWebInterface No\nDefaultAuthType Basic\n"
                                  "<Location />\n  Order allow,deny\n  Allow localhost\n</Location>\n"
                                  "<Policy default>\n  JobPrivateAccess default\n  JobPrivateValues default\n"
                                  "  SubscriptionPrivateAccess default\n  SubscriptionPrivateValues default\n"
                                  "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n" +
                                  policy.readAll();
        const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        return _write(_path(u"conf/cups-files.conf"_s), files, readable) &&
               _write(_path(u"conf/cupsd.conf"_s), server, readable);
    }

    // The server's account of its jobs, for a failure's message.
    QString _serverLog() const
    {
        QFile log(_path(u"log/error_log"_s));
        if (!log.open(QIODevice::ReadOnly))
            return QString();
        QStringList lines;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (line.contains("[Job ") && !line.contains("envp[") && !line.contains("argv["))
                lines << QString::fromUtf8(line);
        return lines.mid(lines.size() - 40).join(u'\n');
    }

    void _cleanUp()
    {
        if (_cupsd.state() != QProcess::NotRunning)
        {
            _cupsd.terminate();
            if (!_cupsd.waitForFinished(30000))
            {
                _cupsd.kill();
                _cupsd.waitForFinished();
            }
        }
        if (_accountsMade)
        {
            removeAccount(testUser);
            removeAccount(otherUser);
            _accountsMade = false;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (::geteuid() != 0)
            SKIP_MISSING("The print queue runs end to end as root: the test starts its own print server, runs "
                         "our backend as root as the server does, and makes throw-away users.");
        for (const QString& program : {u"cupsd"_s, u"lpadmin"_s, u"lp"_s, u"dbus-daemon"_s})
            if (QStandardPaths::findExecutable(program, {u"/usr/sbin"_s, u"/usr/bin"_s}).isEmpty())
                SKIP_MISSING(qPrintable(program + u" is missing (Debian packages cups, cups-client and dbus-daemon, "
                                                  "installed by scripts/setup-deps)."_s));
        ::umask(022);
        QVERIFY(_root.isValid());
        // The server's filters run as lp, the test user reads its documents here: the top folder is open.
        QVERIFY(::chmod(QFile::encodeName(_root.path()).constData(), 0755) == 0);
        _socket = _path(u"cups.sock"_s);

        QVERIFY(removeAccount(testUser));
        QVERIFY(removeAccount(otherUser));
        _accountsMade = true;
        QVERIFY(_makeAccount(testUser, _user));
        QVERIFY(_makeAccount(otherUser, _other));
        QVERIFY(_makeSession(_user));

        QVERIFY(_configure());
        _letter = _path(u"docs/letter.pdf"_s);
        QVERIFY(QFile::copy(QStringLiteral(BREVIMO_SAMPLE_PDF), _letter));
        QVERIFY(QFile::setPermissions(_letter, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

        _cupsd.setProcessChannelMode(QProcess::MergedChannels);
        _cupsd.setProcessEnvironment(_clientEnvironment());
        _cupsd.start(u"cupsd"_s,
                     {u"-f"_s, u"-c"_s, _path(u"conf/cupsd.conf"_s), u"-s"_s, _path(u"conf/cups-files.conf"_s)});
        QVERIFY(_cupsd.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(_cupsd.state() != QProcess::Running ||
                                      _asRoot(u"lpstat"_s, {u"-r"_s}).out == u"scheduler is running\n"_s,
                                  qPrintable(_serverLog()), 30000);
        QVERIFY2(_cupsd.state() == QProcess::Running, _cupsd.readAll().constData());

        const Run added =
            _asRoot(u"lpadmin"_s, {u"-p"_s, queue, u"-E"_s, u"-v"_s, u"brevimo:/"_s, u"-P"_s,
                                   QStringLiteral(BREVIMO_PPD), u"-o"_s, u"printer-is-shared=false"_s, u"-o"_s,
                                   u"printer-error-policy=abort-job"_s, u"-o"_s, u"printer-op-policy=brevimo"_s});
        QVERIFY2(added.status == 0, qPrintable(added.err));
        const Run options = _asRoot(u"lpoptions"_s, {u"-p"_s, queue});
        QVERIFY2(options.out.contains(u"printer-is-shared=false"_s), qPrintable(options.out));
    }

    void cleanupTestCase() { _cleanUp(); }

    void init() { QDir(_user.session() + u"/brevimo"_s).removeRecursively(); }

    // What the user prints arrives in the user's inbox under its title as a PDF of the same pages, the
    // user's alone, and the job ends completed. CUPS hands PDFs through its pdftopdf filter, which writes
    // the document anew: the bytes differ from the original, its pages and their text do not.
    void printed_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("document");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QSizeF>("pageSize");
        // The text of each page, or none where the filter's font carries no mapping back to text.
        QTest::addColumn<QStringList>("pageTexts");

        QPdfDocument sample;
        QCOMPARE(sample.load(QStringLiteral(BREVIMO_SAMPLE_PDF)), QPdfDocument::Error::None);
        QStringList sampleTexts;
        for (int page = 0; page < sample.pageCount(); ++page)
            sampleTexts << sample.getAllText(page).text().simplified();
        QVERIFY(sample.pageCount() > 1 && !sampleTexts.first().isEmpty());
        QTest::newRow("sample letter") << u"Brief an Frau Müller"_s << u"letter.pdf"_s << sample.pageCount()
                                       << sample.pagePointSize(0) << sampleTexts;
        // CUPS's own filters turn text into PDF, on the queue's paper size (A4).
        QTest::newRow("text file") << u"Notiz"_s << u"note.txt"_s << 1 << QSizeF(595, 842) << QStringList();
    }
    void printed()
    {
        QFETCH(QString, title);
        QFETCH(QString, document);
        QFETCH(int, pages);
        QFETCH(QSizeF, pageSize);
        QFETCH(QStringList, pageTexts);
        QVERIFY(_write(_path(u"docs/note.txt"_s), "Sehr geehrte Frau Müller,\n"_ba,
                       QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

        const Run printed = _lp({u"-t"_s, title, _path(u"docs/"_s + document)});
        QVERIFY2(printed.status == 0, qPrintable(printed.err));
        const QString id = _jobId(printed);
        QVERIFY2(!id.isEmpty(), qPrintable(printed.out));

        const QString stored = _user.inbox() + u'/' + title + u'-' + id + u".pdf"_s;
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(stored), qPrintable(_serverLog()), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(_jobCompleted(id), qPrintable(_serverLog()), 60000);
        QCOMPARE(filesBelow(_user.session()), QStringList{stored});
        QCOMPARE(filesBelow(_user.home), QStringList());

        struct stat made
        {
        };
        QCOMPARE(::lstat(QFile::encodeName(stored).constData(), &made), 0);
        QVERIFY(S_ISREG(made.st_mode));
        QCOMPARE(made.st_mode & 07777, mode_t(0600));
        QCOMPARE(made.st_uid, _user.uid);
        QCOMPARE(made.st_gid, _user.gid);

        QFile file(stored);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
        QPdfDocument arrived;
        QCOMPARE(arrived.load(stored), QPdfDocument::Error::None);
        QCOMPARE(arrived.pageCount(), pages);
        for (int page = 0; page < pages; ++page)
            QCOMPARE(arrived.pagePointSize(page).toSize(), pageSize.toSize());
        for (int page = 0; page < pageTexts.size(); ++page)
            QCOMPARE(arrived.getAllText(page).text().simplified(), pageTexts[page]);
    }

    // The backend trusts the job's user name because the queue's policy lets only an authenticated user
    // submit a job: a local user is known by the credentials of its socket and cannot claim another's
    // name. The job is refused before it exists; nothing reaches anyone's inbox.
    void claimedName_data()
    {
        QTest::addColumn<QString>("claimed");
        QTest::newRow("another user") << otherUser;
        QTest::newRow("root") << u"root"_s;
    }
    void claimedName()
    {
        QFETCH(QString, claimed);
        const QStringList before = _jobs(u"all"_s);
        const Run refused = _lp({u"-U"_s, claimed, u"-t"_s, u"Fremder Brief"_s, _letter});
        QCOMPARE(refused.err, u"lp: Unauthorized\n"_s);
        QCOMPARE(refused.status, 1);
        QCOMPARE(refused.out, QString());
        QCOMPARE(_jobs(u"all"_s), before);
        QCOMPARE(filesBelow(_user.session()), QStringList());
        QCOMPARE(filesBelow(_user.home), QStringList());
        QCOMPARE(filesBelow(_other.home), QStringList());
        QVERIFY(!QFileInfo::exists(_other.session()));
    }

    // A job is cancelled by its owner, known by the credentials of the socket, and by no one else: a name
    // claimed with -U does not make a user the owner. The job waits (held) while that is tried.
    void cancelled_data()
    {
        QTest::addColumn<bool>("byOwner");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("err");
        QTest::newRow("by its owner") << true << 0 << QString();
        QTest::newRow("by a user claiming the owner's name")
            << false << 1 << u"cancel: cancel-job failed: Unauthorized\n"_s;
    }
    void cancelled()
    {
        QFETCH(bool, byOwner);
        QFETCH(int, status);
        QFETCH(QString, err);
        const Run held = _lp({u"-H"_s, u"hold"_s, u"-t"_s, u"Wartet"_s, _letter}, &_other);
        QVERIFY2(held.status == 0, qPrintable(held.err));
        const QString id = _jobId(held);
        QVERIFY2(!id.isEmpty(), qPrintable(held.out));
        const auto removeJob = qScopeGuard([&] { _asRoot(u"cancel"_s, {queue + u'-' + id}); });

        const QString job = queue + u'-' + id;
        const Run cancel =
            byOwner ? _runAs(_other, {u"cancel"_s, job}) : _runAs(_user, {u"cancel"_s, u"-U"_s, otherUser, job});
        QCOMPARE(cancel.err, err);
        QCOMPARE(cancel.status, status);
        if (byOwner)
            QTRY_VERIFY_WITH_TIMEOUT(_listed(u"completed"_s, id), 30000);
        else
            QVERIFY(_listed(u"not-completed"_s, id));
    }

    // The hand-off to the program: the backend's Open call on the user's session bus starts the program
    // (D-Bus activation, as the package's service file does), which shows the printed document in a
    // window. The program runs offscreen with the bus's environment, on a throw-away profile with one
    // account at the service simulator, and ends once the document's first page is painted.
    void programOpensWindow()
    {
        VezOreSimulator simulator;
        QVERIFY(simulator.listen() != 0);
        simulator.seedDemo();

        const QString profile = _user.home + u"/profile"_s;
        QProcessEnvironment environment = _clientEnvironment();
        environment.insert(u"HOME"_s, profile);
        environment.insert(u"XDG_CONFIG_HOME"_s, profile + u"/config"_s);
        environment.insert(u"XDG_DATA_HOME"_s, profile + u"/data"_s);
        environment.insert(u"XDG_CACHE_HOME"_s, profile + u"/cache"_s);
        environment.insert(u"XDG_STATE_HOME"_s, profile + u"/state"_s);
        environment.insert(u"XDG_RUNTIME_DIR"_s, _user.session());
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + _user.session() + u"/bus"_s);
        environment.insert(u"BREVIMO_API_URL"_s, simulator.baseUrl().toString());
        const auto cleanProfile = qScopeGuard([&] { QDir(profile).removeRecursively(); });
        QProcess cli;
        _startAsUser(cli, _user, {QStringLiteral(BREVIMO_CLI_EXECUTABLE), u"accounts"_s, u"add"_s, u"-"_s},
                     environment);
        QVERIFY(cli.waitForStarted());
        cli.write(VezOreSimulator::demoKey.toUtf8() + '\n');
        cli.closeWriteChannel();
        // The simulator answers on this thread.
        QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, 60000);
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());

        const QString busFolder = _path(u"bus"_s);
        QVERIFY(QDir().mkpath(busFolder + u"/services"_s));
        QVERIFY(_write(busFolder + u"/services/de.tessaro.Brevimo.service"_s,
                       "[D-BUS Service]\nName=de.tessaro.Brevimo\nExec=" BREVIMO_EXECUTABLE " --dbus-service\n",
                       QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(_write(busFolder + u"/session.conf"_s,
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n"
                       "  <type>session</type>\n  <listen>unix:path=" +
                           QFile::encodeName(_user.session()) + "/bus</listen>\n  <auth>EXTERNAL</auth>\n" +
                           "  <servicedir>" + QFile::encodeName(busFolder) + "/services</servicedir>\n" +
                           "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n",
                       QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

        // Whatever the bus starts gets the bus's environment and writes to the bus's output.
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"BREVIMO_EXIT_WHEN_READY"_s, u"page"_s);
        QProcess bus;
        _startAsUser(bus, _user,
                     {u"dbus-daemon"_s, u"--nofork"_s, u"--print-address"_s,
                      u"--config-file="_s + busFolder + u"/session.conf"_s},
                     environment);
        const auto stop = qScopeGuard([&] {
            endProcessesOf(_user.uid);
            bus.waitForFinished();
            QFile::remove(_user.session() + u"/bus"_s);
        });
        QVERIFY(bus.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine() || bus.state() != QProcess::Running, 30000);
        QVERIFY2(bus.readLine().startsWith("unix:path="), bus.readAllStandardError().constData());

        const Run printed = _lp({u"-t"_s, u"Brief an Frau Müller"_s, _letter});
        QVERIFY2(printed.status == 0, qPrintable(printed.err));
        const QString id = _jobId(printed);
        QVERIFY2(!id.isEmpty(), qPrintable(printed.out));
        QTRY_VERIFY2_WITH_TIMEOUT(_jobCompleted(id), qPrintable(_serverLog()), 30000);

        // The program names the size it painted the first page at, and ends.
        QByteArray output;
        const QRegularExpression painted(u"^first page painted: \\d+x\\d+$"_s, QRegularExpression::MultilineOption);
        const bool shown = QTest::qWaitFor(
            [&] {
                output += bus.readAllStandardOutput();
                return painted.match(QString::fromUtf8(output)).hasMatch();
            },
            30000);
        QVERIFY2(shown, qPrintable(QString::fromUtf8(output + bus.readAllStandardError())));
    }
};

QTEST_GUILESS_MAIN(TestPrintQueue)
#include "tst_print_queue.moc"
