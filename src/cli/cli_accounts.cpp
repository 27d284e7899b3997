#include "cli/cli_commands.h"
#include "cli/cli_session.h"
#include "providers/config.h"
#include "rules/api_key_rules.h"
#include "utils/exception.h"
#include "utils/key_mask.h"
#include "vezOre/client_factory.h"

using Json = CliSession::Json;
using VezOreJson::utf8;

namespace {
void listAccounts(CliSession& session)
{
    if (session.helpRequested(QStringLiteral("Aufruf: brevimo-cli accounts [add SCHLÜSSEL|- | remove NAME]")))
        return;
    session.expectNoMore();
    Json list = Json::array();
    bool first = true;
    for (const ApiAccountPtr& account : session.config().apiAccounts())
    {
        const QString key =
            account->keyError() ? QStringLiteral("(Schlüssel nicht lesbar)") : maskApiKey(account->apiKey());
        list.push_back(Json{{"name", utf8(account->name())}, {"apiKey", utf8(key)}, {"default", first}});
        session.printColumns({(first ? u"* " : u"  ") % account->name(), key});
        first = false;
    }
    if (session.config().apiAccounts().isEmpty())
        session.print(QStringLiteral("Keine Konten eingerichtet."));
    session.emitJson(std::move(list));
}

QCoro::Task<void> addAccount(CliSession& session)
{
    if (session.helpRequested(QStringLiteral("Aufruf: brevimo-cli accounts add SCHLÜSSEL|-\n"
                                             "  - liest den Schlüssel aus der ersten Zeile der Standardeingabe, "
                                             "damit er nicht in der Prozessliste steht.")))
        co_return;
    QString key = session.takePositional(QStringLiteral("den Autorisierungs-Schlüssel"));
    session.expectNoMore();
    if (key == u"-")
        key = session.in().readLine().trimmed();
    Config& config = session.config();
    if (const auto error = validateApiKeyEntry(config, key))
        throwUsageError(*error);
    const std::optional<QString> name = co_await session.factory().get(key).getValidation();
    if (!name)
        throw CliFailure(exitAccountRefused, QStringLiteral("Ungültiger Schlüssel"));
    if (config.hasApiAccount(std::nullopt, {.ignore = nullptr, .name = *name}))
        throwUsageError(accountNameTakenText(CliSession::shown(*name)));
    try
    {
        co_await config.addApiAccount(ApiAccount::create(*name, key));
    }
    catch (const AccountTakenException&)
    {
        // Another process added the same account meanwhile; the list now shows the store as it is. (Any
        // other failure, a store that cannot be written, goes on as it is: the list in memory then holds the
        // account that was not stored.)
        if (config.hasApiAccount(std::nullopt, {.ignore = nullptr, .name = *name}))
            throwUsageError(accountNameTakenText(CliSession::shown(*name)));
        if (const auto error = validateApiKeyEntry(config, key))
            throwUsageError(*error);
        throw;
    }
    session.print(u"Konto \"" % *name % u"\" hinzugefügt.");
    session.emitJson(Json{{"name", utf8(*name)}, {"apiKey", utf8(maskApiKey(key))}});
}

QCoro::Task<void> removeAccount(CliSession& session)
{
    if (session.helpRequested(QStringLiteral("Aufruf: brevimo-cli accounts remove NAME")))
        co_return;
    const QString name = session.takePositional(QStringLiteral("den Kontonamen"));
    session.expectNoMore();
    for (const ApiAccountPtr& account : session.config().apiAccounts())
    {
        if (account->name() == name)
        {
            co_await session.config().removeApiAccount(account);
            session.print(u"Konto \"" % name % u"\" entfernt.");
            session.emitJson(Json{{"removed", utf8(name)}});
            co_return;
        }
    }
    throwUsageError(u"Kein Konto mit dem Namen \"" % name % u"\".");
}
} // namespace

QCoro::Task<void> runAccountsCommand(CliSession& session)
{
    const QString action =
        !session.hasArguments() || session.nextArgument().startsWith(u"--") ? QString() : session.takeWord();
    if (action.isEmpty())
        listAccounts(session);
    else if (action == u"add")
        co_await addAccount(session);
    else if (action == u"remove")
        co_await removeAccount(session);
    else
        throwUsageError(u"Unbekannte Aktion accounts " % action);
}
