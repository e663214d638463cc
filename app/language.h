#pragma once
#include <QString>

namespace app {

// The operator's language code as the settings hold it ("en", "pt", "ru", or
// anything else, which shows English). Set by the settings; read by code that
// builds texts outside the screens (the tray menu).
QString currentLanguage();
void setCurrentLanguage(const QString& code);

}  // namespace app
