/*
 * Translates between the enums and the texts used on the wire, and turns the job list's filter
 * into query parameters. One table serves both directions for FaxJobStatus, so reading and writing
 * a status cannot disagree.
 */
#include "vezOre/models/types.h"

namespace {
// A new status needs an entry here: without one, wireText() gives an empty text and
// faxJobStatusFromWire() does not recognise it.
constexpr std::pair<FaxJobStatus, const char16_t*> statusTexts[] = {
    {FaxJobStatus::scheduling, u"scheduling"}, {FaxJobStatus::scheduled, u"scheduled"},
    {FaxJobStatus::processing, u"processing"}, {FaxJobStatus::halted, u"halted"},
    {FaxJobStatus::locked, u"locked"},         {FaxJobStatus::finished, u"finished"},
    {FaxJobStatus::error, u"error"},           {FaxJobStatus::canceled, u"canceled"},
};
} // namespace

QString wireText(FaxJobStatus status)
{
    for (const auto& [member, text] : statusTexts)
    {
        if (member == status)
            return QString::fromUtf16(text);
    }
    return QString();
}

// The comparison is exact, case included: "Finished" gives no status, which FaxJob::fromJson()
// turns into an exception.
std::optional<FaxJobStatus> faxJobStatusFromWire(const QString& text)
{
    for (const auto& [member, wire] : statusTexts)
    {
        if (text == QStringView(wire))
            return member;
    }
    return std::nullopt;
}

QString wireText(JobState state)
{
    switch (state)
    {
    case JobState::hold:
        return QStringLiteral("hold");
    case JobState::cancel:
        return QStringLiteral("cancel");
    case JobState::resume:
        return QStringLiteral("resume");
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

QString wireText(SortOrder order)
{
    return order == SortOrder::desc ? QStringLiteral("desc") : QStringLiteral("asc");
}

// The argument is ignored because the enum has a single field; a second one needs a choice here.
QString wireText(GetJobsSortField)
{
    return QStringLiteral("createTime");
}

QueryParameters GetJobsFilter::toJson() const
{
    QueryParameters query;
    // A title that is set but empty is still sent, with an empty value.
    if (filterTitle)
        query.append({QStringLiteral("filterTitle"), *filterTitle});
    query.append(
        {QStringLiteral("filterSameAccount"), filterSameAccount ? QStringLiteral("true") : QStringLiteral("false")});
    return query;
}

size_t qHash(const GetJobsFilter& filter, size_t seed)
{
    // has_value() is hashed too because an absent title and an empty one compare unequal, yet
    // value_or() makes them alike.
    return qHashMulti(seed, filter.filterTitle.value_or(QString()), filter.filterTitle.has_value(),
                      filter.filterSameAccount);
}
