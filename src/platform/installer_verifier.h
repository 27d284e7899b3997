#pragma once

#include <QString>

#include <memory>

// Decides whether a downloaded update installer may be started.
class InstallerVerifier
{
public:
    virtual ~InstallerVerifier() = default;

    // Returns when the installer at `path` may be started; otherwise fails with an Exception whose message
    // tells the user why, in German.
    virtual void verify(const QString& path) = 0;

    // On Windows: a valid Authenticode signature by the publisher pinned in the build settings; an empty
    // setting refuses every installer. Elsewhere every installer is refused, for nothing there can vouch
    // for a Windows program.
    static std::unique_ptr<InstallerVerifier> createDefault();
};
