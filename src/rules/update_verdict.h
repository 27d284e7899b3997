#pragma once

#include "vezOre/models/version_data.h"

#include <QString>

// What the version check's answer means for the user: the title and message of the update notice and
// which of its three choices it offers.
struct UpdateVerdict
{
    QString title;
    QString message;
    bool offerUpdate = false;   // "Jetzt aktualisieren"
    bool offerContinue = false; // "Ohne Update fortfahren"
    bool offerQuit = false;     // "Beenden"

    static UpdateVerdict of(const VersionData& data);
};
