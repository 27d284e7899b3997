#include "forms/paged_reading.h"

#include <deque>

namespace PagedReading {
namespace {
// How many pages of a job's recipients are asked for at the same time.
constexpr int pagesInFlight = 4;
} // namespace

EndlessListException::EndlessListException()
    : Exception(u"Die Liste des Faxdienstes endet nicht: nach " % QString::number(maximumPages) %
                u" Seiten abgebrochen.")
{
}

JobNotFoundException::JobNotFoundException(const QString& id)
    : Exception(u"Der Auftrag " % id % u" wurde nicht gefunden.")
{
}

namespace {
// The job `id` as the list read from `offset` holds it (all pages to the one that holds it, or one page),
// with its place in the list; absent when the pages read do not hold it.
QCoro::Task<std::optional<FoundJob>> lookFor(Client client, QString id, int offset, bool all)
{
    // The account's jobs as its job list shows them, newest first: a job sent lately is on the first page.
    const GetJobsFilter filter{std::nullopt, true};
    const Sorting<GetJobsSortField> newestFirst{GetJobsSortField::createTime, SortOrder::desc};
    QCoro::Task<Listing<FaxJob>> reading = fetchPages<FaxJob>(
        [&](int from) { return client.getJobs(filter, from, newestFirst); },
        PageWalk<FaxJob>{.offset = offset, .all = all, .identity = jobIdentity, .until = [&id](const FaxJob& job) {
                             return job.id == id;
                         }});
    Listing<FaxJob> listing = co_await std::move(reading);
    for (qsizetype i = 0; i < listing.list.data.size(); ++i)
    {
        if (listing.list.data[i].id == id)
            co_return FoundJob{std::move(listing.list.data[i]), offset + int(i)};
    }
    co_return std::nullopt;
}
} // namespace

QCoro::Task<FaxJob> findJob(Client client, QString id)
{
    QCoro::Task<FoundJob> locating = locateJob(std::move(client), std::move(id), 0);
    FoundJob found = co_await std::move(locating);
    co_return std::move(found.job);
}

QCoro::Task<FoundJob> locateJob(Client client, QString id, int near)
{
    if (near > 0)
    {
        QCoro::Task<std::optional<FoundJob>> nearBy = lookFor(client, id, near, false);
        std::optional<FoundJob> found = co_await std::move(nearBy);
        if (found)
            co_return std::move(*found);
    }
    QCoro::Task<std::optional<FoundJob>> fromStart = lookFor(client, id, 0, true);
    std::optional<FoundJob> found = co_await std::move(fromStart);
    if (found)
        co_return std::move(*found);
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
    // The first page tells how many recipients there are and how many a page holds; the further pages are
    // asked for a few at a time (their answers are read on this thread, so they should not all arrive at
    // once) and taken in the list's order by the one rule for what ends a list: a page that brings no
    // recipient not read before ends it, and one that has not ended after maximumPages pages fails. A page
    // that brings less than its share is followed one by one from where the list ends.
    QCoro::Task<VezOreListResult<FaxJobRecipient>> paging = client.getJobRecipients(job, 0);
    const VezOreListResult<FaxJobRecipient> first = co_await std::move(paging);
    const qsizetype step = first.data.size();
    const qint64 total = first.total;
    PageCollector<FaxJobRecipient> recipients(recipientIdentity);
    bool ended = !recipients.take(first.data);
    int pagesAsked = 1;
    const auto mayAsk = [&](qint64 offset) {
        if (step == 0 || offset >= total || offset > std::numeric_limits<int>::max())
            return false;
        if (pagesAsked == maximumPages)
            throw EndlessListException();
        ++pagesAsked;
        return true;
    };
    std::deque<QCoro::Task<VezOreListResult<FaxJobRecipient>>> further;
    qint64 nextOffset = step;
    const auto askNext = [&] {
        if (!mayAsk(nextOffset))
            return;
        further.push_back(client.getJobRecipients(job, static_cast<int>(nextOffset)));
        nextOffset += step;
    };
    for (int i = 0; i < pagesInFlight && !ended; ++i)
        askNext();
    bool inStep = true;
    while (!further.empty())
    {
        QCoro::Task<VezOreListResult<FaxJobRecipient>> task = std::move(further.front());
        further.pop_front();
        const VezOreListResult<FaxJobRecipient> page = co_await std::move(task);
        if (!inStep || ended)
            continue;
        inStep = page.data.size() == step;
        ended = !recipients.take(page.data);
        if (inStep && !ended)
            askNext();
    }
    while (!ended && mayAsk(recipients.entries().size()))
    {
        QCoro::Task<VezOreListResult<FaxJobRecipient>> next =
            client.getJobRecipients(job, static_cast<int>(recipients.entries().size()));
        const VezOreListResult<FaxJobRecipient> page = co_await std::move(next);
        ended = !recipients.take(page.data);
    }
    co_return recipients.takeEntries();
}
} // namespace PagedReading
