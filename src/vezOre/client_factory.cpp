/*
 * Builds clients from three ingredients: the account's key, the base address and the user-agent
 * text that init() stores. The get() overloads and forAccount() narrow down to the one that takes
 * a key, which works out the base address anew on each call. A client made before init() therefore
 * carries no user agent and keeps none afterwards.
 */
#include "vezOre/client_factory.h"

#include "providers/api_account.h"
#include "utils/build_settings.h"
#include "utils/exception.h"
#include "utils/loopback_host.h"

#include <QUrl>

namespace {
const QString apiPath = QStringLiteral("/v3.0/rest");
} // namespace

QCoro::Task<void> VezOreClientFactory::init(QString version)
{
    _userAgent = u"Brevimo UI v" % version;
    co_return;
}

QCoro::Task<void> VezOreClientFactory::init()
{
    co_await init(BuildSettings::version());
}

Client VezOreClientFactory::get(const QString& apiKey) const
{
    return Client(apiBaseAddress(), apiKey, _userAgent);
}

Client VezOreClientFactory::get(const ApiAccount& account) const
{
    return get(account.requireApiKey());
}

AccountClient VezOreClientFactory::forAccount(ApiAccountPtr account) const
{
    // This comes before the account is moved into the result, because get() still reads the key
    // through the pointer.
    Client client = get(*account);
    return AccountClient{std::move(account), std::move(client)};
}

QString VezOreClientFactory::apiBaseAddress()
{
    const QString configured = qEnvironmentVariable("BREVIMO_API_URL");
    // A variable set to empty text counts as unset. The build's own address passes the same
    // checks.
    return baseAddressFrom(configured.isEmpty() ? BuildSettings::apiBaseUrl() : configured);
}

QString VezOreClientFactory::baseAddressFrom(const QString& configured)
{
    const QUrl url(configured, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool accepted = url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() &&
                          !url.hasFragment() &&
                          (scheme == u"https" || (scheme == u"http" && isLoopbackHost(url.host())));
    if (!accepted)
        throw Exception(u"Die Adresse des Faxdienstes \"" % configured %
                        u"\" wird nicht akzeptiert: erlaubt sind https-Adressen und http nur für diesen Rechner "
                        u"(localhost, 127.0.0.1, ::1).");
    QString base = configured;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base.endsWith(apiPath) ? base : base % apiPath;
}
