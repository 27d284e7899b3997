/*
 * Hands one running version check from the entry point to a later taker through a file-wide
 * pointer.
 */
#include "app/early_version_check.h"

#include "vezOre/client_factory.h"

namespace {
EarlyVersionCheck* current = nullptr;
} // namespace

EarlyVersionCheck::EarlyVersionCheck(const VezOreClientFactory& clients, QString version)
{
    _check.emplace(
        captured(clients.withClient({}, [version](const Client& client) { return client.checkVersion(version); })));
    current = this;
}

EarlyVersionCheck::~EarlyVersionCheck()
{
    // A newer instance may have registered itself since.
    if (current == this)
        current = nullptr;
}

std::optional<QCoro::Task<Outcome<VersionData>>> EarlyVersionCheck::take()
{
    if (!current || !current->_check)
        return std::nullopt;
    std::optional<QCoro::Task<Outcome<VersionData>>> check = std::move(current->_check);
    // A moved-from optional still holds a value; without this, a second take() would hand out an
    // empty task.
    current->_check.reset();
    return check;
}
