#pragma once
// The text field of the screens: a hint while empty, an optional outline and
// suffix button, and an error text under it.

#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QAbstractButton;
class QHBoxLayout;

namespace app {
class TextController;
}

namespace ui {

class CustomTextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool outlined = false;
        bool obscure = false;
        bool multiLine = false;  // up to two lines, wrapping
        bool autofocus = false;
        int verticalInset = 12;
    };

    CustomTextField(const QString& hint, Options options, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setHint(const QString& hint);
    // Selects the whole text, the cursor at its end.
    void selectAll();
    // None hides it.
    void setErrorText(const std::optional<QString>& text);
    std::optional<QString> errorText() const;
    void setObscure(bool obscure);
    bool isObscure() const;
    // Shown at the end of the field; the field takes it over.
    void setSuffixButton(QAbstractButton* button);
    // Keeps the field and the controller's text the same, both ways.
    void bindController(app::TextController* controller);
    // The widget that takes the keyboard focus (the focus node).
    QWidget* editor() const;

signals:
    // Each edit by the operator.
    void textEdited(const QString& text);
    // The "done" action (Enter).
    void submitted(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();
    Options options_;
    QWidget* frame_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    QLabel* error_ = nullptr;
    QPointer<QAbstractButton> suffix_;
    QPointer<app::TextController> controller_;
    bool focused_ = false;
    bool autofocused_ = false;
    bool settingText_ = false;
};

}  // namespace ui
