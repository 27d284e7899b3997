#include "platform/secret_protection.h"
#include "utils/exception.h"

#include <QByteArray>

#include <windows.h>

#include <dpapi.h>

namespace {
const QString dpapiTag = QStringLiteral("enc:dpapi:");
// Ties the blobs to this program, so that another program of the same user cannot open them by chance.
constexpr char entropyText[] = "Tessaro Brevimo account key";

DATA_BLOB blobOf(QByteArray& bytes)
{
    return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
}

// DPAPI under the current user's logon credentials.
class DpapiSecretProtection : public SecretProtection
{
public:
    QString protect(const QString& secret) override
    {
        QByteArray plain = secret.toUtf8();
        QByteArray entropy(entropyText);
        DATA_BLOB in = blobOf(plain);
        DATA_BLOB extra = blobOf(entropy);
        DATA_BLOB out{};
        const BOOL ok = CryptProtectData(&in, L"Brevimo", &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
        SecureZeroMemory(plain.data(), static_cast<SIZE_T>(plain.size()));
        if (!ok)
            throw Exception(u"Der Schlüssel kann nicht geschützt werden (Windows-Fehler " %
                            QString::number(GetLastError()) % u").");
        const QByteArray blob(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
        LocalFree(out.pbData);
        return dpapiTag % QString::fromLatin1(blob.toBase64());
    }

    QString unprotect(const QString& stored) override
    {
        if (!isProtected(stored))
            return stored;
        const QString unreadable = QStringLiteral("Der gespeicherte Schlüssel kann nicht entschlüsselt werden "
                                                  "(anderer Benutzer, anderer Rechner oder beschädigte Daten).");
        if (!stored.startsWith(dpapiTag))
            throw Exception(unreadable);
        auto decoded = QByteArray::fromBase64Encoding(stored.mid(dpapiTag.size()).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw Exception(unreadable);
        QByteArray blob = decoded.decoded;
        QByteArray entropy(entropyText);
        DATA_BLOB in = blobOf(blob);
        DATA_BLOB extra = blobOf(entropy);
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            throw Exception(unreadable);
        QString secret =
            QString::fromUtf8(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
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
