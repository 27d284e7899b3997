/*
 * Pairs account objects in memory with store entries and keeps the record of which belongs to
 * which. `written` and `withKnown` build that record, and `reconcile` uses it to match and returns
 * a fresh one. The ids are keyed by object address, so equal accounts stay distinct.
 */
#include "providers/account_reconciliation.h"

#include <algorithm>

namespace AccountReconciliation {

StoredId storedIdOf(const ApiAccount& account)
{
    const auto& form = account.unreadableStoredForm();
    return form ? StoredId{account.name(), *form, true} : StoredId{account.name(), account.apiKey(), false};
}

Accounts reconcile(const Accounts& memory, const QList<ApiAccountPtr>& stored)
{
    QList<ApiAccountPtr> candidates = memory.list;
    Accounts result;
    result.list.reserve(stored.size());
    for (const ApiAccountPtr& entry : stored)
    {
        const StoredId id = storedIdOf(*entry);
        // Compares the recorded id, not the account's present values: an account stored as "A" and
        // renamed "B" in memory still meets entry "A".
        const auto match = std::find_if(candidates.begin(), candidates.end(), [&](const ApiAccountPtr& account) {
            const auto known = memory.ids.constFind(account.get());
            return known != memory.ids.cend() && *known == id;
        });
        if (match == candidates.end())
            result.list.append(entry);
        else
        {
            // The same entry; what it says of the sender may have been changed meanwhile.
            (*match)->setSender(entry->sender());
            result.list.append(*match);
            // Each object is used once: two equal entries with one match in memory yield that
            // object and then the one read.
            candidates.erase(match);
        }
        // Records the entry's id, since the kept object may hold a different name or key by now.
        result.ids.insert(result.list.last().get(), id);
    }
    return result;
}

Accounts written(const QList<ApiAccountPtr>& accounts)
{
    Accounts result{accounts, {}};
    for (const ApiAccountPtr& account : accounts)
        result.ids.insert(account.get(), storedIdOf(*account));
    return result;
}

Accounts withKnown(const QList<ApiAccountPtr>& accounts, const StoredIds& known)
{
    Accounts result{accounts, {}};
    for (const ApiAccountPtr& account : accounts)
    {
        if (const auto found = known.constFind(account.get()); found != known.cend())
            result.ids.insert(account.get(), *found);
    }
    return result;
}

} // namespace AccountReconciliation
