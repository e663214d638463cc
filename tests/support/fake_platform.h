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

// A platform with the plain services, its documents directory in a fresh temporary folder.
struct FakePlatform {
    QTemporaryDir documents;
    platform::PlatformRegistry registry;
    std::shared_ptr<FakeUrlOpener> urlOpener = std::make_shared<FakeUrlOpener>();
    std::shared_ptr<FakeScreenGeometry> screen = std::make_shared<FakeScreenGeometry>();

    FakePlatform() {
        registry.registerService(std::make_shared<FakeApplicationInfo>());
        registry.registerService(std::make_shared<FakeDocumentsDirectory>(documents.path()));
        registry.registerService(screen);
        registry.registerService(urlOpener);
    }
};

}  // namespace testing_support
