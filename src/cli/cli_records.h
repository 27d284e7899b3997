#pragma once

#include "vezOre/models/address.h"
#include "vezOre/models/fax_job.h"
#include "vezOre/models/fax_job_recipient.h"
#include "vezOre/models/vezore_list_result.h"

#include "cli/cli_session.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QSet>
#include <QString>

#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

// The records of the fax service as the command line writes them: JSON objects for --json, and the
// times of the plain output.
namespace CliRecords {
using Json = nlohmann::ordered_json;

// "dd.MM.yyyy HH:mm", the form of --at and of every time printed.
extern const QString dateTimeFormat;

Json jobJson(const FaxJob& job);
Json recipientJson(const FaxJobRecipient& recipient);
Json addressJson(const Address& address);

// The time in local time, as "dd.MM.yyyy HH:mm".
QString localTime(const IsoDateTime& time);
// A job known only by its id, for the calls that take a job.
FaxJob jobWithId(const QString& id);
// The time of --at: a local time on one of the days of the send window; without --at, now. A time that
// cannot be read or lies outside the window fails as a usage error.
QDateTime sendTimeOf(const std::optional<QString>& at);

// The most pages one listing reads. 5,000 pages of 20 are 100,000 entries, ten times the 10,000 jobs of
// the largest account the benchmarks model; a service whose list does not end costs at most this many
// requests. A constant, not a setting of the build: it only guards against a broken service.
inline constexpr int maximumPages = 5000;

// How a list is read page by page.
template <typename T>
struct PageWalk
{
    // The first entry to read.
    int offset = 0;
    // Every page up to the service's total, else one page.
    bool all = false;
    // What tells entries apart. An entry read before (the list moved on between two pages, or the service
    // sent a page again) is left out, and a page without a new entry ends the list.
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

// The pages of a list as `walk` says. More than maximumPages pages fail with exitServiceFailure.
template <typename T, typename FetchPage>
QCoro::Task<Listing<T>> fetchPages(FetchPage fetchPage, PageWalk<T> walk)
{
    Listing<T> listing;
    QSet<QString> seen;
    qint64 offset = walk.offset;
    for (int pages = 0;; ++pages)
    {
        if (pages == maximumPages)
            throw CliFailure(exitServiceFailure, u"Die Liste des Faxdienstes endet nicht: nach " %
                                                     QString::number(maximumPages) % u" Seiten abgebrochen.");
        const VezOreListResult<T> page = co_await fetchPage(static_cast<int>(offset));
        listing.list.total = page.total;
        bool anyNew = false;
        bool found = false;
        for (const T& entry : page.data)
        {
            if (walk.until && walk.until(entry))
                found = true;
            const QString identity = walk.identity(entry);
            if (seen.contains(identity))
                continue;
            seen.insert(identity);
            listing.list.data.append(entry);
            anyNew = true;
        }
        offset += page.data.size();
        if (!walk.all || !anyNew || found || offset >= page.total || offset > std::numeric_limits<int>::max())
            break;
        if (walk.deadline.hasExpired())
        {
            listing.timedOut = true;
            break;
        }
    }
    co_return listing;
}

// The identities of PageWalk: a job by its id, a recipient by all it holds (a job has each number once).
QString jobIdentity(const FaxJob& job);
QString recipientIdentity(const FaxJobRecipient& recipient);
} // namespace CliRecords
