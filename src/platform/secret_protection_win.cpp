/*
 * Turns a secret into a storable text and back with DPAPI, for the classes behind SecretProtection
 * on Windows. protect() goes from UTF-16 to UTF-8, through Dpapi::seal() to Base64 behind a tag;
 * unprotect() takes the same steps backwards. Both throw an Exception when DPAPI refuses, and the
 * UTF-8 copies made on the way are overwritten once they have been used.
 */
#include "platform/secret_protection.h"
#include "platform/win/dpapi.h"
#include "utils/exception.h"

#include <QByteArray>

namespace {
// Part of the stored format: with another tag, texts stored under this one would no longer be
// opened.
const QString dpapiTag = QStringLiteral("enc:dpapi:");

// DPAPI under the current user's logon credentials; the stored text is the tag and the sealed blob in
// Base64.
class DpapiSecretProtection : public SecretProtection
{
public:
    QString protect(const QString& secret) override
    {
        QByteArray utf8 = secret.toUtf8();
        std::string plain(utf8.constData(), static_cast<size_t>(utf8.size()));
        utf8.fill('\0');
        unsigned long error = 0;
        const auto sealed = Dpapi::seal(plain, &error);
        // Wiped before the result is looked at, so that the copy is also gone when the sealing
        // failed and the Exception leaves the method.
        Dpapi::wipe(plain);
        if (!sealed)
            throw Exception(u"Der Schlüssel kann nicht geschützt werden (Windows-Fehler " % QString::number(error) %
                            u").");
        const QByteArray blob(reinterpret_cast<const char*>(sealed->data()), static_cast<qsizetype>(sealed->size()));
        return dpapiTag % QString::fromLatin1(blob.toBase64());
    }

    QString unprotect(const QString& stored) override
    {
        // A text that was never protected comes back unchanged, so callers can pass whatever is
        // stored.
        if (!isProtected(stored))
            return stored;
        const QString unreadable = QStringLiteral("Der gespeicherte Schlüssel kann nicht entschlüsselt werden "
                                                  "(anderer Benutzer, anderer Rechner oder beschädigte Daten).");
        // Protected, but under a tag other than DPAPI's: there is nothing here to open it with.
        if (!stored.startsWith(dpapiTag))
            throw Exception(unreadable);
        // Without the abort flag Qt skips invalid characters and decodes the rest, and the damage
        // would show only later. A tag with nothing behind it decodes to no bytes, which
        // Dpapi::open() turns down.
        const auto decoded = QByteArray::fromBase64Encoding(stored.mid(dpapiTag.size()).toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw Exception(unreadable);
        const std::vector<std::uint8_t> sealed(decoded.decoded.cbegin(), decoded.decoded.cend());
        auto plain = Dpapi::open(sealed);
        if (!plain)
            throw Exception(unreadable);
        QString secret = QString::fromUtf8(plain->data(), static_cast<qsizetype>(plain->size()));
        Dpapi::wipe(*plain);
        return secret;
    }
};
} // namespace

std::unique_ptr<SecretProtection> SecretProtection::createDefault()
{
    return std::make_unique<DpapiSecretProtection>();
}

QString SecretProtection::defaultMasterKeyPath()
{
    // DPAPI keeps its keys with the user's profile; there is no key file.
    return QString();
}
