#pragma once
// The neural-network tab: the bots' loading, the no-bots message, and the
// drop-downs with the answer area.

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace ui {
class ProgressIndicator;
}

namespace gpt {

class AsnwerArea;
class GPTHolder;
class SettingsArea;

// No bot has a model: says so, with a link to the setup instructions.
class NoBotsMessage : public QWidget {
    Q_OBJECT
public:
    explicit NoBotsMessage(QWidget* parent = nullptr);

    QLabel* messageLabel() const { return message_; }
    QPushButton* instructionsButton() const { return instructions_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* message_;
    QPushButton* instructions_;
};

// The bots are loaded: the no-bots message, or the drop-downs, the heading
// and the answer in a scrolling column.
class Loaded : public QWidget {
    Q_OBJECT
public:
    explicit Loaded(GPTHolder& holder, QWidget* parent = nullptr);

    bool showsNoBots() const;
    NoBotsMessage* noBotsMessage() const { return noBots_; }
    SettingsArea* settingsArea() const { return settings_; }
    QLabel* heading() const { return heading_; }
    AsnwerArea* answerArea() const { return answer_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void follow();
    void retranslate();

    QPointer<GPTHolder> holder_;
    QStackedLayout* stack_;
    NoBotsMessage* noBots_;
    QScrollArea* column_;
    SettingsArea* settings_;
    QLabel* heading_;
    AsnwerArea* answer_;
};

// The tab's content: a progress indicator while the bots load, the loaded
// view, or the failure in red.
class GPTScreen : public QWidget {
    Q_OBJECT
public:
    explicit GPTScreen(GPTHolder& holder, QWidget* parent = nullptr);

    enum class Shown { Progress, Loaded, Error };
    Shown shown() const;

    ui::ProgressIndicator* progressIndicator() const { return progress_; }
    Loaded* loaded() const { return loaded_; }
    QLabel* errorLabel() const { return error_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void follow();
    void retranslate();

    QPointer<GPTHolder> holder_;
    QStackedLayout* stack_;
    QWidget* progressPage_;
    ui::ProgressIndicator* progress_;
    Loaded* loaded_;
    QLabel* error_;
};

}  // namespace gpt
