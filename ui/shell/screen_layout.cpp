#include "ui/shell/screen_layout.h"

#include <QEvent>
#include <cmath>

#include "ui/shell/decoration.h"

namespace ui {

FractionPanelHost::FractionPanelHost(double fraction, QWidget* parent)
    : QWidget(parent), fraction_(fraction), panel_(new Panel(this)) {}

void FractionPanelHost::place() {
    const int windowWidth = window()->width();
    const int w = std::min(width(), int(std::lround(windowWidth * fraction_)));
    panel_->setGeometry(0, 0, std::max(0, w), height());
}

void FractionPanelHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void FractionPanelHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window may be resized without this host changing size (a wider inset).
    window()->removeEventFilter(this);
    window()->installEventFilter(this);
    place();
}

bool FractionPanelHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace ui
