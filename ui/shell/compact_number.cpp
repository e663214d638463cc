#include "ui/shell/compact_number.h"

#include <unicode/compactdecimalformat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QHash>
#include <memory>

namespace ui {

namespace {

// Making a formatter loads the language's data: once per language and thread
// (ICU formatters are not to be shared between threads).
const icu::CompactDecimalFormat* formatterFor(const QString& languageCode) {
    thread_local QHash<QString, std::shared_ptr<icu::CompactDecimalFormat>> made;
    const auto it = made.constFind(languageCode);
    if (it != made.constEnd()) return it->get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(languageCode.toLatin1().constData());
    std::shared_ptr<icu::CompactDecimalFormat> format(
        icu::CompactDecimalFormat::createInstance(locale, UNUM_SHORT, status));
    if (U_FAILURE(status)) format.reset();
    // A failure is remembered too: the plain number stands in for it.
    made.insert(languageCode, format);
    return format.get();
}

}  // namespace

QString compactNumber(qint64 value, const QString& languageCode) {
    const icu::CompactDecimalFormat* format = formatterFor(languageCode);
    if (!format) return QString::number(value);
    icu::UnicodeString out;
    format->format(int64_t(value), out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

}  // namespace ui
