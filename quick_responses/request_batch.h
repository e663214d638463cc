#pragma once
// A batch of requests of one kind, waited for in portions.
//
// The requests are started in order and kept at most `maxInFlight` at a time,
// the next one starting as soon as one completes: the network layer runs only
// a few connections per host anyway, and a request parked in its queue would
// otherwise use up its own deadline before it is even sent.

#include <QCoro/QCoroTask>
#include <QList>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qr {

// The sizes of the portions `count` requests are waited for in: portions of
// `portionSize` while more than that remain, then one with the rest (0 to
// `portionSize`).
inline QList<int> portionSizes(int count, int portionSize) {
    QList<int> sizes;
    int from = 0;
    do {
        const int to = count - from > portionSize ? from + portionSize : count;
        sizes.push_back(to - from);
        from = to;
    } while (from < count);
    return sizes;
}

template <class T>
class RequestBatch : public std::enable_shared_from_this<RequestBatch<T>> {
public:
    using Make = std::function<QCoro::Task<T>(int index)>;
    using OnSuccess = std::function<void(int index, const T& value)>;
    using EveryCallback = std::function<void(const T& value)>;

    // Starts the requests. `onSuccess` runs for every request that succeeds,
    // as it completes.
    static std::shared_ptr<RequestBatch> start(int count, int maxInFlight, Make make, OnSuccess onSuccess = {}) {
        auto batch = std::shared_ptr<RequestBatch>(new RequestBatch(count, maxInFlight, std::move(make),
                                                                    std::move(onSuccess)));
        batch->startMore();
        return batch;
    }

    int count() const { return int(slots_.size()); }
    int started() const { return next_; }

    // Waits for the requests portion by portion. With `every`, it runs once
    // for each successful request of a portion: at once for those already
    // completed (in order), then for the others as they complete. A failed
    // portion fails with its earliest failure; later portions are neither
    // waited for nor given `every`, and no further request is started.
    QCoro::Task<> loadByPortions(int portionSize, EveryCallback every = {}) {
        const auto self = this->shared_from_this();
        const int n = count();
        int from = 0;
        do {
            const int to = n - from > portionSize ? from + portionSize : n;
            if (every) {
                callback_ = every;
                callbackFrom_ = from;
                callbackTo_ = to;
                for (int i = from; i < to; ++i)
                    if (slots_[i].done && slots_[i].value) every(*slots_[i].value);
            }
            waitFrom_ = from;
            waitTo_ = to;
            pending_ = 0;
            for (int i = from; i < to; ++i)
                if (!slots_[i].done) ++pending_;
            co_await PortionAwaiter{this};
            waitFrom_ = waitTo_ = 0;
            callback_ = {};
            callbackFrom_ = callbackTo_ = 0;
            const Slot* firstFailure = nullptr;
            for (int i = from; i < to; ++i)
                if (slots_[i].error && (!firstFailure || slots_[i].sequence < firstFailure->sequence))
                    firstFailure = &slots_[i];
            if (firstFailure) {
                stopped_ = true;
                std::rethrow_exception(firstFailure->error);
            }
            from = to;
        } while (from < n);
    }

private:
    struct Slot {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        quint64 sequence = 0;
    };

    struct PortionAwaiter {
        RequestBatch* batch;
        bool await_ready() const noexcept { return batch->pending_ == 0; }
        void await_suspend(std::coroutine_handle<> h) noexcept { batch->waiter_ = h; }
        void await_resume() const noexcept {}
    };

    RequestBatch(int count, int maxInFlight, Make make, OnSuccess onSuccess)
        : slots_(size_t(count)), maxInFlight_(maxInFlight > 0 ? maxInFlight : 1), make_(std::move(make)),
          onSuccess_(std::move(onSuccess)) {}

    void startMore() {
        // A request that completes at once calls back in here: the outer loop goes on.
        if (starting_) return;
        starting_ = true;
        while (!stopped_ && next_ < count() && inFlight_ < maxInFlight_) {
            const int i = next_++;
            ++inFlight_;
            run(this->shared_from_this(), i);
        }
        starting_ = false;
    }

    static QCoro::Task<> run(std::shared_ptr<RequestBatch> self, int index) {
        std::exception_ptr error;
        std::optional<T> value;
        try {
            value.emplace(co_await self->make_(index));
        } catch (...) {
            error = std::current_exception();
        }
        self->complete(index, std::move(value), error);
    }

    void complete(int index, std::optional<T> value, std::exception_ptr error) {
        Slot& slot = slots_[index];
        slot.done = true;
        slot.sequence = ++sequence_;
        slot.error = error;
        slot.value = std::move(value);
        --inFlight_;
        if (slot.value) {
            if (onSuccess_) onSuccess_(index, *slot.value);
            if (callback_ && index >= callbackFrom_ && index < callbackTo_) callback_(*slot.value);
        }
        startMore();
        if (index >= waitFrom_ && index < waitTo_ && pending_ > 0 && --pending_ == 0 && waiter_) {
            auto waiter = std::exchange(waiter_, {});
            waiter.resume();
        }
    }

    std::vector<Slot> slots_;
    int maxInFlight_;
    Make make_;
    OnSuccess onSuccess_;
    int next_ = 0;
    int inFlight_ = 0;
    bool starting_ = false;
    bool stopped_ = false;
    quint64 sequence_ = 0;
    int waitFrom_ = 0;
    int waitTo_ = 0;
    int pending_ = 0;
    std::coroutine_handle<> waiter_;
    EveryCallback callback_;
    int callbackFrom_ = 0;
    int callbackTo_ = 0;
};

}  // namespace qr
