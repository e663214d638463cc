#pragma once
// The main screen once the operator is signed in: the search bar, the tabs
// with the tree or the search results and the neural network, and the
// response pane.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "ui/screens/quick_responses/deps.h"
#include "ui/shell/decoration.h"

class QFrame;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace gpt {
class GPTScreen;
}

namespace ui {

class CustomTextField;
class ShowItemView;
class WindowFrameControl;
class ConnectionIndicator;
class QuickResponsesTreeView;
class QuickResponsesSearchView;

// The two tabs: the tree or the results, and the neural network; chosen with
// the mouse or Ctrl+1 / Ctrl+2.
class TreeOrGPT : public Panel {
    Q_OBJECT
public:
    TreeOrGPT(const QuickResponsesDeps& deps, QWidget* parent = nullptr);
    // Takes `content` over as the first tab's element, replacing the one before.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // Where the first tab's element lives: made there, it is styled once
    // instead of again when it moves in.
    QWidget* contentParent() const { return first_; }
    QTabBar* tabBar() const { return tabs_; }
    // Null until the neural network's tab is first chosen.
    gpt::GPTScreen* gptScreen() const { return gpt_; }
    // As a tap on the tab would: the neural network empties the response pane.
    void choose(int index);

signals:
    void gptScreenMade();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void applyTheme();
    void makeGptScreen();
    QuickResponsesDeps deps_;
    QTabBar* tabs_;
    QStackedWidget* pages_;
    QWidget* first_;
    QPointer<QWidget> content_;
    gpt::GPTScreen* gpt_ = nullptr;
};

class QuickResponsesView : public QWidget {
    Q_OBJECT
public:
    QuickResponsesView(const QuickResponsesDeps& deps, QWidget* content, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    QWidget* content() const { return tabs_->content(); }
    QWidget* contentParent() const { return tabs_->contentParent(); }
    // Tab goes search field -> tree or results -> response pane, also after
    // the first tab's element has been replaced (a new widget joins the end
    // of the window's focus chain).
    void keepFocusChain();
    // The search field takes the focus with its whole query selected: typing
    // replaces it, Down still enters the old results.
    void focusSearch();
    CustomTextField* searchField() const { return search_; }
    QToolButton* settingsButton() const { return settings_; }
    WindowFrameControl* frameControl() const { return frame_; }
    ConnectionIndicator* connectionIndicator() const { return indicator_; }
    TreeOrGPT* tabs() const { return tabs_; }
    ShowItemView* showItemView() const { return pane_; }
    Panel* searchBar() const { return bar_; }
    double windowWidth() const { return windowWidth_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void initNeural();
    void applyTheme();
    void retranslate();
    void onSearchEdited(const QString& text);
    void place();

    QuickResponsesDeps deps_;
    double windowWidth_ = 0;
    bool shown_ = false;
    Panel* bar_;
    CustomTextField* search_;
    QFrame* divider_;
    QToolButton* settings_;
    ConnectionIndicator* indicator_;
    WindowFrameControl* frame_;
    TreeOrGPT* tabs_;
    ShowItemView* pane_;
};

class StateWrapper;

// The splash while the quick responses load, otherwise the main view; at a
// start from the cache the main view goes up at once and the lists fill it.
class QuickResponsesScreen : public QWidget {
    Q_OBJECT
public:
    explicit QuickResponsesScreen(StateWrapper& state, QWidget* parent = nullptr);
    // With a splash of the caller's.
    QuickResponsesScreen(const QuickResponsesDeps& deps, std::function<QWidget*()> makeSplash,
                         QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    QuickResponsesView* view() const { return qobject_cast<QuickResponsesView*>(content_.data()); }
    QuickResponsesTreeView* treeView() const;
    QuickResponsesSearchView* searchView() const;

private:
    void follow();
    void showState();
    void showContent(QWidget* content);
    void prepareView();
    QuickResponsesView* takeView(QWidget* content);

    QuickResponsesDeps deps_;
    std::function<QWidget*()> makeSplash_;
    QPointer<QWidget> content_;
    QPointer<QuickResponsesView> prepared_;
};

}  // namespace ui
