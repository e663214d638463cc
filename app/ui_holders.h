#pragma once
// The shared holders of the UI shell that code outside the UI reaches. The
// shell sets them when it creates them; until then they are absent.

#include <QPointer>

#include "app/error_logs_holder.h"

namespace app {

inline QPointer<ErrorLogsHolder>& errorLogsHolderSlot() {
    static QPointer<ErrorLogsHolder> holder;
    return holder;
}

inline void setErrorLogsHolder(ErrorLogsHolder* holder) { errorLogsHolderSlot() = holder; }

// The run's error log, or null before the shell made it (or after it went).
inline ErrorLogsHolder* errorLogsHolder() { return errorLogsHolderSlot().data(); }

}  // namespace app
