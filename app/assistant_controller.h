#pragma once
// Start-up controller and the process-wide UI objects shared by several screens.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include "app/configure_dependencies.h"

namespace app {

// The search field's text, shared by the search field, the results and the
// neural-network tab.
class TextController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QString& text() const { return text_; }
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        emit textChanged(text_);
    }
signals:
    void textChanged(const QString& text);

private:
    QString text_;
};

// Scroll requests for the search results.
class ScrollController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void jumpToTop() { emit jumpToTopRequested(); }
signals:
    void jumpToTopRequested();
};

// The main window's tabs.
class TabController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int index() const { return index_; }
    void setIndex(int index) {
        if (index == index_) return;
        index_ = index;
        emit indexChanged(index_);
    }
signals:
    void indexChanged(int index);

private:
    int index_ = 0;
};

class AssistantController {
public:
    // Completes when the registry is filled and every store and service is initialised.
    static QCoro::Task<> init(RegistryFill fill = {});

    // Created at first use, never disposed.
    static TextController& searchController();
    static ScrollController& searchScrollController();
    static TabController& tabContoller();
};

}  // namespace app
