/*
 * Lists, imports, exports and removes the user's own contacts, which live in a local SQLite store
 * and not at the fax service. runContactsCommand peeks at the next word and calls one of four
 * synchronous handlers; it is a coroutine only because the command table asks for that signature.
 * The handlers get their store from storeOf, and a SqliteStoreException they catch goes through
 * storeFailed to become a usage error. Files are read and written by ContactFile and
 * ContactExport.
 */
#include "cli/cli_commands.h"
#include "cli/cli_session.h"
#include "contacts/contact_file.h"
#include "contacts/contact_import.h"
#include "contacts/contact_store.h"
#include "rules/recipient_rules.h"
#include "vezOre/models/json_reading.h"

using Json = nlohmann::ordered_json;

using VezOreJson::utf8;

namespace {
ContactStore storeOf(CliSession& session)
{
    return ContactStore(session.contactsPath());
}

// Marked noreturn because throwUsageError leaves by an exception: code after a catch block that
// calls this can rely on the store access having succeeded.
[[noreturn]] void storeFailed(const SqliteStoreException& failure)
{
    throwUsageError(u"Die Kontaktliste kann nicht verwendet werden: " % failure.message());
}

void list(CliSession& session)
{
    session.expectNoMore();
    QList<Contact> contacts;
    try
    {
        contacts = storeOf(session).all();
    }
    catch (const SqliteStoreException& failure)
    {
        storeFailed(failure);
    }
    Json data = Json::array();
    for (const Contact& contact : contacts)
    {
        session.printColumns({contact.name, contact.company, contact.faxNumber});
        data.push_back(Json{
            {"name", utf8(contact.name)}, {"company", utf8(contact.company)}, {"faxNumber", utf8(contact.faxNumber)}});
    }
    // An empty store is no failure: the text gives a hint, while the JSON has an empty data array
    // and a total of 0.
    if (contacts.isEmpty())
        session.print(QStringLiteral("Es sind noch keine eigenen Kontakte gespeichert."));
    session.emitJson(Json{{"data", std::move(data)}, {"total", contacts.size()}});
}

void import(CliSession& session)
{
    // Taken before the path, so that in "contacts import --dry-run liste.csv" the file name is
    // what remains.
    const bool dryRun = session.takeFlag(QStringLiteral("--dry-run"));
    const QString path = session.takePositional(QStringLiteral("die Datei"));
    session.expectNoMore();
    // The file is read completely before the store is asked for, so a refused file leaves the
    // contacts as they were.
    ContactFile file;
    try
    {
        file = ContactFile::readFile(path);
    }
    catch (const ContactFileRefusal& refusal)
    {
        throwUsageError(refusal.message());
    }
    const ContactStore store = storeOf(session);
    ContactImport plan;
    try
    {
        // A dry run makes the same plan against the same stored contacts and leaves out only
        // addAll, so its report matches what a real import would do at that moment.
        plan = ContactImport::plan(file, store.all());
        if (!dryRun)
            store.addAll(plan.toImport);
    }
    catch (const SqliteStoreException& failure)
    {
        storeFailed(failure);
    }
    Json skipped = Json::array();
    for (const ContactImport::Skipped& entry : plan.skipped)
    {
        session.print(u"Übersprungen: " % entry.entry % u": " % entry.reason);
        skipped.push_back(Json{{"entry", utf8(entry.entry)}, {"reason", utf8(entry.reason)}});
    }
    session.print(plan.summary());
    // In a dry run "imported" counts the contacts that would be added; "dryRun" tells the two
    // cases apart. "skipped" is a number, and the single reasons are under "entries".
    session.emitJson(Json{{"imported", plan.toImport.size()},
                          {"skipped", plan.refused()},
                          {"alreadyThere", plan.alreadyThere()},
                          {"entries", std::move(skipped)},
                          {"dryRun", dryRun}});
}

void exportTo(CliSession& session)
{
    const QString path = session.takePositional(QStringLiteral("die Datei"));
    session.expectNoMore();
    QList<Contact> contacts;
    // The contacts are in memory before the target is written, so a store failure does not touch
    // the file.
    try
    {
        contacts = storeOf(session).all();
    }
    catch (const SqliteStoreException& failure)
    {
        storeFailed(failure);
    }
    try
    {
        ContactExport::save(contacts, path);
    }
    catch (const Exception& failure)
    {
        throwUsageError(failure.message());
    }
    session.print(u"Exportiert: " % QString::number(contacts.size()));
    session.emitJson(Json{{"exported", contacts.size()}});
}

void remove(CliSession& session)
{
    const QString number = session.takePositional(QStringLiteral("die Faxnummer"));
    session.expectNoMore();
    bool removed = false;
    try
    {
        // The lookup uses the normalised number, while the messages repeat the number as it was
        // typed.
        removed = storeOf(session).removeNumber(RecipientRules::normalizedNumber(number));
    }
    catch (const SqliteStoreException& failure)
    {
        storeFailed(failure);
    }
    if (!removed)
        throwUsageError(u"Kein Kontakt mit der Faxnummer " % number % u'.');
    session.emitJson(Json{{"removed", utf8(number)}});
}
} // namespace

QCoro::Task<void> runContactsCommand(CliSession& session)
{
    if (session.helpRequested(QStringLiteral(
            "Aufruf: brevimo-cli contacts [--json] | contacts import DATEI [--dry-run] | contacts export DATEI | "
            "contacts remove NUMMER\n"
            "  Die eigenen Kontakte: auflisten (Name, Firma, Faxnummer), aus einer vCard- oder CSV-Datei "
            "importieren (--dry-run: nur anzeigen, was geschähe), als vCard (.vcf) oder CSV (.csv) exportieren, "
            "einen Kontakt entfernen.")))
        co_return;
    // CliApp reads --json only ahead of the command word, so "contacts --json" needs this second
    // place.
    if (session.takeFlag(QStringLiteral("--json")))
        session.setJson(true);
    // Only peeks, and the word is taken once it is a known action. In "contacts foo" the word
    // stays in the session, the call goes to list, and expectNoMore there meets it as surplus.
    const QString action = session.hasArguments() ? session.nextArgument() : QString();
    if (action == u"import" || action == u"export" || action == u"remove")
        session.takeWord();
    if (action == u"import")
        import(session);
    else if (action == u"export")
        exportTo(session);
    else if (action == u"remove")
        remove(session);
    else
        list(session);
    co_return;
}
