#pragma once
// Placing the one window and reacting to it gaining and losing the focus.

#include <QMetaObject>
#include <QRectF>
#include <QSizeF>
#include <memory>

#include "app/interfaces/desktop.h"
#include "platform_api/services.h"

namespace desktop {

// Half the screen wide, 70 % high, a tenth of the screen right of centre,
// vertically centred. Computed in floating point, in this order.
QRectF windowPlacement(QSizeF screen);
// The same rule on a screen's area, offset by that area's origin.
QRectF windowPlacement(const QRect& area);

// The window options while it becomes ready to show.
platform::WindowOptions windowOptions();

// Focus: the search field takes it. Blur: the window minimises, unless the
// focus went to another window of the program (the update result, the error
// log, a menu); then it minimises once the focus leaves the program.
class WindowObserver {
public:
    WindowObserver() = default;
    ~WindowObserver();
    WindowObserver(const WindowObserver&) = delete;
    WindowObserver& operator=(const WindowObserver&) = delete;

    void onWindowFocus();
    void onWindowBlur();

private:
    void stopFollowing();

    QMetaObject::Connection following_;
};

// Places the window, configures it, shows it and adds an observer; each call places it again.
class WindowManagerMacos : public app::IWindowManager {
public:
    QCoro::Task<> init() override;
    int observers() const { return observers_; }

protected:
    int observers_ = 0;
};

// As above, at most once.
class WindowManagerWindows : public WindowManagerMacos {
public:
    QCoro::Task<> init() override;
    bool windowReady() const { return windowReady_; }

private:
    bool windowReady_ = false;
};

// X11: placed and configured like the macOS window, so the operator gets the
// same floating window, on the screen the operator is on (its area without
// panels).
class WindowManagerLinux : public WindowManagerMacos {
public:
    QCoro::Task<> init() override;
};

class WindowManagerWeb : public app::IWindowManager {
public:
    QCoro::Task<> init() override { co_return; }
};

// Linux: the window goes up configured and in its place as soon as the module
// starts, before anything is built, so that the start fills it instead of
// showing it somewhere first and then moving and resizing it. The window
// service's next init then only starts following it.
void showWindowAtStart();

// The host's window service, or a clear failure.
std::shared_ptr<platform::WindowManager> platformWindow();

// Sets the window's bounds by the placement rule on the operator's current screen.
void placeOnCurrentScreen(platform::WindowManager& window);

}  // namespace desktop
