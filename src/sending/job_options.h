#pragma once

#include "providers/api_account.h"
#include "vezOre/models/fax_job_options.h"

#include <QDateTime>
#include <QString>

namespace JobOptions {
// The options a job goes out with: its title (none when empty), its send time, what its account says of
// the sender (the name for the header line, the fax number as station id and caller number, the header
// line on or off, the country code), and its own cost centre. What is not set is not sent, so a job
// of an account without sender details goes out with only title and time, as always.
FaxJobOptions make(const QString& title, const QDateTime& sendTime, const ApiAccount::Sender& sender,
                   const QString& costCenter);
} // namespace JobOptions
