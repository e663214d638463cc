#include "app/log.h"

#include <cstdio>

namespace app {

namespace {
std::function<void(const QString&)>& sink() {
    static std::function<void(const QString&)> s;
    return s;
}
}  // namespace

void printToLog(const QString& message) {
    if (auto& s = sink()) {
        s(message);
        return;
    }
    const QByteArray line = QByteArrayLiteral("[assistant log] ") + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void setLogSink(std::function<void(const QString&)> s) { sink() = std::move(s); }

}  // namespace app
