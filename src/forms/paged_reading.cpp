#include "forms/paged_reading.h"

namespace PagedReading {

EndlessListException::EndlessListException()
    : Exception(u"Die Liste des Faxdienstes endet nicht: nach " % QString::number(maximumPages) %
                u" Seiten abgebrochen.")
{
}

QString jobIdentity(const FaxJob& job)
{
    return job.id;
}

QString recipientIdentity(const FaxJobRecipient& recipient)
{
    return recipient.faxNumber;
}

QCoro::Task<QList<FaxJobRecipient>> fetchAllRecipients(Client client, FaxJob job)
{
    QCoro::Task<Listing<FaxJobRecipient>> reading =
        fetchPages<FaxJobRecipient>([&](int from) { return client.getJobRecipients(job, from); },
                                    PageWalk<FaxJobRecipient>{.all = true, .identity = recipientIdentity});
    Listing<FaxJobRecipient> listing = co_await std::move(reading);
    co_return std::move(listing.list.data);
}
} // namespace PagedReading
