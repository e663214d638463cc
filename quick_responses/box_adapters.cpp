#include "quick_responses/box_adapters.h"

namespace qr {

using storage::BoxValue;
using storage::FieldKind;

namespace {

BoxValue optInt(const std::optional<qint64>& v) { return v ? BoxValue::fromInt(*v) : BoxValue(); }
BoxValue optString(const std::optional<QString>& v) { return v ? BoxValue::fromString(*v) : BoxValue(); }
BoxValue optChildren(const std::optional<QList<QuickResponseDetailedData>>& v) { return v ? toBoxValue(*v) : BoxValue(); }

template <class R>
QList<R> recordsFromBox(const BoxValue& value) {
    const storage::BoxList& l = value.toList();
    QList<R> out;
    out.reserve(l.size());
    for (const BoxValue& e : l) out.push_back(e.recordAs<R>());
    return out;
}

}  // namespace

// Written in this order; index 10 (children) comes after 11.
QuickResponseDetailedDataAdapter::QuickResponseDetailedDataAdapter()
    : FieldRecordAdapter(kTypeId, {{1, "id", FieldKind::Int, true},
                                   {2, "name", FieldKind::String},
                                   {3, "sort", FieldKind::Int},
                                   {4, "parentId", FieldKind::Int},
                                   {5, "parent", FieldKind::Record, false, ParentDataAdapter::kTypeId},
                                   {6, "text", FieldKind::String},
                                   {7, "keywords", FieldKind::String},
                                   {8, "enableAI", FieldKind::Bool},
                                   {9, "path", FieldKind::String},
                                   {11, "parentCategoryId", FieldKind::Int},
                                   {10, "children", FieldKind::RecordList, false, kTypeId}}) {}

QList<BoxValue> QuickResponseDetailedDataAdapter::encode(const QuickResponseDetailedData& r) const {
    return {BoxValue::fromInt(r.id),
            BoxValue::fromString(r.name),
            BoxValue::fromInt(r.sort),
            optInt(r.parentId),
            r.parent ? BoxValue::record(ParentDataAdapter::kTypeId, *r.parent) : BoxValue(),
            optString(r.text),
            optString(r.keywords),
            BoxValue::fromBool(r.enableAI),
            optString(r.path),
            optInt(r.parentCategoryId),
            optChildren(r.children)};
}

QuickResponseDetailedData QuickResponseDetailedDataAdapter::decode(const storage::FieldValues& f) const {
    QuickResponseDetailedData r;
    r.id = f.integer(0);
    r.name = f.optString(1).value_or(QString());
    r.sort = f.optInteger(2).value_or(-1);
    r.parentId = f.optInteger(3);
    r.parent = f.optRecord<Parent>(4);
    r.text = f.optString(5);
    r.keywords = f.optString(6);
    r.enableAI = f.optBoolean(7).value_or(false);
    r.path = f.optString(8);
    r.parentCategoryId = f.optInteger(9);
    r.children = f.optRecordList<QuickResponseDetailedData>(10);
    return r;
}

ParentDataAdapter::ParentDataAdapter()
    : FieldRecordAdapter(kTypeId, {{1, "id", FieldKind::Int, true}, {2, "name", FieldKind::String, true}}) {}

QList<BoxValue> ParentDataAdapter::encode(const Parent& r) const {
    return {BoxValue::fromInt(r.id), BoxValue::fromString(r.name)};
}

Parent ParentDataAdapter::decode(const storage::FieldValues& f) const { return Parent{f.integer(0), f.string(1)}; }

QuickResponsesTreeDataAdapter::QuickResponsesTreeDataAdapter()
    : FieldRecordAdapter(kTypeId, {{1, "id", FieldKind::Int, true},
                                   {2, "name", FieldKind::String},
                                   {3, "sort", FieldKind::Int},
                                   {4, "permission", FieldKind::String},
                                   {5, "children", FieldKind::RecordList, false,
                                    QuickResponseDetailedDataAdapter::kTypeId}}) {}

QList<BoxValue> QuickResponsesTreeDataAdapter::encode(const QuickResponseCategoryData& r) const {
    return {BoxValue::fromInt(r.id), optString(r.name), optInt(r.sort), optString(r.permission), optChildren(r.children)};
}

QuickResponseCategoryData QuickResponsesTreeDataAdapter::decode(const storage::FieldValues& f) const {
    QuickResponseCategoryData r;
    r.id = f.integer(0);
    r.name = f.optString(1);
    r.sort = f.optInteger(2);
    r.permission = f.optString(3);
    r.children = f.optRecordList<QuickResponseDetailedData>(4);
    return r;
}

void registerMissingAdapters(storage::AdapterRegistry& adapters, std::initializer_list<int> typeIds) {
    for (const int id : typeIds) {
        if (adapters.isRegistered(id)) continue;
        switch (id) {
        case QuickResponseDetailedDataAdapter::kTypeId:
            adapters.registerAdapter(std::make_shared<QuickResponseDetailedDataAdapter>());
            break;
        case ParentDataAdapter::kTypeId: adapters.registerAdapter(std::make_shared<ParentDataAdapter>()); break;
        case QuickResponsesTreeDataAdapter::kTypeId:
            adapters.registerAdapter(std::make_shared<QuickResponsesTreeDataAdapter>());
            break;
        default: throw core::TextError(QStringLiteral("%1 is not a quick-response type id").arg(id));
        }
    }
}

BoxValue toBoxValue(const QList<QuickResponseDetailedData>& responses) {
    storage::BoxList l;
    l.reserve(responses.size());
    for (const auto& r : responses) l.push_back(BoxValue::record(QuickResponseDetailedDataAdapter::kTypeId, r));
    return BoxValue::fromList(std::move(l));
}

BoxValue toBoxValue(const FlatResponses& responses) {
    storage::BoxList l;
    l.reserve(responses.size());
    for (const auto& r : responses) l.push_back(BoxValue::record(QuickResponseDetailedDataAdapter::kTypeId, r));
    return BoxValue::fromList(std::move(l));
}

BoxValue toBoxValue(const QList<QuickResponseCategoryData>& lists) {
    storage::BoxList l;
    l.reserve(lists.size());
    for (const auto& r : lists) l.push_back(BoxValue::record(QuickResponsesTreeDataAdapter::kTypeId, r));
    return BoxValue::fromList(std::move(l));
}

QList<QuickResponseDetailedData> detailedListFromBox(const BoxValue& value) {
    return recordsFromBox<QuickResponseDetailedData>(value);
}

QList<QuickResponseCategoryData> categoryListFromBox(const BoxValue& value) {
    return recordsFromBox<QuickResponseCategoryData>(value);
}

}  // namespace qr
