#pragma once

#include <string>
#include <utility>
#include <vector>

// Decides whether a downloaded installer may be started: its Authenticode signature must be valid for the
// file's bytes and chain to a root this system trusts (WinVerifyTrust, with revocation asked for the whole
// chain but the root), the subject of the certificate that signed it must equal the pinned subject, and
// the subject of the certificate that issued that one must equal the pinned issuer.
//
// A pin is a list of name attributes separated by ";", such as "CN=Tessaro GmbH;O=Tessaro GmbH;C=DE". It
// is compared with the certificate's name as a whole: the same attributes with exactly the same values,
// in any order; an attribute more or less is a difference. A subject pin without CN, O and C, or an issuer
// pin without CN, pins nothing, and then nothing is trusted.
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
        revoked,
        otherPublisher,
        otherIssuer,
    };

    struct Verdict
    {
        Outcome outcome = Outcome::notSigned;
        long status = 0;     // what WinVerifyTrust answered
        std::wstring signer; // the signer's subject, once the signature holds ("CN=…; O=…; C=…")
        std::wstring issuer; // the subject of the signer's issuer, once the signature holds
        // The revocation servers could not be asked, the certificate chain reported nothing else, and the
        // signature holds otherwise.
        bool revocationUnchecked = false;
    };

    using Name = std::vector<std::pair<std::wstring, std::wstring>>;

    InstallerTrust(std::wstring subject, std::wstring issuer);

    // Opens the file without sharing for writing or deleting, checks it and closes it again.
    Verdict check(const std::wstring& path) const;
    // Checks the file through `file`, a handle open for reading (a HANDLE), which the caller keeps.
    Verdict check(const std::wstring& path, void* file) const;
    // What the user is told, in German, when the installer is not started; empty for a trusted one.
    std::wstring refusal(const Verdict& verdict) const;

    // Whether a chain whose revocation could not be checked reports nothing else: its error flags
    // (CERT_TRUST_*) are at most "revocation status unknown" and "revocation offline". Only then is the
    // signature checked once more without revocation.
    static bool onlyRevocationUnknown(unsigned long chainErrors);

    // A pin's attributes in their order, keys in capitals; empty when the text is no list of "KEY=value".
    static Name parseName(const std::wstring& text);
    // The attributes as the user reads them: "CN=…; O=…; C=…".
    static std::wstring nameText(const Name& name);

private:
    bool _pinned() const;

    Name _subject;
    Name _issuer;
};
