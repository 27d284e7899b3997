/*
 * Takes one command-line call from its arguments to its exit code. run() initialises the client
 * factory and awaits _dispatch, which consumes the leading options and the command word, loads the
 * configuration and awaits the handler from the command table. Handlers report failure by
 * throwing, and the catch clauses in run() turn that into text on the error stream and an exit
 * code. drawsDocuments is static and reads the raw arguments without a session, so its idea of the
 * global options has to stay in step with _dispatch.
 */
#include "cli/cli_app.h"

#include "cli/cli_commands.h"
#include "cli/cli_session.h"
#include "forms/paged_reading.h"
#include "providers/config.h"
#include "rules/account_failure_text.h"
#include "vezOre/client_factory.h"
#include "vezOre/vezore_exception.h"

using namespace Qt::StringLiterals;

namespace {
// A char literal with umlauts, so it goes through QString::fromUtf8 wherever it is used. It is not
// derived from the command table: a new command needs an entry in both.
constexpr auto generalUsage =
    "Aufruf: brevimo-cli [--json] [--account NAME] BEFEHL …\n"
    "\n"
    "Befehle:\n"
    "  accounts                      Konten auflisten (Standardkonto mit *)\n"
    "  accounts add SCHLÜSSEL|-      Konto mit dem Autorisierungs-Schlüssel hinzufügen (- liest ihn von der "
    "Standardeingabe)\n"
    "  accounts remove NAME          Konto entfernen\n"
    "  accounts set NAME [--sender TEXT] [--sender-fax NUMMER] [--header on|off] [--cost-center TEXT]\n"
    "       [--country-code ZIFFERN]  Absenderangaben des Kontos\n"
    "  check-version                 Version beim Faxdienst prüfen\n"
    "  jobs [--search TEXT] [--all] [--offset N]\n"
    "  recipients AUFTRAG [--all]\n"
    "  hold|resume|cancel AUFTRAG\n"
    "  preview AUFTRAG -o DATEI\n"
    "  addresses [--query TEXT]\n"
    "  send DATEI.pdf [DATEI.pdf …] --to NUMMER|NAME … [--to-file DATEI|-] [--title TEXT]\n"
    "       [--at \"dd.MM.yyyy HH:mm\"] [--cost-center TEXT] [--cover [--subject TEXT] [--message TEXT |\n"
    "       --message-file DATEI|-]] [--wait [--timeout S] [--poll-interval S]]\n"
    "  journal [--json]              Sendeprotokoll: die eingeplanten Aufträge, die neuesten zuerst\n"
    "  resend AUFTRAG [--all] [--force] [--at \"dd.MM.yyyy HH:mm\"]\n"
    "                                Erneut senden an die fehlgeschlagenen Empfänger (--all: an alle)\n"
    "  report AUFTRAG [-o DATEI]     Sendebericht als PDF (ohne -o: Sendebericht-AUFTRAG.pdf)\n"
    "  contacts [--json]             Eigene Kontakte auflisten\n"
    "  contacts import DATEI [--dry-run] | contacts export DATEI | contacts remove NUMMER\n"
    "\n"
    "Rückgabewerte: 0 Erfolg, 1 Fehler des Faxdienstes oder der Verbindung, 2 Aufruf- oder Eingabefehler,\n"
    "3 Konto vom Faxdienst abgelehnt, 4 Empfänger fehlgeschlagen oder Wartezeit überschritten.\n";

const QString communicationFailure = QStringLiteral("Fehler bei der Kommunikation mit der Brevimo-API.");

using Command = QCoro::Task<void> (*)(CliSession&);

struct CommandEntry
{
    // UTF-16 like QString, so commandFor compares without converting. The pointer refers to a
    // string literal, which lives as long as the program.
    const char16_t* word;
    Command run;
};

// hold, resume and cancel share one handler, which goes by the session's command word to tell them
// apart.
const CommandEntry commands[] = {
    {u"accounts", runAccountsCommand},   {u"check-version", runCheckVersionCommand},
    {u"jobs", runJobsCommand},           {u"recipients", runRecipientsCommand},
    {u"hold", runJobStateCommand},       {u"resume", runJobStateCommand},
    {u"cancel", runJobStateCommand},     {u"preview", runPreviewCommand},
    {u"addresses", runAddressesCommand}, {u"send", runSendCommand},
    {u"journal", runJournalCommand},     {u"report", runReportCommand},
    {u"resend", runResendCommand},       {u"contacts", runContactsCommand},
};

// Matches the whole word exactly, so "Jobs" is not "jobs". The null pointer for an unknown word
// must be checked before the call, as _dispatch does.
Command commandFor(const QString& word)
{
    for (const CommandEntry& entry : commands)
    {
        if (word == QStringView(entry.word))
            return entry.run;
    }
    return nullptr;
}
} // namespace

CliApp::CliApp(QStringList arguments, std::shared_ptr<Config> config, QTextStream& out, QTextStream& err,
               QTextStream& in)
    : _session(std::make_unique<CliSession>(std::move(arguments), std::move(config), out, err, in)), _out(out),
      _err(err)
{
}

// Defined here because the header only forward-declares CliSession, and unique_ptr needs the
// complete type to delete it.
CliApp::~CliApp() = default;

bool CliApp::drawsDocuments(const QStringList& arguments)
{
    // The global options as the dispatcher reads them: "--account" takes the next word.
    for (qsizetype i = 0; i < arguments.size(); ++i)
    {
        const QString& word = arguments.at(i);
        // The send report, and a cover page.
        if (!word.startsWith(u"--"))
            return word == u"report" || (word == u"send" && arguments.contains(u"--cover"_s));
        // Skips the option's value, which could otherwise pass for the command. For "--account
        // Praxis report 17" the index jumps over "Praxis" and the next round finds "report", so
        // the answer is true. If --account is the last word, the index passes the end and the loop
        // stops.
        if (word == u"--account")
            ++i;
    }
    return false;
}

// The first matching clause wins, so the widest type, std::exception, has to stay last. A call
// that only asks for help returns normally from _dispatch and counts as success.
QCoro::Task<int> CliApp::run()
{
    // Every text goes out as one QString: a char16_t string literal would be written as a pointer.
    try
    {
        co_await _session->factory().init();
        co_await _dispatch();
        co_return exitSuccess;
    }
    // Failures carry outside text (the service's details, names, the call's words): shown like the output.
    catch (const CliFailure& failure)
    {
        _err << CliSession::shownLines(failure.message()) << Qt::endl;
        co_return failure.exitCode();
    }
    catch (const VezOreAuthException& refused)
    {
        // A refusal without a code is looked up as code 0.
        _err << accountFailureText(refused.code().value_or(0)) << Qt::endl;
        co_return exitAccountRefused;
    }
    catch (const VezOreException& failure)
    {
        // When the call named a job and the service does not know it, the caller's input was
        // wrong: the answer is a usage error, not a service failure. Without a job id in the
        // session the same exception falls through to the general text.
        if (_session->jobId() && VezOreException::isUnknownJob(failure))
        {
            _err << CliSession::jobNotFound(*_session->jobId()) << Qt::endl;
            co_return exitUsageError;
        }
        _err << QString(communicationFailure % u" (" % CliSession::shown(failure.toString()) % u')') << Qt::endl;
        co_return exitServiceFailure;
    }
    catch (const AnswerTimeoutException& failure)
    {
        // The request reached the service: not a matter of the connection. For a new job the text says
        // that it may exist all the same.
        _err << QString(communicationFailure % u" (" % CliSession::shown(failure.toString()) % u')') << Qt::endl;
        co_return exitServiceFailure;
    }
    catch (const ConnectionException& failure)
    {
        // Only this clause adds the advice to check the internet connection, because here the
        // connection itself failed.
        _err << QString(communicationFailure % u"\nBitte prüfen Sie Ihre Internetverbindung. (" %
                        CliSession::shown(failure.toString()) % u')')
             << Qt::endl;
        co_return exitServiceFailure;
    }
    catch (const PagedReading::JobNotFoundException& failure)
    {
        _err << CliSession::shownLines(failure.message()) << Qt::endl;
        co_return exitUsageError;
    }
    catch (const PagedReading::EndlessListException& failure)
    {
        _err << failure.message() << Qt::endl;
        co_return exitServiceFailure;
    }
    catch (const std::exception& failure)
    {
        _err << QString(u"Fehler: " % CliSession::shown(errorText(failure))) << Qt::endl;
        co_return exitServiceFailure;
    }
}

QCoro::Task<void> CliApp::_dispatch()
{
    CliSession& session = *_session;
    // Stops at the first word without "--", so global options have to precede the command. In
    // "--json jobs --all" the loop takes --json, "jobs" ends it, and --all stays for the jobs
    // handler.
    while (session.hasArguments() && session.nextArgument().startsWith(u"--"))
    {
        const QString option = session.takeWord();
        if (option == u"--json")
            session.setJson(true);
        else if (option == u"--account")
        {
            // Only a missing word is refused. Whatever follows is taken as the name, even if it
            // begins with "--".
            if (!session.hasArguments())
                throwUsageError(QStringLiteral("--account braucht einen Kontonamen."));
            session.setAccountName(session.takeWord());
        }
        else if (option == u"--help")
        {
            _out << QString::fromUtf8(generalUsage);
            co_return;
        }
        else
            throwUsageError(u"Unbekannte Option " % option % u"\n\n" % QString::fromUtf8(generalUsage));
    }
    // Kept in the session, not just in a local variable, because handlers read it too.
    session.setCommand(session.takeWord());
    if (session.command().isEmpty())
        throwUsageError(QString::fromUtf8(generalUsage));

    // Loading waits until the options are read, so --help and an unknown option end the call
    // without it. It has to precede the handler, which expects the accounts to be there.
    co_await session.config().load();
    const Command command = commandFor(session.command());
    if (!command)
        throwUsageError(u"Unbekannter Befehl " % session.command() % u"\n\n" % QString::fromUtf8(generalUsage));
    co_await command(session);
}
