#pragma once

#include "utils/iso_date.h"
#include "vezOre/models/json_reading.h"

#include <optional>

// One recipient of a job: sent when a job is created, received with the job's results.
class FaxJobRecipient
{
public:
    QString faxNumber;
    std::optional<QString> name;
    std::optional<QString> recipientReference;
    std::optional<QString> faxNumberNorm;
    std::optional<QString> resultText;
    std::optional<qint64> resultCode;
    std::optional<IsoDateTime> senderTime;

    // Fails with FormatException "Missing faxNumber" / "Missing name" (both keys are tested before any
    // value is read). A sender time that is no readable date is left out without failing.
    static FaxJobRecipient fromJson(const VezOreJson::Json& json);
    // Exactly "faxNumber", "name" (the empty text when absent), "recipientReference", "resultText",
    // "resultCode".
    VezOreJson::Json toJson() const;
};
