#include "core/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <cmath>

namespace core {

void appendJsonValueText(QByteArray& out, const QJsonValue& value) {
    if (value.isObject()) {
        out += QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        return;
    }
    // A scalar has no document of its own: written inside an array, brackets cut.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out += QByteArrayView(text).sliced(1, text.size() - 2);
}

namespace {

class FractionScanner {
public:
    explicit FractionScanner(QByteArrayView text) : s_(text) {}

    QSet<QString> run() {
        value(QString());
        return found_;
    }

private:
    void skipSpace() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    bool at(char c) {
        skipSpace();
        return i_ < s_.size() && s_[i_] == c;
    }

    // Returns false at a fault; the scan then stops where it is.
    bool value(const QString& pointer) {
        skipSpace();
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '{') return object(pointer);
        if (c == '[') return array(pointer);
        if (c == '"') return string(nullptr);
        if (c == '-' || (c >= '0' && c <= '9')) return number(pointer);
        while (i_ < s_.size() && s_[i_] >= 'a' && s_[i_] <= 'z') ++i_;  // true, false, null
        return true;
    }

    bool object(const QString& pointer) {
        ++i_;
        if (at('}')) return ++i_, true;
        for (;;) {
            QString key;
            if (!at('"') || !string(&key) || !at(':')) return false;
            ++i_;
            key.replace(QLatin1Char('~'), QLatin1String("~0")).replace(QLatin1Char('/'), QLatin1String("~1"));
            if (!value(pointer + QLatin1Char('/') + key)) return false;
            if (at(',')) { ++i_; continue; }
            if (at('}')) return ++i_, true;
            return false;
        }
    }

    bool array(const QString& pointer) {
        ++i_;
        if (at(']')) return ++i_, true;
        for (int index = 0;; ++index) {
            if (!value(pointer + QLatin1Char('/') + QString::number(index))) return false;
            if (at(',')) { ++i_; continue; }
            if (at(']')) return ++i_, true;
            return false;
        }
    }

    bool string(QString* decoded) {
        const qsizetype start = i_++;
        bool escaped = false;
        for (; i_ < s_.size(); ++i_) {
            if (s_[i_] == '\\') { escaped = true; ++i_; continue; }
            if (s_[i_] == '"') break;
        }
        if (i_ >= s_.size()) return false;
        ++i_;
        if (!decoded) return true;
        const QByteArrayView token = s_.sliced(start, i_ - start);
        if (!escaped) {
            *decoded = QString::fromUtf8(token.sliced(1, token.size() - 2));
            return true;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + token.toByteArray() + "]");
        if (!doc.isArray()) return false;
        *decoded = doc.array().at(0).toString();
        return true;
    }

    bool number(const QString& pointer) {
        const qsizetype start = i_;
        bool written = false;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '.' || c == 'e' || c == 'E') written = true;
            else if (!(c == '-' || c == '+' || (c >= '0' && c <= '9'))) break;
            ++i_;
        }
        if (!written) return true;
        bool ok = false;
        const double d = s_.sliced(start, i_ - start).toByteArray().toDouble(&ok);
        if (ok && std::isfinite(d) && d == std::trunc(d)) found_.insert(pointer);
        return true;
    }

    QByteArrayView s_;
    qsizetype i_ = 0;
    QSet<QString> found_;
};

}  // namespace

QSet<QString> wholeNumbersWrittenAsFractions(QByteArrayView json) { return FractionScanner(json).run(); }

}  // namespace core
