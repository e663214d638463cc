#include "ui/elements/custom_text_field.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "app/assistant_controller.h"
#include "ui/shell/theme.h"

namespace ui {

namespace {

// Two lines at most, wrapping; Enter is the "done" action, not a new line.
class TwoLineEdit : public QPlainTextEdit {
public:
    explicit TwoLineEdit(QWidget* parent) : QPlainTextEdit(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTabChangesFocus(true);
        document()->setDocumentMargin(0);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { centreOneLine(); });
        centreOneLine();
    }
    std::function<void()> onDone;

    // One line (or the hint) sits in the middle of the two-line box, level
    // with whatever stands beside the field; two lines fill it.
    void centreOneLine() {
        const bool oneLine = document()->documentLayout()->documentSize().height() <= 1;
        const int top = oneLine ? fontMetrics().lineSpacing() / 2 : 0;
        if (viewportMargins().top() != top) setViewportMargins(0, top, 0, 0);
    }

protected:
    QSize sizeHint() const override {
        const int h = fontMetrics().lineSpacing() * 2 + 2;
        return {QPlainTextEdit::sizeHint().width(), h};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    void changeEvent(QEvent* e) override {
        QPlainTextEdit::changeEvent(e);
        if (e->type() == QEvent::FontChange) centreOneLine();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ShiftModifier)) {
            if (onDone) onDone();
            e->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
};

}  // namespace

CustomTextField::CustomTextField(const QString& hint, Options options, QWidget* parent)
    : QWidget(parent), options_(options) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    frame_ = new QWidget(this);
    frame_->setObjectName(QStringLiteral("customTextFieldFrame"));
    row_ = new QHBoxLayout(frame_);
    row_->setContentsMargins(16, options.verticalInset, 16, options.verticalInset);
    row_->setSpacing(6);

    if (options.multiLine) {
        auto* edit = new TwoLineEdit(frame_);
        edit->setPlaceholderText(hint);
        edit->onDone = [this] { emit submitted(text()); };
        connect(edit, &QPlainTextEdit::textChanged, this, [this] {
            if (settingText_) return;
            if (controller_) controller_->setText(multi_->toPlainText());
            emit textEdited(multi_->toPlainText());
        });
        multi_ = edit;
        edit->installEventFilter(this);
        row_->addWidget(edit, 1);
    } else {
        line_ = new QLineEdit(frame_);
        line_->setPlaceholderText(hint);
        line_->setFrame(false);
        // As high as a suffix button, so fields with and without one line up.
        line_->setMinimumHeight(28);
        connect(line_, &QLineEdit::textEdited, this, [this](const QString& t) {
            if (controller_) controller_->setText(t);
            emit textEdited(t);
        });
        connect(line_, &QLineEdit::returnPressed, this, [this] { emit submitted(line_->text()); });
        line_->installEventFilter(this);
        row_->addWidget(line_, 1);
    }
    setObscure(options.obscure);

    error_ = new QLabel(this);
    error_->setTextFormat(Qt::PlainText);  // may be the service's own message
    error_->setObjectName(QStringLiteral("customTextFieldError"));
    error_->setWordWrap(true);
    error_->setContentsMargins(16, 0, 16, 0);
    QFont f = error_->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    error_->setFont(f);
    error_->hide();
    applyTheme();

    column->addWidget(frame_);
    column->addWidget(error_);
    setFocusProxy(editor());
}

QWidget* CustomTextField::editor() const { return line_ ? static_cast<QWidget*>(line_) : multi_; }

QString CustomTextField::text() const { return line_ ? line_->text() : multi_->toPlainText(); }

void CustomTextField::setText(const QString& text) {
    if (this->text() == text) return;
    settingText_ = true;
    if (line_)
        line_->setText(text);
    else
        multi_->setPlainText(text);
    settingText_ = false;
}

void CustomTextField::selectAll() {
    if (line_)
        line_->selectAll();
    else
        multi_->selectAll();
}

void CustomTextField::setHint(const QString& hint) {
    if (line_)
        line_->setPlaceholderText(hint);
    else
        multi_->setPlaceholderText(hint);
}

void CustomTextField::setErrorText(const std::optional<QString>& text) {
    error_->setText(text.value_or(QString()));
    error_->setVisible(text.has_value());
    update();
}

std::optional<QString> CustomTextField::errorText() const {
    if (error_->isHidden()) return std::nullopt;
    return error_->text();
}

void CustomTextField::setObscure(bool obscure) {
    options_.obscure = obscure;
    if (line_) {
        line_->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
        // No smart dashes or quotes, no suggestions while hidden.
        line_->setInputMethodHints(obscure ? Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData
                                           : Qt::ImhNone);
    }
}

bool CustomTextField::isObscure() const { return options_.obscure; }

void CustomTextField::setSuffixButton(QAbstractButton* button) {
    if (suffix_) suffix_->deleteLater();
    suffix_ = button;
    if (!button) return;
    button->setParent(frame_);
    row_->addWidget(button, 0, Qt::AlignVCenter);
    row_->setContentsMargins(16, options_.verticalInset, 8, options_.verticalInset);
}

void CustomTextField::bindController(app::TextController* controller) {
    controller_ = controller;
    if (!controller) return;
    setText(controller->text());
    connect(controller, &app::TextController::textChanged, this, [this](const QString& t) { setText(t); });
}

bool CustomTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        focused_ = event->type() == QEvent::FocusIn;
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void CustomTextField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (options_.autofocus && !autofocused_) {
        autofocused_ = true;
        QTimer::singleShot(0, this, [this] { editor()->setFocus(Qt::OtherFocusReason); });
    }
}

void CustomTextField::applyTheme() {
    QPalette pal = error_->palette();
    pal.setColor(QPalette::WindowText, Theme::current().error);
    error_->setPalette(pal);
}

void CustomTextField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyTheme();
    QWidget::changeEvent(event);
}

void CustomTextField::paintEvent(QPaintEvent*) {
    const Theme& t = Theme::current();
    if (!options_.outlined) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = t.outline;
    qreal width = 1.0;
    if (!error_->isHidden()) c = t.error;
    if (focused_) {
        c = error_->isHidden() ? t.colors.accent : t.error;
        width = 2.0;
    }
    p.setPen(QPen(c, width));
    p.setBrush(Qt::NoBrush);
    const qreal h = width / 2;
    p.drawRoundedRect(QRectF(frame_->geometry()).adjusted(h, h, -h, -h), 4, 4);
}

}  // namespace ui
