#include "ui/screens/auth_screen/auth_screen.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/async.h"
#include "app/platform.h"
#include "app/service_config.h"
#include "platform_api/services.h"
#include "ui/elements/custom_check_box.h"
#include "ui/elements/icons.h"
#include "ui/elements/pick_language.h"
#include "ui/elements/progress_indicator.h"
#include "ui/elements/window_frame_control.h"
#include "ui/shell/decoration.h"
#include "ui/shell/screen_layout.h"
#include "ui/shell/state_wrapper.h"
#include "ui/shell/theme.h"

namespace ui {

namespace {
CustomTextField::Options fieldOptions(bool obscure) {
    CustomTextField::Options o;
    o.outlined = true;
    o.verticalInset = 10;
    o.obscure = obscure;
    return o;
}
}  // namespace

TextFieldButtonVisibilityPassword::TextFieldButtonVisibilityPassword(QWidget* parent)
    : CustomTextField(QString(), fieldOptions(true), parent) {
    setObjectName(QStringLiteral("passwordField"));
    button_ = new QToolButton;
    button_->setObjectName(QStringLiteral("passwordVisibilityButton"));
    button_->setProperty("variant", "icon");
    button_->setIconSize(QSize(20, 20));
    button_->setFixedSize(28, 28);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFocusPolicy(Qt::NoFocus);
    setSuffixButton(button_);
    connect(button_, &QToolButton::clicked, this, [this] {
        setObscure(!isObscure());
        showFlag();
    });
    showFlag();
}

void TextFieldButtonVisibilityPassword::showFlag() {
    button_->setIcon(lineIcon(isObscure() ? IconKind::Eye : IconKind::EyeOff, Theme::current().mutedText));
    const QString action = isObscure() ? tr("Show password") : tr("Hide password");
    button_->setAccessibleName(action);
    button_->setToolTip(action);
}

void TextFieldButtonVisibilityPassword::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) showFlag();
    CustomTextField::changeEvent(event);
}

AuthBody::AuthBody(const auth::Empty& state, StateWrapper& wrapper, QWidget* parent)
    : QWidget(parent), machine_(wrapper.authMachine()) {
    setObjectName(QStringLiteral("authBody"));
    auto* layers = new QGridLayout(this);
    layers->setContentsMargins(0, 0, 0, 0);

    // 1. The form.
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("loginForm"));
    form->setMaximumWidth(500);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    form->setMinimumWidth(260);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);

    email_ = new CustomTextField(QStringLiteral("E-mail"), fieldOptions(false), form);
    email_->setObjectName(QStringLiteral("emailField"));
    password_ = new TextFieldButtonVisibilityPassword(form);
    networkError_ = new QLabel(form);
    networkError_->setObjectName(QStringLiteral("networkError"));
    networkError_->setWordWrap(true);
    networkError_->setTextFormat(Qt::PlainText);
    networkError_->setContentsMargins(0, 0, 0, 6);
    sessionEnded_ = new QLabel(form);
    sessionEnded_->setObjectName(QStringLiteral("sessionEnded"));
    sessionEnded_->setWordWrap(true);
    sessionEnded_->setTextFormat(Qt::PlainText);
    sessionEnded_->setContentsMargins(0, 0, 0, 12);
    rememberNote_ = new QLabel(form);
    rememberNote_->setObjectName(QStringLiteral("rememberUnavailable"));
    rememberNote_->setWordWrap(true);
    rememberNote_->setTextFormat(Qt::PlainText);
    rememberNote_->setAlignment(Qt::AlignRight);
    rememberNote_->setContentsMargins(0, 2, 0, 0);
    rememberNote_->setProperty("variant", "muted");
    rememberNote_->setVisible(machine_ && machine_->rememberUnavailable().value());
    forgot_ = new QPushButton(form);
    forgot_->setObjectName(QStringLiteral("forgotPasswordButton"));
    forgot_->setProperty("variant", "text");
    forgot_->setCursor(Qt::PointingHandCursor);
    forgot_->setFocusPolicy(Qt::TabFocus);
    remain_ = new CustomCheckBox(machine_ && machine_->isDataSave().value(), QString(), form);
    remain_->setObjectName(QStringLiteral("remainBox"));
    login_ = new QPushButton(form);
    login_->setObjectName(QStringLiteral("loginButton"));
    login_->setProperty("variant", "primary");
    login_->setCursor(Qt::PointingHandCursor);
    login_->setAutoDefault(false);

    column->addWidget(sessionEnded_);
    column->addWidget(email_);
    column->addSpacing(15);
    column->addWidget(password_);
    column->addSpacing(10);
    column->addWidget(networkError_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(forgot_);
    row->addStretch(1);
    row->addWidget(remain_);
    column->addLayout(row);
    column->addWidget(rememberNote_);
    column->addSpacing(6);
    column->addWidget(login_, 0, Qt::AlignRight);
    // 500 pixels wide where the panel allows it, centred.
    auto* centre = new QHBoxLayout;
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    centre->addWidget(form, 100);
    centre->addStretch(1);
    layers->addLayout(centre, 0, 0, Qt::AlignVCenter);

    // 2. The language picker, 10 pixels from the corner.
    auto* pickerBox = new QWidget(this);
    auto* pickerLayout = new QVBoxLayout(pickerBox);
    pickerLayout->setContentsMargins(10, 10, 10, 10);
    picker_ = new PickLanguage(wrapper.settings(), pickerBox);
    pickerLayout->addWidget(picker_);
    layers->addWidget(pickerBox, 0, 0, Qt::AlignTop | Qt::AlignLeft);

    // 3. The frame controls.
    frame_ = new WindowFrameControl(wrapper.errorLogs(), true, false, this);
    layers->addWidget(frame_, 0, 0, Qt::AlignTop | Qt::AlignRight);

    if (state.rememberedFields) {
        email_->setText(state.rememberedFields->email);
        password_->setText(state.rememberedFields->password);
    }
    showErrors(state);

    // Enter in the fields does nothing: only the button signs in.
    connect(login_, &QPushButton::clicked, this, [this] {
        if (!machine_) return;
        app::spawn(machine_->login(email_->text(), password_->text(), machine_->isDataSave().value()));
    });
    connect(forgot_, &QPushButton::clicked, this, &AuthBody::openForgotPassword);
    connect(remain_, &CustomCheckBox::changed, this, [this](bool value) {
        if (machine_) machine_->setDataSave(value);
    });
    if (machine_) {
        QPointer<AuthBody> self(this);
        dataSaveListener_ = machine_->isDataSave().addListener([self] {
            if (self && self->machine_) self->remain_->setValue(self->machine_->isDataSave().value());
        });
        rememberListener_ = machine_->rememberUnavailable().addListener([self] {
            if (self && self->machine_) self->rememberNote_->setVisible(self->machine_->rememberUnavailable().value());
        });
    }
    retranslate();
}

AuthBody::~AuthBody() {
    if (machine_ && dataSaveListener_) machine_->isDataSave().removeListener(dataSaveListener_);
    if (machine_ && rememberListener_) machine_->rememberUnavailable().removeListener(rememberListener_);
}

void AuthBody::setState(const auth::Empty& state) { showErrors(state); }

void AuthBody::showErrors(const auth::Empty& state) {
    email_->setErrorText(state.emailError);
    password_->setErrorText(state.passwordError);
    networkError_->setText(state.networkError.value_or(QString()));
    networkError_->setVisible(state.networkError.has_value());
    sessionEnded_->setVisible(state.sessionEnded);
}

void AuthBody::retranslate() {
    password_->setHint(tr("Password"));
    email_->editor()->setAccessibleName(QStringLiteral("E-mail"));
    password_->editor()->setAccessibleName(tr("Password"));
    picker_->setAccessibleName(tr("Language"));
    picker_->setToolTip(tr("Language"));
    forgot_->setText(tr("Forgot Password?"));
    remain_->setLabel(tr("Remain in the system"));
    login_->setText(tr("Log In"));
    sessionEnded_->setText(tr("Your session has ended. Please sign in again."));
    rememberNote_->setText(tr("The sign-in cannot be remembered on this desktop: it has no secure password store."));
}

void AuthBody::focusFirstField() {
    CustomTextField* field = email_->text().isEmpty() ? email_ : password_;
    field->editor()->setFocus(Qt::OtherFocusReason);
}

void AuthBody::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (focusedOnce_) return;
    focusedOnce_ = true;
    focusFirstField();
}

bool AuthBody::event(QEvent* event) {
    // Activated with the focus nowhere in the form (the window's focus was
    // cleared when it was sent away): the keys typed next must land in a field.
    if (event->type() == QEvent::WindowActivate && isVisible()) {
        QWidget* focus = window()->focusWidget();
        if (!focus || !isAncestorOf(focus)) focusFirstField();
    }
    return QWidget::event(event);
}

void AuthBody::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void AuthBody::openForgotPassword() {
    app::openUrl(QUrl(app::ServiceConfig::current().cabinetUrl + QStringLiteral("forgot-password")));
}

AuthScreen::AuthScreen(StateWrapper& wrapper, QWidget* parent) : QWidget(parent), wrapper_(wrapper) {
    setObjectName(QStringLiteral("authScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* host = new FractionPanelHost(0.6, this);
    layout->addWidget(host);
    content_ = host->panel();
    auto* inner = new QVBoxLayout(content_);
    inner->setContentsMargins(0, 0, 0, 0);
    if (auto* machine = wrapper.authMachine())
        connect(machine, &auth::AuthMachine::changed, this, &AuthScreen::follow);
    follow();
}

void AuthScreen::follow() {
    auth::AuthMachine* machine = wrapper_.authMachine();
    const auth::Empty* empty = machine ? std::get_if<auth::Empty>(&machine->state()) : nullptr;
    if (empty && body_) {
        body_->setState(*empty);
        return;
    }
    auto* inner = content_->layout();
    while (QLayoutItem* item = inner->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    body_ = nullptr;
    progress_ = nullptr;
    if (empty) {
        body_ = new AuthBody(*empty, wrapper_, content_);
        inner->addWidget(body_);
    } else {
        progress_ = new ProgressIndicator(40, content_);
        inner->addWidget(progress_);
        inner->setAlignment(progress_, Qt::AlignCenter);
    }
}

}  // namespace ui
