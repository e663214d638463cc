#pragma once
// Search over the flat list: the names and texts are lower-cased once, when a
// new flat list is set, not on every keystroke. Texts of responses whose id,
// name and text did not change are taken over from the previous list, so a
// realtime change does not lower-case everything again.

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "quick_responses/records.h"

namespace qr {

class SearchIndex {
public:
    using Responses = std::shared_ptr<const QList<QuickResponseDetailedData>>;

    // Makes `responses` the searched list (null: nothing to search).
    void set(Responses responses);
    const Responses& responses() const { return responses_; }

    // Every response, in list order, whose lower-cased text (when it has one)
    // or lower-cased name contains the lower-cased query.
    QList<QuickResponseDetailedData> find(const QString& query) const;

    // Whether `haystack` contains `needle` (exact code units); exposed for tests.
    static bool contains(QStringView haystack, QStringView needle);

private:
    struct Entry {
        QString lowerName;
        std::optional<QString> lowerText;
    };
    Responses responses_;
    std::vector<Entry> entries_;
};

}  // namespace qr
