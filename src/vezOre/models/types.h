#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The states of a fax job, by their wire texts.
enum class FaxJobStatus
{
    scheduling,
    scheduled,
    processing,
    halted,
    locked,
    finished,
    error,
    canceled,
};

// The action of a state change.
enum class JobState
{
    hold,
    cancel,
    resume,
};

enum class SortOrder
{
    asc,
    desc,
};

enum class GetJobsSortField
{
    createTime,
};

QString wireText(FaxJobStatus status);
QString wireText(JobState state);
QString wireText(SortOrder order);
QString wireText(GetJobsSortField field);
std::optional<FaxJobStatus> faxJobStatusFromWire(const QString& text);

// Query parameters in the order they are sent.
using QueryParameters = QList<std::pair<QString, QString>>;

// The filter of the job list.
class GetJobsFilter
{
public:
    std::optional<QString> filterTitle;
    bool filterSameAccount = true;

    // "filterTitle" with the search text when one is set, then "filterSameAccount" with "true"/"false".
    QueryParameters toJson() const;

    friend bool operator==(const GetJobsFilter&, const GetJobsFilter&) = default;
};
size_t qHash(const GetJobsFilter& filter, size_t seed = 0);

// A sort field and an order.
template <typename Field>
class Sorting
{
public:
    Field field;
    SortOrder order = SortOrder::asc;

    friend bool operator==(const Sorting&, const Sorting&) = default;
};

template <typename Field>
size_t qHash(const Sorting<Field>& sorting, size_t seed = 0)
{
    return qHashMulti(seed, static_cast<int>(sorting.field), static_cast<int>(sorting.order));
}
