#pragma once

#include "utils/exception.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// Starts a coroutine from a slot. Nobody awaits it, so every failure that leaves it is handed to
// `onFailure` (by default a critical log line) instead of being lost.
using FailureHandler = std::function<void(std::exception_ptr)>;
void runDetached(QCoro::Task<void> task, FailureHandler onFailure = {});

// How an awaited task ended: with its value, or with a failure and the failure's text as dialogs show it
// in their details. True when the task succeeded; the value is there only then.
template <typename T>
class Outcome;

template <>
class Outcome<void>
{
public:
    Outcome() = default;
    static Outcome failed(std::exception_ptr failure) { return Outcome(std::move(failure)); }

    explicit operator bool() const { return !_failure; }
    const std::exception_ptr& failure() const { return _failure; }
    const QString& failureText() const { return _failureText; }

protected:
    explicit Outcome(std::exception_ptr failure)
        : _failure(std::move(failure)), _failureText(_failure ? errorText(_failure) : QString())
    {
    }

private:
    std::exception_ptr _failure;
    QString _failureText;
};

template <typename T>
class Outcome : public Outcome<void>
{
public:
    explicit Outcome(T value) : _value(std::move(value)) {}
    static Outcome failed(std::exception_ptr failure) { return Outcome(std::move(failure)); }

    T& value() { return *_value; }
    const T& value() const { return *_value; }
    T& operator*() { return *_value; }
    const T& operator*() const { return *_value; }
    T* operator->() { return &*_value; }
    const T* operator->() const { return &*_value; }

private:
    explicit Outcome(std::exception_ptr failure) : Outcome<void>(std::move(failure)) {}

    std::optional<T> _value;
};

// Awaits the task and hands back how it ended instead of letting its failure travel on, so that a
// screen reads: await, check that it is still there (a QPointer to itself), then show the value or the
// failure text.
template <typename T>
QCoro::Task<Outcome<T>> captured(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr failure;
    try
    {
        value.emplace(co_await std::move(task));
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    if (failure)
        co_return Outcome<T>::failed(std::move(failure));
    co_return Outcome<T>(std::move(*value));
}

QCoro::Task<Outcome<void>> captured(QCoro::Task<void> task);

// The same for a task still to be made by `function(args...)`: a failure while making it (a call that
// refuses its arguments before it starts) counts as the task's failure.
template <typename Function, typename... Args>
auto captured(Function function, Args... args)
    -> QCoro::Task<Outcome<typename std::invoke_result_t<Function&, Args&&...>::value_type>>
{
    using Result = typename std::invoke_result_t<Function&, Args&&...>::value_type;
    std::optional<QCoro::Task<Result>> task;
    std::exception_ptr failure;
    try
    {
        task.emplace(std::invoke(function, std::move(args)...));
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    if (failure)
        co_return Outcome<Result>::failed(std::move(failure));
    co_return co_await captured(std::move(*task));
}
