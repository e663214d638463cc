#pragma once
// The application's side of the desktop: shortcuts, window, tray, updates.

#include <QCoro/QCoroTask>

class QAbstractScrollArea;
class QKeyEvent;
class QWidget;

namespace qr {
struct QuickResponseDetailedData;
class ShowItemMachine;
}  // namespace qr

namespace app {

// What a key handler did with a key event: consumed it or passed it on.
enum class KeyResult { handled, ignored };

// The focus objects several screens share. Screens attach their widgets;
// a request for an object nobody attached does nothing.
class IFocusService {
public:
    virtual ~IFocusService() = default;
    virtual QWidget* searchScope() const = 0;
    virtual QWidget* sectionScope() const = 0;
    virtual QWidget* treeScope() const = 0;
    virtual QWidget* entryNode() const = 0;
    virtual QWidget* responseViewNode() const = 0;
    virtual QWidget* firstTreeNode() const = 0;
    virtual void setSearchScope(QWidget* w) = 0;
    virtual void setSectionScope(QWidget* w) = 0;
    virtual void setTreeScope(QWidget* w) = 0;
    virtual void setEntryNode(QWidget* w) = 0;
    virtual void setResponseViewNode(QWidget* w) = 0;
    virtual void setFirstTreeNode(QWidget* w) = 0;
    // Gives the focus to `node` when it can take it; false otherwise.
    virtual bool requestFocus(QWidget* node) = 0;
    // The key handler of entryNode: Down moves the focus into the tree.
    virtual KeyResult entryNodeHandleKey(const QKeyEvent& event) = 0;
};

// The key handlers of the search results and of the response pane.
class IHotKeysService {
public:
    virtual ~IHotKeysService() = default;
    // Left: back to the top of the list and to the search field.
    virtual KeyResult mainListHandleKey(const QKeyEvent& event, QAbstractScrollArea* list) = 0;
    // Enter copies the shown response out; Backspace returns to the list.
    virtual KeyResult quickResponseViewHandleKey(const QKeyEvent& event, qr::ShowItemMachine& showItem,
                                                 const qr::QuickResponseDetailedData& response) = 0;
};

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
