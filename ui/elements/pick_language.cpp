#include "ui/elements/pick_language.h"

#include <QHash>

#include "app/async.h"
#include "settings/settings_holder.h"
#include "ui/elements/icons.h"
#include "ui/shell/theme.h"

namespace ui {

namespace {
const QStringList& codes() {
    static const QStringList c{QStringLiteral("en"), QStringLiteral("pt"), QStringLiteral("ru")};
    return c;
}
}  // namespace

QString PickLanguage::label(const QString& code) {
    static const QHash<QString, QString> flags{{QStringLiteral("en"), QStringLiteral("🇺🇸")},
                                               {QStringLiteral("pt"), QStringLiteral("🇵🇹")},
                                               {QStringLiteral("ru"), QStringLiteral("🇷🇺")}};
    return flags.value(code, code) + QLatin1Char(' ') + code;
}

PickLanguage::PickLanguage(settings::SettingsHolder& holder, QWidget* parent) : QComboBox(parent), holder_(&holder) {
    setObjectName(QStringLiteral("pickLanguage"));
    // Tapping the menu does not take the keyboard focus from the fields.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    int widest = 0;
    for (const QString& code : codes()) {
        addItem(label(code), code);
        widest = std::max(widest, fontMetrics().horizontalAdvance(label(code)));
    }
    // The style sheet's padding and the arrow are not in the content size.
    setMinimumWidth(widest + 56);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!holder_ || index < 0) return;
        app::spawn(holder_->setLanguage(itemData(index).toString()));
    });
    connect(&holder, &settings::SettingsHolder::changed, this, &PickLanguage::follow);
    follow();
}

void PickLanguage::follow() {
    if (!holder_) return;
    // An unknown stored code selects nothing.
    setCurrentIndex(codes().indexOf(holder_->languageCode()));
}

}  // namespace ui
