#include "ui/shell/decoration.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <vector>

#include "ui/shell/theme.h"

namespace ui {

namespace {

// Three box passes in each direction come close to a gaussian blur. The
// pixels are reached through one pointer: QImage::scanLine() on a non-const
// image checks for sharing on every call, which made this most of a cold
// start's painting.
void boxBlurAlpha(QImage& img, int radius) {
    const int w = img.width(), h = img.height();
    uchar* const bits = img.bits();
    const qsizetype stride = img.bytesPerLine();
    std::vector<int> line(size_t(std::max(w, h)));
    const int window = 2 * radius + 1;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            uchar* row = bits + y * stride;
            for (int x = 0; x < w; ++x) line[size_t(x)] = row[x];
            int sum = 0;
            for (int k = -radius; k <= radius; ++k) sum += line[size_t(std::clamp(k, 0, w - 1))];
            for (int x = 0; x < w; ++x) {
                row[x] = uchar(sum / window);
                sum += line[size_t(std::min(x + radius + 1, w - 1))] - line[size_t(std::max(x - radius, 0))];
            }
        }
        for (int x = 0; x < w; ++x) {
            uchar* column = bits + x;
            for (int y = 0; y < h; ++y) line[size_t(y)] = column[y * stride];
            int sum = 0;
            for (int k = -radius; k <= radius; ++k) sum += line[size_t(std::clamp(k, 0, h - 1))];
            for (int y = 0; y < h; ++y) {
                column[y * stride] = uchar(sum / window);
                sum += line[size_t(std::min(y + radius + 1, h - 1))] - line[size_t(std::max(y - radius, 0))];
            }
        }
    }
}

// The mask of a panel of `size`, `pad` pixels around it, blurred.
QImage blurredMask(const QSize& size, int pad, int radius) {
    QImage mask(size + QSize(2 * pad, 2 * pad), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 255));
        p.drawRoundedRect(QRectF(pad, pad, size.width(), size.height()), kPanelRadius, kPanelRadius);
    }
    boxBlurAlpha(mask, radius);
    return mask;
}

ShadowCanvas* canvasOf(QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* c = qobject_cast<ShadowCanvas*>(p)) return c;
    return nullptr;
}

// One axis of a stretched shadow: which source span goes where.
struct Span {
    int from, length, to, toLength;
};

// A side of `length` pixels, its shadow `pad` wider on both ends, drawn from a
// small shadow whose side is at most `side`: the spans before and after its
// middle pixel are copied, the middle pixel is stretched over the rest.
QList<Span> spans(int length, int pad, int side) {
    const int small = std::min(length, side) + 2 * pad;
    if (length <= side) return {{0, small, 0, small}};
    const int total = length + 2 * pad;
    const int before = (small - 1) / 2, after = small - before - 1;
    return {{0, before, 0, before}, {before, 1, before, total - before - after}, {before + 1, after, total - after, after}};
}

}  // namespace

// Away from the corners every row (and column) of the shadow is the same:
// the panel's corners are blurred on a small panel, and its middle row and
// column are stretched as it is drawn, the same pixels at a fraction of the
// cost of blurring (and drawing) the whole panel's shadow.
void paintPanelShadow(QPainter& p, const QRect& panel, const QColor& color, QHash<QString, QPixmap>& tiles) {
    const double sigma = kShadowBlurRadius * 0.57735 + 0.5;
    const int pad = int(std::ceil(sigma * 3));
    const int radius = int(std::lround(sigma));
    const int corner = kPanelRadius + 3 * radius + 1;  // the three passes carry a pixel 3 * radius
    const int side = 2 * corner + 1;
    const QSize small(std::min(panel.width(), side), std::min(panel.height(), side));
    const QString key = QStringLiteral("%1x%2/%3").arg(small.width()).arg(small.height()).arg(color.rgba());
    auto tile = tiles.constFind(key);
    if (tile == tiles.constEnd()) {
        if (tiles.size() > 16) tiles.clear();
        QImage shadow(small + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(color);
        {
            QPainter tp(&shadow);
            tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            tp.drawImage(0, 0, blurredMask(small, pad, radius));
        }
        tile = tiles.insert(key, QPixmap::fromImage(shadow));
    }
    const QPoint origin = panel.topLeft() + QPoint(-pad, -pad + kShadowOffsetY);
    const QList<Span> xs = spans(panel.width(), pad, side), ys = spans(panel.height(), pad, side);
    for (const Span& y : ys)
        for (const Span& x : xs)
            p.drawPixmap(QRect(origin + QPoint(x.to, y.to), QSize(x.toLength, y.toLength)), *tile,
                         QRect(x.from, y.from, x.length, y.length));
}

QImage panelShadowMaskByFullBlur(const QSize& size, int pad, int radius) { return blurredMask(size, pad, radius); }

Panel::Panel(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_StyledBackground, false); }

void Panel::paintEvent(QPaintEvent*) {
    const Theme& t = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(t.dark ? QPen(t.focus, 1.0) : Qt::NoPen);
    p.setBrush(t.colors.panelBackground);
    p.drawRoundedRect(body, kPanelRadius, kPanelRadius);
}

bool Panel::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (auto* c = canvasOf(this)) c->update();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

ShadowCanvas::ShadowCanvas(QWidget* parent) : QWidget(parent) {}

void ShadowCanvas::paintEvent(QPaintEvent*) {
    const QColor color = Theme::current().shadow;
    QPainter p(this);
    for (Panel* panel : findChildren<Panel*>()) {
        if (!panel->isVisibleTo(this) || canvasOf(panel) != this || panel->size().isEmpty()) continue;
        paintPanelShadow(p, QRect(panel->mapTo(this, QPoint(0, 0)), panel->size()), color, tiles_);
    }
}

}  // namespace ui
