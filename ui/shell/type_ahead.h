#pragma once
// Keys typed while the window shows no field are typed again into the search
// field once it takes the focus.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace ui {

// At the start the window has the focus before the main view has its search
// field (the splash shows while the credentials and the cache are read), and
// an operator who starts typing at once would lose the first letters. Plain
// text keys that reach the window itself, no widget having the focus, are
// kept; when the field `entry` names takes the focus they are sent to it in
// order, as if typed there. Another text field taking the focus first drops
// them: they were not meant for it.
class TypeAhead : public QObject {
public:
    TypeAhead(QWidget* window, std::function<QWidget*()> entry, QObject* parent = nullptr);

    // What was typed longer ago than this before the field came is dropped.
    static constexpr qint64 kMaxAgeMs = 5000;
    static constexpr qsizetype kMaxKeys = 128;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    void onFocusChanged(QWidget* now);

    QPointer<QWidget> window_;
    std::function<QWidget*()> entry_;
    QList<Key> keys_;
    QElapsedTimer lastKey_;
};

// The program's window keeps what is typed from the moment it can take keys
// (it goes up before the main view is built) for the search field the focus
// service names. Once per window: a second call changes nothing.
void watchTypeAhead(QWidget* window);

}  // namespace ui
