// The splash's texts for one progress state (a download sends one per
// response): the percentage and the two count lines, and the same numbers
// through a compact-number formatter made for each, as the splash once did.

#include <benchmark/benchmark.h>
#include <unicode/compactdecimalformat.h>
#include <unicode/locid.h>

#include <QCoreApplication>
#include <memory>

#include "ui/shell/loading_texts.h"

namespace {

void BM_ProgressTexts(benchmark::State& state) {
    int done = 0;
    for (auto _ : state) {
        const qr::DownloadProgress p{100, 40, 50000, ++done % 50000};
        benchmark::DoNotOptimize(ui::loadingProgress(p));
        benchmark::DoNotOptimize(ui::loadingDetails(p, QStringLiteral("en")));
    }
}
BENCHMARK(BM_ProgressTexts)->Unit(benchmark::kMicrosecond);

void BM_FourFormattersMade(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::CompactDecimalFormat> f(
                icu::CompactDecimalFormat::createInstance(icu::Locale("en"), UNUM_SHORT, status));
            benchmark::DoNotOptimize(f.get());
        }
    }
}
BENCHMARK(BM_FourFormattersMade)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
