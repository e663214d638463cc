#pragma once
// The error log the operator can open: a red icon in the frame controls while
// the log holds messages, and a pop-up panel that lists them.

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include "app/error_logs_holder.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ui {

// The pop-up's one entry: a title, "Clear", and every message in red.
class ErrorLog : public QWidget {
    Q_OBJECT
public:
    explicit ErrorLog(app::ErrorLogsHolder& holder, QWidget* parent = nullptr);
    QPushButton* clearButton() const { return clear_; }
    // The message labels, oldest first.
    QList<QLabel*> messageLabels() const;

signals:
    // "Clear" was pressed: the pop-up closes.
    void closeRequested();

private:
    void rebuild();

    QPointer<app::ErrorLogsHolder> holder_;
    QPushButton* clear_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
};

// The pop-up window that holds the panel, with corners of radius 20 and a
// soft shadow when it can be see-through; without a compositing manager
// (the main window then is opaque too) a plain opaque body, no shadow margin.
class ErrorLogPopup : public QWidget {
    Q_OBJECT
public:
    explicit ErrorLogPopup(app::ErrorLogsHolder& holder, QWidget* parent = nullptr);
    ErrorLog* panel() const { return panel_; }
    // The body, inside the margin its shadow falls in (none when opaque).
    QRect bodyRect() const;
    bool seeThrough() const { return margin_ > 0; }
    static constexpr int kShadowMargin = 14;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ErrorLog* panel_;
    int margin_ = 0;
};

// Nothing while the log is empty; otherwise a red error icon that opens the pop-up.
class ErrorLogButton : public QToolButton {
    Q_OBJECT
public:
    explicit ErrorLogButton(app::ErrorLogsHolder& holder, QWidget* parent = nullptr);
    // The open pop-up, if any.
    ErrorLogPopup* popup() const { return popup_; }
    void openPopup();

protected:
    void changeEvent(QEvent* event) override;

private:
    void follow();
    void retranslate();

    QPointer<app::ErrorLogsHolder> holder_;
    QPointer<ErrorLogPopup> popup_;
};

}  // namespace ui
