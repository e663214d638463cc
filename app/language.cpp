#include "app/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "app/log.h"

namespace app {

namespace {
QString& language() {
    static QString code = QStringLiteral("en");
    return code;
}
}  // namespace

QString currentLanguage() { return language(); }
void setCurrentLanguage(const QString& code) { language() = code; }

void setToolkitLanguage(const QString& code) {
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (code == QLatin1String("en")) return;
    auto translator = std::make_unique<QTranslator>();
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "pt" finds the toolkit's qtbase_pt_BR through the locale's UI languages.
    if (!translator->load(QLocale(code), QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
        printToLog(QStringLiteral("The toolkit's texts in \"%1\" are not installed in %2").arg(code, dir));
        return;
    }
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
}

}  // namespace app
