/*
 * Tests how a list of accounts in memory is matched against the entries just read from the store,
 * and which account objects survive that. Short texts such as "Erstes=A" are turned into accounts
 * by the helpers, then reconcile(), written() or withKnown() runs on them and the result is
 * compared by object, not by content. The state that matters is the pair in Accounts: the list,
 * and a map from account pointer to the id of the stored entry it was read as. Because an account
 * can change in memory after it was read, that id and the account's present content may differ,
 * and many rows turn on this difference.
 */
#include "providers/account_reconciliation.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace AccountReconciliation;

namespace {
// "Name=Key" is an account with that key; "Name=!form" one whose stored key "form" cannot be read.
ApiAccountPtr accountOf(const QString& entry)
{
    // section() with a start and an end of 0 gives the text before the first "=". The key below
    // takes everything after it, so further "=" signs stay part of the key.
    const QString name = entry.section(u'=', 0, 0);
    const QString key = entry.section(u'=', 1);
    if (!key.startsWith(u'!'))
        return ApiAccount::create(name, key);
    // The account starts with an empty key and is then marked, so "Fremd=!enc:x" becomes an
    // account without a usable key that still remembers the form "enc:x".
    ApiAccountPtr account = ApiAccount::create(name, QString());
    account->markKeyUnreadable(key.mid(1), u"nicht lesbar"_s);
    return account;
}

QList<ApiAccountPtr> accountsOf(const QStringList& entries)
{
    QList<ApiAccountPtr> accounts;
    for (const QString& entry : entries)
        accounts.append(accountOf(entry));
    return accounts;
}

// The accounts in memory: "Name=Key" stands for the entry it holds, "Name=Key|Other=Key2" for the entry
// "Other=Key2" (a change made in memory since it was read), "Name=Key|" for none (a change not stored).
Accounts memoryOf(const QStringList& rows)
{
    Accounts memory;
    for (const QString& row : rows)
    {
        // The part before "|" is what the account holds now. "Erstes=D|Erstes=A" therefore gives
        // an account with key D whose id is made from a second, temporary account with key A.
        const ApiAccountPtr account = accountOf(row.section(u'|', 0, 0));
        memory.list.append(account);
        // Three cases: without "|" the id comes from the account itself, with text after "|" from
        // that text, and with nothing after it no id is entered. "Neu=C|" is thus in the list but
        // missing from the map.
        if (!row.contains(u'|'))
            memory.ids.insert(account.get(), storedIdOf(*account));
        else if (const QString entry = row.section(u'|', 1); !entry.isEmpty())
            memory.ids.insert(account.get(), storedIdOf(*accountOf(entry)));
    }
    return memory;
}

// Writes accounts as comparable texts. An unreadable key appears as its stored form without the
// "!", so "Fremd=!enc:x" and "Fremd=enc:x" look alike here; the test compares lists built from the
// same rows, where that makes no difference.
QStringList describe(const QList<ApiAccountPtr>& accounts)
{
    QStringList texts;
    for (const ApiAccountPtr& account : accounts)
        texts.append(account->name() % u'=' % account->unreadableStoredForm().value_or(account->apiKey()));
    return texts;
}
} // namespace

class TestAccountReconciliation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reconcile_data()
    {
        QTest::addColumn<QStringList>("memory");
        QTest::addColumn<QStringList>("stored");
        // Per stored entry: the index of the account in memory that stands for it, -1 for the object read.
        QTest::addColumn<QList<int>>("origin");

        QTest::newRow("unchanged entries keep their objects")
            << QStringList{u"Erstes=A"_s, u"Zweites=B"_s} << QStringList{u"Erstes=A"_s, u"Zweites=B"_s}
            << QList<int>{0, 1};
        QTest::newRow("new entry comes in")
            << QStringList{u"Erstes=A"_s} << QStringList{u"Erstes=A"_s, u"Zweites=B"_s} << QList<int>{0, -1};
        QTest::newRow("removed entry leaves")
            << QStringList{u"Erstes=A"_s, u"Zweites=B"_s} << QStringList{u"Zweites=B"_s} << QList<int>{1};
        QTest::newRow("empty store leaves nothing") << QStringList{u"Erstes=A"_s} << QStringList{} << QList<int>{};
        QTest::newRow("nothing in memory") << QStringList{} << QStringList{u"Erstes=A"_s} << QList<int>{-1};
        // Name and key both belong to the match: a stored entry that differs in either one is
        // expected to bring its own object instead of altering the one in memory. The row after
        // this one shows it for the name.
        QTest::newRow("key changed in the store: a new object")
            << QStringList{u"Erstes=A"_s} << QStringList{u"Erstes=D"_s} << QList<int>{-1};
        QTest::newRow("name changed in the store: a new object")
            << QStringList{u"Erstes=A"_s} << QStringList{u"Anders=A"_s} << QList<int>{-1};
        QTest::newRow("order of the store") << QStringList{u"Erstes=A"_s, u"Zweites=B"_s}
                                            << QStringList{u"Zweites=B"_s, u"Erstes=A"_s} << QList<int>{1, 0};
        QTest::newRow("key replaced in memory: kept by the entry it was read as")
            << QStringList{u"Erstes=D|Erstes=A"_s} << QStringList{u"Erstes=A"_s} << QList<int>{0};
        // Counterpart of the row above: memory holds key D and the store has key D too, yet the
        // account was read as A, so the id and not the present key decides.
        QTest::newRow("key replaced in memory: not matched by its new key")
            << QStringList{u"Erstes=D|Erstes=A"_s} << QStringList{u"Erstes=D"_s} << QList<int>{-1};
        QTest::newRow("change not stored leaves")
            << QStringList{u"Erstes=A"_s, u"Neu=C|"_s} << QStringList{u"Erstes=A"_s} << QList<int>{0};
        QTest::newRow("change not stored is not matched by an equal entry")
            << QStringList{u"Neu=C|"_s} << QStringList{u"Neu=C"_s} << QList<int>{-1};
        QTest::newRow("equal entries in memory: the first is kept")
            << QStringList{u"Erstes=A"_s, u"Erstes=A"_s} << QStringList{u"Erstes=A"_s} << QList<int>{0};
        // An account in memory can be used for one entry only. The first "Erstes=A" takes object
        // 0, "Zweites=B" has no partner, and the second "Erstes=A" takes object 1.
        QTest::newRow("equal entries in the store: matched one to one")
            << QStringList{u"Erstes=A"_s, u"Erstes=A"_s} << QStringList{u"Erstes=A"_s, u"Zweites=B"_s, u"Erstes=A"_s}
            << QList<int>{0, -1, 1};
        QTest::newRow("unreadable key matched by its stored form")
            << QStringList{u"Fremd=!enc:x"_s} << QStringList{u"Fremd=!enc:x"_s} << QList<int>{0};
        // This row and the next have the same text "enc:x" on both sides, once as a key and once
        // as an unreadable stored form. The id has to tell the two apart.
        QTest::newRow("stored form of an unreadable key is no key in clear")
            << QStringList{u"Fremd=enc:x"_s} << QStringList{u"Fremd=!enc:x"_s} << QList<int>{-1};
        QTest::newRow("key in clear is no stored form of an unreadable key")
            << QStringList{u"Fremd=!enc:x"_s} << QStringList{u"Fremd=enc:x"_s} << QList<int>{-1};
    }
    void reconcile()
    {
        QFETCH(QStringList, memory);
        QFETCH(QStringList, stored);
        QFETCH(QList<int>, origin);
        const Accounts before = memoryOf(memory);
        const QList<ApiAccountPtr> read = accountsOf(stored);

        const Accounts after = AccountReconciliation::reconcile(before, read);

        QCOMPARE(after.list.size(), read.size());
        // The map must shrink with the list. In "change not stored leaves" two accounts go in and
        // one entry is stored, so both sizes must be 1; a leftover id would belong to an account
        // that is no longer listed.
        QCOMPARE(after.ids.size(), read.size());
        for (qsizetype i = 0; i < read.size(); ++i)
        {
            const ApiAccountPtr expected = origin[i] < 0 ? read[i] : before.list[origin[i]];
            QVERIFY2(after.list[i] == expected, qPrintable(u"entry "_s % QString::number(i)));
            // Each account now stands for the entry it was read as.
            QCOMPARE(after.ids.value(after.list[i].get()), storedIdOf(*read[i]));
        }
        // Nothing given is changed.
        QCOMPARE(describe(before.list), describe(memoryOf(memory).list));
        // The accounts are shared by pointer between input and result, so a change made to one
        // would show here. Fresh accounts built from the same texts serve as the reference.
        QCOMPARE(describe(read), describe(accountsOf(stored)));
        // Read again as it is, the store keeps every object.
        QCOMPARE(AccountReconciliation::reconcile(after, accountsOf(stored)).list, after.list);
    }

    // Once written, an account stands for what it holds now: its replaced key, or the stored form of a key
    // that cannot be read.
    void written_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("kept");
        QTest::newRow("replaced key") << "Erstes=D|Erstes=A"
                                      << "Erstes=D" << true;
        QTest::newRow("not the key it was read with") << "Erstes=D|Erstes=A"
                                                      << "Erstes=A" << false;
        QTest::newRow("a change not stored before") << "Neu=C|"
                                                    << "Neu=C" << true;
        QTest::newRow("unreadable key") << "Fremd=!enc:x"
                                        << "Fremd=!enc:x" << true;
    }
    void written()
    {
        QFETCH(QString, account);
        QFETCH(QString, entry);
        QFETCH(bool, kept);
        const Accounts memory = memoryOf({account});
        // written() gets the list without the old ids, so the new ids can only come from what the
        // accounts hold. For "Erstes=D|Erstes=A" the account then matches the entry "Erstes=D" and
        // no longer "Erstes=A".
        const Accounts stored = AccountReconciliation::written(memory.list);
        QCOMPARE(stored.list, memory.list);
        const Accounts read = AccountReconciliation::reconcile(stored, accountsOf({entry}));
        QCOMPARE(read.list.first() == memory.list.first(), kept);
    }

    // A change that could not be written stays in the list but stands for no entry; the accounts that were
    // read keep the entries they were read as.
    void withKnownLeavesTheUnstoredUnmatched()
    {
        const Accounts current = AccountReconciliation::reconcile(memoryOf({u"Erstes=A"_s, u"Zweites=B"_s}),
                                                                  accountsOf({u"Erstes=A"_s, u"Zweites=B"_s}));
        const ApiAccountPtr added = accountOf(u"Neu=C"_s);
        // The next list drops Erstes, keeps Zweites and adds Neu, while current.ids still knows
        // Erstes and Zweites. One id must remain, that of Zweites, as the other two are either not
        // listed or not known.
        const QList<ApiAccountPtr> next{current.list[1], added};

        const Accounts kept = withKnown(next, current.ids);

        QCOMPARE(kept.list, next);
        QCOMPARE(kept.ids.size(), 1);
        QCOMPARE(kept.ids.value(current.list[1].get()), current.ids.value(current.list[1].get()));
        // Read back in another order: Zweites is found by its id, Neu gets a new object although
        // name and key are equal, and so does Erstes, whose object was left out of the list.
        const Accounts read =
            AccountReconciliation::reconcile(kept, accountsOf({u"Zweites=B"_s, u"Neu=C"_s, u"Erstes=A"_s}));
        QCOMPARE(read.list[0], current.list[1]);
        QVERIFY(read.list[1] != added);
        QVERIFY(read.list[2] != current.list[0]);
    }
};

QTEST_GUILESS_MAIN(TestAccountReconciliation)
#include "tst_account_reconciliation.moc"
