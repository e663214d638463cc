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

}  // namespace

QImage panelShadowMask(const QSize& size, int pad, int radius) {
    // Away from the corners every row (and column) of the mask is the same,
    // and so is the blur of it: the panel's corners are blurred on a small
    // panel and its sides stretched, the same pixels at a fraction of the
    // cost of blurring the whole panel.
    const int reach = 3 * radius;  // how far the three passes carry a pixel
    const int corner = kPanelRadius + reach + 1;
    const int side = 2 * corner + 1;
    if (size.width() <= side && size.height() <= side) return blurredMask(size, pad, radius);
    const QSize smallSize(std::min(size.width(), side), std::min(size.height(), side));
    const QImage small = blurredMask(smallSize, pad, radius);
    QImage out(size + QSize(2 * pad, 2 * pad), QImage::Format_Alpha8);
    const int stretchX = size.width() - smallSize.width(), stretchY = size.height() - smallSize.height();
    // The column (row) of the small mask that stands for output column x (row y).
    const auto source = [pad, corner](int at, int stretch, int total) {
        if (at < pad + corner) return at;
        if (at >= total - pad - corner) return at - stretch;
        return pad + corner;
    };
    std::vector<int> columns(size_t(out.width()));
    for (int x = 0; x < out.width(); ++x) columns[size_t(x)] = source(x, stretchX, out.width());
    const uchar* from = small.constBits();
    uchar* to = out.bits();
    for (int y = 0; y < out.height(); ++y) {
        const uchar* in = from + qsizetype(source(y, stretchY, out.height())) * small.bytesPerLine();
        uchar* row = to + qsizetype(y) * out.bytesPerLine();
        for (int x = 0; x < out.width(); ++x) row[x] = in[columns[size_t(x)]];
    }
    return out;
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

QPixmap ShadowCanvas::shadowFor(const QSize& size, const QColor& color, QPoint* offset) {
    const double sigma = kShadowBlurRadius * 0.57735 + 0.5;
    const int pad = int(std::ceil(sigma * 3));
    *offset = QPoint(-pad, -pad + kShadowOffsetY);
    const QString key = QStringLiteral("%1x%2/%3").arg(size.width()).arg(size.height()).arg(color.rgba());
    if (auto it = cache_.constFind(key); it != cache_.constEnd()) return *it;
    if (cache_.size() > 16) cache_.clear();

    const QImage mask = panelShadowMask(size, pad, int(std::lround(sigma)));

    QImage shadow(mask.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(color);
    {
        QPainter p(&shadow);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    QPixmap pm = QPixmap::fromImage(shadow);
    cache_.insert(key, pm);
    return pm;
}

void ShadowCanvas::paintEvent(QPaintEvent*) {
    const QColor color = Theme::current().shadow;
    QPainter p(this);
    for (Panel* panel : findChildren<Panel*>()) {
        if (!panel->isVisibleTo(this) || canvasOf(panel) != this || panel->size().isEmpty()) continue;
        QPoint offset;
        const QPixmap pm = shadowFor(panel->size(), color, &offset);
        p.drawPixmap(panel->mapTo(this, QPoint(0, 0)) + offset, pm);
    }
}

}  // namespace ui
