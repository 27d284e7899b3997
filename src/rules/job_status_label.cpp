/*
 * Turns a job's state into German text and a colour, once for the list and once for the details
 * row, and tells whether that state is final. The list label and the finality test read an absent
 * status as finished, whereas the details row treats it like an error. For the states worded alike
 * in both places the details row takes over the list's label.
 */
#include "rules/job_status_label.h"

#include "providers/result_code_provider.h"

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
    // Reached only with a value that matches no case; without a default, the compiler can warn
    // about an enumerator that has no label.
    return {QStringLiteral("abgeschlossen"), Colour::green};
}

bool JobStatusLabel::isFinal(std::optional<FaxJobStatus> status)
{
    switch (status.value_or(FaxJobStatus::finished))
    {
    case FaxJobStatus::finished:
    case FaxJobStatus::error:
    case FaxJobStatus::canceled:
        return true;
    case FaxJobStatus::scheduling:
    case FaxJobStatus::scheduled:
    case FaxJobStatus::processing:
    case FaxJobStatus::halted:
    case FaxJobStatus::locked:
        break;
    }
    return false;
}

JobStatusRow JobStatusRow::of(const FaxJob& job, const ResultCodeProvider& resultCodes)
{
    const QString status = QStringLiteral("Status:");
    // An absent status must not be dereferenced, and like error it goes on to the message below.
    if (job.status && *job.status != FaxJobStatus::error)
    {
        if (*job.status == FaxJobStatus::processing)
            return {status, QStringLiteral("im Versand"), StatusColour::blue};
        const JobStatusLabel listed = JobStatusLabel::of(job.status);
        return {status, listed.text, listed.colour};
    }
    std::optional<QString> message;
    if (job.errorCode)
        message = resultCodes.getMessageGerman(QString::number(*job.errorCode));
    QString text = message.value_or(QStringLiteral("Fehler!"));
    // A message may be empty, and text[0] would then be out of range. The fallback is lowered too:
    // "Fehler!" is shown as "fehler!".
    if (!text.isEmpty())
        text[0] = text.at(0).toLower();
    return {QStringLiteral("Fehler:"), text, StatusColour::red};
}
