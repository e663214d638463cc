#pragma once
// Work that arrives in bursts (a teammate's bulk edit is dozens of realtime
// events read from the socket in one go) runs in order, but no more than a
// budget of it per turn of the event loop: the rest waits for the next turn,
// so the window paints and takes keys between.

#include <QElapsedTimer>
#include <QObject>
#include <chrono>
#include <deque>
#include <functional>

namespace core {

class PacedQueue : public QObject {
public:
    explicit PacedQueue(std::chrono::milliseconds budget, QObject* parent = nullptr)
        : QObject(parent), budget_(budget) {}

    // Runs `job` now when this turn's budget allows and nothing waits before it; later otherwise.
    void push(std::function<void()> job);
    // Drops what waits.
    void clear() { waiting_.clear(); }

private:
    void run();
    void nextTurn();

    std::chrono::milliseconds budget_;
    std::deque<std::function<void()>> waiting_;
    QElapsedTimer turn_;     // since the first job of this turn
    bool turnOpen_ = false;  // a call at the next turn closes it
    bool running_ = false;
};

}  // namespace core
