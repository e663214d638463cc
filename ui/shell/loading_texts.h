#pragma once
// The two texts of the splash screen.

#include <QString>

#include "quick_responses/records.h"

namespace ui {

// The shown percentage: lists done plus the share of the current list, at
// most 100, rounded half away from zero.
int loadingPercent(const qr::DownloadProgress& progress);
// "Initializing" while empty, otherwise "Loading... N %", in the current language.
QString loadingProgress(const qr::DownloadProgress& progress);
// The two count lines, numbers in the compact style of `languageCode`.
QString loadingDetails(const qr::DownloadProgress& progress, const QString& languageCode);
bool isEmptyProgress(const qr::DownloadProgress& progress);

}  // namespace ui
