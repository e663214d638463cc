#pragma once
// Test doubles of the host's platform services: they record what the module asks.

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include "platform_api/services.h"

namespace testing_support {

class FakeDocumentsDirectory : public platform::DocumentsDirectory {
public:
    explicit FakeDocumentsDirectory(QString path) : path_(std::move(path)) {}
    QString documentsPath() const override { return path_; }

private:
    QString path_;
};

class FakeApplicationInfo : public platform::ApplicationInfo {
public:
    QString appName() const override { return QStringLiteral("zentaly_assistant"); }
    QString version() const override { return QStringLiteral("1.2.3"); }
    QString buildNumber() const override { return QStringLiteral("3"); }
};

class FakeScreenGeometry : public platform::ScreenGeometry {
public:
    QSize size{1920, 1080};
    QSize primaryScreenSize() const override { return size; }
};

class FakeUrlOpener : public platform::UrlOpener {
public:
    QList<QUrl> opened;
    bool canOpen(const QUrl& url) const override { return url.isValid(); }
    bool open(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
};

class FakeWindowManager : public platform::WindowManager {
public:
    QStringList calls;
    QRect rect;
    bool minimized = false, focused = false;
    platform::WindowOptions options;
    QList<std::function<void(const QString&)>> listeners;

    void applyOptions(const platform::WindowOptions& o) override { options = o; calls << "options"; }
    void setFrameless() override { calls << "frameless"; }
    void setBounds(const QRect& r) override { rect = r; calls << "bounds"; }
    QRect bounds() const override { return rect; }
    void show() override { minimized = false; calls << "show"; }
    void focus() override { focused = true; calls << "focus"; }
    void blur() override { focused = false; calls << "blur"; }
    void minimize() override { minimized = true; calls << "minimize"; }
    bool isVisible() const override { return !minimized; }
    bool isMinimized() const override { return minimized; }
    bool isFocused() const override { return focused; }
    void close() override { calls << "close"; }
    void destroy() override { calls << "destroy"; }
    void addEventListener(std::function<void(const QString&)> l) override { listeners.push_back(std::move(l)); }
    void emitEvent(const QString& name) {
        for (const auto& l : listeners) l(name);
    }
};

class FakeGlobalShortcuts : public platform::GlobalShortcuts {
public:
    QList<std::pair<platform::HotKey, std::function<void()>>> grabbed;
    QList<platform::HotKey> refuse;  // combinations "held by another program"
    bool registerHotKey(const platform::HotKey& key, std::function<void()> onPressed) override {
        if (refuse.contains(key)) return false;
        unregisterHotKey(key);
        grabbed.push_back({key, std::move(onPressed)});
        return true;
    }
    void unregisterHotKey(const platform::HotKey& key) override {
        grabbed.removeIf([&](const auto& g) { return g.first == key; });
    }
    void unregisterAll() override { grabbed.clear(); }
    bool has(const platform::HotKey& key) const {
        return std::any_of(grabbed.begin(), grabbed.end(), [&](const auto& g) { return g.first == key; });
    }
    void press(const platform::HotKey& key) {
        for (const auto& g : grabbed)
            if (g.first == key) return g.second();
    }
};

class FakeTrayIcon : public platform::TrayIcon {
public:
    QString icon;
    QList<platform::TrayMenuItem> menu;
    int popUps = 0;
    QStringList messages;
    std::function<void(const QString&, const QString&)> handler;
    void setIcon(const QString& path) override { icon = path; }
    void setMenu(const QList<platform::TrayMenuItem>& items) override { menu = items; }
    void popUpMenu() override { ++popUps; }
    void showMessage(const QString&, const QString& text) override { messages << text; }
    void setEventHandler(std::function<void(const QString&, const QString&)> h) override { handler = std::move(h); }
};

class FakeUpdateFramework : public platform::UpdateFramework {
public:
    QUrl feed;
    QList<bool> checks;  // the inBackground flag of each check
    platform::UpdateCheckResult answer;
    void setFeedUrl(const QUrl& url) override { feed = url; }
    void checkForUpdates(bool inBackground, std::function<void(const platform::UpdateCheckResult&)> done) override {
        checks << inBackground;
        if (done) done(answer);
    }
};

// A platform with the plain services, its documents directory in a fresh temporary folder.
struct FakePlatform {
    QTemporaryDir documents;
    platform::PlatformRegistry registry;
    std::shared_ptr<FakeUrlOpener> urlOpener = std::make_shared<FakeUrlOpener>();
    std::shared_ptr<FakeScreenGeometry> screen = std::make_shared<FakeScreenGeometry>();
    std::shared_ptr<FakeWindowManager> window = std::make_shared<FakeWindowManager>();
    std::shared_ptr<FakeGlobalShortcuts> shortcuts = std::make_shared<FakeGlobalShortcuts>();
    std::shared_ptr<FakeTrayIcon> tray = std::make_shared<FakeTrayIcon>();
    std::shared_ptr<FakeUpdateFramework> updates = std::make_shared<FakeUpdateFramework>();

    // In the host's order.
    FakePlatform() {
        registry.registerService(updates);
        registry.registerService(shortcuts);
        registry.registerService(std::make_shared<FakeApplicationInfo>());
        registry.registerService(std::make_shared<FakeDocumentsDirectory>(documents.path()));
        registry.registerService(screen);
        registry.registerService(tray);
        registry.registerService(urlOpener);
        registry.registerService(window);
    }
};

}  // namespace testing_support
