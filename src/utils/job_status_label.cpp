/*
 * Maps a job's state to its German text and colour through one switch, after a missing state has
 * been replaced by `finished`.
 */
#include "utils/job_status_label.h"

JobStatusLabel JobStatusLabel::of(std::optional<FaxJobStatus> status)
{
    switch (status.value_or(FaxJobStatus::finished))
    {
    case FaxJobStatus::scheduling:
        return {QStringLiteral("wird eingeplant"), Colour::normal};
    case FaxJobStatus::scheduled:
        return {QStringLiteral("eingeplant"), Colour::normal};
    case FaxJobStatus::processing:
        return {QStringLiteral("in Aussendung"), Colour::blue};
    case FaxJobStatus::halted:
        return {QStringLiteral("angehalten"), Colour::red};
    case FaxJobStatus::locked:
        return {QStringLiteral("gesperrt"), Colour::red};
    case FaxJobStatus::finished:
        return {QStringLiteral("abgeschlossen"), Colour::green};
    case FaxJobStatus::error:
        return {QStringLiteral("fehlerhaft"), Colour::red};
    case FaxJobStatus::canceled:
        return {QStringLiteral("abgebrochen"), Colour::red};
    }
    // Reached only by a value that matches no case above; it gets the same label as `finished`.
    // With no `default` in the switch, compilers can warn about an enumerator without a case.
    return {QStringLiteral("abgeschlossen"), Colour::green};
}
