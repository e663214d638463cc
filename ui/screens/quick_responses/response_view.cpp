#include "ui/screens/quick_responses/response_view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "quick_responses/machines.h"
#include "ui/shell/theme.h"

namespace ui {

QuickResponseView::QuickResponseView(const QuickResponsesDeps& deps, QWidget* parent) : Panel(parent), deps_(deps) {
    setObjectName(QStringLiteral("quickResponseView"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 20, 10, 20);
    column->setSpacing(10);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("responseName"));
    name_->setWordWrap(true);
    name_->setTextFormat(Qt::PlainText);
    QFont bold = name_->font();
    bold.setBold(true);
    bold.setPixelSize(14);  // logical pixels, like every size of the design
    name_->setFont(bold);
    column->addWidget(name_);
    auto* holder = new QWidget(this);
    body_ = new QStackedLayout(holder);
    text_ = new QPlainTextEdit(holder);
    text_->setObjectName(QStringLiteral("responseText"));
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    missing_ = new QLabel(holder);
    missing_->setObjectName(QStringLiteral("missingText"));
    missing_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    missing_->setWordWrap(true);
    // The same words in every language.
    missing_->setText(QStringLiteral("Текст быстрого ответа отсутствует."));
    body_->addWidget(text_);
    body_->addWidget(missing_);
    column->addWidget(holder, 1);
    text_->installEventFilter(this);
    installEventFilter(this);
    deps_.focus->setResponseViewNode(this);
}

void QuickResponseView::setResponse(const qr::QuickResponseDetailedData& response) {
    response_ = response;
    name_->setText(response.name);
    if (response.text) {
        if (text_->toPlainText() != *response.text) text_->setPlainText(*response.text);
        body_->setCurrentWidget(text_);
        setFocusProxy(text_);
    } else {
        text_->clear();
        missing_->setStyleSheet(QStringLiteral("color: %1;").arg(styleColor(Theme::current().error)));
        body_->setCurrentWidget(missing_);
        setFocusProxy(nullptr);
    }
}

bool QuickResponseView::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == this || watched == text_) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (deps_.hotKeys->quickResponseViewHandleKey(*key, *deps_.showItem, response_) == app::KeyResult::handled)
            return true;
    }
    return Panel::eventFilter(watched, event);
}

ShowItemView::ShowItemView(const QuickResponsesDeps& deps, QWidget* parent) : QWidget(parent), deps_(deps) {
    setObjectName(QStringLiteral("showItemView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QuickResponseView(deps_, this);
    layout->addWidget(view_);
    connect(deps_.showItem, &qr::ShowItemMachine::changed, this, &ShowItemView::follow);
    follow();
}

void ShowItemView::follow() {
    const auto* shown = std::get_if<qr::ShowItemQuickResponseState>(&deps_.showItem->state());
    if (shown) view_->setResponse(shown->response);
    view_->setVisible(shown != nullptr);
}

}  // namespace ui
