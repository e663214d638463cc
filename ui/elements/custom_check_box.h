#pragma once
// A labelled check box that keeps no state of its own: a click anywhere on it
// asks for the opposite value, and the owner sets the value it decides.

#include <QAbstractButton>
#include <QVariantAnimation>

namespace ui {

class CustomCheckBox : public QAbstractButton {
    Q_OBJECT
public:
    CustomCheckBox(bool value, const QString& label, QWidget* parent = nullptr);

    bool value() const { return value_; }
    // Shrinks or grows the inner square over 100 ms.
    void setValue(bool value);
    void setLabel(const QString& label);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // Asked with the opposite of the current value.
    void changed(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    bool value_;
    qreal fill_;  // inner square, 0 to 1
    QVariantAnimation animation_;
};

}  // namespace ui
