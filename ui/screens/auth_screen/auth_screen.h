#pragma once
// The login screen: a progress indicator while the sign-in machine decides or
// signs in, otherwise the login form with the errors of the last attempt.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "auth/auth_machine.h"
#include "ui/elements/custom_text_field.h"
#include "ui/elements/progress_indicator.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace ui {

class CustomCheckBox;
class PickLanguage;
class ProgressIndicator;
class StateWrapper;
class WindowFrameControl;

// The password field with its show/hide button; starts obscured.
class TextFieldButtonVisibilityPassword : public CustomTextField {
    Q_OBJECT
public:
    explicit TextFieldButtonVisibilityPassword(QWidget* parent = nullptr);
    QToolButton* visibilityButton() const { return button_; }
    bool obscured() const { return isObscure(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showFlag();
    QToolButton* button_;
};

class AuthBody : public QWidget {
    Q_OBJECT
public:
    AuthBody(const auth::Empty& state, StateWrapper& wrapper, QWidget* parent = nullptr);
    ~AuthBody() override;

    // Another signed-out state: the texts stay, the errors are the new ones.
    void setState(const auth::Empty& state);

    CustomTextField* emailField() const { return email_; }
    TextFieldButtonVisibilityPassword* passwordField() const { return password_; }
    QLabel* networkError() const { return networkError_; }
    QLabel* sessionEndedNotice() const { return sessionEnded_; }
    QLabel* rememberUnavailableNote() const { return rememberNote_; }
    QPushButton* forgotPasswordButton() const { return forgot_; }
    CustomCheckBox* remainBox() const { return remain_; }
    QPushButton* loginButton() const { return login_; }
    PickLanguage* languagePicker() const { return picker_; }
    WindowFrameControl* frameControl() const { return frame_; }

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    // Keyboard first: the e-mail field, or the password field when the
    // e-mail is already there.
    void focusFirstField();
    void showErrors(const auth::Empty& state);
    void openForgotPassword();

    QPointer<auth::AuthMachine> machine_;
    int dataSaveListener_ = 0;
    int rememberListener_ = 0;
    QLabel* sessionEnded_ = nullptr;
    QLabel* rememberNote_ = nullptr;
    CustomTextField* email_ = nullptr;
    TextFieldButtonVisibilityPassword* password_ = nullptr;
    QLabel* networkError_ = nullptr;
    QPushButton* forgot_ = nullptr;
    CustomCheckBox* remain_ = nullptr;
    QPushButton* login_ = nullptr;
    PickLanguage* picker_ = nullptr;
    WindowFrameControl* frame_ = nullptr;
    bool focusedOnce_ = false;
};

class AuthScreen : public QWidget {
    Q_OBJECT
public:
    explicit AuthScreen(StateWrapper& wrapper, QWidget* parent = nullptr);

    // The form while signed out, otherwise null.
    AuthBody* body() const { return body_; }
    ProgressIndicator* progressIndicator() const { return progress_; }

private:
    void follow();

    StateWrapper& wrapper_;
    QWidget* content_ = nullptr;
    QPointer<AuthBody> body_;
    QPointer<ProgressIndicator> progress_;
};

}  // namespace ui
