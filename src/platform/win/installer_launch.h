#pragma once

#include "platform/win/installer_trust.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

// Starts a downloaded update installer as one step with its checks, so that the file that was checked is
// the file that runs. Only a version newer than the installed one is started (a genuinely signed older
// installer would otherwise take the program back to a version with known faults). The file is opened once, without
// sharing for writing or deleting; its signature is verified through that handle and its version resource read while
// the handle is held; the process is created with the file's full path as application name, no inherited handles and
// the installer's own folder as working directory. When the installer asks for elevation, the system's elevation prompt
// is started on the same file, still under the held handle. Only then is the handle closed.
class InstallerLaunch
{
public:
    enum class Failure
    {
        none,
        refused,           // the signature does not hold; `trust` tells why
        versionUnreadable, // the installer carries no version
        otherVersion,      // its version is not the one announced
        notNewer,          // the announced version is not newer than the installed one
        notStarted,        // the system did not start it; `error` tells why
    };

    struct Result
    {
        Failure failure = Failure::none;
        InstallerTrust::Verdict trust;
        std::wstring version;    // the installer's version as read from it ("3.1.0.0")
        unsigned long error = 0; // the system's error code when not started
        bool elevated = false;   // started through the elevation prompt
        unsigned long processId = 0;

        bool started() const { return failure == Failure::none; }
    };

    struct Options
    {
        // Called after the checks, while the handle is held, before the process is created.
        std::function<void()> beforeStart;
        // Take the elevation path straight away instead of when the installer asks for it.
        bool elevate = false;
    };

    // `installedVersion`: the version of the running program ("3.0.0").
    InstallerLaunch(InstallerTrust trust, std::wstring installedVersion);

    // Checks the installer at `path` and starts it without arguments when `expectedVersion` is newer than
    // the installed version, its signature holds and its version equals `expectedVersion`. The elevation
    // prompt may be started from any thread.
    Result start(const std::wstring& path, const std::wstring& expectedVersion, const Options& options) const;
    Result start(const std::wstring& path, const std::wstring& expectedVersion) const;

    // What the user is told, in German, when the installer is not started.
    std::wstring failureText(const Result& result, const std::wstring& expectedVersion) const;

    // A version text as four numbers, missing places counting as 0 ("3.1" is 3.1.0.0); absent when the text is not one
    // to four numbers from 0 to 65535 separated by ".".
    static std::optional<std::array<unsigned, 4>> versionNumbers(const std::wstring& text);

private:
    InstallerTrust _trust;
    std::wstring _installedVersion;
};
