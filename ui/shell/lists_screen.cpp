#include "ui/shell/lists_screen.h"

#include <QHBoxLayout>
#include <QListView>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/async.h"
#include "app/locator.h"
#include "app/navigation_service.h"
#include "chat_gpt/gpt_holder.h"
#include "quick_responses/machines.h"
#include "ui/elements/custom_list_tile.h"
#include "ui/elements/icons.h"
#include "ui/elements/window_frame_control.h"
#include "ui/shell/decoration.h"
#include "ui/shell/screen_layout.h"
#include "ui/shell/splash_screen.h"
#include "ui/shell/state_wrapper.h"
#include "ui/shell/theme.h"

namespace ui {

ListsScreen::ListsScreen(StateWrapper& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("quickResponsesScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    model_ = new QStandardItemModel(this);
    connect(&state.quickResponses(), &qr::QuickResponsesMachine::changed, this, &ListsScreen::follow);
    connect(&state.gpt(), &gpt::GPTHolder::changed, this, &ListsScreen::follow);
    QPointer<ListsScreen> self(this);
    listsListener_ = state.quickResponseRepository()->categoriesNotifier().addListener([self] {
        if (self) self->fillLists();
    });
    follow();
}

ListsScreen::~ListsScreen() {
    if (const auto& repository = state_.quickResponseRepository())
        repository->categoriesNotifier().removeListener(listsListener_);
}

void ListsScreen::follow() {
    const auto& s = state_.quickResponses().state();
    // While the bots load, the whole screen is the splash too.
    const bool loaded = state_.gpt().botsState() != gpt::GptLoadingState::loading &&
                        (std::holds_alternative<qr::QuickResponsesTreeState>(s) ||
                         std::holds_alternative<qr::QuickResponsesSearchState>(s));
    if (content_ && loaded == bool(list_)) return;
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    list_ = nullptr;
    if (!loaded) {
        content_ = new InitialSplashScreen(state_, this);
        layout()->addWidget(content_);
        return;
    }

    auto* host = new FractionPanelHost(0.6, this);
    content_ = host;
    auto* column = new QVBoxLayout(host->panel());
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(20, 0, 0, 0);
    auto* settingsButton = makeIconButton(host->panel(), QStringLiteral("settingsButton"));
    settingsButton->setIcon(lineIcon(IconKind::Settings, Theme::current().text));
    connect(settingsButton, &QToolButton::clicked, this,
            [] { app::guard([] { app::locator().get<app::NavigationService>()->go(app::Screen::Settings); }); });
    top->addWidget(settingsButton, 0, Qt::AlignVCenter);
    top->addStretch(1);
    top->addWidget(new WindowFrameControl(state_.errorLogs(), false, false, host->panel()));
    column->addLayout(top);

    list_ = new QListView(host->panel());
    list_->setObjectName(QStringLiteral("listsView"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setModel(model_);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list_->setContentsMargins(8, 0, 8, 0);
    new CustomListTile(list_);
    column->addWidget(list_, 1);
    layout()->addWidget(host);
    fillLists();
}

void ListsScreen::fillLists() {
    model_->clear();
    const auto lists = state_.quickResponseRepository()->categoriesNotifier().value();
    if (!lists) return;
    for (const auto& list : *lists) {
        auto* item = new QStandardItem(list.name.value_or(QString()));
        const int count = list.children ? int(list.children->size()) : 0;
        item->setData(QString::number(count), TrailingTextRole);
        model_->appendRow(item);
    }
}

}  // namespace ui
