/*
 * Keeps the fax jobs and plays their life forward in steps that each have a due time. add(),
 * advanceTo() and resume() all end in _advance(), which runs _step() until the next step lies in
 * the future or the status no longer moves; _conclude() settles the outcome. Nothing here reads a
 * real clock: time comes in as now, and a step counts from its own due time, so one long jump
 * gives the same results as many short ones.
 */
#include "job_store.h"

#include "result_code_table.h"
#include "sim_address.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace VezOreSim {

namespace {
// The result code of a document that could not be turned into a fax.
constexpr int conversionFailed = 300;

bool isMoving(JobStatus status)
{
    return status == JobStatus::scheduling || status == JobStatus::scheduled || status == JobStatus::processing;
}
} // namespace

// A next step set by the caller is kept, so a job can enter in the middle of its life. The
// returned reference stays valid when more jobs are added, because appending to a deque does not
// move its elements.
SimJob& JobStore::add(SimJob job, const QDateTime& now)
{
    if (job.id.isEmpty())
        job.id = QString::number(_nextId++);
    job.sequence = _nextSequence++;
    if (!job.nextStepAt.isValid())
        job.nextStepAt = job.createTime.addSecs(schedulingSeconds);
    _jobs.push_back(std::move(job));
    SimJob& added = _jobs.back();
    _advance(added, now);
    return added;
}

SimJob* JobStore::find(const QString& id)
{
    const auto it = std::find_if(_jobs.begin(), _jobs.end(), [&id](const SimJob& job) { return job.id == id; });
    return it == _jobs.end() ? nullptr : &*it;
}

void JobStore::advanceTo(const QDateTime& now)
{
    for (SimJob& job : _jobs)
        _advance(job, now);
}

bool JobStore::hold(SimJob& job)
{
    if (!isMoving(job.status))
        return false;
    // resume() needs this status to know where to go on.
    job.statusBeforeHold = job.status;
    job.status = JobStatus::halted;
    return true;
}

bool JobStore::resume(SimJob& job, const QDateTime& now)
{
    if (job.status != JobStatus::halted)
        return false;
    job.status = job.statusBeforeHold;
    // The time that passed while halted is not made up for: the next step comes at the earliest now,
    // and a job that was sending dials its next recipient one interval after the resume.
    if (job.status == JobStatus::processing)
        job.nextStepAt = now.addSecs(deliverySeconds);
    else
        job.nextStepAt = std::max(job.nextStepAt, now);
    // A scheduled job whose send time passed while it was halted starts sending right here.
    _advance(job, now);
    return true;
}

// A halted job can be canceled too. Results that recipients already have are left as they are.
bool JobStore::cancel(SimJob& job)
{
    if (job.isFinal() || job.status == JobStatus::locked)
        return false;
    job.status = JobStatus::canceled;
    return true;
}

int JobStore::deliveryResultFor(const QString& faxNumber)
{
    QString digits = normalizePhoneNumber(faxNumber);
    digits.remove(u'+');
    if (digits.size() < 7)
        return 106;
    if (digits.back() != u'0')
        return 0;
    // One entry for each digit from 0 to 9: 0891234560 ends in 0 with a 6 before it, so it fails
    // with 107. The check for seven digits above makes the next-to-last position exist.
    static constexpr int failures[] = {100, 101, 102, 103, 104, 105, 107, 108, 110, 405};
    return failures[digits.at(digits.size() - 2).digitValue()];
}

// For a job created at 12:00:00 with two recipients and no later send time, the steps fall at
// 12:00:10 (scheduled, then processing), 12:00:40 (first result) and 12:01:10 (second result and
// end).
void JobStore::_advance(SimJob& job, const QDateTime& now)
{
    while (isMoving(job.status) && job.nextStepAt <= now)
        _step(job);
}

void JobStore::_step(SimJob& job)
{
    const QDateTime at = job.nextStepAt;
    switch (job.status)
    {
    case JobStatus::scheduling:
        job.status = JobStatus::scheduled;
        // A send time already past must not pull the due time backwards.
        job.nextStepAt = std::max(job.timeToSend, at);
        return;
    case JobStatus::scheduled:
        // A job without any document is let through; only content that lacks the PDF signature
        // fails.
        if (!job.document.isEmpty() && !job.document.startsWith("%PDF-"))
        {
            job.status = JobStatus::error;
            job.errorCode = conversionFailed;
            for (SimRecipient& recipient : job.recipients)
            {
                recipient.resultCode = conversionFailed;
                recipient.resultText = _codes.serviceText(conversionFailed);
                recipient.senderTime = at;
            }
            return;
        }
        job.status = JobStatus::processing;
        job.nextStepAt = at.addSecs(deliverySeconds);
        return;
    case JobStatus::processing:
    {
        const auto pending = std::find_if(job.recipients.begin(), job.recipients.end(),
                                          [](const SimRecipient& recipient) { return !recipient.hasResult(); });
        if (pending != job.recipients.end())
        {
            const int code = deliveryResultFor(pending->faxNumber);
            pending->resultCode = code;
            pending->resultText = code == 0 ? u"OK"_s : _codes.serviceText(code);
            pending->senderTime = at;
        }
        const bool allDone = std::all_of(job.recipients.cbegin(), job.recipients.cend(),
                                         [](const SimRecipient& recipient) { return recipient.hasResult(); });
        if (allDone)
            _conclude(job);
        else
            job.nextStepAt = at.addSecs(deliverySeconds);
        return;
    }
    default:
        return;
    }
}

// One delivery is enough for finished, even beside failures. If all failed, the job takes the code
// of the first recipient in the list: 101 and 103 give 101. A job without recipients counts as
// finished.
void JobStore::_conclude(SimJob& job)
{
    const auto firstFailure = std::find_if(job.recipients.cbegin(), job.recipients.cend(),
                                           [](const SimRecipient& recipient) { return recipient.resultCode != 0; });
    const bool anyDelivered = std::any_of(job.recipients.cbegin(), job.recipients.cend(),
                                          [](const SimRecipient& recipient) { return recipient.resultCode == 0; });
    if (anyDelivered || firstFailure == job.recipients.cend())
    {
        job.status = JobStatus::finished;
        job.errorCode.reset();
    }
    else
    {
        job.status = JobStatus::error;
        job.errorCode = firstFailure->resultCode;
    }
}

} // namespace VezOreSim
