#pragma once

#include <QString>

#include <memory>

// Starts a downloaded update installer, after checking it, as one step: the file that was checked is the
// file that runs.
class InstallerStarter
{
public:
    virtual ~InstallerStarter() = default;

    // Starts the installer at `path` without arguments, detached, once it has shown to be the installer of
    // `version` from the pinned publisher; otherwise fails with an Exception whose message tells the user
    // why, in German.
    virtual void start(const QString& path, const QString& version) = 0;

    // On Windows: `version` newer than this program's, a valid Authenticode signature by the subject and
    // issuer pinned in the build settings (empty settings refuse every installer), a version resource equal
    // to `version`, and the start under the same open, write- and delete-protected file. May take long
    // (revocation servers): callers run it off the UI thread. Elsewhere every installer is refused, for nothing
    // there can vouch for a Windows program.
    static std::unique_ptr<InstallerStarter> createDefault();
};
