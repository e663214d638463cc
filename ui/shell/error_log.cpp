#include "ui/shell/error_log.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/elements/icons.h"
#include "ui/shell/theme.h"

namespace ui {

namespace {
constexpr int kPanelWidth = 300;
constexpr int kPanelHeight = 500;
constexpr int kPopupOffsetY = 40;
constexpr int kPopupRadius = 20;
}  // namespace

ErrorLog::ErrorLog(app::ErrorLogsHolder& holder, QWidget* parent) : QWidget(parent), holder_(&holder) {
    setObjectName(QStringLiteral("errorLog"));
    setFixedSize(kPanelWidth, kPanelHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(6, 0, 0, 0);
    // The same in every language.
    auto* title = new QLabel(QStringLiteral("Error logs"), this);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.1);
    title->setFont(tf);
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    clear_->setProperty("variant", "text");
    clear_->setCursor(Qt::PointingHandCursor);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(clear_);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new QWidget(scroll);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(6, 4, 6, 0);
    listLayout_->setSpacing(20);
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);

    connect(clear_, &QPushButton::clicked, this, [this] {
        if (holder_) holder_->clear();
        emit closeRequested();
    });
    connect(&holder, &app::ErrorLogsHolder::changed, this, &ErrorLog::rebuild);
    rebuild();
}

QList<QLabel*> ErrorLog::messageLabels() const {
    QList<QLabel*> labels;
    for (int i = 0; i < listLayout_->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(listLayout_->itemAt(i)->widget())) labels << l;
    return labels;
}

void ErrorLog::rebuild() {
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!holder_) return;
    for (const QString& message : holder_->state()) {
        auto* label = new QLabel(message, list_);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Theme::current().error);
        label->setPalette(pal);
        listLayout_->addWidget(label);
    }
    listLayout_->addStretch(1);
}

ErrorLogPopup::ErrorLogPopup(app::ErrorLogsHolder& holder, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {
    // The host makes the main window see-through only when a compositing
    // manager runs; without one a see-through window shows black instead.
    if (parent && parent->window()->testAttribute(Qt::WA_TranslucentBackground)) {
        setAttribute(Qt::WA_TranslucentBackground);
        margin_ = kShadowMargin;
    }
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin_, margin_ + 6, margin_, margin_ + 6);
    panel_ = new ErrorLog(holder, this);
    layout->addWidget(panel_);
    connect(panel_, &ErrorLog::closeRequested, this, &QWidget::close);
}

QRect ErrorLogPopup::bodyRect() const { return rect().adjusted(margin_, margin_, -margin_, -margin_); }

void ErrorLogPopup::paintEvent(QPaintEvent*) {
    const Theme& t = Theme::current();
    QPainter p(this);
    const QColor border = t.dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30);
    const QColor fill = t.dark ? QColor(0x2A, 0x2A, 0x2C) : t.colors.panelBackground;
    if (!seeThrough()) {
        // Every pixel opaque: square corners, the border blended onto the body.
        const QRect body = rect();
        p.fillRect(body, fill);
        p.setPen(QPen(border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(body.adjusted(0, 0, -1, -1));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    // A soft shadow: rings that fade outwards, a little below the body.
    const QRectF body = QRectF(bodyRect());
    p.setPen(Qt::NoPen);
    for (int i = kShadowMargin - 2; i >= 1; --i) {
        const double fade = 1.0 - double(i) / (kShadowMargin - 1);
        p.setBrush(QColor(0, 0, 0, int((t.dark ? 26 : 9) * fade * fade)));
        p.drawRoundedRect(body.adjusted(-i, -i + 3, i, i + 3), kPopupRadius + i, kPopupRadius + i);
    }
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), kPopupRadius, kPopupRadius);
}

ErrorLogButton::ErrorLogButton(app::ErrorLogsHolder& holder, QWidget* parent)
    : QToolButton(parent), holder_(&holder) {
    setObjectName(QStringLiteral("errorLogButton"));
    setProperty("variant", "icon");
    setIconSize(QSize(24, 24));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    retranslate();
    setIcon(lineIcon(IconKind::ErrorOutline, Theme::current().error));
    connect(this, &QToolButton::clicked, this, &ErrorLogButton::openPopup);
    connect(&holder, &app::ErrorLogsHolder::changed, this, &ErrorLogButton::follow);
    follow();
}

void ErrorLogButton::follow() { setVisible(holder_ && !holder_->state().isEmpty()); }

void ErrorLogButton::retranslate() {
    setAccessibleName(tr("Error log"));
    setToolTip(QString());  // the design wants none here; the name is for screen readers
}

void ErrorLogButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    if (event->type() == QEvent::PaletteChange) setIcon(lineIcon(IconKind::ErrorOutline, Theme::current().error));
    QToolButton::changeEvent(event);
}

void ErrorLogButton::openPopup() {
    if (!holder_ || popup_) return;
    popup_ = new ErrorLogPopup(*holder_, this);
    popup_->adjustSize();
    // The body's right edge under the button's, its top 40 pixels below the button's top.
    const QPoint body = mapToGlobal(QPoint(width(), kPopupOffsetY));
    QPoint pos(body.x() - popup_->bodyRect().right() - 1, body.y() - popup_->bodyRect().top());
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() - popup_->width())));
        pos.setY(std::clamp(pos.y(), area.top(), std::max(area.top(), area.bottom() - popup_->height())));
    }
    popup_->move(pos);
    popup_->show();
}

}  // namespace ui
