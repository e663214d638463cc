#include "ui/elements/progress_indicator.h"

#include <QPainter>
#include <cmath>

#include "ui/shell/theme.h"

namespace ui {

ProgressIndicator::ProgressIndicator(int diameter, QWidget* parent) : QWidget(parent), diameter_(diameter) {
    setFixedSize(diameter, diameter);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 1440;
        update();
    });
}

void ProgressIndicator::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    timer_.start();
}

void ProgressIndicator::hideEvent(QHideEvent* e) {
    timer_.stop();
    QWidget::hideEvent(e);
}

void ProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(3.0, diameter_ / 10.0);
    const QRectF r = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QColor track = Theme::current().colors.accent;
    track.setAlpha(40);
    p.setPen(QPen(track, stroke));
    p.drawEllipse(r);
    // The arc turns and breathes between a short and a long sweep.
    const qreal phase = step_ / 90.0 * M_PI;
    const int span = int((40 + 230 * (0.5 - 0.5 * std::cos(phase))) * 16);
    const int start = -(step_ * 6 * 16) % (360 * 16);
    p.setPen(QPen(Theme::current().colors.accent, stroke, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(r, start, span);
}

}  // namespace ui
