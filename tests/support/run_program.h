#pragma once
// Another program run to its end: its standard output.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testing_support {

inline QString run(const QString& cmd, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(cmd, args);
    p.waitForFinished(20000);
    if (exitCode) *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace testing_support
