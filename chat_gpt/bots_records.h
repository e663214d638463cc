#pragma once
// The operator's licences with their apps, the bots' neural-network models and
// the body of a generation request.

#include <QJsonValue>
#include <QList>
#include <QString>
#include <cmath>
#include <iterator>
#include <optional>

#include "core/record.h"

namespace gpt {

// A closed set of wire names; an absent, null, non-text or unknown value reads
// as the fallback.
template <class Traits>
class WireEnum {
public:
    using Value = typename Traits::Value;

    constexpr WireEnum(Value v = Traits::kFallback) : value_(v) {}
    constexpr Value value() const { return value_; }

    QString toString() const { return QLatin1String(Traits::kNames[int(value_)]); }
    static WireEnum fromJson(const QJsonValue& v) {
        if (v.isString()) {
            const QString name = v.toString();
            for (int i = 0; i < int(std::size(Traits::kNames)); ++i)
                if (name == QLatin1String(Traits::kNames[i])) return WireEnum(Value(i));
        }
        return WireEnum();
    }

    friend constexpr bool operator==(WireEnum a, WireEnum b) { return a.value_ == b.value_; }
    friend size_t qHash(WireEnum e, size_t seed = 0) { return ::qHash(int(e.value_), seed); }

private:
    Value value_;
};

template <class E>
struct WireEnumConverter {
    E read(const QJsonValue& v) const { return E::fromJson(v); }
    QJsonValue write(E e) const { return e.toString(); }
};

struct AppTypeTraits {
    enum Value { bitrix, webchat, mobileapp, amo, msbot, yclients, none };
    static constexpr Value kFallback = none;
    static constexpr const char* kNames[] = {"bitrix", "webchat", "mobileapp", "amo", "msbot", "yclients", "none"};
};
using AppType = WireEnum<AppTypeTraits>;

struct LicenseStatusTraits {
    enum Value { paid, failed, success, refusal, run };
    static constexpr Value kFallback = failed;
    static constexpr const char* kNames[] = {"paid", "failed", "success", "refusal", "run"};
};
using LicenseStatus = WireEnum<LicenseStatusTraits>;

// Kept only when the JSON value is a number written with a fraction or an
// exponent; an integer, any other value or absence reads as none.
struct FloatOnly {
    std::optional<double> read(const QJsonValue& v) const {
        if (v.isDouble() && !core::isJsonInteger(v)) return v.toDouble();
        return std::nullopt;
    }
    QJsonValue write(const std::optional<double>& d) const { return d ? QJsonValue(*d) : QJsonValue(QJsonValue::Null); }
};

// An integer unchanged, a fractional number truncated toward zero (256.9 reads
// 256); anything else, or a number no integer can hold, reads as none.
struct TruncatedInteger {
    std::optional<qint64> read(const QJsonValue& v) const {
        if (core::isJsonInteger(v)) return v.toInteger();
        if (!v.isDouble()) return std::nullopt;
        const double t = std::trunc(v.toDouble());
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) return std::nullopt;
        return qint64(t);
    }
    QJsonValue write(const std::optional<qint64>& i) const { return i ? QJsonValue(*i) : QJsonValue(QJsonValue::Null); }
};

struct LicenseStatusData {
    std::optional<qint64> id;
    LicenseStatus code;

    ASSISTANT_RECORD(LicenseStatusData)
    static auto fields() {
        using D = LicenseStatusData;
        return std::tuple{core::field("id", &D::id),
                          core::field("code", "code", &D::code, WireEnumConverter<LicenseStatus>{})};
    }
};

struct LicenseApp {
    std::optional<QString> name;
    AppType type;

    ASSISTANT_RECORD(LicenseApp)
    static auto fields() {
        using D = LicenseApp;
        return std::tuple{core::field("name", &D::name), core::field("type", "type", &D::type, WireEnumConverter<AppType>{})};
    }
};

struct LicenseData {
    std::optional<qint64> licenseId;
    std::optional<qint64> licenseTo;
    std::optional<QString> licenseName;
    std::optional<bool> meOwner;
    std::optional<LicenseStatusData> status;
    std::optional<QList<LicenseApp>> app;

    ASSISTANT_RECORD(LicenseData)
    static auto fields() {
        using D = LicenseData;
        return std::tuple{core::field("licenseId", &D::licenseId),     core::field("licenseTo", &D::licenseTo),
                          core::field("licenseName", &D::licenseName), core::field("meOwner", &D::meOwner),
                          core::field("status", &D::status),           core::field("app", &D::app)};
    }
};

struct BotModel {
    std::optional<QString> id;
    std::optional<QString> baseModel;
    std::optional<double> temperature;
    std::optional<double> topP;
    std::optional<double> presencePenalty;
    std::optional<double> frequencyPenalty;
    std::optional<qint64> maxLength;
    bool defaultModel = false;
    std::optional<QString> stopSequences;
    std::optional<QString> modelName;
    std::optional<QString> modelDescription;
    std::optional<QString> language;
    std::optional<QString> trainingStatus;

    ASSISTANT_RECORD(BotModel)
    static auto fields() {
        using D = BotModel;
        return std::tuple{core::field("id", &D::id),
                          core::field("baseModel", &D::baseModel),
                          core::field("temperature", "temperature", &D::temperature, FloatOnly{}),
                          core::field("topP", "topP", &D::topP, FloatOnly{}),
                          core::field("presencePenalty", "presencePenalty", &D::presencePenalty, FloatOnly{}),
                          core::field("frequencyPenalty", "frequencyPenalty", &D::frequencyPenalty, FloatOnly{}),
                          core::field("maxLength", "maxLength", &D::maxLength, TruncatedInteger{}),
                          core::field("defaultModel", "defaultModel", &D::defaultModel, core::OrDefault<bool>{false}),
                          core::field("stopSequences", &D::stopSequences),
                          core::field("modelName", &D::modelName),
                          core::field("modelDescription", &D::modelDescription),
                          core::field("language", &D::language),
                          core::field("trainingStatus", &D::trainingStatus)};
    }
};

// Built by the repository, never read from the service.
struct Bot {
    qint64 licenseId = 0;
    QString name;
    QList<BotModel> models;

    ASSISTANT_RECORD(Bot)
    static auto fields() {
        return std::tuple{core::field("licenseId", &Bot::licenseId), core::field("name", &Bot::name),
                          core::field("models", &Bot::models)};
    }
};

struct ChatRequest {
    QString role;
    QString content;

    ASSISTANT_RECORD(ChatRequest)
    static auto fields() {
        return std::tuple{core::field("role", &ChatRequest::role), core::field("content", &ChatRequest::content)};
    }
};

struct GenerateMessageRequest {
    QList<ChatRequest> chat;
    double temperature = 0.0;
    double topP = 0.0;
    double presencePenalty = 0.0;
    double frequencyPenalty = 0.0;
    qint64 maxLength = 0;
    QString stopSequences;

    ASSISTANT_RECORD(GenerateMessageRequest)
    static auto fields() {
        using D = GenerateMessageRequest;
        return std::tuple{core::field("chat", &D::chat),
                          core::field("temperature", &D::temperature),
                          core::field("topP", &D::topP),
                          core::field("presencePenalty", &D::presencePenalty),
                          core::field("frequencyPenalty", &D::frequencyPenalty),
                          core::field("maxLength", &D::maxLength),
                          core::field("stopSequences", &D::stopSequences)};
    }

    // The one-message request for `question` (sent as typed) to `model`.
    static GenerateMessageRequest forQuestion(const BotModel& model, const QString& question) {
        GenerateMessageRequest r;
        r.chat.push_back(ChatRequest{QStringLiteral("user"), question});
        r.temperature = model.temperature.value_or(0.0);
        r.topP = model.topP.value_or(0.0);
        r.presencePenalty = model.presencePenalty.value_or(0.0);
        r.frequencyPenalty = model.frequencyPenalty.value_or(0.0);
        r.maxLength = model.maxLength.value_or(0);
        r.stopSequences = model.stopSequences.value_or(QString());
        return r;
    }
};

}  // namespace gpt

// The licence list of an envelope: a null or absent "data" is no licences.
template <>
struct core::Json<QList<gpt::LicenseData>> {
    QList<gpt::LicenseData> read(const QJsonValue& v) const {
        if (v.isNull() || v.isUndefined()) return {};
        if (!v.isArray()) typeMismatch("array", v);
        const QJsonArray a = v.toArray();
        QList<gpt::LicenseData> out;
        out.reserve(a.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            try {
                out.push_back(Json<gpt::LicenseData>{}.read(a.at(i)));
            } catch (const DecodeError& e) {
                throw DecodeError(QStringLiteral("[%1]: %2").arg(i).arg(e.text()));
            }
        }
        return out;
    }
    QJsonValue write(const QList<gpt::LicenseData>& l) const {
        QJsonArray a;
        for (const auto& e : l) a.append(Json<gpt::LicenseData>{}.write(e));
        return a;
    }
};
