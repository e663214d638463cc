#include "ui/elements/window_frame_control.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "app/async.h"
#include "app/locator.h"
#include "app/navigation_service.h"
#include "services/desktop/window_manager.h"
#include "ui/elements/icons.h"
#include "ui/shell/error_log.h"
#include "ui/shell/theme.h"

namespace ui {

QToolButton* makeIconButton(QWidget* parent, const QString& objectName) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setProperty("variant", "icon");
    b->setIconSize(QSize(22, 22));
    b->setFixedSize(32, 32);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    return b;
}

WindowFrameControl::WindowFrameControl(app::ErrorLogsHolder& logs, bool insetLeft, bool showSettingsHeader,
                                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("windowFrameControl"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(insetLeft ? 20 : 0, 20, 20, 20);
    row->setSpacing(0);

    if (showSettingsHeader) {
        back_ = makeIconButton(this, QStringLiteral("backButton"));
        connect(back_, &QToolButton::clicked, this,
                [] { app::guard([] { app::locator().get<app::NavigationService>()->go(app::Screen::QuickResponses); }); });
        row->addWidget(back_);
        title_ = new QLabel(this);
        title_->setObjectName(QStringLiteral("settingsTitle"));
        title_->setAlignment(Qt::AlignCenter);
        title_->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = title_->font();
        f.setPointSizeF(f.pointSizeF() * 1.25);
        f.setWeight(QFont::DemiBold);
        title_->setFont(f);
    }
    row->addStretch(1);
    errorLog_ = new ErrorLogButton(logs, this);
    row->addWidget(errorLog_);
    minimize_ = makeIconButton(this, QStringLiteral("minimizeButton"));
    close_ = makeIconButton(this, QStringLiteral("closeButton"));
    row->addWidget(minimize_);
    row->addSpacing(10);
    row->addWidget(close_);
    // Not awaited and not checked: the window service does what it can.
    connect(minimize_, &QToolButton::clicked, this, [] { app::guard([] { desktop::platformWindow()->minimize(); }); });
    connect(close_, &QToolButton::clicked, this, [] { app::guard([] { desktop::platformWindow()->close(); }); });
    applyTheme();
    retranslate();
}

void WindowFrameControl::retranslate() {
    if (title_) {
        title_->setText(tr("Settings"));
        placeTitle();
    }
    // Icon buttons: a screen reader says more than "button", the pointer gets a hint.
    const auto name = [](QWidget* button, const QString& text) {
        button->setAccessibleName(text);
        button->setToolTip(text);
    };
    if (back_) name(back_, tr("Back"));
    name(minimize_, tr("Minimize"));
    name(close_, tr("Close"));
}

void WindowFrameControl::applyTheme() {
    const QColor c = Theme::current().text;
    if (back_) back_->setIcon(lineIcon(IconKind::Back, c));
    minimize_->setIcon(lineIcon(IconKind::Minimize, c));
    close_->setIcon(lineIcon(IconKind::Close, c));
}

void WindowFrameControl::placeTitle() {
    if (!title_) return;
    title_->adjustSize();
    const QMargins m = contentsMargins();
    const int h = height() - m.top() - m.bottom();
    title_->setGeometry(0, m.top(), width(), std::max(h, title_->height()));
    title_->raise();
}

void WindowFrameControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTitle();
}

void WindowFrameControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    if (event->type() == QEvent::PaletteChange) applyTheme();
    QWidget::changeEvent(event);
}

}  // namespace ui
