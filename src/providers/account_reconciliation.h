#pragma once

#include "providers/api_account.h"

#include <QHash>
#include <QList>
#include <QString>

// How the accounts in memory meet the accounts read from the store. An account in memory stands for the
// stored entry with its name and the key it had when it was last read or written (for a key that cannot be
// read: its stored form), or for no entry (a change that was not stored). Pure functions: no file, no
// signals, and the accounts given are never changed.
namespace AccountReconciliation {

// What an entry of the store is matched by: the name and the key, or the stored form of a key that
// cannot be read.
struct StoredId
{
    QString name;
    QString key;
    bool unreadable = false;
    bool operator==(const StoredId&) const = default;
};
using StoredIds = QHash<const ApiAccount*, StoredId>;

// The accounts in memory, in order, and the entry of the store each of them stands for; an account
// missing from `ids` stands for none.
struct Accounts
{
    QList<ApiAccountPtr> list;
    StoredIds ids;
};

// The entry that `account` matches as it is now.
StoredId storedIdOf(const ApiAccount& account);

// The accounts `stored` read from the store, in their order, each replaced by the account of `memory` that
// stands for the same entry: an unchanged entry keeps its object (with what was changed in it in memory),
// a new or changed entry comes in as the object read, and an account whose entry is gone, or that stands
// for none, leaves. Equal entries are matched one to one. Each account then stands for the entry read.
Accounts reconcile(const Accounts& memory, const QList<ApiAccountPtr>& stored);

// `accounts` as just written: each stands for the entry made of its own name and key.
Accounts written(const QList<ApiAccountPtr>& accounts);

// `accounts` where an account stands for the entry `known` gives it, and one that `known` lacks for none.
Accounts withKnown(const QList<ApiAccountPtr>& accounts, const StoredIds& known);

} // namespace AccountReconciliation
