#pragma once
#include <QString>
#include <functional>

namespace app {

// The one way the program writes diagnostic lines: "[assistant log] " + message
// on standard output. Never fails, never waits.
void printToLog(const QString& message);

// Tests capture log lines; the sink gets each message without the prefix.
// Pass an empty function to restore the console.
void setLogSink(std::function<void(const QString&)> sink);

}  // namespace app
