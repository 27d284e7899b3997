/*
 * Runs coroutine tasks so that an exception leaving them is caught and becomes a handler call, a
 * log line or a failed Outcome.
 */
#include "utils/async_task.h"

#include "utils/log.h"

namespace {
// Both parameters are taken by value, so they live on in the coroutine's frame after runDetached
// has returned.
QCoro::Task<void> reportFailures(QCoro::Task<void> task, FailureHandler onFailure)
{
    try
    {
        co_await std::move(task);
    }
    catch (...)
    {
        const std::exception_ptr failure = std::current_exception();
        if (onFailure)
            onFailure(failure);
        else
            Log::c(errorText(failure));
    }
}
} // namespace

void runDetached(QCoro::Task<void> task, FailureHandler onFailure)
{
    // The wrapper catches everything, so dropping its handle loses nothing.
    [[maybe_unused]] auto detached = reportFailures(std::move(task), std::move(onFailure));
}

QCoro::Task<Outcome<void>> captured(QCoro::Task<void> task)
{
    std::exception_ptr failure;
    try
    {
        co_await std::move(task);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    if (failure)
        co_return Outcome<void>::failed(std::move(failure));
    co_return Outcome<void>();
}
