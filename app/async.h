#pragma once
// Running work detached inside the guarded zone: no exception ever escapes
// into Qt's event loop; every failure reaches the one error handler.

#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <utility>

// g++ 12 moves from a data member named in `co_return member;`: return a copy
// (`co_return T(member);`) instead.

namespace app {

// The handler every uncaught failure ends in (the start-up wrapper's by default).
void handleError(std::exception_ptr error) noexcept;
using ErrorHandler = std::function<void(std::exception_ptr)>;
// Replaces the handler (tests); an empty function restores the default.
void setErrorHandler(ErrorHandler handler);

namespace detail {
template <class T>
QCoro::Task<> guarded(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        handleError(std::current_exception());
    }
}
}  // namespace detail

// Starts `task` without waiting for it; its failure goes to the handler.
template <class T>
void spawn(QCoro::Task<T> task) {
    // QCoro tasks run eagerly and free themselves when done, so the wrapper
    // may be dropped here.
    detail::guarded(std::move(task));
}

// Runs a callback from a signal or timer; its failure goes to the handler.
template <class F>
void guard(F&& f) noexcept {
    try {
        std::forward<F>(f)();
    } catch (...) {
        handleError(std::current_exception());
    }
}

}  // namespace app
