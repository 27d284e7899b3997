#pragma once

#include <QString>
#include <QStringList>

class WindowKeeper;

// The program as an application on the user's session bus (Linux; elsewhere there is none): the name
// "de.tessaro.Brevimo" with org.freedesktop.Application at "/de/tessaro/Brevimo", where Activate raises
// the newest window, Open opens each document in a window of its own and then takes up the inbox, and
// ActivateAction knows no action. The printer side hands its print jobs over this way.
namespace ApplicationService {

inline const QString busName = QStringLiteral("de.tessaro.Brevimo");
inline const QString objectPath = QStringLiteral("/de/tessaro/Brevimo");

// Puts `keeper`'s windows on the session bus under the name; false when there is no session bus or the
// name is taken (another instance of the program has it). The object lives as long as the keeper.
bool publish(WindowKeeper* keeper);

// The current user's inboxes (see InboxLocation): the session's, then the one in the home folder where
// jobs printed without a session wait; none where the program has none. Either may not exist yet.
QStringList inboxFolders();

} // namespace ApplicationService
