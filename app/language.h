#pragma once
#include <QString>

namespace app {

// The operator's language code as the settings hold it ("en", "pt", "ru", or
// anything else, which shows English). Set by the settings; read by code that
// builds texts outside the screens (the tray menu).
QString currentLanguage();
void setCurrentLanguage(const QString& code);

// The toolkit's own texts (the text fields' context menu, standard buttons)
// in the language of `code`, one the program's texts exist in; "en" removes
// them. Without the system's Qt translations the toolkit stays English.
void setToolkitLanguage(const QString& code);

}  // namespace app
