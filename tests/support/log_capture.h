#pragma once
// Captures the program's log lines for the lifetime of the object.

#include <QStringList>

#include "app/log.h"

namespace testing_support {

class LogCapture {
public:
    LogCapture() {
        app::setLogSink([this](const QString& line) { lines << line; });
    }
    ~LogCapture() { app::setLogSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QString joined() const { return lines.join(QLatin1Char('\n')); }

    QStringList lines;
};

}  // namespace testing_support
