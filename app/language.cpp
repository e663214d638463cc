#include "app/language.h"

namespace app {

namespace {
QString& language() {
    static QString code = QStringLiteral("en");
    return code;
}
}  // namespace

QString currentLanguage() { return language(); }
void setCurrentLanguage(const QString& code) { language() = code; }

}  // namespace app
