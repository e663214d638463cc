#pragma once
// What a failed download of the quick responses tells the operator.

#include <QString>
#include <exception>

namespace qr {

// A download overtaken by a sign-out or a newer download fails with one of
// these: two texts on purpose, they tell the check before the list requests
// from the later ones.
inline const QString kSessionNotMachedStart = QStringLiteral("current session not mached");
inline const QString kSessionNotMatched = QStringLiteral("current session not matched");

// One sentence in the operator's language saying what went wrong.
QString describeDownloadFailure(std::exception_ptr error);

// The download was overtaken by a sign-out or a newer download: nothing failed.
bool isOvertaken(std::exception_ptr error);

// Worth another try at once: an answer of the service's own failure (5xx), one
// that could not be read, or a connection that failed fast. A refusal (4xx)
// would only be refused again.
bool isWorthRetrying(std::exception_ptr error);

}  // namespace qr
