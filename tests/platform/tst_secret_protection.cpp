/*
 * Checks that secrets survive protection under a key file, that this file is closed to other
 * users, and that damaged or foreign stored values end in an exception. One temporary folder
 * serves all slots, so the tests keep apart by using different key file names. Protecting a value
 * creates the key file, and later instances on the same path must be able to read it.
 */
#include "platform/sodium_secret_protection.h"
#include "utils/exception.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestSecretProtection : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;
    // Nothing here creates "cfg", so the protection has to make the folder as well as the key
    // file.
    QString keyPath(const QString& name) const { return _dir.filePath(u"cfg/"_s % name); }

    // An empty result means that the stored value was accepted; otherwise it is the text of the
    // exception.
    static QString failureOf(SecretProtection& protection, const QString& stored)
    {
        try
        {
            (void)protection.unprotect(stored);
        }
        catch (const Exception& error)
        {
            return error.message();
        }
        return QString();
    }

private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("service key") << u"A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("not ASCII") << u"Schlüssel-ß-€"_s;
    }
    void roundTrip()
    {
        QFETCH(QString, secret);
        SodiumSecretProtection protection(keyPath(u"roundtrip.key"_s));
        const QString stored = protection.protect(secret);
        QVERIFY(stored.startsWith(u"enc:sbox:"_s));
        QVERIFY(SecretProtection::isProtected(stored));
        // The empty secret is left out because every string contains the empty string.
        QVERIFY(secret.isEmpty() || !stored.contains(secret));
        // Every protection draws a fresh nonce.
        QVERIFY(protection.protect(secret) != stored);
        QCOMPARE(protection.unprotect(stored), secret);
        // A second instance reads the same key file.
        SodiumSecretProtection again(keyPath(u"roundtrip.key"_s));
        QCOMPARE(again.unprotect(stored), secret);
    }

    void keyFileIsPrivate()
    {
        SodiumSecretProtection protection(keyPath(u"private.key"_s));
        (void)protection.protect(u"x"_s);
        const QFileInfo info(keyPath(u"private.key"_s));
        QCOMPARE(info.size(), 32);
        // Removes the owner's read and write bits; whatever is left, such as a group right or an
        // execute right, fails the comparison.
        QCOMPARE(info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
                 QFile::Permissions());
    }

    void clearTextPassesThrough()
    {
        SodiumSecretProtection protection(keyPath(u"unused.key"_s));
        QCOMPARE(protection.unprotect(u"A1b2C3d4"_s), u"A1b2C3d4"_s);
        // Reading clear text creates no key file.
        QVERIFY(!QFile::exists(keyPath(u"unused.key"_s)));
    }

    void unreadableForms_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("other master key") << u"other"_s;
        QTest::newRow("no master key") << u"missing"_s;
        QTest::newRow("flipped byte") << u"flipped"_s;
        QTest::newRow("cut short") << u"short"_s;
        QTest::newRow("not base64") << u"garbage"_s;
        QTest::newRow("unknown form") << u"unknown"_s;
        QTest::newRow("damaged key file") << u"keyfile"_s;
    }
    void unreadableForms()
    {
        QFETCH(QString, what);
        // Each row gets a key file of its own, so the row that damages its file cannot disturb the
        // others.
        const QString path = keyPath(what % u".key");
        SodiumSecretProtection writer(path);
        QString stored = writer.protect(u"A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6"_s);
        QString readerPath = path;
        // Each branch spoils one thing and leaves the rest intact: the key path, the stored text
        // or the key file. The flipped character becomes 'A', or 'B' if it was 'A' already, so it
        // is certain to change.
        if (what == u"other")
        {
            SodiumSecretProtection(keyPath(u"second.key"_s)).protect(u"x"_s);
            readerPath = keyPath(u"second.key"_s);
        }
        else if (what == u"missing")
            readerPath = keyPath(u"nowhere.key"_s);
        else if (what == u"flipped")
            stored[stored.size() - 3] = stored[stored.size() - 3] == u'A' ? u'B' : u'A';
        else if (what == u"short")
            stored = stored.left(20);
        else if (what == u"garbage")
            stored = u"enc:sbox:!!!"_s;
        else if (what == u"unknown")
            stored = u"enc:rot13:abc"_s;
        else if (what == u"keyfile")
        {
            // Truncating leaves 5 bytes in place of the 32 of a whole key file.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("short");
        }
        // Made only after the damage, so a key the writer may still hold in memory plays no part.
        SodiumSecretProtection reader(readerPath);
        const QString failure = failureOf(reader, stored);
        QVERIFY2(!failure.isEmpty(), "an unreadable form was accepted");
        // A damaged key file only has to fail; its message may differ from that of an unreadable
        // value.
        if (what != u"keyfile")
            QVERIFY(failure.contains(u"kann nicht entschlüsselt werden"_s));
    }
};

QTEST_GUILESS_MAIN(TestSecretProtection)
#include "tst_secret_protection.moc"
