#include "quick_responses/search_index.h"

namespace qr {

void SearchIndex::set(Responses responses) {
    if (responses == responses_) return;
    std::vector<Entry> entries;
    QHash<qint64, int> byId;
    if (responses) {
        entries.reserve(responses->size());
        byId.reserve(responses->size());
        for (const auto& r : *responses) {
            const auto old = byId_.constFind(r.id);
            if (old != byId_.constEnd() && entries_[*old].name == r.name && entries_[*old].text == r.text) {
                entries.push_back(entries_[*old]);
            } else {
                entries.push_back(Entry{r.name, r.text, r.name.toLower(),
                                        r.text ? std::optional<QString>(r.text->toLower()) : std::nullopt});
            }
            if (!byId.contains(r.id)) byId.insert(r.id, int(entries.size()) - 1);
        }
    }
    responses_ = std::move(responses);
    entries_ = std::move(entries);
    byId_ = std::move(byId);
}

QList<QuickResponseDetailedData> SearchIndex::find(const QString& query) const {
    QList<QuickResponseDetailedData> results;
    if (!responses_) return results;
    const QString q = query.toLower();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if ((e.lowerText && e.lowerText->contains(q)) || e.lowerName.contains(q))
            results.push_back(responses_->at(qsizetype(i)));
    }
    return results;
}

}  // namespace qr
