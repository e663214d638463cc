#pragma once
// The panel decoration: the panel background, corners of radius 15, a soft
// shadow 4 pixels down with blur radius 10, and in the dark theme a one-pixel
// border. A panel paints its body; the shadow falls outside it, so the
// nearest ShadowCanvas above it paints the shadow underneath.

#include <QHash>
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

    // The shadow of a panel of this size, and where it goes relative to the panel's top left.
    QPixmap shadowFor(const QSize& size, const QColor& color, QPoint* offset);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHash<QString, QPixmap> cache_;
};

// The alpha of a panel's shadow: a panel of `size` drawn `pad` pixels in
// from the edges, blurred by three box passes of `radius`.
QImage panelShadowMask(const QSize& size, int pad, int radius);
// The same by blurring every pixel, to check the one above against.
QImage panelShadowMaskByFullBlur(const QSize& size, int pad, int radius);

inline constexpr int kShadowOffsetY = 4;
inline constexpr double kShadowBlurRadius = 10.0;

}  // namespace ui
