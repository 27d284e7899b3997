#pragma once

#include "utils/exception.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>

// Runs a coroutine to its end inside the test's event loop and hands back its result or rethrows its
// failure. QCoro::waitFor would hang on a failing task.
namespace TestSupport {
namespace detail {
struct Completion
{
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;

    void finish()
    {
        done = true;
        loop.quit();
    }
};

template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T>* value, Completion* completion)
{
    try
    {
        value->emplace(co_await std::move(task));
    }
    catch (...)
    {
        completion->error = std::current_exception();
    }
    completion->finish();
}

inline QCoro::Task<void> capture(QCoro::Task<void> task, Completion* completion)
{
    try
    {
        co_await std::move(task);
    }
    catch (...)
    {
        completion->error = std::current_exception();
    }
    completion->finish();
}

inline void waitFor(Completion& completion, int timeoutMs)
{
    if (!completion.done)
    {
        QTimer::singleShot(timeoutMs, &completion.loop, &QEventLoop::quit);
        completion.loop.exec();
    }
    if (!completion.done)
        throw std::runtime_error("the task did not complete in time");
    if (completion.error)
        std::rethrow_exception(completion.error);
}
} // namespace detail

template <typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    detail::Completion completion;
    std::optional<T> value;
    auto runner = detail::capture(std::move(task), &value, &completion);
    detail::waitFor(completion, timeoutMs);
    return std::move(*value);
}

inline void awaitTask(QCoro::Task<void> task, int timeoutMs = 10000)
{
    detail::Completion completion;
    auto runner = detail::capture(std::move(task), &completion);
    detail::waitFor(completion, timeoutMs);
}

// The text form of the failure a task ends with, or an empty text when it succeeds.
template <typename T>
QString failureOf(QCoro::Task<T> task, int timeoutMs = 10000)
{
    try
    {
        awaitTask(std::move(task), timeoutMs);
    }
    catch (const std::exception& error)
    {
        return errorText(error);
    }
    return QString();
}
} // namespace TestSupport
