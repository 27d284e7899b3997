#pragma once

#include "sim_address.h"

#include <QList>
#include <QString>

namespace VezOreSim {

// The address book of one account. Entries keep the order in which they were added and get increasing
// ids.
class AddressBook
{
public:
    // Stores the entry under a new id (an id given by the caller is replaced) and returns that id.
    int add(SimAddress address);
    qsizetype size() const { return _entries.size(); }

    // The entries in which the text occurs, without regard to case, in the name, first name, company or
    // fax number; a query of digits also finds a fax number written with spaces or dashes. An empty
    // query finds every entry. Sorted by name (then first name) when asked, else in the order of the ids.
    QList<SimAddress> search(const QString& query, bool sortByName) const;

private:
    QList<SimAddress> _entries;
    int _nextId = 1001;
};

} // namespace VezOreSim
