#pragma once
// The eight platform services of the host, in the order the host registers them.

#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>

#include "platform_api/platform_service.h"

namespace platform {

// 1. Update framework: reads an appcast feed.
struct AppcastItem {
    QString version;
    QString title;
    QUrl downloadUrl;  // the enclosure
    QUrl infoUrl;      // the item's link, where there is one
};

struct UpdateCheckResult {
    bool ok = false;                // the feed was read
    QString error;                  // why not, when !ok
    bool updateAvailable = false;   // a newer version than the running one exists
    AppcastItem latest;             // the newest item of the feed
};

class UpdateFramework : public PlatformService {
public:
    static constexpr const char* kName = "update_framework";
    QString serviceName() const override { return QString::fromLatin1(kName); }
    virtual void setFeedUrl(const QUrl& url) = 0;
    // In the background only a newer version is told to the operator; in the
    // foreground the result is always shown. `done` is called once.
    virtual void checkForUpdates(bool inBackground, std::function<void(const UpdateCheckResult&)> done) = 0;
};

// 2. Global shortcuts: a key combination that fires whichever program is in front.
enum class KeyModifier : unsigned { None = 0, Shift = 1, Control = 2, Alt = 4, Meta = 8 };

struct HotKey {
    QString key;             // a key label: "Space", "Escape", "A" ...
    unsigned modifiers = 0;  // KeyModifier bits
    bool operator==(const HotKey&) const = default;
};

// How the shortcuts reach the program.
enum class ShortcutBackend { None, X11Grab, Portal };

class GlobalShortcuts : public PlatformService {
public:
    static constexpr const char* kName = "global_shortcuts";
    QString serviceName() const override { return QString::fromLatin1(kName); }
    // Returns false when the combination cannot be grabbed (taken by another program).
    virtual bool registerHotKey(const HotKey& key, std::function<void()> onPressed) = 0;
    virtual void unregisterHotKey(const HotKey& key) = 0;
    virtual void unregisterAll() = 0;
    virtual ShortcutBackend backend() const { return ShortcutBackend::X11Grab; }
};

// 3. Application information.
class ApplicationInfo : public PlatformService {
public:
    static constexpr const char* kName = "application_info";
    QString serviceName() const override { return QString::fromLatin1(kName); }
    virtual QString appName() const = 0;
    virtual QString version() const = 0;
    virtual QString buildNumber() const = 0;
};

// 4. The user's documents directory.
class DocumentsDirectory : public PlatformService {
public:
    static constexpr const char* kName = "documents_directory";
    QString serviceName() const override { return QString::fromLatin1(kName); }
    virtual QString documentsPath() const = 0;
};

// 5. Screen geometry.
class ScreenGeometry : public PlatformService {
public:
    static constexpr const char* kName = "screen_geometry";
    QString serviceName() const override { return QString::fromLatin1(kName); }
    // The primary display's full size.
    virtual QSize primaryScreenSize() const = 0;
    // The available area (without panels), origin included, of the screen
    // the operator is on: the one under the mouse pointer.
    virtual QRect currentScreenGeometry() const { return QRect(QPoint(0, 0), primaryScreenSize()); }
};

// 6. Tray icon.
struct TrayMenuItem {
    QString key;
    QString label;
};

class TrayIcon : public PlatformService {
public:
    static constexpr const char* kName = "tray_icon";
    QString serviceName() const override { return QString::fromLatin1(kName); }
    virtual void setIcon(const QString& iconPath) = 0;
    virtual void setMenu(const QList<TrayMenuItem>& items) = 0;
    virtual void popUpMenu() = 0;
    // A short notice from the tray; nothing happens where no tray exists.
    virtual void showMessage(const QString& title, const QString& text) = 0;
    // Events by name: "leftMouseDown", "rightMouseDown", and "menuItem" with the item's key.
    virtual void setEventHandler(std::function<void(const QString& event, const QString& itemKey)> handler) = 0;
};

// 7. URL opener.
class UrlOpener : public PlatformService {
public:
    static constexpr const char* kName = "url_opener";
    QString serviceName() const override { return QString::fromLatin1(kName); }
    virtual bool canOpen(const QUrl& url) const = 0;
    virtual bool open(const QUrl& url) = 0;
};

// 8. Window manager: the one main window of the host.
struct WindowOptions {
    QSize size;
    bool center = false;
    bool alwaysOnTop = false;
    bool skipTaskbar = false;
    bool transparentBackground = false;
    bool hiddenTitleBar = false;
};

class WindowManager : public PlatformService {
public:
    static constexpr const char* kName = "window_manager";
    QString serviceName() const override { return QString::fromLatin1(kName); }
    virtual void applyOptions(const WindowOptions& options) = 0;
    virtual void setFrameless() = 0;
    virtual void setBounds(const QRect& bounds) = 0;
    virtual QRect bounds() const = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void blur() = 0;
    virtual void minimize() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isFocused() const = 0;
    virtual void close() = 0;
    virtual void destroy() = 0;
    // Window events by name: "focus", "blur". Every listener added hears every event.
    virtual void addEventListener(std::function<void(const QString& event)> listener) = 0;
};

}  // namespace platform

namespace platform {

// Beyond the eight: services a host may offer. The module checks for each.

// Sends the paste keystroke to another program's window.
class KeySender : public PlatformService {
public:
    static constexpr const char* kName = "key_sender";
    QString serviceName() const override { return QString::fromLatin1(kName); }
    // Whether keys can be sent at all in this session.
    virtual bool available() const = 0;
    // The window that has the focus now, 0 for none or for the program's own.
    virtual quint32 activeWindow() const = 0;
    // Gives `window` the focus back and, once it has it, sends Ctrl+V
    // (Ctrl+Shift+V to a terminal). `done` is called once, on the loop
    // thread: false when the window is gone or did not take the focus.
    virtual void paste(quint32 window, std::function<void(bool pasted)> done) = 0;
};

// Requests from later starts of the program ("show", "toggle").
class InstanceCommands : public PlatformService {
public:
    static constexpr const char* kName = "instance_commands";
    QString serviceName() const override { return QString::fromLatin1(kName); }
    // Replaces the handler; without one the host just shows the window.
    virtual void setHandler(std::function<void(const QString& command)> handler) = 0;
};

}  // namespace platform
