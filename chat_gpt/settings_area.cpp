#include "chat_gpt/settings_area.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "app/async.h"
#include "chat_gpt/gpt_holder.h"
#include "ui/elements/icons.h"
#include "ui/shell/theme.h"

namespace gpt {

namespace {

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

constexpr int kArrowSlot = 34;

}  // namespace

Dropdown::Dropdown(QWidget* parent) : QComboBox(parent) {
    // Choosing with the mouse leaves the keyboard focus in the search field,
    // where Enter asks the question.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // Both drop-downs ask for the same small width, so the row halves evenly
    // whatever the names.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const ui::Theme& theme = ui::Theme::current();
    const QColor border = theme.dark ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 60);
    const QColor popup = theme.dark ? QColor(0x2A, 0x2A, 0x2C) : QColor(0xFF, 0xFF, 0xFF);
    setStyleSheet(QStringLiteral("QComboBox { background: transparent; color: %1; border: 1px solid %2;"
                                 " border-radius: 8px; padding: 7px 4px 7px 12px; min-height: 20px; }\n"
                                 "QComboBox:hover { background: %3; }\n"
                                 "QComboBox::drop-down { border: none; width: %6px; }\n"
                                 "QComboBox::down-arrow { image: none; width: 0; height: 0; }\n"
                                 "QComboBox QAbstractItemView { background: %4; color: %1; border: 1px solid %2;"
                                 " selection-background-color: %5; selection-color: %1; outline: none; padding: 4px; }\n")
                      .arg(rgba(theme.text), rgba(border), rgba(theme.hover), rgba(popup),
                           rgba(QColor(theme.colors.accent.red(), theme.colors.accent.green(),
                                       theme.colors.accent.blue(), theme.dark ? 46 : 26)))
                      .arg(kArrowSlot));
    retranslate();
}

void Dropdown::paintEvent(QPaintEvent*) {
    // As QComboBox paints itself, but a long label ends in an ellipsis
    // instead of being cut, and the arrow is the screens' own icon.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    const QColor color = isEnabled() ? ui::Theme::current().text : ui::Theme::current().mutedText;
    const QRect arrow(width() - kArrowSlot + (kArrowSlot - 22) / 2, (height() - 22) / 2, 22, 22);
    ui::lineIcon(ui::IconKind::ChevronDown, color).paint(&painter, arrow);
}

void Dropdown::retranslate() { setPlaceholderText(tr("Model")); }

void Dropdown::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QComboBox::changeEvent(event);
}

BotSelectionDropdown::BotSelectionDropdown(GPTHolder& holder, QWidget* parent) : Dropdown(parent), holder_(&holder) {
    setObjectName(QStringLiteral("botSelectionDropdown"));
    connect(this, &QComboBox::activated, this, [this](int index) {
        app::guard([&] {
            if (holder_ && index >= 0 && index < shown_.size()) holder_->selectBot(shown_.at(index));
        });
    });
    connect(&holder, &GPTHolder::changed, this, &BotSelectionDropdown::follow);
    follow();
}

void BotSelectionDropdown::follow() {
    if (!holder_) return;
    const QSignalBlocker quiet(this);
    if (holder_->bots() != shown_) {
        shown_ = holder_->bots();
        clear();
        for (const Bot& bot : shown_) addItem(bot.name);
    }
    const auto& selected = holder_->selectedBot();
    setCurrentIndex(selected ? int(shown_.indexOf(*selected)) : -1);
}

ModelSelectionDropdown::ModelSelectionDropdown(GPTHolder& holder, QWidget* parent)
    : Dropdown(parent), holder_(&holder) {
    setObjectName(QStringLiteral("modelSelectionDropdown"));
    connect(this, &QComboBox::activated, this, [this](int index) {
        app::guard([&] {
            if (holder_ && index >= 0 && index < shown_.size()) holder_->selectModel(shown_.at(index));
        });
    });
    connect(&holder, &GPTHolder::changed, this, &ModelSelectionDropdown::follow);
    follow();
}

QString ModelSelectionDropdown::label(const BotModel& model) {
    QString text = model.modelName ? *model.modelName : model.id.value_or(QString());
    text += QLatin1Char(' ');
    if (model.defaultModel) text += QStringLiteral(" (") + tr("Default") + QLatin1Char(')');
    return text;
}

void ModelSelectionDropdown::follow() {
    if (!holder_) return;
    const QSignalBlocker quiet(this);
    const auto& bot = holder_->selectedBot();
    const QList<BotModel> models = bot ? bot->models : QList<BotModel>();
    if (models != shown_) {
        shown_ = models;
        clear();
        for (const BotModel& model : shown_) addItem(label(model));
    }
    const auto& selected = holder_->selectedModel();
    setCurrentIndex(selected ? int(shown_.indexOf(*selected)) : -1);
}

void ModelSelectionDropdown::relabel() {
    for (int i = 0; i < shown_.size() && i < count(); ++i) setItemText(i, label(shown_.at(i)));
}

void ModelSelectionDropdown::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) relabel();
    Dropdown::changeEvent(event);
}

SettingsArea::SettingsArea(GPTHolder& holder, QWidget* parent)
    : QWidget(parent), bots_(new BotSelectionDropdown(holder, this)), models_(new ModelSelectionDropdown(holder, this)) {
    setObjectName(QStringLiteral("settingsArea"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(bots_, 1);
    row->addWidget(models_, 1);
}

}  // namespace gpt
