/*
 * Maps an errno value to a fixed phrase through one switch, without state or locale lookup.
 */
#include "printer/system_error_text.h"

#include <cerrno>

namespace SystemErrorText {

std::string of(int error)
{
    switch (error)
    {
    case ENOENT:
        return "nicht vorhanden";
    // Both codes give the same text, so the log does not tell them apart.
    case EACCES:
    case EPERM:
        return "keine Berechtigung";
    case ELOOP:
        return "ist ein symbolischer Link";
    case ENOTDIR:
        return "ist kein Ordner";
    case ENOSPC:
        return "kein Speicherplatz mehr";
    case EDQUOT:
        return "Speicherkontingent erschöpft";
    case EROFS:
        return "nur lesbares Dateisystem";
    case EIO:
        return "Ein-/Ausgabefehler";
    case EEXIST:
        return "ist bereits vorhanden";
    case ENAMETOOLONG:
        return "Name zu lang";
    // Keeps the number, so an unlisted 99 reads "Systemfehler 99".
    default:
        return "Systemfehler " + std::to_string(error);
    }
}

} // namespace SystemErrorText
