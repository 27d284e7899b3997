#pragma once

#include "providers/api_account.h"
#include "vezOre/client.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <type_traits>

// A client of the service with the account it was made for: what is done through the client is done for
// that account, and whoever gets the one gets the other.
struct AccountClient
{
    ApiAccountPtr account;
    Client client;
};

// Hands out clients of the fax service. It owns the user-agent text "Brevimo UI v{version}" that every
// request carries; the text is absent until init() has completed.
class VezOreClientFactory
{
public:
    QCoro::Task<void> init(QString version);
    QCoro::Task<void> init();

    const std::optional<QString>& userAgent() const { return _userAgent; }

    // A client for the key (the empty key for the version check). Fails with an Exception when
    // BREVIMO_API_URL names an address that is not accepted.
    Client get(const QString& apiKey = QString()) const;
    // A client for the account; fails with the account's key error instead of sending an unusable key.
    Client get(const ApiAccount& account) const;
    // The same, travelling with its account.
    AccountClient forAccount(ApiAccountPtr account) const;

    // Makes the client for the key and awaits `operation` on it in one task, so that a client that cannot
    // be made fails the task like a failed request, and the client lives until the operation has ended:
    //   clients.withClient(key, [](const Client& client) { return client.getValidation(); })
    template <typename Operation>
    auto withClient(QString apiKey, Operation operation) const -> std::invoke_result_t<Operation&, const Client&>
    {
        const Client client = get(apiKey);
        co_return co_await operation(client);
    }

    // The service's base address ("…/v3.0/rest"): the build's setting, or BREVIMO_API_URL when set, which
    // is accepted with https, or with http only for a loopback host.
    static QString apiBaseAddress();
    static QString baseAddressFrom(const QString& configured);

private:
    std::optional<QString> _userAgent;
};
