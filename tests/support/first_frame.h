#pragma once
// Reads a program's painting log (QT_LOGGING_RULES=qt.widgets.painting=true on
// its standard error) and tells in which of the window's frames an object was
// first drawn: each frame starts with the window itself drawn.

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace testing_support {

class FrameCounter {
public:
    FrameCounter(QProcess& program, QString windowClass, QString objectName)
        : program_(program), window_(std::move(windowClass)), marker_(QStringLiteral("name=\"%1\"").arg(objectName)) {}

    // Reads what came; true once the object was drawn.
    bool drawn() {
        pending_ += program_.readAllStandardError();
        qsizetype nl;
        while (!drawnIn_ && (nl = pending_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending_.left(nl));
            pending_.remove(0, nl + 1);
            if (!line.startsWith(QLatin1String("qt.widgets.painting: Drawing"))) continue;
            if (line.contains(window_)) ++frames_;
            if (line.contains(marker_)) drawnIn_ = frames_;
        }
        return drawnIn_ != 0;
    }
    // The frame, from 1, the object was first drawn in; 0 before.
    int frame() const { return drawnIn_; }

private:
    QProcess& program_;
    QString window_, marker_;
    QByteArray pending_;
    int frames_ = 0, drawnIn_ = 0;
};

}  // namespace testing_support
