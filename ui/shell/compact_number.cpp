#include "ui/shell/compact_number.h"

#include <unicode/compactdecimalformat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace ui {

QString compactNumber(qint64 value, const QString& languageCode) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(languageCode.toLatin1().constData());
    std::unique_ptr<icu::CompactDecimalFormat> format(
        icu::CompactDecimalFormat::createInstance(locale, UNUM_SHORT, status));
    if (U_FAILURE(status) || !format) return QString::number(value);
    icu::UnicodeString out;
    format->format(int64_t(value), out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

}  // namespace ui
