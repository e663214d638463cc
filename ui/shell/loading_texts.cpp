#include "ui/shell/loading_texts.h"

#include <QCoreApplication>
#include <cmath>

#include "settings/app_localizations.h"
#include "ui/shell/compact_number.h"

namespace ui {

bool isEmptyProgress(const qr::DownloadProgress& p) {
    return p.categoriesTotal == 0 && p.categoriesDone == 0 && p.quickResponsesTotal == 0 && p.quickResponsesDone == 0;
}

int loadingPercent(const qr::DownloadProgress& progress) {
    // No lists to count: nothing to measure yet (the download never reports this).
    if (progress.categoriesTotal == 0) return 0;
    const double ct = progress.categoriesTotal, cd = progress.categoriesDone;
    const double qt = progress.quickResponsesTotal, qd = progress.quickResponsesDone;
    const double a = qt != 0 ? (qd / qt) * (1.0 / ct) * 100.0 : 0.0;
    double p = (cd / ct) * 100.0 + a;
    if (p > 100) p = 100;
    return int(std::round(p));  // halves away from zero
}

QString loadingProgress(const qr::DownloadProgress& progress) {
    if (isEmptyProgress(progress)) return QCoreApplication::translate("LoadingInfo", "Initializing");
    return QCoreApplication::translate("LoadingInfo", "Loading") + QStringLiteral("... ") +
           QString::number(loadingPercent(progress)) + QStringLiteral(" %");
}

QString loadingDetails(const qr::DownloadProgress& progress, const QString& languageCode) {
    const QString lang = settings::resolvedLanguage(languageCode);
    const QString of = QCoreApplication::translate("LoadingInfo", " of ");
    const auto n = [&](int v) { return compactNumber(v, lang); };
    return QCoreApplication::translate("LoadingInfo", "Categories") + QLatin1Char(' ') + n(progress.categoriesDone) + of +
           n(progress.categoriesTotal) + QLatin1Char('\n') + QCoreApplication::translate("LoadingInfo", "Quick Responses") +
           QLatin1Char(' ') + n(progress.quickResponsesDone) + of + n(progress.quickResponsesTotal);
}

}  // namespace ui
