#pragma once
// The texts of one language. English is written in the code; Portuguese and
// Russian come from the compiled translations, installed into the
// application so that every widget retranslates on QEvent::LanguageChange.

#include <QString>
#include <QStringList>
#include <memory>

class QTranslator;

namespace settings {

class AppLocalizations {
public:
    virtual ~AppLocalizations();
    // "en", "pt" or "ru".
    const QString& localeName() const { return localeName_; }
    // The translator of the language; null for English, the language of the code.
    QTranslator* translator() const { return translator_.get(); }

    // The texts in effect now.
    static const AppLocalizations& current();

protected:
    explicit AppLocalizations(QString localeName);

private:
    QString localeName_;
    std::unique_ptr<QTranslator> translator_;
};

class AppLocalizationsEn : public AppLocalizations {
public:
    AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) {}
};
class AppLocalizationsPt : public AppLocalizations {
public:
    AppLocalizationsPt() : AppLocalizations(QStringLiteral("pt")) {}
};
class AppLocalizationsRu : public AppLocalizations {
public:
    AppLocalizationsRu() : AppLocalizations(QStringLiteral("ru")) {}
};

// The language code of a locale name: "pt_BR" and "pt-BR" give "pt".
QString languageCode(const QString& locale);

// The texts of a supported locale; any other fails with an error naming it.
const AppLocalizations& lookupAppLocalizations(const QString& locale);

// The language whose texts show for a locale: its own when supported, English otherwise.
QString resolvedLanguage(const QString& locale);

class AppLocalizationsDelegate {
public:
    // "en", "pt", "ru", in this order.
    static const QStringList& supportedLocales();
    static bool isSupported(const QString& locale);
    static const AppLocalizations& load(const QString& locale) { return lookupAppLocalizations(locale); }
    static bool shouldReload(const AppLocalizationsDelegate&) { return false; }
};

// Makes the texts of `locale` (English when it is not supported) the
// application's; widgets receive QEvent::LanguageChange when they change.
// Returns the language now in effect.
QString applyAppLocalizations(const QString& locale);

}  // namespace settings
