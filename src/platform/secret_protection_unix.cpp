/*
 * Encrypts account keys with libsodium's secretbox under a random master key, which lives in a
 * file and is cached in the object after the first read. protect() creates the key file when there
 * is none; unprotect() does not, since a new key could not open an old box. The stored text is the
 * tag followed by the Base64 form of the nonce, the authentication code and the ciphertext.
 */
#include "platform/sodium_secret_protection.h"
#include "platform/store_file.h"
#include "utils/exception.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString sboxTag = QStringLiteral("enc:sbox:");
const QString keyFileNoun = QStringLiteral("Die Schlüsseldatei");

void ensureSodium()
{
    // sodium_init() returns 1 when the library is already set up, so calling this repeatedly does
    // no harm.
    if (sodium_init() < 0)
        throw Exception(QStringLiteral("Die Verschlüsselungsbibliothek konnte nicht gestartet werden."));
}

// Must be called before anything else can change errno.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The master key; empty when there is no key file yet. A link, a FIFO or a folder in its place is refused.
QByteArray readKeyFile(const QString& path)
{
    std::optional<QByteArray> key = StoreFile::read(path, keyFileNoun);
    if (!key)
        return {};
    // An empty file is refused here too, so an empty return value means only that the file does
    // not exist.
    if (key->size() != crypto_secretbox_KEYBYTES)
    {
        sodium_memzero(key->data(), static_cast<size_t>(key->size()));
        throw Exception(u"Die Schlüsseldatei " % path % u" ist beschädigt.");
    }
    return *key;
}

// Writes a fresh key beside the target and links it into place, so that a reader never sees a
// half-written file and two programs starting at once agree on one key.
void createKeyFile(const QString& path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw Exception(u"Der Ordner " % info.absolutePath() % u" kann nicht angelegt werden.");
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".tmp-" + QByteArray::number(::getpid());
    // The process id keeps two running programs from sharing a temporary name, and O_EXCL refuses
    // a file that is already there.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw Exception(u"Die Schlüsseldatei " % path % u" kann nicht angelegt werden: " % systemError());
    unsigned char key[crypto_secretbox_KEYBYTES];
    crypto_secretbox_keygen(key);
    // A short write counts as a failure. fsync() comes before the link, so the final name never
    // points to a key that has not been flushed.
    const bool written = ::write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) && ::fsync(fd) == 0;
    sodium_memzero(key, sizeof key);
    ::close(fd);
    // Unlike rename(), link() fails when the target exists, so it cannot replace a key that is
    // already in use.
    const bool linked = written && ::link(temporary.constData(), target.constData()) == 0;
    // Saved at once, because unlink() may change errno.
    const int linkError = errno;
    ::unlink(temporary.constData());
    // EEXIST after a complete write is no failure: another program was first, and its key counts.
    if (!linked && !(written && linkError == EEXIST))
        throw Exception(u"Die Schlüsseldatei " % path % u" kann nicht geschrieben werden.");
}
} // namespace

std::unique_ptr<SecretProtection> SecretProtection::createDefault()
{
    return std::make_unique<SodiumSecretProtection>(defaultMasterKeyPath());
}

QString SecretProtection::defaultMasterKeyPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) % u"/Tessaro/Brevimo/secret.key";
}

SodiumSecretProtection::SodiumSecretProtection(QString masterKeyPath) : _masterKeyPath(std::move(masterKeyPath)) {}

SodiumSecretProtection::~SodiumSecretProtection()
{
    if (!_key.isEmpty())
        sodium_memzero(_key.data(), static_cast<size_t>(_key.size()));
}

// With `create` false the result may be empty, which callers must check before using it as a key.
const QByteArray& SodiumSecretProtection::_masterKey(bool create)
{
    if (!_key.isEmpty())
        return _key;
    ensureSodium();
    _key = readKeyFile(_masterKeyPath);
    if (_key.isEmpty() && create)
    {
        createKeyFile(_masterKeyPath);
        // Read back from the file, as the key there may be the one another program linked first.
        _key = readKeyFile(_masterKeyPath);
    }
    return _key;
}

QString SodiumSecretProtection::protect(const QString& secret)
{
    const QByteArray& key = _masterKey(true);
    if (key.isEmpty())
        throw Exception(u"Die Schlüsseldatei " % _masterKeyPath % u" kann nicht gelesen werden.");
    QByteArray plain = secret.toUtf8();
    // A secret of 32 bytes needs 24 + 16 + 32 = 72 bytes, which become 96 Base64 characters.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // A nonce must not repeat under the same key; with a fresh one, the same secret gives a
    // different text each time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(
        nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.constData()),
        static_cast<unsigned long long>(plain.size()), nonce, reinterpret_cast<const unsigned char*>(key.constData()));
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return sboxTag % QString::fromLatin1(box.toBase64());
}

QString SodiumSecretProtection::unprotect(const QString& stored)
{
    if (!isProtected(stored))
        return stored;
    const QString unreadable = QStringLiteral("Der gespeicherte Schlüssel kann nicht entschlüsselt werden "
                                              "(anderer Benutzer, anderer Rechner oder beschädigte Daten).");
    // Catches texts protected in another form, such as "enc:dpapi:".
    if (!stored.startsWith(sboxTag))
        throw Exception(unreadable);
    const auto result =
        QByteArray::fromBase64Encoding(stored.mid(sboxTag.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& decoded = result.decoded;
    // Exactly 40 bytes is a box around an empty secret; anything shorter would make the size of
    // `plain` negative.
    if (!result || decoded.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        throw Exception(unreadable);
    const QByteArray& key = _masterKey(false);
    if (key.isEmpty())
        throw Exception(unreadable);
    const auto* nonce = reinterpret_cast<const unsigned char*>(decoded.constData());
    const qsizetype boxSize = decoded.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(boxSize - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    // The authentication code is checked first, so a wrong key or changed data fails here instead
    // of yielding garbled text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(boxSize), nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        throw Exception(unreadable);
    QString secret = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return secret;
}
