#include "services/desktop/window_manager.h"

#include <QGuiApplication>
#include <QWindow>

#include "app/async.h"
#include "app/environment.h"
#include "app/locator.h"
#include "app/platform.h"
#include "core/errors.h"

namespace desktop {

QRectF windowPlacement(QSizeF screen) {
    const double W = screen.width(), H = screen.height();
    const double width = W * 0.5;
    const double height = H * 0.7;
    const double left = width * 0.5 + (width * 0.4) * 0.5;
    const double top = (H - height) / 2;
    return QRectF(left, top, width, height);
}

QRectF windowPlacement(const QRect& area) {
    return windowPlacement(QSizeF(area.size())).translated(area.topLeft());
}

platform::WindowOptions windowOptions() {
    platform::WindowOptions o;
    o.alwaysOnTop = true;
    o.transparentBackground = true;
    o.skipTaskbar = true;
    o.hiddenTitleBar = true;
    return o;
}

std::shared_ptr<platform::WindowManager> platformWindow() {
    auto w = app::platformRegistry().get<platform::WindowManager>();
    if (!w) throw core::TextError(QStringLiteral("The window manager service is not available"));
    return w;
}

WindowObserver::~WindowObserver() { stopFollowing(); }

void WindowObserver::stopFollowing() {
    if (following_) QObject::disconnect(following_);
    following_ = {};
}

void WindowObserver::onWindowFocus() {
    stopFollowing();
    auto focus = app::locator().get<app::IFocusService>();
    if (QWidget* entry = focus->entryNode()) focus->requestFocus(entry);
}

void WindowObserver::onWindowBlur() {
    // When the main window loses the activation, the focus window is already
    // the one that took it: one of ours, or none when another program did.
    if (!QGuiApplication::focusWindow()) {
        stopFollowing();
        platformWindow()->minimize();
        return;
    }
    if (following_) return;
    following_ = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, [this](QWindow* now) {
        if (now) return;  // still within the program
        stopFollowing();
        app::guard([] { platformWindow()->minimize(); });
    });
}

namespace {

std::shared_ptr<platform::ScreenGeometry> platformScreen() {
    auto s = app::platformRegistry().get<platform::ScreenGeometry>();
    if (!s) throw core::TextError(QStringLiteral("The screen geometry service is not available"));
    return s;
}

void addObserver(platform::WindowManager& window) {
    auto observer = std::make_shared<WindowObserver>();
    window.addEventListener([observer](const QString& event) {
        app::guard([&] {
            if (event == QLatin1String("focus"))
                observer->onWindowFocus();
            else if (event == QLatin1String("blur"))
                observer->onWindowBlur();
        });
    });
}

// Bounds, frameless, show, focus; the caller adds the observer.
void placeAndShow(platform::WindowManager& window, const QRectF& bounds) {
    window.setBounds(bounds.toRect());
    window.setFrameless();
    window.show();
    window.focus();
}

// The window with its options at `bounds`, followed by an observer. It is
// shown on; start-up does not wait for it.
void showWindowAt(const QRectF& bounds, int& observers) {
    auto window = platformWindow();
    window->applyOptions(windowOptions());
    app::guard([&] {
        placeAndShow(*window, bounds);
        addObserver(*window);
        ++observers;
    });
}

}  // namespace

QCoro::Task<> WindowManagerMacos::init() {
    showWindowAt(windowPlacement(QSizeF(platformScreen()->primaryScreenSize())), observers_);
    co_return;
}

void placeOnCurrentScreen(platform::WindowManager& window) {
    const QRect area = platformScreen()->currentScreenGeometry();
    if (area.isValid()) window.setBounds(windowPlacement(area).toRect());
}

namespace {
QRectF placementOnCurrentScreen() {
    const QRect area = platformScreen()->currentScreenGeometry();
    return area.isValid() ? windowPlacement(area) : windowPlacement(QSizeF(platformScreen()->primaryScreenSize()));
}
// Set by showWindowAtStart: the window service's init then only follows it.
bool placedAtStart = false;
}  // namespace

QCoro::Task<> WindowManagerLinux::init() {
    if (std::exchange(placedAtStart, false)) {
        addObserver(*platformWindow());
        ++observers_;
        co_return;
    }
    showWindowAt(placementOnCurrentScreen(), observers_);
}

void showWindowAtStart() {
    if (app::ApplicationEnvironment::current() != QLatin1String("nix")) return;
    auto window = platformWindow();
    window->applyOptions(windowOptions());
    placeAndShow(*window, placementOnCurrentScreen());
    placedAtStart = true;
}

QCoro::Task<> WindowManagerWindows::init() {
    if (windowReady_) co_return;
    const QRectF bounds = windowPlacement(QSizeF(platformScreen()->primaryScreenSize()));
    auto window = platformWindow();
    window->applyOptions(windowOptions());
    app::guard([&] { placeAndShow(*window, bounds); });
    addObserver(*window);
    ++observers_;
    windowReady_ = true;
}

}  // namespace desktop
