#include "forms/paged_reading.h"

namespace PagedReading {

EndlessListException::EndlessListException()
    : Exception(u"Die Liste des Faxdienstes endet nicht: nach " % QString::number(maximumPages) %
                u" Seiten abgebrochen.")
{
}

JobNotFoundException::JobNotFoundException(const QString& id)
    : Exception(u"Der Auftrag " % id % u" wurde nicht gefunden.")
{
}

QCoro::Task<FaxJob> findJob(Client client, QString id)
{
    // The account's jobs as its job list shows them, newest first: a job sent lately is on the first page.
    const GetJobsFilter filter{std::nullopt, true};
    const Sorting<GetJobsSortField> newestFirst{GetJobsSortField::createTime, SortOrder::desc};
    QCoro::Task<Listing<FaxJob>> reading =
        fetchPages<FaxJob>([&](int from) { return client.getJobs(filter, from, newestFirst); },
                           PageWalk<FaxJob>{.all = true, .identity = jobIdentity, .until = [&id](const FaxJob& job) {
                                                return job.id == id;
                                            }});
    Listing<FaxJob> listing = co_await std::move(reading);
    for (FaxJob& job : listing.list.data)
    {
        if (job.id == id)
            co_return std::move(job);
    }
    throw JobNotFoundException(id);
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
