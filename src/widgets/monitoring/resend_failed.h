#pragma once

#include "ui/app_context.h"
#include "vezOre/client_factory.h"
#include "vezOre/models/fax_job.h"
#include "vezOre/models/fax_job_recipient.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

class QWidget;

// "Fehlgeschlagene erneut senden" of the job details: the resend is planned (ResendPlan: the job's document
// and recipients from the service, the document checked against the send journal), and a new send window
// opens with that document, the title "{title} (erneut)", the recipients that did not get the fax, with
// their names, and the account the job was read with.
// Nothing is sent from here: the user checks the new job and submits it in that window.
namespace ResendFailed {
inline const QString buttonText = QStringLiteral("Fehlgeschlagene erneut senden");
// Asked when the document the service keeps for the job is not the one the journal says was sent.
inline const QString changedDocumentQuestion =
    QStringLiteral("Das Dokument, das der Faxdienst für diesen Auftrag bereithält, stimmt nicht mit dem gesendeten "
                   "Dokument aus dem Sendeprotokoll überein. Trotzdem erneut senden?");
inline const QString fetchFailedText = QStringLiteral("Fehler beim Abrufen des Auftrags zum erneuten Senden.");
inline const QString noDocumentText = QStringLiteral(
    "Für diesen Auftrag ist beim Faxdienst kein Dokument verfügbar. Er kann nicht erneut gesendet werden.");
inline const QString keepFailedText = QStringLiteral("Das Dokument kann nicht zwischengespeichert werden.");

// Whether the job has a recipient whose delivery is over without success: by the job's figures, or by the
// recipients read so far.
bool applies(const FaxJob& job, const QList<FaxJobRecipient>& loaded);

// Runs it for `job` over `over`, with a busy indicator while fetching; failures are shown as dialogs
// over `over` and open nothing. Completes once the new window is open or the user stopped.
QCoro::Task<void> run(AppContext app, QWidget* over, AccountClient client, FaxJob job);
} // namespace ResendFailed
