#pragma once
// The first tab while no search is active: the operator's lists as a tree,
// or a message when there are none.

#include <QPointer>
#include <QTreeView>
#include <QWidget>

#include "ui/screens/quick_responses/deps.h"

class QLabel;
class QPushButton;

namespace ui {

class CustomListTile;
class TreeModel;

class EmptyTreeMessage : public QWidget {
    Q_OBJECT
public:
    explicit EmptyTreeMessage(QWidget* parent = nullptr);
    QPushButton* editButton() const { return edit_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QLabel* text_;
    QPushButton* edit_;
};

// The tree itself. Its current row is the focused row; it is the focus
// service's tree scope and the scope the response pane returns to.
class TreeBody : public QTreeView {
    Q_OBJECT
public:
    TreeBody(const QuickResponsesDeps& deps, QWidget* parent = nullptr);
    ~TreeBody() override;

    TreeModel* treeModel() const { return model_; }
    // The level of the node most recently expanded, lowered by each collapse; -1 at first.
    int expandedLevel() const { return expandedLevel_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    void onTap(const QModelIndex& index);
    void onFocusChange(const QModelIndex& index, bool focused);
    void onLeadingTap(const QModelIndex& index);
    void expandRow(const QModelIndex& index);
    void collapseRow(const QModelIndex& index);
    void onTreeChanged();
    bool firstRowHasFocus() const;

    QuickResponsesDeps deps_;
    TreeModel* model_;
    CustomListTile* tile_;
    int expandedLevel_ = -1;
    int treeListener_ = 0;
};

// The tree, or the message when the operator has no lists. Which of the two
// is decided when it is made and again at each refresh.
class QuickResponsesTreeView : public QWidget {
    Q_OBJECT
public:
    QuickResponsesTreeView(const QuickResponsesDeps& deps, QWidget* parent = nullptr);
    void refresh();
    TreeBody* body() const { return body_; }
    EmptyTreeMessage* emptyMessage() const { return empty_; }

private:
    QuickResponsesDeps deps_;
    QPointer<TreeBody> body_;
    QPointer<EmptyTreeMessage> empty_;
};

}  // namespace ui
