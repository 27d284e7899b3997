#pragma once

#include "vezOre/models/address.h"
#include "vezOre/models/fax_job.h"
#include "vezOre/models/fax_job_recipient.h"
#include "vezOre/models/vezore_list_result.h"

#include <QCoroTask>
#include <QString>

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

// One page from `offset` on, or with `all` every page up to the service's total.
template <typename T, typename FetchPage>
QCoro::Task<VezOreListResult<T>> fetchPages(FetchPage fetchPage, int offset, bool all)
{
    VezOreListResult<T> result;
    do
    {
        const VezOreListResult<T> page = co_await fetchPage(offset);
        result.total = page.total;
        result.data.append(page.data);
        offset += static_cast<int>(page.data.size());
        if (page.data.isEmpty())
            break;
    } while (all && offset < result.total);
    co_return result;
}
} // namespace CliRecords
