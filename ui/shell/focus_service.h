#pragma once
#include <QPointer>
#include <QWidget>

#include "app/interfaces/desktop.h"

namespace ui {

// The focus objects the screens share. The scopes are item views (their
// current row stands for the focused child); entryNode is the search field.
class FocusService : public app::IFocusService {
public:
    QWidget* searchScope() const override { return searchScope_; }
    QWidget* sectionScope() const override { return sectionScope_; }
    QWidget* treeScope() const override { return treeScope_; }
    QWidget* entryNode() const override { return entryNode_; }
    QWidget* responseViewNode() const override { return responseViewNode_; }
    QWidget* firstTreeNode() const override { return firstTreeNode_; }
    void setSearchScope(QWidget* w) override { searchScope_ = w; }
    void setSectionScope(QWidget* w) override { sectionScope_ = w; }
    void setTreeScope(QWidget* w) override { treeScope_ = w; }
    void setEntryNode(QWidget* w) override { entryNode_ = w; }
    void setResponseViewNode(QWidget* w) override { responseViewNode_ = w; }
    void setFirstTreeNode(QWidget* w) override { firstTreeNode_ = w; }
    bool requestFocus(QWidget* node) override;
    app::KeyResult entryNodeHandleKey(const QKeyEvent& event) override;

private:
    QPointer<QWidget> searchScope_, sectionScope_, treeScope_, entryNode_, responseViewNode_, firstTreeNode_;
};

}  // namespace ui
