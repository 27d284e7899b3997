#include "app/application_service.h"

// The Windows build has no session bus; the printer side there starts the program with the document.
namespace ApplicationService {

bool publish(WindowKeeper*)
{
    return false;
}

QStringList inboxFolders()
{
    return {};
}

} // namespace ApplicationService
