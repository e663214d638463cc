#include "ui/screens/settings/settings_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/async.h"
#include "app/interfaces/desktop.h"
#include "app/locator.h"
#include "app/navigation_service.h"
#include "app/platform.h"
#include "chat_gpt/gpt_holder.h"
#include "platform_api/services.h"
#include "quick_responses/machines.h"
#include "ui/elements/pick_language.h"
#include "ui/elements/window_frame_control.h"
#include "ui/shell/decoration.h"
#include "ui/shell/screen_layout.h"
#include "ui/shell/state_wrapper.h"
#include "ui/shell/theme.h"

namespace ui {

namespace {

QPushButton* actionButton(QWidget* parent, const QString& objectName) {
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setProperty("variant", "tonal");
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

}  // namespace

SettingsScreen::SettingsScreen(StateWrapper& wrapper, QWidget* parent) : QWidget(parent), wrapper_(wrapper) {
    setObjectName(QStringLiteral("settingsScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* host = new FractionPanelHost(0.6, this);
    layout->addWidget(host);
    Panel* panel = host->panel();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    frame_ = new WindowFrameControl(wrapper.errorLogs(), true, true, panel);
    column->addWidget(frame_);

    auto* body = new QWidget(panel);
    body->setMaximumWidth(420);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* items = new QVBoxLayout(body);
    items->setContentsMargins(28, 8, 28, 28);
    items->setSpacing(12);

    // Read again on every visit.
    if (auto info = app::platformRegistry().get<platform::ApplicationInfo>()) versionText_ = info->version();
    version_ = new QLabel(body);
    version_->setTextFormat(Qt::PlainText);
    version_->setObjectName(QStringLiteral("versionLabel"));
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont vf = version_->font();
    vf.setPointSizeF(vf.pointSizeF() * 1.05);
    version_->setFont(vf);
    items->addWidget(version_);

    auto* languageRow = new QHBoxLayout;
    languageRow->setContentsMargins(0, 0, 0, 8);
    picker_ = new PickLanguage(wrapper.settings(), body);
    languageRow->addWidget(picker_);
    languageRow->addStretch(1);
    items->addLayout(languageRow);

    updateCategories_ = actionButton(body, QStringLiteral("updateCategoriesButton"));
    checkUpdate_ = actionButton(body, QStringLiteral("checkUpdateButton"));
    logOut_ = actionButton(body, QStringLiteral("logOutButton"));
    items->addWidget(updateCategories_);
    items->addWidget(checkUpdate_);
    items->addWidget(logOut_);

    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(body, 100);
    centre->addStretch(1);
    column->addLayout(centre);
    column->addStretch(1);

    connect(updateCategories_, &QPushButton::clicked, this, &SettingsScreen::updateCategories);
    connect(checkUpdate_, &QPushButton::clicked, this,
            [] { app::guard([] { app::spawn(app::locator().get<app::IUpdateService>()->getUpdate(false)); }); });
    connect(logOut_, &QPushButton::clicked, this, [this] {
        if (const auto& repository = wrapper_.autRepository()) app::spawn(repository->removeToken());
    });
    retranslate();
}

void SettingsScreen::updateCategories() {
    app::spawn(wrapper_.gpt().start());
    wrapper_.progress().clearProgress();
    // The lists held stay until the new download has fully succeeded.
    wrapper_.quickResponses().add(qr::QuickResponseUpdateEvent{});
    app::guard([] { app::locator().get<app::NavigationService>()->go(app::Screen::QuickResponses); });
}

void SettingsScreen::retranslate() {
    version_->setText(tr("Current version") + QLatin1Char(' ') + versionText_);
    updateCategories_->setText(tr("Update categories"));
    checkUpdate_->setText(tr("Check update"));
    logOut_->setText(tr("Log Out"));
}

void SettingsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace ui
