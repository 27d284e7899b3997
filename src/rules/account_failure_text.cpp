/*
 * Maps a refusal code to a finished German sentence; a code without its own case, 0 and negative
 * values included, gets the general text, so the result is never empty.
 */
#include "rules/account_failure_text.h"

QString accountFailureText(qint64 code)
{
    switch (code)
    {
    case 812:
        return QStringLiteral("Das gewählte Brevimo-Konto ist inaktiv.");
    case 813:
        return QStringLiteral("Das Kundenkonto zum gewählten Brevimo-Konto ist inaktiv oder gesperrt.");
    case 820:
        return QStringLiteral("Der Schlüssel zum gewählten Brevimo-Konto ist ungültig.");
    default:
        return QStringLiteral("Fehler bei der Authentifizierung mit dem gewählten Brevimo-Konto.");
    }
}
