/*
 * Turns the installed version's status and the presence of an update into the notice's texts and
 * choices, without any state of its own.
 */
#include "rules/update_verdict.h"

UpdateVerdict UpdateVerdict::of(const VersionData& data)
{
    const bool update = data.updateAvailable();
    const QString& status = data.installedVersionStatus;
    // An answer without a status counts as active.
    const bool active = status.isEmpty() || status == u"active";
    const bool deprecated = status == u"deprecated";
    const bool inactive = status == u"inactive";

    UpdateVerdict verdict;
    verdict.title = update ? QStringLiteral("Neue Version verfügbar") : QStringLiteral("Update Benachrichtigung");
    verdict.offerUpdate = update;
    verdict.offerContinue = !inactive;
    // An inactive version offers one way only: updating if there is an update, else quitting. Any
    // other status may continue, with the update as a second choice where there is one.
    verdict.offerQuit = inactive && !update;
    // The last branch takes what the others leave: an active version without an update, and a
    // status not known here.
    if (active && update)
        verdict.message = QStringLiteral("Für den Tessaro Brevimo liegt ein Update vor.");
    else if (deprecated && update)
        verdict.message = QStringLiteral("Für den Tessaro Brevimo liegt ein empfohlenes Update vor.");
    else if (deprecated)
        verdict.message =
            QStringLiteral("Ihre Tessaro Brevimo Version ist veraltet. Leider steht bisher kein Update zur Verfügung!");
    else if (inactive && update)
        verdict.message = QStringLiteral(
            "Ihre Version des Tessaro Brevimo wird nicht mehr unterstützt und muss aktualisiert werden!");
    else if (inactive)
        verdict.message = QStringLiteral("Ihre Version des Tessaro Brevimo wird nicht mehr unterstützt. Leider steht "
                                         "bisher kein Update zur Verfügung!");
    else
        verdict.message = QStringLiteral("Bitte wenden Sie sich an den Support.");
    return verdict;
}
