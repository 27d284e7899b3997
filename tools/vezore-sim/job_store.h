#pragma once

#include "sim_job.h"

#include <QDateTime>
#include <QString>

#include <deque>

namespace VezOreSim {

class ResultCodeTable;

// All fax jobs of the service and the way they move on with the simulated clock:
// scheduling → scheduled after schedulingSeconds; scheduled → processing at "timeToSend"; while processing
// one recipient after the other is dialled, one every deliverySeconds; when every recipient has a result
// the job is finished, or error when no delivery succeeded. A document that is not a PDF fails when
// sending starts, with result code 300 for the job and all its recipients. Halted and locked jobs stand
// still; finished, error and canceled are final.
class JobStore
{
public:
    static constexpr qint64 schedulingSeconds = 10;
    static constexpr qint64 deliverySeconds = 30;

    explicit JobStore(const ResultCodeTable& codes) : _codes(codes) {}

    // Takes the job in with the next id (when it has none) and the next place in the order of arrival,
    // and brings it up to now.
    SimJob& add(SimJob job, const QDateTime& now);
    SimJob* find(const QString& id);
    const std::deque<SimJob>& jobs() const { return _jobs; }

    void advanceTo(const QDateTime& now);

    // The state changes a client may ask for. False, and the job unchanged, when its status forbids it:
    // hold needs scheduling, scheduled or processing; resume needs halted; cancel needs a job that is
    // neither final nor locked.
    bool hold(SimJob& job);
    bool resume(SimJob& job, const QDateTime& now);
    bool cancel(SimJob& job);

    // The result code with which a delivery to the number ends, decided by its digits so that tests and
    // demos can choose outcomes: fewer than seven digits give 106 (number incomplete); a number whose
    // last digit is not 0 is delivered (0); one ending in 0 fails with the code picked by its
    // next-to-last digit from 100, 101, 102, 103, 104, 105, 107, 108, 110, 405 (…00 is busy, …10 no
    // answer, …90 given up).
    static int deliveryResultFor(const QString& faxNumber);

private:
    void _advance(SimJob& job, const QDateTime& now);
    void _step(SimJob& job);
    void _conclude(SimJob& job);

    const ResultCodeTable& _codes;
    std::deque<SimJob> _jobs;
    qint64 _nextId = 240001;
    qint64 _nextSequence = 1;
};

} // namespace VezOreSim
