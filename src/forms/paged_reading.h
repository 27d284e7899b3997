#pragma once

#include "utils/exception.h"
#include "vezOre/client.h"
#include "vezOre/models/fax_job.h"
#include "vezOre/models/fax_job_recipient.h"
#include "vezOre/models/vezore_list_result.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <functional>
#include <limits>

// Reading a list of the fax service to its end, page by page, with one rule for what ends it: a page that
// brings no entry not read before (the list moved on between two pages, or the service sent a page again),
// the service's total, or a list that does not end at all. The command line, the send report and the
// resend read the jobs and a job's recipients this way.
namespace PagedReading {

// The most pages one list is read for. 5,000 pages of 20 are 100,000 entries, ten times the 10,000 jobs of
// the largest account the benchmarks model; a service whose list does not end costs at most this many
// requests. A constant, not a setting of the build: it only guards against a broken service.
inline constexpr int maximumPages = 5000;

// A list that had not ended after maximumPages pages: "Die Liste des Faxdienstes endet nicht: nach 5000
// Seiten abgebrochen."
class EndlessListException : public Exception
{
public:
    EndlessListException();
};

// A job that the account's job list does not hold: "Der Auftrag {id} wurde nicht gefunden."
class JobNotFoundException : public Exception
{
public:
    explicit JobNotFoundException(const QString& id);
};

// What tells entries of a list apart: a job by its id, a recipient by its number. A job has each number
// once (a number is added to a job only when no recipient has the identical string): a number read again
// is the same recipient, also when its result has moved on between the two pages.
QString jobIdentity(const FaxJob& job);
QString recipientIdentity(const FaxJobRecipient& recipient);

// The entries of a list's pages, taken in the list's order: an entry read before is left out.
template <typename T>
class PageCollector
{
public:
    explicit PageCollector(std::function<QString(const T&)> identity) : _identity(std::move(identity)) {}

    // Adds the page's entries not read before; false when it brought none, which ends the list.
    bool take(const QList<T>& page)
    {
        bool anyNew = false;
        for (const T& entry : page)
        {
            const QString identity = _identity(entry);
            if (_seen.contains(identity))
                continue;
            _seen.insert(identity);
            _entries.append(entry);
            anyNew = true;
        }
        return anyNew;
    }

    const QList<T>& entries() const { return _entries; }
    QList<T> takeEntries() { return std::move(_entries); }

private:
    std::function<QString(const T&)> _identity;
    QSet<QString> _seen;
    QList<T> _entries;
};

// How a list is read page by page.
template <typename T>
struct PageWalk
{
    // The first entry to read.
    int offset = 0;
    // Every page up to the service's total, else one page.
    bool all = false;
    // What tells entries apart (see PageCollector).
    std::function<QString(const T&)> identity;
    // Reading ends with the page that holds an entry for which this is true.
    std::function<bool(const T&)> until = nullptr;
    // Reading ends once this has passed, checked after every page.
    QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever);
};

template <typename T>
struct Listing
{
    // The entries in the order read, and the total the service reported last.
    VezOreListResult<T> list;
    // The deadline passed before the list was read to its end.
    bool timedOut = false;
};

// The pages of a list as `walk` says, one after the other. More than maximumPages pages fail with
// EndlessListException.
template <typename T, typename FetchPage>
QCoro::Task<Listing<T>> fetchPages(FetchPage fetchPage, PageWalk<T> walk)
{
    Listing<T> listing;
    PageCollector<T> collector(walk.identity);
    qint64 offset = walk.offset;
    for (int pages = 0;; ++pages)
    {
        if (pages == maximumPages)
            throw EndlessListException();
        const VezOreListResult<T> page = co_await fetchPage(static_cast<int>(offset));
        listing.list.total = page.total;
        const bool found = walk.until && std::any_of(page.data.begin(), page.data.end(), walk.until);
        const bool anyNew = collector.take(page.data);
        offset += page.data.size();
        if (!walk.all || !anyNew || found || offset >= page.total || offset > std::numeric_limits<int>::max())
            break;
        if (walk.deadline.hasExpired())
        {
            listing.timedOut = true;
            break;
        }
    }
    listing.list.data = collector.takeEntries();
    co_return listing;
}

// The account's job `id` as its job list shows it: the list is read newest first, page by page, up to
// the page that holds the job (the service has no operation for one job). Fails with
// JobNotFoundException when the list does not hold it.
QCoro::Task<FaxJob> findJob(Client client, QString id);

// A job and where the job list (newest first) held it.
struct FoundJob
{
    FaxJob job;
    int offset = 0;
};
// The same, and the page of the list read first is the one that starts at `near`, where the job was seen
// last (a job sent since pushes it down by one): one request while the job has stayed within that page.
// When it is not there, the list is read from its start as findJob reads it.
QCoro::Task<FoundJob> locateJob(Client client, QString id, int near);

// Every recipient of the job, in the service's order; the pages after the first are asked for a few at a
// time.
QCoro::Task<QList<FaxJobRecipient>> fetchAllRecipients(Client client, FaxJob job);
} // namespace PagedReading
