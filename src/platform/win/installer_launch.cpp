/*
 * Starts an installer once it has passed a chain of checks, and words the outcome in German.
 * start() first compares the announced version with the installed one, then opens the file and
 * keeps it open until it returns, so that the trust check, the version check and the launch all
 * concern the same file. The launch tries CreateProcessW and turns to the shell's elevation prompt
 * when Windows demands it or the options ask for it. Each way out fills a Result, from which
 * failureText() makes the message.
 */
#include "platform/win/installer_launch.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <utility>
#include <vector>

#ifndef ERROR_ELEVATION_REQUIRED
#define ERROR_ELEVATION_REQUIRED 740L
#endif

namespace {
// The file's version as its fixed version resource names it.
std::optional<std::array<unsigned, 4>> fileVersionOf(const std::wstring& path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return std::nullopt;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // On success `info` points into `block`, so it is not released separately and must not outlive
    // it. The length and signature are checked before the numbers are used.
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO) || info->dwSignature != VS_FFI_SIGNATURE)
        return std::nullopt;
    // Each 32-bit half packs two numbers, the higher one in the upper word: 0x00020005 in
    // dwFileVersionMS gives 2 and 5.
    return std::array<unsigned, 4>{HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                                   HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS)};
}

std::wstring versionText(const std::array<unsigned, 4>& numbers)
{
    return std::to_wstring(numbers[0]) + L"." + std::to_wstring(numbers[1]) + L"." + std::to_wstring(numbers[2]) +
           L"." + std::to_wstring(numbers[3]);
}

std::wstring folderOf(const std::wstring& path)
{
    // Accepts both kinds of slash. A bare file name gives an empty text, for which start() passes
    // no working folder, so the new process gets the caller's.
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

// Holds the file open for reading, shared for reading only: while it is held, nobody can write, rename,
// replace or delete the file.
class HeldFile
{
public:
    explicit HeldFile(const std::wstring& path)
        : _handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)),
          _error(_handle == INVALID_HANDLE_VALUE ? GetLastError() : 0)
    {
    }
    ~HeldFile()
    {
        if (_handle != INVALID_HANDLE_VALUE)
            CloseHandle(_handle);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool isOpen() const { return _handle != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return _handle; }
    DWORD error() const { return _error; }

private:
    // Must stay declared before _error: members are initialised in this order, and the initialiser
    // of _error needs the finished handle and the error code CreateFileW has just left.
    HANDLE _handle;
    DWORD _error;
};

// The shell may hand the elevation prompt to extensions that need COM on the calling thread, which a
// worker thread has not set up.
class ComApartment
{
public:
    // S_FALSE, for a thread already set up in the same mode, counts as success and needs its
    // CoUninitialize too. When the thread has another mode the call fails, and the destructor must
    // then leave COM alone.
    ComApartment() : _initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
    {
    }
    ~ComApartment()
    {
        if (_initialised)
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool _initialised;
};
} // namespace

InstallerLaunch::InstallerLaunch(InstallerTrust trust, std::wstring installedVersion)
    : _trust(std::move(trust)), _installedVersion(std::move(installedVersion))
{
}

// Reads one to four decimal numbers separated by dots; those left out count as 0, so "2.5" gives
// {2, 5, 0, 0}. Absent for an empty text, an empty part as in "2..5" or "2.5.", a fifth part, a
// character other than a digit, or a number above 65535.
std::optional<std::array<unsigned, 4>> InstallerLaunch::versionNumbers(const std::wstring& text)
{
    std::array<unsigned, 4> numbers{};
    size_t part = 0;
    size_t start = 0;
    while (true)
    {
        size_t end = text.find(L'.', start);
        if (end == std::wstring::npos)
            end = text.size();
        // Five digits at most keep `value` far from overflowing; the range check after the loop
        // then turns down 65536 to 99999.
        if (part == numbers.size() || end == start || end - start > 5)
            return std::nullopt;
        unsigned value = 0;
        for (size_t i = start; i < end; ++i)
        {
            if (text[i] < L'0' || text[i] > L'9')
                return std::nullopt;
            value = value * 10 + static_cast<unsigned>(text[i] - L'0');
        }
        if (value > 0xFFFF)
            return std::nullopt;
        numbers[part++] = value;
        // The last part ended with the text. After a final dot, `end` is still short of the size,
        // and the next round finds an empty part.
        if (end == text.size())
            return numbers;
        start = end + 1;
    }
}

InstallerLaunch::Result InstallerLaunch::start(const std::wstring& path, const std::wstring& expectedVersion) const
{
    return start(path, expectedVersion, Options{});
}

InstallerLaunch::Result InstallerLaunch::start(const std::wstring& path, const std::wstring& expectedVersion,
                                               const Options& options) const
{
    Result result;
    // Never back to the installed version or an older one. An announced text that is no version is refused
    // below, as no installer carries it.
    const std::optional<std::array<unsigned, 4>> announced = versionNumbers(expectedVersion);
    const std::optional<std::array<unsigned, 4>> installed = versionNumbers(_installedVersion);
    if (announced && (!installed || *announced <= *installed))
    {
        result.failure = Failure::notNewer;
        return result;
    }
    // Lives until start() returns, on whichever way, and so spans the checks and both kinds of
    // launch.
    const HeldFile file(path);
    if (!file.isOpen())
    {
        result.failure = Failure::refused;
        // A failed opening is reported like a failed trust check, so that failureText() can leave
        // the wording of both to _trust.refusal().
        result.trust.outcome = InstallerTrust::Outcome::fileUnreadable;
        result.trust.status = static_cast<long>(HRESULT_FROM_WIN32(file.error()));
        return result;
    }
    result.trust = _trust.check(path, file.handle());
    if (result.trust.outcome != InstallerTrust::Outcome::trusted)
    {
        result.failure = Failure::refused;
        return result;
    }
    // Read by path, but the held handle keeps it the file just verified.
    const std::optional<std::array<unsigned, 4>> version = fileVersionOf(path);
    if (!version)
    {
        result.failure = Failure::versionUnreadable;
        return result;
    }
    result.version = versionText(*version);
    // Compares numbers, not texts: an announced "2.5" matches a file with 2.5.0.0. An announced
    // text that is no version gives an absent value, which differs from every version read.
    if (version != versionNumbers(expectedVersion))
    {
        result.failure = Failure::otherVersion;
        return result;
    }
    // Runs once, after all checks and before the first attempt, so it has also run when the launch
    // then fails.
    if (options.beforeStart)
        options.beforeStart();

    const std::wstring folder = folderOf(path);
    // The starting value leads straight to the elevation prompt when options.elevate skips the
    // plain attempt.
    DWORD error = ERROR_ELEVATION_REQUIRED;
    if (!options.elevate)
    {
        // CreateProcessW may write into the command line, so it gets a buffer of its own. The
        // quotes keep a path with spaces together as the first argument.
        std::wstring commandLine = L"\"" + path + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        {
            result.processId = process.dwProcessId;
            // Closing the handles does not end the process; it only gives up this program's hold
            // on it.
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            return result;
        }
        error = GetLastError();
    }
    // Any other error of the plain attempt goes to the caller without a prompt.
    if (error == ERROR_ELEVATION_REQUIRED)
    {
        // The installer asks for administrator rights: the elevation prompt, on the same, still held file.
        const ComApartment apartment;
        SHELLEXECUTEINFOW execute{};
        execute.cbSize = sizeof execute;
        // NOCLOSEPROCESS delivers the handle from which the process id is read. NOASYNC makes the
        // call finish its work before it returns, as the COM apartment and the held file go right
        // afterwards. NO_UI leaves the reporting of errors to failureText().
        execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        execute.lpVerb = L"runas";
        execute.lpFile = path.c_str();
        execute.lpDirectory = folder.empty() ? nullptr : folder.c_str();
        execute.nShow = SW_SHOWNORMAL;
        if (ShellExecuteExW(&execute))
        {
            result.elevated = true;
            // The shell can succeed without handing back a process; processId is then not set.
            if (execute.hProcess)
            {
                result.processId = GetProcessId(execute.hProcess);
                CloseHandle(execute.hProcess);
            }
            return result;
        }
        // Replaces the demand for elevation by the shell's own error, such as ERROR_CANCELLED when
        // the user declines the prompt.
        error = GetLastError();
    }
    result.failure = Failure::notStarted;
    result.error = error;
    return result;
}

std::wstring InstallerLaunch::failureText(const Result& result, const std::wstring& expectedVersion) const
{
    switch (result.failure)
    {
    case Failure::none:
        return {};
    case Failure::refused:
        return _trust.refusal(result.trust);
    case Failure::versionUnreadable:
        return L"Das Installationsprogramm enthält keine Versionsangabe.";
    case Failure::otherVersion:
        return L"Das Installationsprogramm hat die Version " + result.version + L", angekündigt war die Version " +
               expectedVersion + L".";
    case Failure::notNewer:
        return L"Die angebotene Version " + expectedVersion + L" ist nicht neuer als die installierte Version " +
               _installedVersion + L".";
    case Failure::notStarted:
        if (result.error == ERROR_CANCELLED)
            return L"Das Starten mit Administratorrechten wurde abgebrochen.";
        return L"Das Installationsprogramm kann nicht gestartet werden (Windows-Fehler " +
               std::to_wstring(result.error) + L").";
    }
    // Reached only for a value outside the cases above, each of which returns.
    return L"Das Installationsprogramm wird nicht gestartet.";
}
