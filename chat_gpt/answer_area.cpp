#include "chat_gpt/answer_area.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "chat_gpt/gpt_holder.h"
#include "ui/elements/progress_indicator.h"
#include "ui/shell/theme.h"

namespace gpt {

namespace {

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Two overlapping sheets, in the line style of the other icons.
QIcon copyIcon(const QColor& color) {
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(24 * scale, 24 * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawRoundedRect(QRectF(9, 8, 10, 12), 2, 2);
        QPainterPath back;
        back.moveTo(6, 15.5);
        back.lineTo(6, 6);
        back.quadTo(6, 4.5, 7.5, 4.5);
        back.lineTo(14.5, 4.5);
        p.drawPath(back);
        icon.addPixmap(pixmap);
    }
    return icon;
}

QLabel* centredText(QWidget* parent, const QString& objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Texts from the service are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

AsnwerArea::AsnwerArea(GPTHolder& holder, QWidget* parent) : QFrame(parent), holder_(&holder) {
    setObjectName(QStringLiteral("answerArea"));
    const ui::Theme& theme = ui::Theme::current();
    const QColor shade = theme.dark ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 10);
    setStyleSheet(QStringLiteral("QFrame#answerArea { background: %1; border-radius: 12px; }").arg(rgba(shade)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumHeight(96);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(16, 14, 10, 14);
    body_ = new QStackedWidget(this);
    frame->addWidget(body_);

    progressPage_ = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(progressPage_);
    progressLayout->addWidget(new ui::ProgressIndicator(32, progressPage_), 0, Qt::AlignCenter);
    body_->addWidget(progressPage_);

    error_ = centredText(this, QStringLiteral("answerError"));
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(theme.error)));
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body_->addWidget(error_);

    answerPage_ = new QWidget(this);
    auto* row = new QHBoxLayout(answerPage_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    answer_ = new QLabel(answerPage_);
    answer_->setObjectName(QStringLiteral("answerText"));
    answer_->setTextFormat(Qt::PlainText);
    answer_->setWordWrap(true);
    answer_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    answer_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    answer_->setCursor(Qt::IBeamCursor);
    answer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(answer_, 1);
    copy_ = new QToolButton(answerPage_);
    copy_->setObjectName(QStringLiteral("copyAnswerButton"));
    copy_->setProperty("variant", "icon");
    copy_->setIcon(copyIcon(theme.text));
    copy_->setIconSize(QSize(20, 20));
    copy_->setCursor(Qt::PointingHandCursor);
    copy_->setFocusPolicy(Qt::TabFocus);
    row->addWidget(copy_, 0, Qt::AlignTop);
    body_->addWidget(answerPage_);

    hint_ = centredText(this, QStringLiteral("answerHint"));
    hint_->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(theme.mutedText)));
    body_->addWidget(hint_);

    // The answer exactly as received, whatever the label shows.
    connect(copy_, &QToolButton::clicked, this, [this] {
        if (holder_) QGuiApplication::clipboard()->setText(holder_->answer());
    });
    connect(&holder, &GPTHolder::changed, this, &AsnwerArea::follow);
    retranslate();
    follow();
}

AsnwerArea::Shown AsnwerArea::shown() const {
    QWidget* page = body_->currentWidget();
    if (page == progressPage_) return Shown::Progress;
    if (page == error_) return Shown::Error;
    if (page == answerPage_) return Shown::Answer;
    return Shown::Hint;
}

void AsnwerArea::follow() {
    if (!holder_) return;
    switch (holder_->answerState()) {
    case AnswerLoadingState::loading:
        body_->setCurrentWidget(progressPage_);
        break;
    case AnswerLoadingState::error:
        retranslate();
        body_->setCurrentWidget(error_);
        break;
    default:
        if (holder_->answer().isEmpty()) {
            // An old answer kept in the hidden page would still size the box.
            answer_->clear();
            body_->setCurrentWidget(hint_);
        } else {
            if (answer_->text() != holder_->answer()) answer_->setText(holder_->answer());
            body_->setCurrentWidget(answerPage_);
        }
    }
}

void AsnwerArea::retranslate() {
    hint_->setText(tr("Enter a question for a neural network\nand press Enter"));
    copy_->setAccessibleName(tr("Copy the answer"));
    copy_->setToolTip(tr("Copy the answer"));
    if (holder_) {
        // A failure without a message of the service still says what happened.
        const QString message = holder_->answerError();
        error_->setText(message.isEmpty() ? tr("The answer could not be received. Try again later.") : message);
    }
}

void AsnwerArea::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QFrame::changeEvent(event);
}

}  // namespace gpt
