#pragma once

#include "rules/status_colour.h"
#include "vezOre/models/fax_job_recipient.h"
#include "vezOre/models/types.h"

#include <QString>

#include <optional>

class ResultCodeProvider;

// How one recipient's delivery result is shown: text, colour and symbol.
//   - result text exactly "OK": "OK", green, check mark;
//   - no result yet: "abgebrochen" (red, failed message) on a canceled job, "angehalten" (red, failed
//     message) on a halted job, else "wird eingeplant" (normal, clock);
//   - any other result: the German message for the result code, else the service's result text; red,
//     failed message.
// The job's status is passed in each time, so a hold or cancel shows on the recipients without result
// at once.
struct RecipientResult
{
    enum class Symbol
    {
        checkMark,
        failedMessage,
        clock,
    };

    // Empty when the service sent an empty result text and there is no message for the code.
    QString text;
    StatusColour colour = StatusColour::normal;
    Symbol symbol = Symbol::clock;

    static RecipientResult of(const FaxJobRecipient& recipient, std::optional<FaxJobStatus> jobStatus,
                              const ResultCodeProvider& resultCodes);
};
