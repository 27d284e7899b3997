#pragma once

#include "providers/api_account.h"
#include "sending/job_submission.h"
#include "sending/send_journal.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class Clock;
class VezOreClientFactory;
struct AccountClient;

// What became of a job the service accepted: its journal entry, and why the journal could not take it
// (absent when it did).
struct SendOutcome
{
    JournalEntry entry;
    std::optional<QString> journalFailure;
};

// Sends a fax job and keeps what belongs to it: the submission, then the entry in the send journal. The
// "Versenden" tab, `brevimo-cli send` and `brevimo-cli resend` send through it. It is no widget: a window
// owns one and learns from its signal that a job went out, whatever became of the tab that sent it, and
// the steps after the service's acceptance run on also when the sender itself goes meanwhile.
class JobSender : public QObject
{
    Q_OBJECT

public:
    // Writes to the journal at `journalPath` (none when it is empty).
    explicit JobSender(QString journalPath, QObject* parent = nullptr);

    // The clock that tells the time of acceptance (the system's by default).
    void setClock(std::shared_ptr<const Clock> clock) { _clock = std::move(clock); }

    // Submits the job with the account's client. Once the service has accepted it, accepted() is emitted,
    // then the entry is written to the journal on a worker (another process may be writing to it). A job
    // that was not accepted fails the task as JobSubmission::submit does, and nothing is written.
    QCoro::Task<SendOutcome> send(JobSubmission submission, AccountClient client);
    // The same with a client made here for the account: an account whose key cannot be read fails the task
    // like a refused request.
    QCoro::Task<SendOutcome> send(JobSubmission submission, const VezOreClientFactory& clients, ApiAccountPtr account);

Q_SIGNALS:
    // The service accepted the job (its journal entry not written yet).
    void accepted(const JournalEntry& entry, const ApiAccountPtr& account);

private:
    QString _journalPath;
    std::shared_ptr<const Clock> _clock;
};
