#pragma once
// How the quick-response cache keeps its records in boxes, and the list
// values its two boxes hold.

#include <QList>
#include <initializer_list>

#include "quick_responses/flat_responses.h"
#include "quick_responses/records.h"
#include "storage/type_adapter.h"

namespace qr {

class QuickResponseDetailedDataAdapter : public storage::FieldRecordAdapter<QuickResponseDetailedData> {
public:
    static constexpr int kTypeId = 2;
    QuickResponseDetailedDataAdapter();

protected:
    QList<storage::BoxValue> encode(const QuickResponseDetailedData& r) const override;
    QuickResponseDetailedData decode(const storage::FieldValues& f) const override;
};

class ParentDataAdapter : public storage::FieldRecordAdapter<Parent> {
public:
    static constexpr int kTypeId = 3;
    ParentDataAdapter();

protected:
    QList<storage::BoxValue> encode(const Parent& r) const override;
    Parent decode(const storage::FieldValues& f) const override;
};

class QuickResponsesTreeDataAdapter : public storage::FieldRecordAdapter<QuickResponseCategoryData> {
public:
    static constexpr int kTypeId = 4;
    QuickResponsesTreeDataAdapter();

protected:
    QList<storage::BoxValue> encode(const QuickResponseCategoryData& r) const override;
    QuickResponseCategoryData decode(const storage::FieldValues& f) const override;
};

// Registers the adapters of these type ids (2, 3 or 4), in the given order,
// skipping each one a store registered already.
void registerMissingAdapters(storage::AdapterRegistry& adapters, std::initializer_list<int> typeIds);

// The list values of the two cache boxes: a list (type 10) of records.
storage::BoxValue toBoxValue(const QList<QuickResponseDetailedData>& responses);
storage::BoxValue toBoxValue(const QList<QuickResponseCategoryData>& lists);
storage::BoxValue toBoxValue(const FlatResponses& responses);
// Fail when the value is not a list of such records.
QList<QuickResponseDetailedData> detailedListFromBox(const storage::BoxValue& value);
QList<QuickResponseCategoryData> categoryListFromBox(const storage::BoxValue& value);

}  // namespace qr
