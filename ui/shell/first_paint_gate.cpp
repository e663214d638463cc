#include "ui/shell/first_paint_gate.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "core/first_paint.h"

namespace ui {

namespace {

// Watches the window for the paint that brings the screen up, then lets the
// held work go on the next turn, after the frame has gone to the display.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) {
            QTimer::singleShot(0, [] { core::releaseFirstPaint(); });
            deleteLater();
        }
        return false;
    }
};

QPointer<QWidget>& heldWindow() {
    static QPointer<QWidget> held;
    return held;
}

// Lets the held window paint now; nothing when none is held.
void paintHeldWindow() {
    if (QWidget* window = heldWindow()) {
        heldWindow() = nullptr;
        window->setUpdatesEnabled(true);
    }
}

}  // namespace

void holdWindowPaint(QWidget* window, int longestMs) {
    if (!window || heldWindow()) return;
    heldWindow() = window;
    window->setUpdatesEnabled(false);
    QTimer::singleShot(longestMs, window, [] { paintHeldWindow(); });
}

void releaseAfterPaint(QWidget* shown) {
    paintHeldWindow();
    // Asked at every change of the main screen (each step of a download, each
    // search): no future made for it.
    if (!core::firstPaintHeld()) return;
    QWidget* window = shown ? shown->window() : nullptr;
    if (!window || !window->isVisible()) {
        core::releaseFirstPaint();
        return;
    }
    // One watch does: the screen may say so again before the paint comes.
    static QPointer<PaintWatch> watching;
    if (!watching) watching = new PaintWatch(window);
}

}  // namespace ui
