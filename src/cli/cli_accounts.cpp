/*
 * Lists, adds, removes and edits the fax accounts kept in the configuration. runAccountsCommand
 * picks one of four handlers by the next word. The handler takes its own arguments from the
 * session, has expectNoMore check that nothing is left over, and only then looks at the
 * configuration. Results go out in two forms, German text through print or printColumns and one
 * JSON value through emitJson. Wrong input ends in throwUsageError before emitJson is reached.
 */
#include "cli/cli_commands.h"
#include "cli/cli_session.h"
#include "providers/config.h"
#include "rules/api_key_rules.h"
#include "rules/sender_rules.h"
#include "utils/exception.h"
#include "utils/key_mask.h"
#include "vezOre/client_factory.h"

using Json = CliSession::Json;
using VezOreJson::utf8;

namespace {
void listAccounts(CliSession& session)
{
    if (session.helpRequested(
            QStringLiteral("Aufruf: brevimo-cli accounts [add SCHLÜSSEL|- | remove NAME | set NAME …]")))
        return;
    session.expectNoMore();
    Json list = Json::array();
    // The default account is whichever comes first in the configuration's order. The flag gives it
    // the * in the text and "default": true in the JSON, and is false from the second round on.
    bool first = true;
    for (const ApiAccountPtr& account : session.config().apiAccounts())
    {
        // The key error is asked for first, so an account whose key cannot be read still gets its
        // row, with a note in place of the key.
        const QString key =
            account->keyError() ? QStringLiteral("(Schlüssel nicht lesbar)") : maskApiKey(account->apiKey());
        list.push_back(Json{{"name", utf8(account->name())}, {"apiKey", utf8(key)}, {"default", first}});
        session.printColumns({(first ? u"* " : u"  ") % account->name(), key});
        first = false;
    }
    // The hint is text only; the JSON for no accounts is an empty array.
    if (session.config().apiAccounts().isEmpty())
        session.print(QStringLiteral("Keine Konten eingerichtet."));
    session.emitJson(std::move(list));
}

// Checks run from cheap to costly: the local check of the key, the service's validation, the local
// check of the name, then the store. The account's name is not the caller's choice, it is what the
// validation returns.
QCoro::Task<void> addAccount(CliSession& session)
{
    if (session.helpRequested(QStringLiteral("Aufruf: brevimo-cli accounts add SCHLÜSSEL|-\n"
                                             "  - liest den Schlüssel aus der ersten Zeile der Standardeingabe, "
                                             "damit er nicht in der Prozessliste steht.")))
        co_return;
    QString key = session.takePositional(QStringLiteral("den Autorisierungs-Schlüssel"));
    session.expectNoMore();
    // Trimming drops the line end and stray blanks. An empty first line gives an empty key, which
    // goes through validateApiKeyEntry like one given as an argument.
    if (key == u"-")
        key = session.in().readLine().trimmed();
    Config& config = session.config();
    if (const auto error = validateApiKeyEntry(config, key))
        throwUsageError(*error);
    const std::optional<QString> name = co_await session.factory().get(key).getValidation();
    // No name means the service does not accept the key. That gets the exit code for a refused
    // account, not the one for a usage error, so a script can tell the two apart.
    if (!name)
        throw CliFailure(exitAccountRefused, QStringLiteral("Ungültiger Schlüssel"));
    // remove and set find an account by its name alone, so two accounts of the same name could not
    // be told apart there.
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
        // The name did not explain the refusal, so the key is tried against the refreshed list.
        // These repeats of the earlier checks have to stay synchronous, since C++ allows no
        // co_await inside a catch block.
        if (const auto error = validateApiKeyEntry(config, key))
            throwUsageError(*error);
        // Neither name nor key is found taken, so the caught AccountTakenException itself goes on
        // to CliApp::run.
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
        // The comparison is exact, including upper and lower case.
        if (account->name() == name)
        {
            co_await session.config().removeApiAccount(account);
            session.print(u"Konto \"" % name % u"\" entfernt.");
            session.emitJson(Json{{"removed", utf8(name)}});
            // Returning here limits the call to one removal and leaves the error after the loop to
            // the case that no name matched.
            co_return;
        }
    }
    throwUsageError(u"Kein Konto mit dem Namen \"" % name % u"\".");
}
// Unset values become null instead of being left out, so the object has the same five keys each
// time. header has three states: true, false, or null when it holds no value.
Json senderJson(const ApiAccount::Sender& sender)
{
    const auto text = [](const QString& value) { return value.isEmpty() ? Json(nullptr) : Json(utf8(value)); };
    return Json{{"name", text(sender.name)},
                {"faxNumber", text(sender.faxNumber)},
                {"header", sender.header ? Json(*sender.header) : Json(nullptr)},
                {"costCenter", text(sender.costCenter)},
                {"countryCode", text(sender.countryCode)}};
}

// What the account's jobs say of their sender; an option given empty clears its value.
QCoro::Task<void> setAccount(CliSession& session)
{
    if (session.helpRequested(
            QStringLiteral("Aufruf: brevimo-cli accounts set NAME [--sender TEXT] [--sender-fax NUMMER] "
                           "[--header on|off] [--cost-center TEXT] [--country-code ZIFFERN]\n"
                           "  Die Absenderangaben des Kontos: Name und Faxnummer für die Kopfzeile und das "
                           "Deckblatt, die Kopfzeile an oder aus, die Kostenstelle der Aufträge und die "
                           "Ländervorwahl für Nummern ohne \"+\". Ein leerer TEXT löscht die Angabe.")))
        co_return;
    const QString name = session.takePositional(QStringLiteral("den Kontonamen"));
    const std::optional<QString> senderName = session.takeOption(QStringLiteral("--sender"));
    const std::optional<QString> faxNumber = session.takeOption(QStringLiteral("--sender-fax"));
    const std::optional<QString> header = session.takeOption(QStringLiteral("--header"));
    const std::optional<QString> costCenter = session.takeOption(QStringLiteral("--cost-center"));
    const std::optional<QString> countryCode = session.takeOption(QStringLiteral("--country-code"));
    // Has to follow the last takeOption, or a valid option not yet taken would count as surplus.
    session.expectNoMore();
    ApiAccountPtr account;
    for (const ApiAccountPtr& each : session.config().apiAccounts())
    {
        if (each->name() == name)
            account = each;
    }
    if (!account)
        throwUsageError(u"Kein Konto mit dem Namen \"" % name % u"\".");
    // Edits a copy of the stored details, so an option that is not given keeps its value. With
    // --sender "" the optional holds an empty string and overwrites the name; without --sender it
    // is empty and the name stays.
    ApiAccount::Sender sender = account->sender();
    if (senderName)
        sender.name = *senderName;
    if (faxNumber)
        sender.faxNumber = *faxNumber;
    // An empty value is neither on nor off and is refused here, unlike with the text options.
    if (header)
    {
        if (*header == u"on")
            sender.header = true;
        else if (*header == u"off")
            sender.header = false;
        else
            throwUsageError(QStringLiteral("Bitte --header on oder --header off angeben."));
    }
    if (costCenter)
        sender.costCenter = *costCenter;
    if (countryCode)
        sender.countryCode = *countryCode;
    // Normalising comes before the check, so the form that is judged is also the one stored and
    // reported. The check sees the merged details, so a stored value can cause a refusal together
    // with a new one.
    sender = SenderRules::normalized(std::move(sender));
    if (const std::optional<SenderRules::Refusal> refusal = SenderRules::refusal(sender))
        throwUsageError(refusal->text());
    co_await session.config().setSender(account, sender);
    session.print(u"Konto \"" % name % u"\" geändert.");
    session.emitJson(Json{{"name", utf8(name)}, {"sender", senderJson(sender)}});
}
} // namespace

QCoro::Task<void> runAccountsCommand(CliSession& session)
{
    // An option in this place belongs to the listing, not to an action: "accounts --help" leaves
    // the action empty, and listAccounts then answers the help request.
    const QString action =
        !session.hasArguments() || session.nextArgument().startsWith(u"--") ? QString() : session.takeWord();
    if (action.isEmpty())
        listAccounts(session);
    else if (action == u"add")
        co_await addAccount(session);
    else if (action == u"remove")
        co_await removeAccount(session);
    else if (action == u"set")
        co_await setAccount(session);
    else
        throwUsageError(u"Unbekannte Aktion accounts " % action);
}
