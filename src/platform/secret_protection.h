#pragma once

#include <QString>

#include <memory>

// Protects account keys for storage with the operating system's per-user means. A protected text starts
// with a tag that names its form ("enc:dpapi:" or "enc:sbox:", then Base64); any other text is a key
// stored in the clear by an earlier version.
class SecretProtection
{
public:
    virtual ~SecretProtection() = default;

    virtual QString protect(const QString& secret) = 0;
    // Fails with an Exception when the text is protected in a form this user cannot open (another user,
    // another machine, damaged data). Clear text is handed back unchanged.
    virtual QString unprotect(const QString& stored) = 0;

    static bool isProtected(const QString& stored);

    // The form of this platform: DPAPI for the current user on Windows; elsewhere a secretbox under a
    // random master key kept in a file only the user can read, in the user's config folder.
    static std::unique_ptr<SecretProtection> createDefault();
    static QString defaultMasterKeyPath();
};

inline constexpr char16_t secretTagPrefix[] = u"enc:";
