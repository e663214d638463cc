#pragma once
// JSON as text, where the parsed QJsonValue loses what matters: the order of
// an object's keys (QJsonObject sorts them) and how a number was written
// (Qt's reader keeps 1.0 as the integer 1).

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QSet>
#include <QString>

namespace core {

// Compact text of one value, exactly as QJsonDocument writes it.
void appendJsonValueText(QByteArray& out, const QJsonValue& value);

// JSON pointers (RFC 6901) of the numbers in `json` that hold a whole value
// but were written with a fraction or an exponent ("1.0", "2e0"). Text that is
// not JSON gives what was found before the fault.
QSet<QString> wholeNumbersWrittenAsFractions(QByteArrayView json);

}  // namespace core
