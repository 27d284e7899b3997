/*
 * Each call becomes a Request that _run appends to the list and then suspends on through Gate,
 * which stores the coroutine handle in it. answer() and fail() fill in the outcome and resume that
 * handle, so the caller's continuation runs inside them, before they return. What function()
 * returns captures this object and must not be called after it is gone.
 */
#pragma once

#include "vezOre/vezore_exception.h"

#include <QCoroTask>
#include <QList>
#include <QTest>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace TestSupport {

// A service call whose answers the test hands out one by one, in any order: each call is recorded with
// its argument and stays suspended until the test answers or fails it.
template <typename Argument, typename Result>
class HeldAnswers
{
public:
    struct Request
    {
        Argument argument;
        std::coroutine_handle<> waiting;
        std::optional<Result> result;
        std::exception_ptr failure;
    };

    HeldAnswers() = default;
    HeldAnswers(const HeldAnswers&) = delete;
    HeldAnswers& operator=(const HeldAnswers&) = delete;

    ~HeldAnswers()
    {
        // Calls left open end as failures, so that nothing suspended outlives the test.
        for (const auto& request : std::as_const(_requests))
        {
            // Finished requests stay in the list with an empty handle and are passed over.
            if (request->waiting)
                fail(request.get(), std::make_exception_ptr(ConnectionException(QStringLiteral("closed"))));
        }
    }

    std::function<QCoro::Task<Result>(Argument)> function()
    {
        return [this](Argument argument) { return _run(std::move(argument)); };
    }

    qsizetype count() const { return _requests.size(); }
    qsizetype openCount() const
    {
        return std::count_if(_requests.begin(), _requests.end(),
                             [](const auto& request) { return bool(request->waiting); });
    }
    Request* at(qsizetype index) const { return _requests.at(index).get(); }
    Request* last() const { return _requests.last().get(); }

    static void answer(Request* request, Result result)
    {
        request->result = std::move(result);
        _resume(request);
    }
    static void fail(Request* request, std::exception_ptr failure)
    {
        request->failure = std::move(failure);
        _resume(request);
    }

private:
    struct Gate
    {
        Request* request;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { request->waiting = handle; }
        void await_resume() const noexcept {}
    };

    static void _resume(Request* request)
    {
        QVERIFY(request->waiting);
        // The handle is cleared before resuming, so the resumed code already sees this request as
        // no longer open, and a second answer stops at the check above.
        std::exchange(request->waiting, {}).resume();
    }

    QCoro::Task<Result> _run(Argument argument)
    {
        // The list and the coroutine share the request, so pointers from at() and last() stay
        // valid while the list grows.
        auto request = std::make_shared<Request>();
        request->argument = std::move(argument);
        _requests.append(request);
        co_await Gate{request.get()};
        // After fail() the result is still empty, so the failure has to be looked at first.
        if (request->failure)
            std::rethrow_exception(request->failure);
        co_return std::move(*request->result);
    }

    QList<std::shared_ptr<Request>> _requests;
};

} // namespace TestSupport
