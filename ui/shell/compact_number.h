#pragma once
#include <QString>

namespace ui {

// `value` in the short compact style of the language ("1.5K" in English,
// "1,5 mil" in Portuguese), by ICU's rules for it.
QString compactNumber(qint64 value, const QString& languageCode);

}  // namespace ui
