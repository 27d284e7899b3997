#pragma once

#include "providers/api_account.h"
#include "sending/job_submission.h"
#include "utils/exception.h"
#include "vezOre/client_factory.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class Config;
class ResultCodeProvider;

// The exit codes of the command-line front end.
enum CliExitCode : int
{
    exitSuccess = 0,
    // The fax service failed or could not be reached.
    exitServiceFailure = 1,
    // The call or its input is not usable.
    exitUsageError = 2,
    // The service refused the account.
    exitAccountRefused = 3,
    // A followed job has failed recipients or was not done in time.
    exitJobFailed = 4,
};

// A failure with the exit code it ends the run with; its message goes to standard error as it stands.
class CliFailure : public Exception
{
public:
    CliFailure(CliExitCode exitCode, QString message) : Exception(std::move(message)), _exitCode(exitCode) {}
    CliExitCode exitCode() const { return _exitCode; }

private:
    CliExitCode _exitCode;
};

// Ends the run as a usage or input error.
[[noreturn]] void throwUsageError(const QString& message);

// One run of the command-line front end: the words of the call not read yet, where its output goes, and
// the program's accounts, client factory and result-code messages. A command reads its options and
// positional words from it, then insists that nothing is left.
class CliSession
{
public:
    using Json = nlohmann::ordered_json;

    CliSession(QStringList arguments, std::shared_ptr<Config> config, QTextStream& out, QTextStream& err,
               QTextStream& in);
    ~CliSession();

    Config& config() { return *_config; }
    VezOreClientFactory& factory() { return *_factory; }
    ResultCodeProvider& resultCodes() { return *_resultCodes; }
    QTextStream& in() { return _in; }
    QTextStream& out() { return _out; }
    QTextStream& err() { return _err; }

    // The command word, e.g. "hold"; empty before the dispatcher has read it.
    const QString& command() const { return _command; }
    void setCommand(QString command) { _command = std::move(command); }
    void setJson(bool json) { _json = json; }
    bool json() const { return _json; }
    void setAccountName(QString name) { _accountName = std::move(name); }
    // Whether the call chose its account (--account).
    bool accountChosen() const { return _accountName.has_value(); }

    // The words of the call.
    bool hasArguments() const { return !_arguments.isEmpty(); }
    const QString& nextArgument() const { return _arguments.first(); }
    QString takeWord();
    // "NAME VALUE" anywhere in the rest; a name without value is a usage error.
    std::optional<QString> takeOption(const QString& name);
    QStringList takeRepeatedOption(const QString& name);
    bool takeFlag(const QString& name);
    // An option with an integer value of at least `minimum`, or `fallback` when it is not given.
    int takeNumber(const QString& name, int fallback, int minimum);
    // The first word that is no option ("-" counts as a word); a usage error naming `what` when there is
    // none.
    QString takePositional(const QString& what);
    // The words that are no options, all that are left.
    QStringList takePositionals();
    // The job id the command works on (a positional word); a job the service does not know then ends
    // the call with exit code 2 and "Der Auftrag {id} wurde nicht gefunden.".
    QString takeJobId();
    const std::optional<QString>& jobId() const { return _jobId; }
    static QString jobNotFound(const QString& id);
    void expectNoMore();
    // With "--help" among the words: prints the usage text and returns true.
    bool helpRequested(const QString& usage);

    // Outside text (service answers, stored account names, the call's own words) as the terminal gets it:
    // C0 and C1 control characters and DEL as "\xNN", so that no escape sequence reaches the terminal and
    // no line break or tab in the text starts a line or column of its own.
    static QString shown(const QString& text);
    // The same for a message of several lines: its line breaks are kept.
    static QString shownLines(const QString& text);

    // A line of the plain output, shown as by shown(); nothing with --json.
    void print(const QString& line);
    // A line of columns, each shown as by shown(), separated by tabs; nothing with --json.
    void printColumns(const QStringList& columns);
    // The JSON document of the output; nothing without --json.
    void emitJson(Json document);

    // The account chosen with --account, else the default account (the first).
    ApiAccountPtr account() const;
    // The client for account().
    Client client() const;
    // The same, with its account.
    AccountClient accountClient() const;
    // Sends the job with the client (JobSender: the submission, then the journal entry) and prints its
    // id; a journal that cannot take the entry is reported on standard error, the call goes on as a
    // success. A document that cannot be read ends the call as a usage error.
    QCoro::Task<SubmittedJob> send(JobSubmission submission, AccountClient client);
    // The send journal and the own contacts beside the account store.
    QString journalPath() const;
    QString contactsPath() const;

private:
    QStringList _arguments;
    QString _command;
    std::shared_ptr<Config> _config;
    std::unique_ptr<VezOreClientFactory> _factory;
    std::unique_ptr<ResultCodeProvider> _resultCodes;
    QTextStream& _out;
    QTextStream& _err;
    QTextStream& _in;
    bool _json = false;
    std::optional<QString> _accountName;
    std::optional<QString> _jobId;
};
