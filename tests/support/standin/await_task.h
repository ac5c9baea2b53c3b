#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>

namespace tovrin::test {

namespace detail {

template <class T, class Result>
QCoro::Task<void> runCapturing(QCoro::Task<T> task, Result *result, std::exception_ptr *error, bool *done,
                               QEventLoop *loop) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            result->emplace(co_await task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

} // namespace detail

// Runs the event loop until `task` completes and gives its value, or rethrows what it threw.
// (QCoro::waitFor never returns when the task throws.)
template <class T>
T awaitTask(QCoro::Task<T> &&task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    using Result = std::conditional_t<std::is_void_v<T>, std::optional<int>, std::optional<T>>;
    Result result;
    auto runner = detail::runCapturing<T, Result>(std::move(task), &result, &error, &done, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace tovrin::test
