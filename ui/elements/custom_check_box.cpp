#include "ui/elements/custom_check_box.h"

#include <QPainter>

#include "ui/shell/theme.h"

namespace ui {

namespace {
constexpr int kBox = 20;
constexpr int kGap = 10;
constexpr int kPadX = 6;
constexpr int kPadY = 4;
}  // namespace

CustomCheckBox::CustomCheckBox(bool value, const QString& label, QWidget* parent)
    : QAbstractButton(parent), value_(value), fill_(value ? 1.0 : 0.0) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    animation_.setDuration(100);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        fill_ = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] { emit changed(!value_); });
}

void CustomCheckBox::setValue(bool value) {
    if (value == value_) return;
    value_ = value;
    animation_.stop();
    animation_.setStartValue(fill_);
    animation_.setEndValue(value ? 1.0 : 0.0);
    animation_.start();
}

void CustomCheckBox::setLabel(const QString& label) {
    setText(label);
    updateGeometry();
    update();
}

QSize CustomCheckBox::sizeHint() const {
    const QFontMetrics fm(font());
    return {kPadX + kBox + kGap + fm.horizontalAdvance(text()) + kPadX, std::max(kBox, fm.height()) + 2 * kPadY};
}

void CustomCheckBox::paintEvent(QPaintEvent*) {
    const Theme& t = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse() || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? t.pressed : t.hover);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QRectF box(kPadX + 0.6, (height() - kBox) / 2.0 + 0.6, kBox - 1.2, kBox - 1.2);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, 5, 5);
    if (fill_ > 0.001) {
        const qreal side = 12 * fill_;
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), 3 * fill_, 3 * fill_);
    }
    p.setPen(t.checkBoxLabel);
    p.setFont(font());
    const QRect textRect(kPadX + kBox + kGap, 0, width() - kPadX - kBox - kGap, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace ui
