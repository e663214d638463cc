#pragma once
// The row of the two drop-downs that choose the bot and its model.

#include <QComboBox>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "chat_gpt/bots_records.h"

namespace gpt {

class GPTHolder;

// The shared look: a bordered box with the choice, the hint "Model" while
// nothing is chosen, and an arrow at the right.
class Dropdown : public QComboBox {
    Q_OBJECT
public:
    explicit Dropdown(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
};

// The bots, labelled with their names; choosing one selects it.
class BotSelectionDropdown : public Dropdown {
    Q_OBJECT
public:
    explicit BotSelectionDropdown(GPTHolder& holder, QWidget* parent = nullptr);

private:
    void follow();

    QPointer<GPTHolder> holder_;
    QList<Bot> shown_;
};

// The selected bot's models; choosing one selects it.
class ModelSelectionDropdown : public Dropdown {
    Q_OBJECT
public:
    explicit ModelSelectionDropdown(GPTHolder& holder, QWidget* parent = nullptr);

    // The model's name (its id when it has none), then a space, and for a
    // default model a second space and "(Default)".
    static QString label(const BotModel& model);

protected:
    void changeEvent(QEvent* event) override;

private:
    void follow();
    void relabel();

    QPointer<GPTHolder> holder_;
    QList<BotModel> shown_;
};

class SettingsArea : public QWidget {
    Q_OBJECT
public:
    explicit SettingsArea(GPTHolder& holder, QWidget* parent = nullptr);

    BotSelectionDropdown* botDropdown() const { return bots_; }
    ModelSelectionDropdown* modelDropdown() const { return models_; }

private:
    BotSelectionDropdown* bots_;
    ModelSelectionDropdown* models_;
};

}  // namespace gpt
