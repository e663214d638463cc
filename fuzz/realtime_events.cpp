// Channel event data and quick-response records on any text: the decoders
// fail only with decoding errors, what they read writes back the same, and
// the lists they read go through the indexed tree arrangement, paths and flat
// lists, which must agree with the plainly written algorithms.

#include <QJsonDocument>

#include "fuzz_support.h"
#include "quick_responses/arrangement.h"
#include "services/realtime/events.h"
#include "tests/unit/quick_responses/reference_algorithms.h"

namespace {

template <class R>
void roundTrip(const R& record) {
    if (!(core::fromJson<R>(core::toJson(record)) == record)) fuzzing::fault("a record does not read back equal");
    (void)core::toString(record);
}

void checkArrangement(const QList<qr::QuickResponseCategoryData>& lists) {
    if (!(qr::arrangeTree(lists) == reference::rebuildQuickResponseTree(lists))) fuzzing::fault("tree differs");
    for (const bool sections : {true, false}) {
        const auto plain = reference::flatList(lists, sections);
        if (!(qr::flatResponses(lists, sections) == plain)) fuzzing::fault("flat list differs");
        qr::ListsIndex index;
        if (!(index.flat(lists, sections) == plain)) fuzzing::fault("indexed flat list differs");
        // Once more with the first list's texts edited: the patched results.
        auto edited = lists;
        if (!edited.isEmpty() && edited[0].children && !edited[0].children->isEmpty()) {
            (*edited[0].children)[0].name += QStringLiteral("!");
            (*edited[0].children)[0].text = QStringLiteral("edited");
            if (!(index.flat(edited, sections) == reference::flatList(edited, sections)))
                fuzzing::fault("patched flat list differs");
            if (!(index.tree(edited) == reference::rebuildQuickResponseTree(edited))) fuzzing::fault("patched tree differs");
        }
    }
    for (const auto& list : lists)
        if (list.children)
            for (const auto& r : *list.children)
                if (qr::pathToResponse(lists, r.id) != reference::getPathToQuickResp(lists, r.id))
                    fuzzing::fault("path differs");
}

template <class T>
std::optional<rt::PusherEventData<T>> decode(const QString& text) {
    try {
        return rt::decodeEvent<T>(text);
    } catch (const core::DecodeError&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<qr::QuickResponseCategoryData> lists;

    if (const auto event = decode<rt::QuickResponseListEvent>(text)) {
        roundTrip(*event);
        for (const auto& record : event->payload.data) lists << record.quickResponseList;
    }
    if (const auto event = decode<rt::QuickResponseEvent>(text)) {
        roundTrip(*event);
        for (const auto& record : event->payload.data) {
            auto list = record.quickResponseList;
            auto children = list.children.value_or(QList<qr::QuickResponseDetailedData>{});
            children << record.quickResponse;
            list.children = children;
            lists << list;
        }
    }

    // The record readers on the text as one object, or as an array of lists.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    try {
        if (doc.isObject()) {
            const auto list = core::fromJson<qr::QuickResponseCategoryData>(doc.object());
            roundTrip(list);
            lists << list;
        }
    } catch (const core::DecodeError&) {
    }
    try {
        if (doc.isObject()) roundTrip(core::fromJson<qr::QuickResponseDetailedData>(doc.object()));
    } catch (const core::DecodeError&) {
    }
    try {
        if (doc.isArray()) lists << core::Json<QList<qr::QuickResponseCategoryData>>{}.read(doc.array());
    } catch (const core::DecodeError&) {
    }

    if (!lists.isEmpty()) checkArrangement(lists);
    return 0;
}
