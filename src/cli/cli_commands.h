#pragma once

#include <QCoroTask>

class CliSession;

// The commands of the command-line front end, each reading the rest of the call from the session. The
// dispatcher (CliApp) has read the global options and the command word, and loaded the accounts.

// accounts [add KEY|- | remove NAME | set NAME …]
QCoro::Task<void> runAccountsCommand(CliSession& session);
// check-version
QCoro::Task<void> runCheckVersionCommand(CliSession& session);
// jobs [--search TEXT] [--all] [--offset N]
QCoro::Task<void> runJobsCommand(CliSession& session);
// recipients JOB [--all]
QCoro::Task<void> runRecipientsCommand(CliSession& session);
// hold|resume|cancel JOB, by the session's command word
QCoro::Task<void> runJobStateCommand(CliSession& session);
// preview JOB -o FILE
QCoro::Task<void> runPreviewCommand(CliSession& session);
// addresses [--query TEXT]
QCoro::Task<void> runAddressesCommand(CliSession& session);
// send FILE.pdf --to NUMBER … [--to-file FILE|-] [--title TEXT] [--at TIME] [--wait …]
QCoro::Task<void> runSendCommand(CliSession& session);
// journal [--json]
QCoro::Task<void> runJournalCommand(CliSession& session);
// resend JOB [--all] [--at TIME]
QCoro::Task<void> runResendCommand(CliSession& session);
// contacts [--json] | contacts import FILE [--dry-run] | contacts export FILE | contacts remove NUMBER
QCoro::Task<void> runContactsCommand(CliSession& session);
// report JOB [-o FILE]
QCoro::Task<void> runReportCommand(CliSession& session);
