#include "chat_gpt/gpt_screen.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "app/async.h"
#include "app/platform.h"
#include "app/service_config.h"
#include "chat_gpt/answer_area.h"
#include "chat_gpt/gpt_holder.h"
#include "chat_gpt/settings_area.h"
#include "platform_api/services.h"
#include "ui/elements/progress_indicator.h"
#include "ui/shell/theme.h"

namespace gpt {

namespace {

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

void openHelpPage() {
    app::openUrl(QUrl(app::ServiceConfig::current().helpUrl));
}

}  // namespace

NoBotsMessage::NoBotsMessage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("noBotsMessage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    column->addStretch(1);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("noBotsText"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    column->addWidget(message_);
    instructions_ = new QPushButton(this);
    instructions_->setObjectName(QStringLiteral("setupInstructionsButton"));
    instructions_->setProperty("variant", "text");
    instructions_->setCursor(Qt::PointingHandCursor);
    instructions_->setFocusPolicy(Qt::TabFocus);
    instructions_->setAutoDefault(false);
    column->addWidget(instructions_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(instructions_, &QPushButton::clicked, this, &openHelpPage);
    retranslate();
}

void NoBotsMessage::retranslate() {
    message_->setText(tr("No bots with neural network models"));
    instructions_->setText(tr("Setup instructions"));
}

void NoBotsMessage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

Loaded::Loaded(GPTHolder& holder, QWidget* parent) : QWidget(parent), holder_(&holder) {
    setObjectName(QStringLiteral("gptLoaded"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    noBots_ = new NoBotsMessage(this);
    stack_->addWidget(noBots_);

    column_ = new QScrollArea(this);
    column_->setObjectName(QStringLiteral("gptColumn"));
    column_->setWidgetResizable(true);
    column_->setFrameShape(QFrame::NoFrame);
    column_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(column_);
    auto* items = new QVBoxLayout(content);
    items->setContentsMargins(16, 16, 16, 16);
    items->setSpacing(12);
    settings_ = new SettingsArea(holder, content);
    items->addWidget(settings_);
    heading_ = new QLabel(content);
    heading_->setObjectName(QStringLiteral("answerHeading"));
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    items->addWidget(heading_);
    answer_ = new AsnwerArea(holder, content);
    items->addWidget(answer_);
    items->addStretch(1);
    column_->setWidget(content);
    stack_->addWidget(column_);

    connect(&holder, &GPTHolder::changed, this, &Loaded::follow);
    retranslate();
    follow();
}

bool Loaded::showsNoBots() const { return stack_->currentWidget() == noBots_; }

void Loaded::follow() {
    if (!holder_) return;
    stack_->setCurrentWidget(holder_->bots().isEmpty() ? static_cast<QWidget*>(noBots_) : column_);
}

void Loaded::retranslate() { heading_->setText(tr("Answer")); }

void Loaded::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

GPTScreen::GPTScreen(GPTHolder& holder, QWidget* parent) : QWidget(parent), holder_(&holder) {
    setObjectName(QStringLiteral("gptScreen"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    progressPage_ = new QWidget(this);
    auto* centre = new QVBoxLayout(progressPage_);
    progress_ = new ui::ProgressIndicator(36, progressPage_);
    centre->addWidget(progress_, 0, Qt::AlignCenter);
    stack_->addWidget(progressPage_);

    loaded_ = new Loaded(holder, this);
    stack_->addWidget(loaded_);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("botsError"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->setTextFormat(Qt::PlainText);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error_->setContentsMargins(20, 20, 20, 20);
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(ui::Theme::current().error)));
    stack_->addWidget(error_);

    connect(&holder, &GPTHolder::changed, this, &GPTScreen::follow);
    follow();
}

GPTScreen::Shown GPTScreen::shown() const {
    QWidget* page = stack_->currentWidget();
    if (page == loaded_) return Shown::Loaded;
    if (page == error_) return Shown::Error;
    return Shown::Progress;
}

void GPTScreen::follow() {
    if (!holder_) return;
    switch (holder_->botsState()) {
    case GptLoadingState::error:
        retranslate();
        stack_->setCurrentWidget(error_);
        break;
    case GptLoadingState::data:
        stack_->setCurrentWidget(loaded_);
        break;
    default:
        stack_->setCurrentWidget(progressPage_);
    }
}

void GPTScreen::retranslate() {
    if (!holder_) return;
    // A failure without a message of the service still says what happened.
    const QString message = holder_->botsError();
    error_->setText(message.isEmpty() ? tr("The bots could not be loaded. Try again later.") : message);
}

void GPTScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace gpt
