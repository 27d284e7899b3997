/*
 * Maps a job's title, send time and cost centre and its account's sender details onto the job's
 * options; an empty sender detail or cost centre becomes an absent option.
 */
#include "sending/job_options.h"

namespace JobOptions {
FaxJobOptions make(const QString& title, const QDateTime& sendTime, const ApiAccount::Sender& sender,
                   const QString& costCenter)
{
    const auto set = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional(text); };
    FaxJobOptions options;
    options.title = title;
    options.timeToSend = IsoDateTime(sendTime);
    options.faxHeader = sender.header;
    options.faxHeaderFrom = set(sender.name);
    options.stationID = set(sender.faxNumber);
    options.clip = set(sender.faxNumber);
    options.defaultInternationalDialingCode = set(sender.countryCode);
    // Trimmed before the test, so a cost centre of blanks counts as not set.
    options.costCenter = set(costCenter.trimmed());
    return options;
}
} // namespace JobOptions
