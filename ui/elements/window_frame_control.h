#pragma once
// The frame buttons of the frameless window: error log, minimise and close,
// and on the settings screen a back arrow and the screen's title.

#include <QWidget>

class QLabel;
class QToolButton;

namespace app {
class ErrorLogsHolder;
}

namespace ui {

class ErrorLogButton;

class WindowFrameControl : public QWidget {
    Q_OBJECT
public:
    WindowFrameControl(app::ErrorLogsHolder& logs, bool insetLeft, bool showSettingsHeader, QWidget* parent = nullptr);

    QToolButton* backButton() const { return back_; }
    QToolButton* minimizeButton() const { return minimize_; }
    QToolButton* closeButton() const { return close_; }
    ErrorLogButton* errorLogButton() const { return errorLog_; }
    QLabel* title() const { return title_; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();
    void applyTheme();
    void placeTitle();

    QToolButton* back_ = nullptr;
    QToolButton* minimize_ = nullptr;
    QToolButton* close_ = nullptr;
    ErrorLogButton* errorLog_ = nullptr;
    QLabel* title_ = nullptr;
};

// A flat round icon button of the screens.
QToolButton* makeIconButton(QWidget* parent, const QString& objectName);

}  // namespace ui
