#include "ui/screens/quick_responses/quick_responses_screen.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/assistant_controller.h"
#include "app/async.h"
#include "app/locator.h"
#include "app/navigation_service.h"
#include "chat_gpt/gpt_holder.h"
#include "chat_gpt/gpt_screen.h"
#include "core/first_paint.h"
#include "quick_responses/machines.h"
#include "ui/elements/custom_text_field.h"
#include "ui/elements/icons.h"
#include "ui/elements/window_frame_control.h"
#include "ui/screens/quick_responses/connection_indicator.h"
#include "ui/screens/quick_responses/response_view.h"
#include "ui/screens/quick_responses/search_view.h"
#include "ui/screens/quick_responses/tree_view.h"
#include "ui/shell/first_paint_gate.h"
#include "ui/shell/splash_screen.h"
#include "ui/shell/state_wrapper.h"
#include "ui/shell/theme.h"

namespace ui {

namespace {
constexpr double kLeftShare = 0.6;
constexpr int kLowerGap = 14;
constexpr int kPaneGap = 20;

const QKeySequence kSettingsKey(Qt::CTRL | Qt::Key_Comma);
const QKeySequence kFirstTabKey(Qt::CTRL | Qt::Key_1);
const QKeySequence kSecondTabKey(Qt::CTRL | Qt::Key_2);
const QKeySequence kSearchKey(Qt::CTRL | Qt::Key_L);

// "Settings (Ctrl+,)": a tooltip that teaches the key.
QString withKey(const QString& text, const QKeySequence& key) {
    return QStringLiteral("%1 (%2)").arg(text, key.toString(QKeySequence::NativeText));
}

// The widgets under `root` that Tab stops at, in the window's chain order.
QList<QWidget*> tabStops(QWidget* root) {
    QList<QWidget*> stops;
    if (!root) return stops;
    QWidget* w = root;
    do {
        if ((w == root || root->isAncestorOf(w)) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            stops << w;
        w = w->nextInFocusChain();
    } while (w && w != root);
    return stops;
}
}  // namespace

TreeOrGPT::TreeOrGPT(const QuickResponsesDeps& deps, QWidget* parent) : Panel(parent), deps_(deps) {
    setObjectName(QStringLiteral("treeOrGpt"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 8);
    column->setSpacing(4);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("tabBar"));
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->setDrawBase(false);
    tabs_->setExpanding(true);
    tabs_->addTab(QString());
    tabs_->addTab(QString());
    column->addWidget(tabs_);
    pages_ = new QStackedWidget(this);
    first_ = new QWidget(pages_);
    auto* firstLayout = new QVBoxLayout(first_);
    firstLayout->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(first_);
    column->addWidget(pages_, 1);

    auto& controller = app::AssistantController::tabContoller();
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (index == 1) makeGptScreen();
        pages_->setCurrentIndex(index);
        app::AssistantController::tabContoller().setIndex(index);
    });
    connect(&controller, &app::TabController::indexChanged, tabs_, &QTabBar::setCurrentIndex);
    // A tap on the neural network empties the response pane.
    connect(tabs_, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index == 1) deps_.showItem->add(qr::ShowItemEmptyEvent{});
    });
    auto* first = new QShortcut(kFirstTabKey, this);
    connect(first, &QShortcut::activated, this, [this] { choose(0); });
    auto* second = new QShortcut(kSecondTabKey, this);
    connect(second, &QShortcut::activated, this, [this] { choose(1); });
    // A question still in the search field opens on the neural network.
    const bool asked = !app::AssistantController::searchController().text().trimmed().isEmpty();
    controller.setIndex(asked ? 1 : 0);
    tabs_->setCurrentIndex(controller.index());  // the pages follow the bar
    retranslate();
    applyTheme();
}

void TreeOrGPT::makeGptScreen() {
    // Made when its tab is first chosen: most openings of the window never show it.
    if (gpt_) return;
    gpt_ = new gpt::GPTScreen(*deps_.gpt, pages_);
    pages_->addWidget(gpt_);
    emit gptScreenMade();
}

void TreeOrGPT::applyTheme() {
    tabs_->setTabIcon(0, lineIcon(IconKind::List, Theme::current().text));
    tabs_->setTabIcon(1, lineIcon(IconKind::Cloud, Theme::current().text));
}

void TreeOrGPT::choose(int index) {
    if (index == 1) deps_.showItem->add(qr::ShowItemEmptyEvent{});
    tabs_->setCurrentIndex(index);
}

void TreeOrGPT::setContent(QWidget* content) {
    if (content == content_) return;
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    if (!content) return;
    first_->layout()->addWidget(content);
    content->show();  // at once, not on the next turn of the loop: the keys may go there now
}

void TreeOrGPT::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    if (event->type() == QEvent::PaletteChange) applyTheme();
    Panel::changeEvent(event);
}

void TreeOrGPT::retranslate() {
    tabs_->setTabText(0, tr("Quick Responses"));
    tabs_->setTabText(1, tr("Neural network"));
    tabs_->setTabToolTip(0, withKey(tr("Quick Responses"), kFirstTabKey));
    tabs_->setTabToolTip(1, withKey(tr("Neural network"), kSecondTabKey));
}

QuickResponsesView::QuickResponsesView(const QuickResponsesDeps& deps, QWidget* content, QWidget* parent)
    : QWidget(parent), deps_(deps) {
    setObjectName(QStringLiteral("quickResponsesView"));
    bar_ = new Panel(this);
    bar_->setObjectName(QStringLiteral("searchBar"));
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(4, 0, 12, 0);
    row->setSpacing(0);
    CustomTextField::Options options;
    options.multiLine = true;
    options.autofocus = true;
    search_ = new CustomTextField(tr("Search"), options, bar_);
    search_->setObjectName(QStringLiteral("searchField"));
    search_->bindController(&app::AssistantController::searchController());
    row->addWidget(search_, 1, Qt::AlignVCenter);
    divider_ = new QFrame(bar_);
    divider_->setObjectName(QStringLiteral("searchDivider"));
    divider_->setFixedSize(1, 76);
    row->addWidget(divider_, 0, Qt::AlignVCenter);
    row->addSpacing(15);
    indicator_ = new ConnectionIndicator(deps_.realtime, deps_.machine ? &deps_.machine->updateFailure() : nullptr, bar_);
    row->addWidget(indicator_, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    settings_ = makeIconButton(bar_, QStringLiteral("settingsButton"));
    settings_->setFocusPolicy(Qt::NoFocus);  // Ctrl+, stands in for it
    row->addWidget(settings_, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    frame_ = new WindowFrameControl(*deps_.errorLogs, false, false, bar_);
    // The group at the bar's end is skipped by keyboard traversal.
    for (QWidget* w : frame_->findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
    row->addWidget(frame_, 0, Qt::AlignVCenter);

    tabs_ = new TreeOrGPT(deps_, this);
    tabs_->setContent(content);
    connect(tabs_, &TreeOrGPT::gptScreenMade, this, &QuickResponsesView::keepFocusChain);
    pane_ = new ShowItemView(deps_, this);

    connect(search_, &CustomTextField::textEdited, this, &QuickResponsesView::onSearchEdited);
    connect(search_, &CustomTextField::submitted, this,
            [this](const QString& text) { app::spawn(deps_.gpt->generateMessage(text)); });
    auto openSettings = [] {
        app::guard([] { app::locator().get<app::NavigationService>()->go(app::Screen::Settings); });
    };
    connect(settings_, &QToolButton::clicked, this, openSettings);
    connect(new QShortcut(kSettingsKey, this), &QShortcut::activated, this, openSettings);
    connect(new QShortcut(kSearchKey, this), &QShortcut::activated, this, &QuickResponsesView::focusSearch);
    search_->editor()->installEventFilter(this);
    keepFocusChain();
    applyTheme();
    retranslate();
}

void QuickResponsesView::setContent(QWidget* content) {
    tabs_->setContent(content);
    keepFocusChain();
}

void QuickResponsesView::keepFocusChain() {
    QWidget* previous = search_->editor();
    // Only one of the two tabs is shown; the hidden one's stops are skipped.
    for (QWidget* page : {tabs_->content(), static_cast<QWidget*>(tabs_->gptScreen())}) {
        for (QWidget* stop : tabStops(page)) {
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

void QuickResponsesView::focusSearch() {
    QWidget* editor = search_->editor();
    editor->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
}

bool QuickResponsesView::event(QEvent* event) {
    // Called up (Shift+Space, a click on the taskbar) on the first tab: ready
    // for a new query at once.
    if (event->type() == QEvent::WindowActivate && isVisible() && tabs_->tabBar()->currentIndex() == 0)
        focusSearch();
    return QWidget::event(event);
}

void QuickResponsesView::applyTheme() {
    divider_->setStyleSheet(QStringLiteral("background: %1;").arg(styleColor(Theme::current().focus)));
    settings_->setIcon(lineIcon(IconKind::Settings, Theme::current().text));
}

void QuickResponsesView::retranslate() {
    search_->setHint(tr("Search"));
    search_->editor()->setAccessibleName(tr("Search"));
    search_->editor()->setToolTip(withKey(tr("Search"), kSearchKey));
    settings_->setAccessibleName(tr("Settings"));
    settings_->setToolTip(withKey(tr("Settings"), kSettingsKey));
}

void QuickResponsesView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    if (event->type() == QEvent::PaletteChange) applyTheme();
    QWidget::changeEvent(event);
}

void QuickResponsesView::onSearchEdited(const QString& text) {
    deps_.machine->add(qr::QuickResponsesSearchEvent{text});
    deps_.showItem->add(qr::ShowItemEmptyEvent{});
}

void QuickResponsesView::initNeural() {
    const QString text = app::AssistantController::searchController().text().trimmed();
    if (text.isEmpty()) return;
    app::spawn(deps_.gpt->generateMessage(text));
    deps_.machine->add(qr::QuickResponsesSearchEvent{text});
    deps_.showItem->add(qr::ShowItemEmptyEvent{});
}

bool QuickResponsesView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_->editor() && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
        if (deps_.focus->entryNodeHandleKey(*static_cast<QKeyEvent*>(event)) == app::KeyResult::handled) return true;
    return QWidget::eventFilter(watched, event);
}

void QuickResponsesView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void QuickResponsesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        deps_.focus->setEntryNode(search_->editor());
        QTimer::singleShot(0, this, &QuickResponsesView::initNeural);
    }
    place();
}

void QuickResponsesView::place() {
    windowWidth_ = window() ? window()->width() : width();
    const int left = std::min(width(), int(windowWidth_ * kLeftShare));
    const int barHeight = std::max(bar_->sizeHint().height(), 80);
    bar_->setGeometry(0, 0, left, barHeight);
    const int top = barHeight + kLowerGap;
    const int lowerHeight = std::max(0, height() - top);
    tabs_->setGeometry(0, top, left, lowerHeight);
    const int paneLeft = left + kPaneGap;
    pane_->setGeometry(paneLeft, top, std::max(0, width() - paneLeft), lowerHeight);
}

QuickResponsesScreen::QuickResponsesScreen(StateWrapper& state, QWidget* parent)
    : QuickResponsesScreen(QuickResponsesDeps::of(state), [&state] { return new InitialSplashScreen(state); }, parent) {}

QuickResponsesScreen::QuickResponsesScreen(const QuickResponsesDeps& deps, std::function<QWidget*()> makeSplash,
                                           QWidget* parent)
    : QWidget(parent), deps_(deps), makeSplash_(std::move(makeSplash)) {
    setObjectName(QStringLiteral("quickResponsesScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The bots' loading shows in the neural-network tab alone: lists read from
    // the cache are shown at once, not after the service has answered.
    connect(deps_.machine, &qr::QuickResponsesMachine::changed, this, &QuickResponsesScreen::follow);
    follow();
}

QuickResponsesTreeView* QuickResponsesScreen::treeView() const {
    return view() ? qobject_cast<QuickResponsesTreeView*>(view()->content()) : nullptr;
}

QuickResponsesSearchView* QuickResponsesScreen::searchView() const {
    return view() ? qobject_cast<QuickResponsesSearchView*>(view()->content()) : nullptr;
}

void QuickResponsesScreen::showContent(QWidget* content) {
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    layout()->addWidget(content);
    content->show();
}

void QuickResponsesScreen::follow() {
    showState();
    // Work held for the first screen goes once the operator sees something:
    // the lists, results, a download or its failure, not the empty view.
    if (!view() || view()->content()) releaseAfterPaint(content_);
}

void QuickResponsesScreen::showState() {
    const auto& s = deps_.machine->state();
    const auto* search = std::get_if<qr::QuickResponsesSearchState>(&s);
    const bool tree = std::holds_alternative<qr::QuickResponsesTreeState>(s);
    if (!search && !tree) {
        // A start from the cache (the first paint held for it) puts the main
        // view up at once and the lists fill it when they come: no splash is
        // built or painted for the few frames the cache takes.
        const bool fromCache = std::holds_alternative<qr::QuickResponsesIdleState>(s) ||
                               std::holds_alternative<qr::QuickResponsesInitialLoadingState>(s);
        if (fromCache && core::firstPaintHeld() && (!content_ || view())) {
            if (!content_) showContent(takeView(nullptr));
            return;
        }
        if (!content_ || view()) showContent(makeSplash_());
        // The main view is made behind the splash while a download runs: once
        // the lists come, only they are left to build.
        if (!prepared_) QTimer::singleShot(0, this, &QuickResponsesScreen::prepareView);
        return;
    }
    // Between the tree and the results only the first tab's element changes.
    QuickResponsesView* v = view();
    if (search) {
        auto* results = searchView();
        if (!results) {
            results = new QuickResponsesSearchView(deps_, v ? v->contentParent() : nullptr);
            if (v) v->setContent(results);
        }
        results->setResults(search->results);
        if (!v) showContent(takeView(results));
        return;
    }
    if (auto* t = treeView()) {
        t->refresh();
        if (v) v->keepFocusChain();  // the tree and its message swap places
        return;
    }
    auto* t = new QuickResponsesTreeView(deps_, v ? v->contentParent() : nullptr);
    if (v)
        v->setContent(t);
    else
        showContent(takeView(t));
}

void QuickResponsesScreen::prepareView() {
    if (view() || prepared_) return;
    prepared_ = new QuickResponsesView(deps_, nullptr, this);
    prepared_->hide();
}

QuickResponsesView* QuickResponsesScreen::takeView(QWidget* content) {
    if (QuickResponsesView* v = std::exchange(prepared_, nullptr)) {
        v->setContent(content);
        return v;
    }
    return new QuickResponsesView(deps_, content, this);
}

}  // namespace ui
