/*
 * Checks the bytes that AccountRecords produces for a list of accounts, and that the same bytes
 * lead back to the same list. A simple reversible protection replaces real encryption, so the
 * stored text of a key is known in advance. Each row goes from short texts to accounts, from there
 * to bytes with withAccounts(), and back through texts() and readAccounts() to short texts.
 */
#include "platform/legacy_key_source.h"
#include "platform/secret_protection.h"
#include "providers/account_records.h"
#include "utils/exception.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A protection whose stored form is predictable: "enc:sbox:" and the key in Base64. A stored form of
// another system cannot be opened.
class PlainProtection : public SecretProtection
{
public:
    QString protect(const QString& secret) override
    {
        return u"enc:sbox:"_s % QString::fromLatin1(secret.toUtf8().toBase64());
    }
    QString unprotect(const QString& stored) override
    {
        // Forms with another tag, such as "enc:dpapi:AQAA", end in an exception, which is how a
        // key becomes unreadable. The tag has nine characters, hence the mid(9) below.
        if (!stored.startsWith(u"enc:sbox:"))
            throw Exception(u"fremde Form"_s);
        return QString::fromUtf8(QByteArray::fromBase64(stored.mid(9).toLatin1()));
    }
};

AccountRecords records()
{
    return AccountRecords(u"/profil/brevimo.ini"_s, std::make_shared<PlainProtection>(),
                          std::make_shared<NoLegacyKeySource>());
}

// "Name=Key" is an account with that key; "Name=!form" one whose stored key "form" cannot be read.
QList<ApiAccountPtr> accountsOf(const QStringList& entries)
{
    QList<ApiAccountPtr> accounts;
    for (const QString& entry : entries)
    {
        const QString key = entry.section(u'=', 1);
        accounts.append(ApiAccount::create(entry.section(u'=', 0, 0), key.startsWith(u'!') ? QString() : key));
        if (key.startsWith(u'!'))
            accounts.last()->markKeyUnreadable(key.mid(1), u"fremde Form"_s);
    }
    return accounts;
}

// Puts the "!" back in front of an unreadable stored form, so that the result can be compared
// directly with the texts the row started from.
QStringList describe(const QList<ApiAccountPtr>& accounts)
{
    QStringList texts;
    for (const ApiAccountPtr& account : accounts)
        texts.append(account->name() % u'=' %
                     (account->unreadableStoredForm() ? u'!' % *account->unreadableStoredForm() : account->apiKey()));
    return texts;
}
} // namespace

class TestAccountRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The exact bytes of the store: what stored files and other versions of the program read.
    void storedBytes_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("new store") << QByteArray() << QStringList{u"Erstes=key1"_s}
                                   << QByteArray("[General]\naccounts=\"{\\\"name\\\":\\\"Erstes\\\",\\\"apiKey\\\":"
                                                 "\\\"enc:sbox:a2V5MQ==\\\"}\"\n");
        // QSettings writes the empty list as @Invalid(). The entry is still present, and texts()
        // must return a value for it, which is what the QVERIFY on the optional checks in this
        // row.
        QTest::newRow("no accounts") << QByteArray() << QStringList{} << QByteArray("[General]\naccounts=@Invalid()\n");
        // The base has no [General] section. Accounts are added there, in front of [window], whose
        // content must come out unchanged.
        QTest::newRow("two accounts, other entries stay")
            << QByteArray("[window]\ngeometry=42\n") << QStringList{u"Erstes=key1"_s, u"Zweites=key2"_s}
            << QByteArray(
                   "[General]\naccounts=\"{\\\"name\\\":\\\"Erstes\\\",\\\"apiKey\\\":\\\"enc:sbox:a2V5MQ==\\\"}\", "
                   "\"{\\\"name\\\":\\\"Zweites\\\",\\\"apiKey\\\":\\\"enc:sbox:a2V5Mg==\\\"}\"\n\n"
                   "[window]\ngeometry=42\n");
        // The "!" belongs to the notation of the row and is not stored. The form "enc:dpapi:AQAA"
        // must be written as it is, since protecting it a second time would make it unusable on
        // the system it came from.
        QTest::newRow("unreadable key as it was found")
            << QByteArray("[General]\naccounts=@Invalid()\n") << QStringList{u"Fremd=!enc:dpapi:AQAA"_s}
            << QByteArray(
                   "[General]\naccounts=\"{\\\"name\\\":\\\"Fremd\\\",\\\"apiKey\\\":\\\"enc:dpapi:AQAA\\\"}\"\n");
    }
    void storedBytes()
    {
        QFETCH(QByteArray, base);
        QFETCH(QStringList, accounts);
        QFETCH(QByteArray, bytes);
        const AccountRecords form = records();

        // The base is the content of the store before saving. Working on byte arrays lets the
        // comparison cover quoting, blank lines and section order as well as the values.
        const QByteArray written = form.withAccounts(base, accountsOf(accounts));

        QCOMPARE(written, bytes);
        const std::optional<QStringList> texts = form.texts(written);
        QVERIFY(texts);
        QList<ApiAccountPtr> read;
        form.readAccounts(*texts, read);
        QCOMPARE(describe(read), accounts);
    }
};

QTEST_GUILESS_MAIN(TestAccountRecords)
#include "tst_account_records.moc"
