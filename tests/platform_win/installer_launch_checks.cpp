/*
 * Starts real fixture programs through InstallerLaunch and judges the outcome twice, by the
 * returned result and by the mark the program leaves in its folder. One group attacks the
 * installer file from the beforeStart hook, another runs a table of versions and signatures that
 * must be started or refused. The last two groups start nothing and check how versions are read
 * and how failures are worded. Folders and copies remain after a run, so the helpers clear old
 * marks before each start.
 */
#include "checks.h"
#include "platform/win/installer_launch.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

// Starts the fixture installers (see installer_trust_checks.cpp); the signed one and the replacement write
// "verified" or "replacement" into "started.txt" in their working folder. Each start gets a folder of its
// own, and the installer is named as a downloaded one.
namespace {
// Full distinguished names, not just the common name: the row with the same common name but
// another organisation has to be refused.
const std::wstring publisher = L"CN=Brevimo Testherausgeber;O=Brevimo Test;C=DE";
const std::wstring issuer = L"CN=Brevimo Testwurzel";
// The version of the program that starts the installers (the fixtures carry 3.1.0.0).
const std::wstring installed = L"3.0.0";

// The folder may exist from an earlier run, in which case creating it fails without effect. The
// old mark must go, or startedMark would take it for the result of this start.
std::wstring freshFolder(const std::wstring& name)
{
    const std::wstring folder = ownFolder() + L"launch-" + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    DeleteFileW((folder + L"\\started.txt").c_str());
    return folder;
}

// FALSE lets the copy overwrite an installer left by an earlier run. The target name is the same
// for each fixture, so the outcome cannot depend on it.
std::wstring placeInstaller(const std::wstring& folder, const std::wstring& fixture)
{
    const std::wstring path = folder + L"\\TessaroBrevimo-3.1.0.exe";
    CopyFileW((ownFolder() + fixture).c_str(), path.c_str(), FALSE);
    return path;
}

// What the started program wrote, once it has; absent when nothing was started within a few seconds.
std::optional<std::string> startedMark(const std::wstring& folder, int waitMs = 10000)
{
    // The started program runs on its own, so its mark is polled for. Both ends count: a wait of
    // 300 ms looks 7 times, at 0, 50 and so on up to 300.
    for (int waited = 0; waited <= waitMs; waited += 50)
    {
        std::ifstream in((folder + L"\\started.txt").c_str(), std::ios::binary);
        std::string mark((std::istreambuf_iterator<char>(in)), {});
        // An empty file may have been created but not yet written, so it counts as no mark yet.
        if (!mark.empty())
            return mark;
        Sleep(50);
    }
    return std::nullopt;
}

// What another program of the user could do to the verified file before it is started; each must fail.
struct Attempts
{
    bool replaced = false;
    bool deleted = false;
    bool openedForWriting = false;
    bool renamed = false;
};

// Runs the attempts one after another and returns when all are done. Windows applies sharing modes
// to each handle, even inside one process, so a thread can stand for another program. The join
// also makes it valid to read the attempts afterwards.
Attempts attackFromAnotherThread(const std::wstring& path)
{
    Attempts attempts;
    std::thread other([&] {
        const std::wstring replacement = ownFolder() + L"installer-replacement.exe";
        attempts.replaced =
            MoveFileExW(replacement.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
        // The copy is a second way to replace the content and is tried only when the move failed;
        // a successful move would have taken the fixture away.
        if (!attempts.replaced)
            attempts.replaced = CopyFileW(replacement.c_str(), path.c_str(), FALSE);
        attempts.deleted = DeleteFileW(path.c_str());
        // Shares everything itself, so a refusal is not caused by its own sharing mode.
        const HANDLE writer =
            CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        attempts.openedForWriting = writer != INVALID_HANDLE_VALUE;
        if (attempts.openedForWriting)
            CloseHandle(writer);
        // Renaming would free the name for another file, which a start by path would then pick up.
        attempts.renamed = MoveFileW(path.c_str(), (path + L".moved").c_str());
    });
    other.join();
    return attempts;
}

// Runs twice with elevation and so uses the folder "elevated" twice; the second run relies on
// freshFolder to remove the mark of the first.
void checkSwapIsBlocked(Checks& checks, const char* what, bool elevate)
{
    const std::wstring folder = freshFolder(elevate ? L"elevated" : L"plain");
    const std::wstring path = placeInstaller(folder, L"installer-signed.exe");
    const InstallerLaunch launch(InstallerTrust(publisher, issuer), installed);
    Attempts attempts;
    InstallerLaunch::Options options;
    options.elevate = elevate;
    // Fills the local attempts by reference while start is running. If start gave up before
    // reaching the hook, they would all stay false, so they mean something only together with the
    // check that the program was started.
    options.beforeStart = [&] { attempts = attackFromAnotherThread(path); };
    const InstallerLaunch::Result result = launch.start(path, L"3.1.0", options);
    const std::string name = what;
    checks.expect(result.started(), name + ": started (" + utf8(launch.failureText(result, L"3.1.0")) + ")");
    checks.expect(result.elevated == elevate, name + ": through the elevation path exactly when asked");
    checks.expect(!attempts.replaced, name + ": replacing the verified file fails");
    checks.expect(!attempts.deleted, name + ": deleting it fails");
    checks.expect(!attempts.openedForWriting, name + ": opening it for writing fails");
    checks.expect(!attempts.renamed, name + ": renaming it fails");
    const std::optional<std::string> mark = startedMark(folder);
    // "replacement" here would mean that the swapped file ran. An absent mark differs from any
    // text and fails too.
    checks.expect(mark == "verified",
                  name + ": the verified program ran, in its own folder: " + mark.value_or("(nothing)"));
}

void checkRefusals(Checks& checks)
{
    using Failure = InstallerLaunch::Failure;
    const InstallerLaunch launch(InstallerTrust(publisher, issuer), installed);
    struct Row
    {
        const char* what;
        std::wstring fixture; // empty: no file at all
        std::wstring expectedVersion;
        Failure failure;
        std::wstring text;                    // empty: not compared
        // The :: is needed: a plain "installed" would name the member itself and initialise it
        // from itself. Rows that leave this field out run as version 3.0.0.
        std::wstring installed = ::installed; // the running program's version
    };
    const Row rows[] = {
        {"announced version as three numbers", L"installer-signed.exe", L"3.1", Failure::none, L""},
        {"older installer than announced", L"installer-signed.exe", L"3.2.0", Failure::otherVersion,
         L"Das Installationsprogramm hat die Version 3.1.0.0, angekündigt war die Version 3.2.0."},
        {"newer installer than announced", L"installer-signed.exe", L"3.0.9", Failure::otherVersion, L""},
        {"announced version no number", L"installer-signed.exe", L"3.1.0-beta", Failure::otherVersion, L""},
        {"unsigned", L"installer-unsigned.exe", L"3.1.0", Failure::refused,
         L"Das Installationsprogramm ist nicht digital signiert."},
        {"same common name, other organisation", L"installer-other-organisation.exe", L"3.1.0", Failure::refused, L""},
        {"missing", L"", L"3.1.0", Failure::refused,
         L"Das Installationsprogramm kann nicht gelesen werden (Windows-Fehler 0x80070002)."},
        // A genuinely signed installer of the installed version or an older one is not started.
        {"same version as installed", L"installer-signed.exe", L"3.1.0", Failure::notNewer,
         L"Die angebotene Version 3.1.0 ist nicht neuer als die installierte Version 3.1.0.", L"3.1.0"},
        {"same version, written longer", L"installer-signed.exe", L"3.1.0.0", Failure::notNewer, L"", L"3.1"},
        {"older than installed", L"installer-signed.exe", L"3.1.0", Failure::notNewer,
         L"Die angebotene Version 3.1.0 ist nicht neuer als die installierte Version 3.2.0.", L"3.2.0"},
        {"older in the last place", L"installer-signed.exe", L"3.1.0", Failure::notNewer, L"", L"3.1.0.1"},
        {"installed version no number", L"installer-signed.exe", L"3.1.0", Failure::notNewer, L"", L"3.0.0-dev"},
        {"newer in the last place", L"installer-signed.exe", L"3.1.0", Failure::none, L"", L"3.0.65535.65535"},
    };
    int index = 0;
    for (const Row& row : rows)
    {
        // A folder for each row, so a program that writes late cannot leave its mark in the folder
        // of the next row.
        const std::wstring folder = freshFolder(L"refusal-" + std::to_wstring(index++));
        std::wstring path = folder + L"\\TessaroBrevimo-3.1.0.exe";
        // The row without a fixture needs the file to be absent, and an earlier run may have left
        // one.
        DeleteFileW(path.c_str());
        if (!row.fixture.empty())
            path = placeInstaller(folder, row.fixture);
        // The installed version is fixed at construction, so each row needs its own object.
        const InstallerLaunch rowLaunch(InstallerTrust(publisher, issuer), row.installed);
        const InstallerLaunch::Result result = rowLaunch.start(path, row.expectedVersion);
        const std::wstring text = rowLaunch.failureText(result, row.expectedVersion);
        const std::string what = row.what;
        checks.expect(result.failure == row.failure, what + ": outcome (" + utf8(text) + ")");
        checks.expect(row.text.empty() || text == row.text, what + ": text " + utf8(text));
        // The full 10 seconds are granted only where a start is expected. A refused row would use
        // up its whole wait each time, so it gets 300 ms.
        const bool ran = startedMark(folder, row.failure == Failure::none ? 10000 : 300).has_value();
        checks.expect(ran == (row.failure == Failure::none), what + ": ran exactly when started");
    }
}

void checkVersionNumbers(Checks& checks)
{
    using Numbers = std::array<unsigned, 4>;
    // One to four numbers are accepted, filled up with zeros, each at most 65535. Empty places,
    // blanks and suffixes make the whole text invalid. 4294967299 is 2^32 + 3 and would pass as 3
    // if the reader let 32 bits overflow.
    const std::pair<std::wstring, std::optional<Numbers>> rows[] = {
        {L"3.1.0", Numbers{3, 1, 0, 0}},
        {L"3.1.0.0", Numbers{3, 1, 0, 0}},
        {L"3", Numbers{3, 0, 0, 0}},
        {L"10.20.30.65535", Numbers{10, 20, 30, 65535}},
        {L"", std::nullopt},
        {L"3..1", std::nullopt},
        {L"3.1.", std::nullopt},
        {L"3.1.0.0.0", std::nullopt},
        {L"3.1.0-beta", std::nullopt},
        {L" 3.1", std::nullopt},
        {L"3.65536", std::nullopt},
        {L"3.4294967299", std::nullopt},
    };
    for (const auto& [text, numbers] : rows)
        checks.expect(InstallerLaunch::versionNumbers(text) == numbers, "version numbers of \"" + utf8(text) + "\"");
}

// Fills the results by hand, which gives the texts of outcomes that are hard to provoke, such as a
// declined prompt.
void checkTexts(Checks& checks)
{
    const InstallerLaunch launch(InstallerTrust(publisher, issuer), installed);
    InstallerLaunch::Result result;
    result.failure = InstallerLaunch::Failure::notStarted;
    result.error = ERROR_CANCELLED;
    checks.expect(launch.failureText(result, L"3.1.0") == L"Das Starten mit Administratorrechten wurde abgebrochen.",
                  "text when the elevation prompt is declined");
    // A cancelled start has a sentence of its own; this code appears as its number, 193.
    result.error = ERROR_BAD_EXE_FORMAT;
    checks.expect(launch.failureText(result, L"3.1.0") ==
                      L"Das Installationsprogramm kann nicht gestartet werden (Windows-Fehler 193).",
                  "text when the system does not start it");
    // The error of the step before is still set, and the expected text must not mention it.
    result.failure = InstallerLaunch::Failure::versionUnreadable;
    checks.expect(launch.failureText(result, L"3.1.0") == L"Das Installationsprogramm enthält keine Versionsangabe.",
                  "text without version resource");
    // The offered version comes from the argument, 2.9, and the installed one from the
    // constructor, 3.0.0.
    result.failure = InstallerLaunch::Failure::notNewer;
    checks.expect(launch.failureText(result, L"2.9") ==
                      L"Die angebotene Version 2.9 ist nicht neuer als die installierte Version 3.0.0.",
                  "text for a version not newer than the installed one");
}
} // namespace

void checkInstallerLaunch(Checks& checks)
{
    // The test root is trusted by the installer trust checks before.
    checkSwapIsBlocked(checks, "start", false);
    checkSwapIsBlocked(checks, "elevation path", true);
    // As the program does it: from a worker thread, which has not set up COM for the shell.
    std::thread worker([&] { checkSwapIsBlocked(checks, "elevation path from a worker thread", true); });
    // The tally has no lock, so the worker must be finished before this thread counts further
    // checks.
    worker.join();
    checkRefusals(checks);
    checkVersionNumbers(checks);
    checkTexts(checks);
}
