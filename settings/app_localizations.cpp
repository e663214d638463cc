#include "settings/app_localizations.h"

#include <QCoreApplication>
#include <QTranslator>

#include "core/errors.h"

namespace settings {

namespace {
const AppLocalizations*& currentSlot() {
    static const AppLocalizations* slot = nullptr;
    return slot;
}
}  // namespace

AppLocalizations::~AppLocalizations() = default;

AppLocalizations::AppLocalizations(QString localeName) : localeName_(std::move(localeName)) {
    if (localeName_ == QLatin1String("en")) return;
    auto translator = std::make_unique<QTranslator>();
    const QString file = QStringLiteral(":/i18n/app_%1.qm").arg(localeName_);
    if (!translator->load(file))
        throw core::TextError(QStringLiteral("The texts of \"%1\" are missing from the module (%2)").arg(localeName_, file));
    translator_ = std::move(translator);
}

const AppLocalizations& AppLocalizations::current() {
    if (!currentSlot()) currentSlot() = &lookupAppLocalizations(QStringLiteral("en"));
    return *currentSlot();
}

QString languageCode(const QString& locale) {
    QString code = locale.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
    return code.toLower();
}

const QStringList& AppLocalizationsDelegate::supportedLocales() {
    static const QStringList locales{QStringLiteral("en"), QStringLiteral("pt"), QStringLiteral("ru")};
    return locales;
}

bool AppLocalizationsDelegate::isSupported(const QString& locale) {
    return supportedLocales().contains(languageCode(locale));
}

const AppLocalizations& lookupAppLocalizations(const QString& locale) {
    const QString code = languageCode(locale);
    if (code == QLatin1String("en")) {
        static const AppLocalizationsEn en;
        return en;
    }
    if (code == QLatin1String("pt")) {
        static const AppLocalizationsPt pt;
        return pt;
    }
    if (code == QLatin1String("ru")) {
        static const AppLocalizationsRu ru;
        return ru;
    }
    throw core::TextError(
        QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". This is likely an issue "
                       "with the localizations generation tool.")
            .arg(locale));
}

QString resolvedLanguage(const QString& locale) {
    return AppLocalizationsDelegate::isSupported(locale) ? languageCode(locale) : QStringLiteral("en");
}

QString applyAppLocalizations(const QString& locale) {
    const AppLocalizations& next = AppLocalizationsDelegate::load(resolvedLanguage(locale));
    const AppLocalizations& previous = AppLocalizations::current();
    if (&next == &previous) return next.localeName();
    // Removing and installing each send QEvent::LanguageChange to every widget.
    if (previous.translator()) QCoreApplication::removeTranslator(previous.translator());
    currentSlot() = &next;
    if (next.translator()) QCoreApplication::installTranslator(next.translator());
    return next.localeName();
}

}  // namespace settings
