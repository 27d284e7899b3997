#pragma once

#include "vezOre/models/address.h"
#include "vezOre/models/fax_job.h"
#include "vezOre/models/fax_job_recipient.h"
#include "vezOre/models/vezore_list_result.h"

#include "cli/cli_session.h"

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
// The time of --at: a local time on one of the days of the send window; without --at, now. A time that
// cannot be read or lies outside the window fails as a usage error.
QDateTime sendTimeOf(const std::optional<QString>& at);
} // namespace CliRecords
