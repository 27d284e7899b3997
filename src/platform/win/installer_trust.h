#pragma once

#include <string>

// Decides whether a downloaded installer may be started: its Authenticode signature must be valid for the
// file's bytes and chain to a root this system trusts (WinVerifyTrust), and the common name of the
// certificate that signed it must equal the pinned publisher exactly. Without a pinned publisher nothing
// is trusted.
class InstallerTrust
{
public:
    enum class Outcome
    {
        trusted,
        noPublisherPinned,
        fileUnreadable,
        notSigned,
        modifiedAfterSigning,
        signatureNotTrusted, // the chain, its validity or its use does not hold; `status` tells
        otherPublisher,
    };

    struct Verdict
    {
        Outcome outcome = Outcome::notSigned;
        long status = 0;     // what WinVerifyTrust answered
        std::wstring signer; // the signer's common name, once the signature holds
    };

    explicit InstallerTrust(std::wstring publisher);

    Verdict check(const std::wstring& path) const;
    // What the user is told, in German, when the installer is not started; empty for a trusted one.
    std::wstring refusal(const Verdict& verdict) const;

private:
    std::wstring _publisher;
};
