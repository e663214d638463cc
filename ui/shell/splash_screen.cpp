#include "ui/shell/splash_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/async.h"
#include "app/language.h"
#include "quick_responses/machines.h"
#include "ui/elements/icons.h"
#include "ui/elements/progress_indicator.h"
#include "ui/elements/window_frame_control.h"
#include "ui/shell/decoration.h"
#include "ui/shell/loading_texts.h"
#include "ui/shell/screen_layout.h"
#include "ui/shell/state_wrapper.h"
#include "ui/shell/theme.h"

namespace ui {

LoadingInfo::LoadingInfo(StateWrapper& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("loadingInfo"));
    refresh_ = makeIconButton(this, QStringLiteral("refreshButton"));
    refresh_->setIcon(lineIcon(IconKind::Refresh, Theme::current().text));
    connect(refresh_, &QToolButton::clicked, this, &LoadingInfo::refreshRequested);
    frame_ = new WindowFrameControl(state.errorLogs(), true, false, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    auto* refreshBox = new QVBoxLayout;
    refreshBox->setContentsMargins(20, 20, 0, 0);
    refreshBox->addWidget(refresh_);
    refreshBox->addStretch(1);
    top->addLayout(refreshBox);
    top->addStretch(1);
    // The frame control brings its own 20 pixels of space.
    top->addWidget(frame_, 0, Qt::AlignTop);
    column->addLayout(top);

    column->addStretch(1);
    progress_ = new QLabel(this);
    progress_->setTextFormat(Qt::PlainText);
    progress_->setObjectName(QStringLiteral("loadingProgress"));
    progress_->setAlignment(Qt::AlignCenter);
    QFont pf = progress_->font();
    pf.setPointSizeF(pf.pointSizeF() * 1.35);
    pf.setWeight(QFont::DemiBold);
    progress_->setFont(pf);
    details_ = new QLabel(this);
    details_->setTextFormat(Qt::PlainText);
    details_->setObjectName(QStringLiteral("loadingDetails"));
    details_->setProperty("variant", "muted");
    details_->setAlignment(Qt::AlignCenter);
    // The space above belongs to the line, so it goes when the line is hidden.
    details_->setContentsMargins(0, 10, 0, 0);
    QFont df = details_->font();
    df.setPointSize(12);
    details_->setFont(df);
    auto* spinner = new ProgressIndicator(36, this);
    spinner_ = spinner;
    failure_ = new QLabel(this);
    failure_->setObjectName(QStringLiteral("loadingFailure"));
    failure_->setTextFormat(Qt::PlainText);
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    failure_->setContentsMargins(24, 0, 24, 0);
    tryAgain_ = new QPushButton(this);
    tryAgain_->setObjectName(QStringLiteral("tryAgainButton"));
    tryAgain_->setProperty("variant", "tonal");
    tryAgain_->setCursor(Qt::PointingHandCursor);
    // Enter as well as Space: the button is the one thing to do here.
    tryAgain_->setAutoDefault(true);
    tryAgain_->setDefault(true);
    connect(tryAgain_, &QPushButton::clicked, this, &LoadingInfo::refreshRequested);
    column->addWidget(progress_);
    column->addWidget(failure_);
    column->addWidget(details_);
    column->addSpacing(30);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addWidget(tryAgain_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Balances the top row so the column sits in the middle of the panel.
    column->addSpacing(72);

    // A download reports every response; the texts follow at most every kProgressMs.
    progressTimer_ = new QTimer(this);
    progressTimer_->setSingleShot(true);
    progressTimer_->setInterval(kProgressMs);
    connect(progressTimer_, &QTimer::timeout, this, &LoadingInfo::rebuild);
    const auto showSoon = [this] {
        if (!progressTimer_->isActive()) progressTimer_->start();
    };
    connect(&state.progress(), &qr::ProgressHolder::changed, this, showSoon);
    // The machine reports every response of a download as a state of its own:
    // those wait for the timer too; a failure or a new start shows at once.
    connect(&state.quickResponses(), &qr::QuickResponsesMachine::changed, this, [this, showSoon] {
        if (std::holds_alternative<qr::QuickResponsesDownloadProgressState>(state_.quickResponses().state()) &&
            failure_->isHidden())
            showSoon();
        else
            rebuild();
    });
    rebuild();
}

void LoadingInfo::rebuild() {
    progressTimer_->stop();
    const auto* failed = std::get_if<qr::QuickResponsesFailureState>(&state_.quickResponses().state());
    failure_->setVisible(failed);
    tryAgain_->setVisible(failed);
    spinner_->setVisible(!failed);
    progress_->setVisible(!failed);
    if (failed) {
        failure_->setText(failed->message);
        tryAgain_->setText(tr("Try again"));
        details_->hide();
        // The one thing to do here: Enter or Space tries again.
        tryAgain_->setFocus(Qt::OtherFocusReason);
        return;
    }
    const qr::DownloadProgress& p = state_.progress().state();
    progress_->setText(loadingProgress(p));
    const bool empty = isEmptyProgress(p);
    details_->setVisible(!empty);
    details_->setText(empty ? QString() : loadingDetails(p, app::currentLanguage()));
}

void LoadingInfo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A splash made while the failure stands: focus is taken only once shown.
    if (!tryAgain_->isHidden()) tryAgain_->setFocus(Qt::OtherFocusReason);
}

void LoadingInfo::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        refresh_->setIcon(lineIcon(IconKind::Refresh, Theme::current().text));
        rebuild();
    }
    QWidget::changeEvent(event);
}

InitialSplashScreen::InitialSplashScreen(StateWrapper& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("initialSplashScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* host = new FractionPanelHost(0.6, this);
    layout->addWidget(host);
    auto* inner = new QVBoxLayout(host->panel());
    inner->setContentsMargins(0, 0, 0, 0);
    info_ = new LoadingInfo(state, host->panel());
    inner->addWidget(info_);
    connect(info_, &LoadingInfo::refreshRequested, this, &InitialSplashScreen::refresh);
}

void InitialSplashScreen::refresh() {
    state_.progress().clearProgress();
    // The operator's click: "Initializing" at once.
    info_->showProgressNow();
    // What is held stays until the new download has fully succeeded.
    state_.quickResponses().add(qr::QuickResponseUpdateEvent{});
}

}  // namespace ui
