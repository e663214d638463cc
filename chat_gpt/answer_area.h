#pragma once
// The shaded box with the answer to the latest question: a progress
// indicator, the failure in red, the answer with its copy button, or a hint.

#include <QFrame>
#include <QPointer>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace ui {
class ProgressIndicator;
}

namespace gpt {

class GPTHolder;

class AsnwerArea : public QFrame {
    Q_OBJECT
public:
    explicit AsnwerArea(GPTHolder& holder, QWidget* parent = nullptr);

    enum class Shown { Progress, Error, Answer, Hint };
    Shown shown() const;

    QLabel* answerLabel() const { return answer_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* hintLabel() const { return hint_; }
    QToolButton* copyButton() const { return copy_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void follow();
    void retranslate();

    QPointer<GPTHolder> holder_;
    QStackedWidget* body_;
    QWidget* progressPage_;
    QLabel* error_;
    QWidget* answerPage_;
    QLabel* answer_;
    QToolButton* copy_;
    QLabel* hint_;
};

}  // namespace gpt
