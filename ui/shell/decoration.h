#pragma once
// The panel decoration: the panel background, corners of radius 15, a soft
// shadow 4 pixels down with blur radius 10, and in the dark theme a one-pixel
// border. A panel paints its body; the shadow falls outside it, so the
// nearest ShadowCanvas above it paints the shadow underneath.

#include <QHash>
#include <QPainter>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace ui {

class Panel : public QWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

class ShadowCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ShadowCanvas(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHash<QString, QPixmap> tiles_;
};

// Paints the shadow of `panel` (in the painter's coordinates) in `color`;
// `tiles` keeps what it made for the next paint.
void paintPanelShadow(QPainter& p, const QRect& panel, const QColor& color, QHash<QString, QPixmap>& tiles);
// The alpha of a panel's shadow made by blurring all of it: a panel of
// `size` drawn `pad` pixels in from the edges, three box passes of `radius`.
QImage panelShadowMaskByFullBlur(const QSize& size, int pad, int radius);

inline constexpr int kShadowOffsetY = 4;
inline constexpr double kShadowBlurRadius = 10.0;

}  // namespace ui
