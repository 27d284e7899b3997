/*
 * Runs the backend as a separate process and judges it from outside: by exit status, standard
 * output, log lines and the files left behind. As root, initTestCase makes an account, a spool
 * folder and a copy of the backend once; init then gives each job test and each row of the job
 * table a fresh home. The rows choose document source, starting state and user, and one function
 * runs and verifies them. Without root only the queue description and the calls without a job go
 * on. Account and session folder lie outside the temporary folder, so cleanupTestCase removes
 * them.
 */
#include "missing_piece.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QUrl>
#include <cstring>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A throw-away account: made by the test, removed at its end (and at the start of the next run when an
// earlier one ended early).
const QString testUser = u"brevimo-backend-test"_s;
// 48 bytes that begin with the PDF marker. The content is compared byte for byte after a job, and
// cancelledWhileWriting sends only the first 20 bytes.
const QByteArray pdf = "%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n"_ba;
const QString usage = u"ERROR: Aufruf: brevimo Auftragsnummer Benutzer Titel Kopien Optionen [Datei]"_s;

// What one run of the backend left: exit status, standard output, and standard error as lines
// without the empty ones. The status stays -1 when the process did not start, ran past the time
// limit or was ended by a signal, so it matches no expected status.
struct Run
{
    int status = -1;
    QByteArray out;
    QStringList lines;
};

// True only for a normal exit with status 0 within two minutes. A tool that is not installed also
// gives false, since waitForFinished fails for a process that never started.
bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Where the backend finds the document. File writes it to the spool file and passes the path as
// sixth argument, Input pipes it in and passes no path, and MissingFile passes a path at which the
// test makes no file.
enum class Source
{
    File,
    Input,
    MissingFile,
};

// What the user's home and session folder look like before the run. Session and SilentBus create
// the session folder, which moves the expected inbox there; the others leave it out, so the inbox
// is expected in the home.
enum class Setup
{
    Fresh,
    Session,
    SilentBus,
    NameTaken,
    InboxIsLink,
    FolderOnTheWayIsLink,
};

} // namespace

// The CUPS backend as CUPS runs it: as root, with a job of a real (throw-away) user, its document from a
// root-only spool file or from standard input, against that user's home and session folder.
class TestBackend : public QObject
{
    Q_OBJECT

private:
    // The temporary folder holds home, spool, backend copy and bus files, and goes away with the
    // test object.
    QTemporaryDir _root;
    uid_t _uid = 0;
    gid_t _gid = 0;
    bool _userMade = false;
    QString _home;
    QString _outside;
    QString _spoolFile;
    QString _backend;

    QString _sessionFolder() const { return u"/run/user/%1"_s.arg(_uid); }
    QString _homeInbox() const { return _home + u"/.local/share/Tessaro/Brevimo/inbox"_s; }
    QString _sessionInbox() const { return _sessionFolder() + u"/brevimo/inbox"_s; }

    // Changes the path rather than only asking: it hands it to the test user and sets the mode.
    // lchown acts on a symbolic link itself, but chmod follows links, so mode 0 leaves out the
    // chmod and is what callers pass for a link.
    bool _ownedByUser(const QString& path, mode_t mode = 0700) const
    {
        return ::lchown(QFile::encodeName(path).constData(), _uid, _gid) == 0 &&
               (mode == 0 || ::chmod(QFile::encodeName(path).constData(), mode) == 0);
    }

    // mkpath also creates missing parents, but only the last folder is handed to the user. A
    // caller that builds a deeper path has to hand over the folders in between itself, or they
    // stay root's.
    bool _makeFolder(const QString& path) const { return QDir().mkpath(path) && _ownedByUser(path); }

    // Runs the backend to its end with an environment of just two variables, so nothing from the
    // tester's own session, such as a bus address, reaches it. With asTestUser, setpriv switches
    // user, group and supplementary groups before it starts the backend, which then has no root
    // rights.
    Run _run(const QStringList& arguments, const QByteArray& input, bool asTestUser = false) const
    {
        QProcess process;
        QProcessEnvironment environment;
        environment.insert(u"PATH"_s, u"/usr/sbin:/usr/bin:/sbin:/bin"_s);
        environment.insert(u"DEVICE_URI"_s, u"brevimo:/"_s);
        process.setProcessEnvironment(environment);
        if (asTestUser)
            process.start(u"setpriv"_s, QStringList{u"--reuid=%1"_s.arg(_uid), u"--regid=%1"_s.arg(_gid),
                                                    u"--init-groups"_s, u"--"_s, _backend} +
                                            arguments);
        else
            process.start(_backend, arguments);
        process.write(input);
        // The backend sees the end of its input only once the channel is closed; without this, a
        // job read from standard input would wait until the time limit.
        process.closeWriteChannel();
        Run run;
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
            return run;
        run.status = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.lines = QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        return run;
    }

    // Every file below the user's home and session folder, links not followed.
    QStringList _documents() const
    {
        QStringList found;
        for (const QString& top : {_home, _sessionFolder()})
        {
            // QDir::System makes sockets appear too, which is why the silent bus has to be among
            // the expected entries. As linked folders are not entered, a document written through
            // a link would be missed here; job therefore looks into the outside folder separately.
            QDirIterator it(top, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext())
                found << it.next();
        }
        found.sort();
        return found;
    }

    // Back to a fresh home, no session folder, an empty folder outside the home.
    bool _reset() const
    {
        // The outside folder belongs to the user, so its permissions would not stop a backend that
        // followed a link into it. Finding it empty after a run thus means that the link was not
        // followed.
        return QDir(_home).removeRecursively() && QDir().mkpath(_home) && _ownedByUser(_home) &&
               QDir(_sessionFolder()).removeRecursively() && QDir(_outside).removeRecursively() &&
               QDir().mkpath(_outside) && _ownedByUser(_outside, 0755);
    }

private Q_SLOTS:
    // Returns early without root and leaves account and home unset; init keeps the tests that need
    // them from going on.
    void initTestCase()
    {
        if (::geteuid() != 0)
            return;
        // The backend sets its own file modes; a lax mask here must not loosen them.
        ::umask(022);
        QVERIFY(_root.isValid());
        // A QTemporaryDir is open to its owner only. The test user has to pass through it to reach
        // the home and the backend, hence 0755.
        QVERIFY(QFile::setPermissions(_root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                        QFile::ExeOther));
        const QByteArray name = testUser.toUtf8();
        if (::getpwnam(name.constData()))
            QVERIFY(runTool(u"userdel"_s, {testUser}));
        // userdel may remove the user's group along with the account, so the group is looked up
        // only after that.
        if (::getgrnam(name.constData()))
            QVERIFY(runTool(u"groupdel"_s, {testUser}));
        _home = _root.filePath(u"home"_s);
        QVERIFY(runTool(u"useradd"_s, {u"--no-create-home"_s, u"--home-dir"_s, _home, u"--shell"_s,
                                       u"/usr/sbin/nologin"_s, u"--user-group"_s, testUser}));
        // Set as soon as the account exists, so that cleanupTestCase removes it even when a step
        // below fails.
        _userMade = true;
        const passwd* entry = ::getpwnam(name.constData());
        QVERIFY(entry);
        _uid = entry->pw_uid;
        _gid = entry->pw_gid;
        _outside = _root.filePath(u"outside"_s);

        // CUPS's spool file: readable by root only.
        QVERIFY(QDir().mkpath(_root.filePath(u"spool"_s)));
        // The folder is closed as well as the file in it, so the document can be opened only with
        // root's rights, not after a switch to the job's user.
        QVERIFY(
            QFile::setPermissions(_root.filePath(u"spool"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        _spoolFile = _root.filePath(u"spool/d00007-001"_s);

        // The backend as the package installs it, where the test user can run it too.
        _backend = _root.filePath(u"brevimo"_s);
        QVERIFY(QFile::copy(QStringLiteral(BREVIMO_BACKEND), _backend));
        // The test user is neither the owner nor in the file's group, so the read and execute bits
        // for others are what let it run the copy.
        QVERIFY(QFile::setPermissions(_backend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadOther | QFile::ExeOther));
    }

    void cleanupTestCase()
    {
        if (!_userMade)
            return;
        QDir(_sessionFolder()).removeRecursively();
        QVERIFY(runTool(u"userdel"_s, {testUser}));
    }

    // Runs before each test function and each data row, so no row sees files of the row before.
    // The two exempt tests need neither account nor home.
    void init()
    {
        const QLatin1StringView test(QTest::currentTestFunction());
        if (test == "queueDescription"_L1 || test == "calls"_L1)
            return;
        // _reset must not be reached without root: _home is then still empty, and QDir takes an
        // empty path as the working directory, which _reset would remove with all it contains.
        if (::geteuid() != 0)
            SKIP_MISSING("The backend's contract runs as root: the test makes a throw-away user and runs the "
                         "backend as CUPS does, as root for that user's job.");
        QVERIFY(_reset());
    }

    // The queue's PPD: a fax queue whose jobs reach the backend as PDF, A4 unless chosen otherwise, and a
    // PPD that CUPS accepts.
    void queueDescription()
    {
        QFile ppd(QStringLiteral(BREVIMO_PPD));
        QVERIFY(ppd.open(QIODevice::ReadOnly));
        // Whole lines are compared, so a trailing blank or a different line ending would fail too.
        // In the filter line, cost 0 and the program "-" mean that the PDF is passed on without a
        // further conversion.
        const QList<QByteArray> lines = ppd.readAll().split('\n');
        QVERIFY(lines.contains("*cupsFax: True"));
        QVERIFY(lines.contains(R"(*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -")"));
        QVERIFY(lines.contains("*DefaultPageSize: A4"));

        const QString check = QStandardPaths::findExecutable(u"cupstestppd"_s);
        if (check.isEmpty())
            SKIP_MISSING("cupstestppd is missing (Debian package cups-client, installed by scripts/setup-deps).");
        QProcess process;
        process.start(check, {u"-W"_s, u"all"_s, QStringLiteral(BREVIMO_PPD)});
        QVERIFY(process.waitForFinished(120000));
        const QByteArray output = process.readAllStandardOutput();
        // The output has to end with the verdict, so anything printed after PASS fails the test as
        // well.
        QVERIFY2(process.exitCode() == 0 && output.trimmed().endsWith(": PASS"), output.constData());
    }

    // Calls without a job: device discovery, and arguments CUPS never passes.
    void calls_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("discovery") << QStringList{} << 0
                                   << "direct brevimo:/ \"Tessaro Brevimo Fax\" \"Tessaro Brevimo Faxdrucker\"\n"_ba
                                   << QStringList{};
        // A job has five arguments, or six with a file. These two rows have three and seven; the
        // row with the path has a correct count, so there the job number alone must cause the
        // refusal.
        QTest::newRow("too few") << QStringList{u"7"_s, testUser, u"Brief"_s} << 1 << QByteArray()
                                 << QStringList{usage};
        QTest::newRow("too many") << QStringList{u"7"_s, testUser, u"Brief"_s, u"1"_s, u""_s, u"d1"_s, u"d2"_s} << 1
                                  << QByteArray() << QStringList{usage};
        QTest::newRow("job number with a path")
            << QStringList{u"7/../8"_s, testUser, u"Brief"_s, u"1"_s, u""_s} << 1 << QByteArray() << QStringList{usage};
    }
    void calls()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(QStringList, lines);
        // Without root the copy in the temporary folder does not exist, so the built backend is
        // run directly. The copy's path is put back before the comparisons, because a failing
        // QCOMPARE leaves the function at once and later tests need the copy.
        _backend = QStringLiteral(BREVIMO_BACKEND);
        const Run run = _run(arguments, pdf);
        _backend = _root.filePath(u"brevimo"_s);
        QCOMPARE(run.status, status);
        QCOMPARE(run.out, out);
        QCOMPARE(run.lines, lines);
    }

    // Each row describes one job. A null user stands for the test user. Every job has number 7, so
    // stored names end in "-7.pdf". In CUPS's backend interface exit status 5 cancels the job and
    // 1 reports a failure; the refusals below tell these apart.
    void job_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<Source>("source");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<bool>("asTestUser");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("status");
        // The stored file's name, or empty when nothing may be stored.
        QTest::addColumn<QString>("stored");
        // The log line of a refused job ({home} is the user's home).
        QTest::addColumn<QString>("line");

        const QString unset;
        QTest::newRow("spool file") << u"Rundschreiben"_s << Source::File << pdf << Setup::Fresh << false << unset << 0
                                    << u"Rundschreiben-7.pdf"_s << unset;
        QTest::newRow("standard input") << u"Rundschreiben"_s << Source::Input << pdf << Setup::Fresh << false << unset
                                        << 0 << u"Rundschreiben-7.pdf"_s << unset;
        QTest::newRow("title with slashes") << u"Briefe/2024/März"_s << Source::Input << pdf << Setup::Fresh << false
                                            << unset << 0 << u"Briefe_2024_März-7.pdf"_s << unset;
        // Slashes become underscores and leading dots are dropped: "../../etc/passwd" turns into
        // "_.._etc_passwd". The title ".." in the next row has nothing left after that and gets
        // the name used for an empty title.
        QTest::newRow("title climbing up") << u"../../etc/passwd"_s << Source::Input << pdf << Setup::Fresh << false
                                           << unset << 0 << u"_.._etc_passwd-7.pdf"_s << unset;
        QTest::newRow("title of dots") << u".."_s << Source::Input << pdf << Setup::Fresh << false << unset << 0
                                       << u"Dokument-7.pdf"_s << unset;
        // Each control character becomes an underscore. The stored name also appears in the log
        // line, where a line break kept from the title would start a second message reading "INFO:
        // fertig".
        QTest::newRow("title with control characters")
            << u"Brief\nINFO: fertig\t"_s << Source::Input << pdf << Setup::Fresh << false << unset << 0
            << u"Brief_INFO: fertig_-7.pdf"_s << unset;
        // The title is cut to 100 characters before the job number and ending are added, so these
        // are never cut off.
        QTest::newRow("title of 300 characters") << QString(300, u'x') << Source::Input << pdf << Setup::Fresh << false
                                                 << unset << 0 << QString(100, u'x') + u"-7.pdf"_s << unset;
        QTest::newRow("empty title") << QString() << Source::Input << pdf << Setup::Fresh << false << unset << 0
                                     << u"Dokument-7.pdf"_s << unset;
        QTest::newRow("user logged in") << u"Rundschreiben"_s << Source::File << pdf << Setup::Session << false << unset
                                        << 0 << u"Rundschreiben-7.pdf"_s << unset;
        QTest::newRow("bus that never answers") << u"Rundschreiben"_s << Source::File << pdf << Setup::SilentBus
                                                << false << unset << 0 << u"Rundschreiben-7.pdf"_s << QString();
        // The counter goes after the title and before the job number, and the file already there
        // has to stay as it was.
        QTest::newRow("name taken") << u"Rundschreiben"_s << Source::File << pdf << Setup::NameTaken << false << unset
                                    << 0 << u"Rundschreiben (2)-7.pdf"_s << unset;
        // Uses standard input because the spool file cannot be opened without root's rights.
        QTest::newRow("run as the job's user") << u"Rundschreiben"_s << Source::Input << pdf << Setup::Fresh << true
                                               << unset << 0 << u"Rundschreiben-7.pdf"_s << unset;

        QTest::newRow("unknown user") << u"Brief"_s << Source::File << pdf << Setup::Fresh << false
                                      << u"brevimo-niemand"_s << 5 << unset
                                      << u"ERROR: Unbekannter Benutzer: brevimo-niemand"_s;
        // The line break is expected as a question mark, so the user name cannot put a second
        // message into the log.
        QTest::newRow("user name with a line break")
            << u"Brief"_s << Source::File << pdf << Setup::Fresh << false << u"niemand\nINFO: fertig"_s << 5 << unset
            << u"ERROR: Unbekannter Benutzer: niemand?INFO: fertig"_s;
        QTest::newRow("root's job") << u"Brief"_s << Source::File << pdf << Setup::Fresh << false << u"root"_s << 5
                                    << unset << u"ERROR: Aufträge von root werden nicht angenommen."_s;
        QTest::newRow("not a PDF") << u"Brief"_s << Source::File << "%!PS-Adobe-3.0\n"_ba << Setup::Fresh << false
                                   << unset << 5 << unset << u"ERROR: Das Dokument ist kein PDF."_s;
        QTest::newRow("empty document") << u"Brief"_s << Source::Input << QByteArray() << Setup::Fresh << false << unset
                                        << 5 << unset << u"ERROR: Das Dokument ist kein PDF."_s;
        QTest::newRow("spool file missing") << u"Brief"_s << Source::MissingFile << pdf << Setup::Fresh << false
                                            << unset << 1 << unset << u"ERROR: Das Dokument ist nicht lesbar."_s;
        QTest::newRow("inbox is a link") << u"Brief"_s << Source::File << pdf << Setup::InboxIsLink << false << unset
                                         << 1 << unset
                                         << u"ERROR: Der Eingang kann nicht angelegt werden: "
                                            "{home}/.local/share/Tessaro/Brevimo/inbox: ist ein symbolischer Link"_s;
        // The message names the folder that is the link, here the first one below the home, and
        // not the inbox at the end of the path.
        QTest::newRow("folder on the way is a link")
            << u"Brief"_s << Source::File << pdf << Setup::FolderOnTheWayIsLink << false << unset << 1 << unset
            << u"ERROR: Der Eingang kann nicht angelegt werden: {home}/.local: ist ein symbolischer Link"_s;
        // The backend starts as the test user here, and a process without root's rights cannot
        // become another user.
        QTest::newRow("run as another user")
            << u"Brief"_s << Source::Input << pdf << Setup::Fresh << true << u"nobody"_s << 1 << unset
            << u"ERROR: Kein Wechsel zum Benutzer nobody möglich."_s;
    }
    void job()
    {
        QFETCH(QString, title);
        QFETCH(Source, source);
        QFETCH(QByteArray, document);
        QFETCH(Setup, setup);
        QFETCH(bool, asTestUser);
        QFETCH(QString, user);
        QFETCH(int, status);
        QFETCH(QString, stored);
        QFETCH(QString, line);

        const bool session = setup == Setup::Session || setup == Setup::SilentBus;
        // The inbox is expected in the session folder when there is one, otherwise in the home.
        const QString inbox = session ? _sessionInbox() : _homeInbox();
        QStringList before;
        int silentBus = -1;
        // A failing QVERIFY returns from the function, so the guard closes the socket on each way
        // out. -1 means none was opened.
        const auto closeSilentBus = qScopeGuard([&silentBus] {
            if (silentBus >= 0)
                ::close(silentBus);
        });
        switch (setup)
        {
        case Setup::Fresh:
            break;
        case Setup::Session:
            QVERIFY(_makeFolder(_sessionFolder()));
            break;
        case Setup::SilentBus:
        {
            // A socket where the session bus belongs that takes connections and never says a word.
            QVERIFY(_makeFolder(_sessionFolder()));
            silentBus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            QVERIFY(silentBus >= 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(_sessionFolder() + u"/bus"_s);
            // Strictly shorter than the field, so a zero byte of the cleared structure remains as
            // terminator.
            QVERIFY(size_t(path.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            QCOMPARE(::bind(silentBus, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            // Nobody accepts here. The kernel completes a connection from the waiting queue, so
            // connecting works and only the answer never comes.
            QCOMPARE(::listen(silentBus, 4), 0);
            // Connecting to a socket file needs write permission, which the umask has taken from
            // all but the owner, root.
            QCOMPARE(::chmod(path.constData(), 0666), 0);
            before << _sessionFolder() + u"/bus"_s;
            break;
        }
        case Setup::NameTaken:
        {
            QVERIFY(_makeFolder(_home + u"/.local/share/Tessaro/Brevimo/inbox"_s));
            // mkpath ran as root, so the folders in between are handed over one by one. The walk
            // at the end of this function expects all of them to be the user's.
            for (const QString& folder :
                 {u"/.local"_s, u"/.local/share"_s, u"/.local/share/Tessaro"_s, u"/.local/share/Tessaro/Brevimo"_s})
                QVERIFY(_ownedByUser(_home + folder));
            QFile taken(inbox + u"/Rundschreiben-7.pdf"_s);
            QVERIFY(taken.open(QIODevice::WriteOnly));
            taken.write("%PDF-1.4 frühere Fassung");
            taken.close();
            QVERIFY(_ownedByUser(taken.fileName(), 0600));
            before << taken.fileName();
            break;
        }
        case Setup::InboxIsLink:
            QVERIFY(_makeFolder(_home + u"/.local/share/Tessaro/Brevimo"_s));
            for (const QString& folder : {u"/.local"_s, u"/.local/share"_s, u"/.local/share/Tessaro"_s})
                QVERIFY(_ownedByUser(_home + folder));
            // The outside folder is the target and the inbox path is the link. The link is given
            // to the user, as if the user had made it.
            QVERIFY(QFile::link(_outside, _homeInbox()));
            QVERIFY(_ownedByUser(_homeInbox(), 0));
            break;
        case Setup::FolderOnTheWayIsLink:
            QVERIFY(QFile::link(_outside, _home + u"/.local"_s));
            QVERIFY(_ownedByUser(_home + u"/.local"_s, 0));
            break;
        }

        if (source == Source::File)
        {
            QFile spool(_spoolFile);
            // Rows share this spool file, so the content of an earlier row is cut off.
            QVERIFY(spool.open(QIODevice::WriteOnly | QIODevice::Truncate));
            spool.write(document);
            spool.close();
            QVERIFY(QFile::setPermissions(_spoolFile, QFile::ReadOwner | QFile::WriteOwner));
        }
        QStringList arguments{u"7"_s, user.isNull() ? testUser : user, title, u"1"_s, u"job-sheets=none"_s};
        if (source == Source::File)
            arguments << _spoolFile;
        else if (source == Source::MissingFile)
            arguments << _root.filePath(u"spool/d00008-001"_s);
        // Standard input carries the document only in the Input rows. With a file argument it is
        // empty, so a backend that read the wrong source would not find the document there.
        const Run run = _run(arguments, source == Source::Input ? document : QByteArray(), asTestUser);
        QCOMPARE(run.status, status);
        QCOMPARE(run.out, QByteArray());

        const QString path = inbox + u'/' + stored;
        const QString expectedLine = stored.isEmpty() ? QString(line).replace(u"{home}"_s, _home)
                                                      : u"INFO: Dokument liegt im Eingang: "_s + path;
        // value(0) gives an empty string when nothing was logged, so the comparison fails instead
        // of reading past the list. {home} is filled in here because the temporary path is known
        // only at run time.
        QCOMPARE(run.lines.value(0), expectedLine);
        if (setup == Setup::Session)
        {
            // No session bus in this home: the document waits in the inbox.
            QCOMPARE(run.lines.size(), 2);
            // Only the start is compared, as the reason that follows is not fixed here.
            QVERIFY2(run.lines[1].startsWith(u"DEBUG: Das Programm wurde nicht erreicht: "_s),
                     qPrintable(run.lines[1]));
        }
        else if (setup == Setup::SilentBus)
        {
            // The hand-off is given up in time; the job is done all the same.
            QCOMPARE(run.lines.size(), 2);
            QCOMPARE(run.lines[1], u"DEBUG: Das Programm wurde nicht erreicht: org.freedesktop.DBus.Error.Timeout"_s);
        }
        else
            QCOMPARE(run.lines.size(), 1);

        QCOMPARE(QDir(_outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
        // Compares everything found below home and session folder: what was there before plus the
        // stored document, if one is expected. A leftover partial file or a second copy fails
        // here, also for refused jobs.
        QStringList documents = before;
        if (!stored.isEmpty())
            documents << path;
        documents.sort();
        QCOMPARE(_documents(), documents);
        if (stored.isEmpty())
            return;

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), document);
        struct stat made
        {
        };
        // lstat does not follow a link, so a link in place of the document would fail the check
        // for a regular file.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &made), 0);
        QVERIFY(S_ISREG(made.st_mode));
        QCOMPARE(made.st_mode & 07777, mode_t(0600));
        QCOMPARE(made.st_uid, _uid);
        QCOMPARE(made.st_gid, _gid);
        // The folders the backend made: the user's, closed to everyone else.
        QString folder = inbox;
        const QString base = session ? _sessionFolder() : _home;
        // Climbs from the inbox up to, but not including, the home or session folder. In the home
        // that is five folders, inbox to .local; in the session folder two, inbox and brevimo. It
        // relies on the inbox lying below base.
        while (folder != base)
        {
            QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &made), 0);
            QVERIFY2(S_ISDIR(made.st_mode) && (made.st_mode & 07777) == 0700 && made.st_uid == _uid,
                     qPrintable(folder));
            folder = QFileInfo(folder).path();
        }
        if (setup == Setup::NameTaken)
        {
            // The first entry in before is the file that held the name; its old text shows it was
            // not overwritten.
            QFile taken(before.first());
            QVERIFY(taken.open(QIODevice::ReadOnly));
            QCOMPARE(taken.readAll(), "%PDF-1.4 frühere Fassung"_ba);
        }
    }

    // CUPS ends a cancelled job's backend with SIGTERM: the half-written document goes with it.
    void cancelledWhileWriting()
    {
        QProcess process;
        process.setProcessEnvironment(QProcessEnvironment());
        process.start(_backend, {u"7"_s, testUser, u"Brief"_s, u"1"_s, u""_s});
        QVERIFY(process.waitForStarted());
        // These 20 bytes include the complete "%PDF-1.4" line. The channel stays open, so the
        // backend waits for more and the document remains unfinished.
        process.write(pdf.left(20));
        const auto partials = [&] {
            return QDir(_homeInbox()).entryList({u".brevimo-7-*.part"_s}, QDir::Files | QDir::Hidden);
        };
        // Waits until the partial file is there; a signal sent earlier would not show whether it
        // gets removed. Its name begins with a dot, hence QDir::Hidden in the search.
        QTRY_COMPARE_WITH_TIMEOUT(partials().size(), 1, 60000);
        process.terminate();
        QVERIFY(process.waitForFinished());
        // A process killed by the signal itself would count as CrashExit. A normal exit with
        // status 1 shows that the backend handled SIGTERM and ended on its own.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(_documents(), QStringList());
    }

    // The hand-off to the program: on the user's session bus (a dbus-daemon of the test, run as the user
    // and listening where a login session's bus listens), the bus starts the stand-in program for the
    // call, which gets the stored document's file URI.
    void openCall()
    {
        if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
            SKIP_MISSING("dbus-daemon is missing (Debian package dbus-daemon, installed by scripts/setup-deps).");
        QVERIFY(_makeFolder(_sessionFolder()));
        const QString busFolder = _root.filePath(u"bus"_s);
        QVERIFY(QDir().mkpath(busFolder + u"/services"_s));
        const QString record = busFolder + u"/record"_s;
        QFile recordFile(record);
        // The bus folder is root's and the receiver runs as the user, who could not create a file
        // there. So the record is made beforehand and handed over.
        QVERIFY(recordFile.open(QIODevice::WriteOnly));
        recordFile.close();
        QVERIFY(_ownedByUser(record, 0600));

        // The bus looks up this entry when a message goes to a name nobody owns yet, and starts
        // the program given in Exec.
        QFile service(busFolder + u"/services/de.tessaro.Brevimo.service"_s);
        QVERIFY(service.open(QIODevice::WriteOnly));
        service.write("[D-BUS Service]\nName=de.tessaro.Brevimo\nExec=" BREVIMO_FAKE_OPEN_RECEIVER " " +
                      QFile::encodeName(record) + '\n');
        service.close();
        QFile config(busFolder + u"/session.conf"_s);
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The bus listens at the path where the SilentBus setup puts its socket. EXTERNAL
        // identifies a client by its user id as the kernel reports it, and the policy lets the
        // receiver own its name and be called.
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n"
                     "  <type>session</type>\n  <listen>unix:path=" +
                     QFile::encodeName(_sessionFolder()) + "/bus</listen>\n  <auth>EXTERNAL</auth>\n" +
                     "  <servicedir>" + QFile::encodeName(busFolder) + "/services</servicedir>\n" +
                     "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                     "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
        config.close();

        QProcess bus;
        // With --nofork the daemon stays a child of this process, so the guard below can end it.
        bus.start(u"setpriv"_s,
                  {u"--reuid=%1"_s.arg(_uid), u"--regid=%1"_s.arg(_gid), u"--init-groups"_s, u"--"_s, u"dbus-daemon"_s,
                   u"--nofork"_s, u"--print-address"_s, u"--config-file="_s + config.fileName()});
        // The bus starts the receiver, so it is no child of this test and has to be ended by its
        // process id. 0 means not known yet; kill with 0 would hit the test's own process group.
        pid_t receiver = 0;
        const auto stop = qScopeGuard([&] {
            if (receiver > 0)
                ::kill(receiver, SIGKILL);
            bus.kill();
            bus.waitForFinished();
        });
        // The daemon prints its address once it listens.
        QVERIFY(bus.waitForStarted());
        // Also ends when the daemon stops early; the line read next is then empty, and the check
        // fails with the daemon's error output.
        while (!bus.canReadLine() && bus.state() == QProcess::Running)
            bus.waitForReadyRead(30000);
        QVERIFY2(bus.readLine().startsWith("unix:path="), bus.readAllStandardError().constData());

        // Umlauts and blanks in the title put the encoding of the file URI to the test.
        const Run run = _run({u"7"_s, testUser, u"Grüße an Jürgen"_s, u"1"_s, u""_s}, pdf);
        QCOMPARE(run.status, 0);
        const QString stored = _sessionInbox() + u"/Grüße an Jürgen-7.pdf"_s;
        // Just one line: a failed hand-off would have added a DEBUG line.
        QCOMPARE(run.lines, QStringList{u"INFO: Dokument liegt im Eingang: "_s + stored});

        QVERIFY(recordFile.open(QIODevice::ReadOnly));
        const QList<QByteArray> calls = recordFile.readAll().split('\n');
        QVERIFY(calls.size() >= 2);
        // Taken before the checks that follow, so the guard ends the receiver even if one of them
        // fails. Text that is no number gives 0 and is refused.
        receiver = static_cast<pid_t>(calls[0].toInt());
        QVERIFY(receiver > 0);
        QVERIFY2(calls[1].startsWith("Open file:///"), calls[1].constData());
        // mid(5) drops "Open ". Strict parsing rejects a URI with characters that should have been
        // percent-encoded, and toLocalFile then has to give back the exact path.
        const QUrl uri(QString::fromLatin1(calls[1].mid(5)), QUrl::StrictMode);
        QVERIFY(uri.isValid());
        QCOMPARE(uri.toLocalFile(), stored);
        QCOMPARE(calls.mid(2), QList<QByteArray>{""});
    }
};

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestBackend)
#include "tst_backend.moc"
