#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform_api/services.h"

namespace host {

// The main window, driven through Qt and, where Qt has no word for it
// (keeping out of the taskbar), the window manager's standard hints.
class WindowManagerX11 : public QObject, public platform::WindowManager {
    Q_OBJECT
public:
    explicit WindowManagerX11(QWidget* window);

    void applyOptions(const platform::WindowOptions& options) override;
    void setFrameless() override;
    void setBounds(const QRect& bounds) override;
    QRect bounds() const override;
    void show() override;
    void focus() override;
    void blur() override;
    void minimize() override;
    bool isVisible() const override;
    bool isMinimized() const override;
    bool isFocused() const override;
    void close() override;
    void destroy() override;
    void addEventListener(std::function<void(const QString&)> listener) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setWindowFlag(Qt::WindowType flag, bool on);
    void applyNetWmState();
    void makeActive();

    QPointer<QWidget> window_;
    platform::WindowOptions options_;
    QList<std::function<void(const QString&)>> listeners_;
    bool activating_ = false;
};

}  // namespace host
