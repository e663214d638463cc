#pragma once
// Box values as JSON: for tools that show a box, and for stores that keep a
// JSON object as a map value.

#include <QJsonValue>

#include "storage/box_value.h"
#include "storage/type_adapter.h"

namespace storage {

// Records through their adapters; byte lists as {"$bytes": base64}; maps with
// other than text keys as {"$map": [[key, value], ...]}; date-times as ISO
// 8601 text (UTC ones end in "Z"); doubles that JSON cannot hold as text.
QJsonValue boxValueToJson(const BoxValue& value, const AdapterRegistry& adapters);

// JSON numbers without fraction become ints, other numbers doubles, arrays
// lists and objects maps with text keys.
BoxValue boxValueFromJson(const QJsonValue& json);

}  // namespace storage
