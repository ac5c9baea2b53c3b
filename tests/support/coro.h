#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace tovrin::test {

// QCoro::waitFor never returns when the task throws; this runs the task to its end and rethrows
// its exception in the test instead.
template <class T>
T await(QCoro::Task<T> task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto wrapper = [](QCoro::Task<T> t, std::exception_ptr &e) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
                e = std::current_exception();
            }
        };
        QCoro::waitFor(wrapper(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        auto wrapper = [](QCoro::Task<T> t, std::exception_ptr &e) -> QCoro::Task<std::optional<T>> {
            try {
                co_return co_await std::move(t);
            } catch (...) {
                e = std::current_exception();
                co_return std::nullopt;
            }
        };
        std::optional<T> result = QCoro::waitFor(wrapper(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

} // namespace tovrin::test
