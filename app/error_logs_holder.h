#pragma once
#include <QStringList>

#include "core/state_holder.h"

namespace app {

// The error messages the operator can open from the window's frame, oldest
// first, for this run only. Every change publishes a new list.
class ErrorLogsHolder : public core::StateHolder<QStringList> {
public:
    explicit ErrorLogsHolder(QObject* parent = nullptr) : StateHolder(QStringList{}, parent) {}
    void save(const QString& message) {
        QStringList next = state();
        next.push_back(message);
        emitState(std::move(next));
    }
    void clear() { emitState(QStringList{}); }
};

}  // namespace app
