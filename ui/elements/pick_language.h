#pragma once
// The language picker: en, pt, ru, each shown with its flag. It follows the
// settings and changes their language.

#include <QComboBox>
#include <QPointer>

namespace settings {
class SettingsHolder;
}

namespace ui {

class PickLanguage : public QComboBox {
    Q_OBJECT
public:
    explicit PickLanguage(settings::SettingsHolder& holder, QWidget* parent = nullptr);

    // "🇺🇸 en" and so on; a code without a flag shows the code in its place.
    static QString label(const QString& code);

private:
    void follow();

    QPointer<settings::SettingsHolder> holder_;
};

}  // namespace ui
