#include "ui/elements/icons.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QStyle>
#include <QStyleOption>
#include <cmath>

namespace ui {

namespace {

void draw(QPainter& p, IconKind kind, const QColor& color) {
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case IconKind::Minimize:
        p.drawLine(QPointF(6.5, 12), QPointF(17.5, 12));
        break;
    case IconKind::Close:
        p.drawLine(QPointF(7, 7), QPointF(17, 17));
        p.drawLine(QPointF(17, 7), QPointF(7, 17));
        break;
    case IconKind::Back: {
        p.drawLine(QPointF(19, 12), QPointF(5.5, 12));
        QPainterPath head;
        head.moveTo(11.5, 6);
        head.lineTo(5.5, 12);
        head.lineTo(11.5, 18);
        p.drawPath(head);
        break;
    }
    case IconKind::Refresh: {
        const QRectF circle(5, 5, 14, 14);
        QPainterPath arc;
        arc.arcMoveTo(circle, 60);
        arc.arcTo(circle, 60, 300);
        p.drawPath(arc);
        // Arrow head at the arc's start (upper right), pointing along the turn.
        QPainterPath head;
        head.moveTo(19.2, 4.8);
        head.lineTo(19.2, 9.6);
        head.lineTo(14.4, 9.6);
        p.drawPath(head);
        break;
    }
    case IconKind::Eye:
    case IconKind::EyeOff: {
        QPainterPath eye;
        eye.moveTo(2.5, 12);
        eye.cubicTo(5.5, 6.5, 9, 5, 12, 5);
        eye.cubicTo(15, 5, 18.5, 6.5, 21.5, 12);
        eye.cubicTo(18.5, 17.5, 15, 19, 12, 19);
        eye.cubicTo(9, 19, 5.5, 17.5, 2.5, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (kind == IconKind::EyeOff) p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case IconKind::ErrorOutline:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 16.3), 1.15, 1.15);
        break;
    case IconKind::Settings: {
        // A gear: eight teeth around a ring.
        QPainterPath gear;
        const int teeth = 8;
        for (int i = 0; i < teeth * 2; ++i) {
            const double a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
            const double r = (i % 2 == 0) ? 9.2 : 7.0;
            const QPointF p0(12 + r * std::cos(a0), 12 + r * std::sin(a0));
            const QPointF p1(12 + r * std::cos(a1), 12 + r * std::sin(a1));
            if (i == 0) gear.moveTo(p0); else gear.lineTo(p0);
            gear.lineTo(p1);
        }
        gear.closeSubpath();
        p.drawPath(gear);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    }
    case IconKind::ChevronDown:
        p.drawPolyline(QPolygonF{QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)});
        break;
    case IconKind::ChevronRight:
        p.drawPolyline(QPolygonF{QPointF(10, 7), QPointF(15, 12), QPointF(10, 17)});
        break;
    case IconKind::List:
        for (const double y : {7.0, 12.0, 17.0}) {
            p.drawLine(QPointF(9, y), QPointF(19, y));
            p.drawPoint(QPointF(5, y));
        }
        break;
    case IconKind::Cloud: {
        QPainterPath cloud;
        cloud.moveTo(7, 18);
        cloud.cubicTo(3.5, 18, 3, 13, 6.5, 12.5);
        cloud.cubicTo(6.5, 8, 12, 6, 14.5, 9.5);
        cloud.cubicTo(18, 8.5, 20.5, 11.5, 19, 14);
        cloud.cubicTo(21.5, 15, 20.5, 18, 18, 18);
        cloud.closeSubpath();
        p.drawPath(cloud);
        break;
    }
    }
}

// Draws the icon when a size and density are first asked for, at exactly
// that size: a start draws only what its screen shows, where a 24 and a
// 48 pixel copy of every icon used to be drawn up front.
class LineIconEngine : public QIconEngine {
public:
    LineIconEngine(IconKind kind, const QColor& color) : kind_(kind), color_(color) {}

    QIconEngine* clone() const override { return new LineIconEngine(*this); }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = qMin(size.width(), size.height());
        return QSize(side, side);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` in device pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        const QSize square = actualSize(size, mode, QIcon::Off);
        if (square.isEmpty()) return {};
        // Asked on every paint of every row's chevron: a key made without formatting.
        const quint64 key = quint64(square.width()) << 32 | quint64(mode) << 24 | quint64(qRound(scale * 100));
        if (const auto it = drawn_.constFind(key); it != drawn_.constEnd()) return *it;
        QPixmap pm(square);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(square.width() / 24.0, square.height() / 24.0);
            draw(p, kind_, color_);
        }
        if (mode != QIcon::Normal) {
            QStyleOption option;
            option.palette = QApplication::palette();
            const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pm, &option);
            if (!generated.isNull()) pm = generated;
        }
        pm.setDevicePixelRatio(scale);
        drawn_.insert(key, pm);
        return pm;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }

private:
    IconKind kind_;
    QColor color_;
    QHash<quint64, QPixmap> drawn_;
};

}  // namespace

QIcon lineIcon(IconKind kind, const QColor& color) {
    // The tree's rows ask for their chevrons on every paint: each kind and
    // colour is one icon, which keeps what it has drawn. The themes have a
    // handful of colours, so this stays small; it is never destroyed, as
    // pixmaps must not outlive the application.
    static auto& made = *new QHash<QPair<int, QRgb>, QIcon>;
    const QPair<int, QRgb> key(int(kind), color.rgba());
    if (const auto it = made.constFind(key); it != made.constEnd()) return *it;
    QIcon icon(new LineIconEngine(kind, color));
    made.insert(key, icon);
    return icon;
}

}  // namespace ui
