#pragma once
// The signed-in screen: the splash screen while the quick responses load,
// then the operator's lists, with the settings button and the frame controls.

#include <QListView>
#include <QPointer>
#include <QWidget>

class QListView;
class QStandardItemModel;
class QToolButton;

namespace ui {

class StateWrapper;

class ListsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ListsScreen(StateWrapper& state, QWidget* parent = nullptr);
    ~ListsScreen() override;

    // The splash while loading, otherwise the lists.
    QWidget* content() const { return content_; }
    QListView* listView() const { return list_; }

private:
    void follow();
    void fillLists();

    StateWrapper& state_;
    QPointer<QWidget> content_;
    QPointer<QListView> list_;
    QStandardItemModel* model_ = nullptr;
    int listsListener_ = 0;
};

}  // namespace ui
