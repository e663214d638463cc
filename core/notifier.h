#pragma once
// A holder of one current value. Setting a value that differs from the current
// one calls every listener synchronously, in the order they were added.
// For values held by shared pointer, "differs" is pointer identity.

#include <QList>
#include <functional>
#include <utility>

namespace core {

template <class T>
class Notifier {
public:
    using Listener = std::function<void()>;

    explicit Notifier(T initial = T{}) : value_(std::move(initial)) {}
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    const T& value() const { return value_; }

    void setValue(T v) {
        if (v == value_) return;
        value_ = std::move(v);
        notify();
    }

    // Returns a handle for removeListener.
    int addListener(Listener l) {
        const int id = nextId_++;
        listeners_.push_back({id, std::move(l)});
        return id;
    }
    void removeListener(int id) {
        listeners_.removeIf([id](const auto& e) { return e.first == id; });
    }
    qsizetype listenerCount() const { return listeners_.size(); }

private:
    void notify() {
        // A listener may add or remove listeners: call the ones present now.
        const auto snapshot = listeners_;
        for (const auto& [id, l] : snapshot) l();
    }

    T value_;
    QList<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
};

}  // namespace core
