#pragma once

#include <QCoroTask>
#include <QStringList>
#include <QTextStream>

#include <memory>

class CliSession;
class Config;

// The command-line front end: the program's accounts and fax service client for scripts. It reads the
// global options and the command word, hands the rest to the command (cli_commands.h) and turns every
// failure into its text on standard error and its exit code (CliExitCode).
class CliApp
{
public:
    CliApp(QStringList arguments, std::shared_ptr<Config> config, QTextStream& out, QTextStream& err, QTextStream& in);
    ~CliApp();

    QCoro::Task<int> run();

    // Whether the call's command draws a document (the send report), which needs the fonts of a
    // QGuiApplication; the others run on a QCoreApplication.
    static bool drawsDocuments(const QStringList& arguments);

private:
    QCoro::Task<void> _dispatch();

    std::unique_ptr<CliSession> _session;
    QTextStream& _out;
    QTextStream& _err;
};
