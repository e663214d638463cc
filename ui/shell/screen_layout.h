#pragma once
#include <QWidget>

namespace ui {

class Panel;

// Holds one decorated panel at its left, a fraction of the window's width
// wide and as high as itself.
class FractionPanelHost : public QWidget {
    Q_OBJECT
public:
    FractionPanelHost(double fraction, QWidget* parent = nullptr);
    Panel* panel() const { return panel_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();

    double fraction_;
    Panel* panel_;
};

}  // namespace ui
