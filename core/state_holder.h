#pragma once
// A state holder: one current state, announced to listeners on every emit.
// Screens follow `changed()`; plain code adds listeners that get the new state.
// Every emit is announced, even when the new state equals the old one: states
// are new values, as in a stream of events.

#include <QList>
#include <QObject>
#include <functional>
#include <utility>

namespace core {

class StateHolderBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Ends the holder: no more states are announced.
    virtual void close() { closed_ = true; }
    bool isClosed() const { return closed_; }

signals:
    void changed();

protected:
    bool closed_ = false;
};

template <class State>
class StateHolder : public StateHolderBase {
public:
    using Listener = std::function<void(const State&)>;

    explicit StateHolder(State initial, QObject* parent = nullptr)
        : StateHolderBase(parent), state_(std::move(initial)) {}

    const State& state() const { return state_; }

    int addListener(Listener l) {
        const int id = nextId_++;
        listeners_.push_back({id, std::move(l)});
        return id;
    }
    void removeListener(int id) {
        listeners_.removeIf([id](const auto& e) { return e.first == id; });
    }

    void emitState(State s) {
        if (closed_) return;
        state_ = std::move(s);
        const auto snapshot = listeners_;
        for (const auto& [id, l] : snapshot) l(state_);
        emit changed();
    }

private:
    State state_;
    QList<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
};

}  // namespace core
