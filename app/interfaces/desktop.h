#pragma once
// The application's side of the desktop: shortcuts, window, tray, updates.

#include <QCoro/QCoroTask>

namespace app {

class IKeyEventManager {
public:
    virtual ~IKeyEventManager() = default;
    virtual QCoro::Task<> init() = 0;
};

class IWindowManager {
public:
    virtual ~IWindowManager() = default;
    virtual QCoro::Task<> init() = 0;
};

class ISystemTray {
public:
    virtual ~ISystemTray() = default;
    virtual QCoro::Task<> init() = 0;
    virtual QCoro::Task<> updateMenu() = 0;
};

class IUpdateService {
public:
    virtual ~IUpdateService() = default;
    virtual QCoro::Task<> init() = 0;
    virtual QCoro::Task<> getUpdate(bool inBackground = false) = 0;
};

}  // namespace app
