#pragma once

#include "utils/exception.h"
#include "vezOre/models/fax_job.h"
#include "vezOre/models/fax_job_recipient.h"

#include <QCoroTask>
#include <QStringList>
#include <QTextStream>

#include <memory>
#include <nlohmann/json.hpp>

class Config;
class ResultCodeProvider;
class VezOreClientFactory;
class Client;

// The command-line front end: the program's accounts and fax service client for scripts.
// Exit codes: 0 success, 1 service or connection failure, 2 usage or input error, 3 the service refused
// the account, 4 a followed job has failed recipients or was not done in time.
class CliApp
{
public:
    enum ExitCode
    {
        success = 0,
        serviceFailure = 1,
        usageError = 2,
        accountRefused = 3,
        jobFailed = 4,
    };

    // A failure with the exit code it ends the run with.
    class Failure : public Exception
    {
    public:
        Failure(int exitCode, QString message) : Exception(std::move(message)), _exitCode(exitCode) {}
        int exitCode() const { return _exitCode; }

    private:
        int _exitCode;
    };

    CliApp(QStringList arguments, std::shared_ptr<Config> config, QTextStream& out, QTextStream& err, QTextStream& in);
    ~CliApp();

    QCoro::Task<int> run();

private:
    QCoro::Task<void> _dispatch();
    QCoro::Task<void> _accounts();
    QCoro::Task<void> _checkVersion();
    QCoro::Task<void> _jobs();
    QCoro::Task<void> _recipients();
    QCoro::Task<void> _setState();
    QCoro::Task<void> _preview();
    QCoro::Task<void> _addresses();
    QCoro::Task<void> _send();
    QCoro::Task<bool> _wait(const Client& client, FaxJob job, int timeoutSeconds, int pollSeconds);

    Client _client() const;
    QString _takeCommandWord();
    std::optional<QString> _takeOption(const QString& name);
    QStringList _takeRepeatedOption(const QString& name);
    bool _takeFlag(const QString& name);
    int _takeNumber(const QString& name, int fallback, int minimum);
    QString _takePositional(const QString& what);
    void _expectNoMore();
    bool _helpRequested(const QString& usage);
    void _print(const QString& line);
    void _emitJson(nlohmann::ordered_json document);
    // The recipient's outcome: "OK", the German message for its code, the service's text, or
    // "wird eingeplant" while it has none (the job's state is not known here).
    QString _resultText(const FaxJobRecipient& recipient) const;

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
};
