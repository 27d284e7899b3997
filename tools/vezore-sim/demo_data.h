#pragma once

#include <QDateTime>
#include <QString>

namespace VezOreSim {

class AddressBook;
class JobStore;

// The data of the demo account of a law office: an address book of German contacts, courts and
// authorities, and some fifty fax jobs of the last weeks in every status. The same data every time.
class DemoData
{
public:
    static void seedAddresses(AddressBook& book);
    // The jobs of the account, placed around now; uses the account's address book for recipients.
    static void seedJobs(JobStore& jobs, const AddressBook& book, const QString& ownerKey, const QDateTime& now);
};

} // namespace VezOreSim
