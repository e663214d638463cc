#pragma once
// The records the operator's private channel carries, how they are read, and
// their dispatch to the quick responses repository. The channel client calls
// `PusherListeners::receive` with an event's name and its data text.

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <variant>

#include "core/record.h"
#include "quick_responses/records.h"

namespace app {
class IQuickResponseRepository;
}

namespace rt {

enum class PusherEventTypes { quickResponseList, quickResponse, unsupported };
enum class QuickResponseListEventType { create, edit, destroy, unsupported };
enum class QuickResponseEventType { create, edit, destroy, unsupported };

namespace detail {
template <class E>
struct EnumNames;
template <>
struct EnumNames<PusherEventTypes> {
    static constexpr const char* kName = "PusherEventTypes";
    static constexpr std::array<const char*, 3> kTexts{"quickResponseList", "quickResponse", "unsupported"};
};
template <>
struct EnumNames<QuickResponseListEventType> {
    static constexpr const char* kName = "QuickResponseListEventType";
    static constexpr std::array<const char*, 4> kTexts{"create", "edit", "destroy", "unsupported"};
};
template <>
struct EnumNames<QuickResponseEventType> {
    static constexpr const char* kName = "QuickResponseEventType";
    static constexpr std::array<const char*, 4> kTexts{"create", "edit", "destroy", "unsupported"};
};
}  // namespace detail

// The value's wire text, e.g. "edit".
template <class E>
QString wireText(E v) {
    return QLatin1String(detail::EnumNames<E>::kTexts[size_t(v)]);
}
// The printed form, e.g. "QuickResponseEventType.edit".
template <class E>
QString printed(E v) {
    return QLatin1String(detail::EnumNames<E>::kName) + QLatin1Char('.') + wireText(v);
}

inline size_t qHash(PusherEventTypes v, size_t seed = 0) { return ::qHash(int(v), seed); }
inline size_t qHash(QuickResponseListEventType v, size_t seed = 0) { return ::qHash(int(v), seed); }
inline size_t qHash(QuickResponseEventType v, size_t seed = 0) { return ::qHash(int(v), seed); }

// Reads an enumeration from its wire text: an unknown text gives
// `unsupported`; a missing or null value fails or gives `unsupported`, as the
// field says; a value that is not text fails.
template <class E>
struct WireEnum {
    bool missingFails = false;
    E read(const QJsonValue& v) const {
        if (v.isNull() || v.isUndefined()) {
            if (missingFails) throw core::DecodeError(QStringLiteral("missing"));
            return E::unsupported;
        }
        if (!v.isString()) core::typeMismatch("string", v);
        const QString text = v.toString();
        const auto& texts = detail::EnumNames<E>::kTexts;
        for (size_t i = 0; i < texts.size(); ++i)
            if (text == QLatin1String(texts[i])) return E(i);
        return E::unsupported;
    }
    QJsonValue write(E e) const { return wireText(e); }
};

struct PusherEventMetaData {
    PusherEventTypes type = PusherEventTypes::unsupported;
    std::optional<qint64> licenseId;
    std::optional<QString> messengerType;
    std::optional<qint64> companyId;
    std::optional<QString> userId;

    ASSISTANT_RECORD(PusherEventMetaData)
    static auto fields() {
        using D = PusherEventMetaData;
        return std::tuple{core::field("type", "type", &D::type, WireEnum<PusherEventTypes>{true}),
                          core::field("licenseId", &D::licenseId), core::field("messengerType", &D::messengerType),
                          core::field("companyId", &D::companyId), core::field("userId", &D::userId)};
    }
};

template <class T>
struct PusherPayloadData {
    QList<T> data;
    PusherEventMetaData meta;

    ASSISTANT_RECORD(PusherPayloadData)
    static auto fields() {
        return std::tuple{core::field("data", &PusherPayloadData::data), core::field("meta", &PusherPayloadData::meta)};
    }
};

template <class T>
struct PusherEventData {
    PusherPayloadData<T> payload;
    std::optional<QString> queue;

    ASSISTANT_RECORD(PusherEventData)
    static auto fields() {
        return std::tuple{core::field("payload", &PusherEventData::payload),
                          core::field("queue", &PusherEventData::queue)};
    }
};

struct QuickResponseListEvent {
    QuickResponseListEventType type = QuickResponseListEventType::unsupported;
    qr::QuickResponseCategoryData quickResponseList;

    ASSISTANT_RECORD(QuickResponseListEvent)
    static auto fields() {
        using D = QuickResponseListEvent;
        return std::tuple{core::field("type", "type", &D::type, WireEnum<QuickResponseListEventType>{false}),
                          core::field("quickResponseList", &D::quickResponseList)};
    }
};

struct QuickResponseEvent {
    QuickResponseEventType type = QuickResponseEventType::unsupported;
    qr::QuickResponseCategoryData quickResponseList;
    qr::QuickResponseDetailedData quickResponse;

    ASSISTANT_RECORD(QuickResponseEvent)
    static auto fields() {
        using D = QuickResponseEvent;
        return std::tuple{core::field("type", "type", &D::type, WireEnum<QuickResponseEventType>{false}),
                          core::field("quickResponseList", &D::quickResponseList),
                          core::field("quickResponse", &D::quickResponse)};
    }
};

// Reads the envelope of an event from its data text; fails with a
// DecodeError when the text is not a JSON object of the right shape.
template <class T>
PusherEventData<T> decodeEvent(const QString& dataText) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(dataText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw core::DecodeError(QStringLiteral("The event data is not JSON: ") + error.errorString());
    if (!doc.isObject()) throw core::DecodeError(QStringLiteral("The event data is not a JSON object"));
    return core::fromJson<PusherEventData<T>>(doc.object());
}

// The names of the two channel events.
inline const QString kQuickResponseListEventName = QStringLiteral("quickResponseList");
inline const QString kQuickResponseEventName = QStringLiteral("quickResponse");

// The listeners of the realtime service, in registration order.
class PusherListeners {
public:
    template <class T>
    using Listener = std::function<void(const PusherEventMetaData&, const PusherPayloadData<T>&)>;

    void add(Listener<QuickResponseListEvent> listener) { listeners_.push_back(std::move(listener)); }
    void add(Listener<QuickResponseEvent> listener) { listeners_.push_back(std::move(listener)); }
    void clear() { listeners_.clear(); }
    qsizetype count() const { return listeners_.size(); }

    // Calls, in registration order, every listener of T with the payload's meta and the payload.
    template <class T>
    void notifyListeners(const PusherEventData<T>& event) const {
        const auto snapshot = listeners_;
        for (const auto& l : snapshot)
            if (const auto* listener = std::get_if<Listener<T>>(&l)) (*listener)(event.payload.meta, event.payload);
    }

    // One channel event: decodes the data text and notifies the listeners.
    // An event that cannot be read, or that a listener fails on, is dropped
    // and its error goes to the application's error handler; returns false then.
    // Events of other names are ignored.
    bool receive(const QString& eventName, const QString& dataText) const;

private:
    QList<std::variant<Listener<QuickResponseListEvent>, Listener<QuickResponseEvent>>> listeners_;
};

// The two listeners: apply the first record of the payload to the repository.
// An empty data list fails; `unsupported` does nothing.
void onReceiveQuickRespListEventFromSocket(app::IQuickResponseRepository& repository, const PusherEventMetaData& meta,
                                           const PusherPayloadData<QuickResponseListEvent>& payload);
void onReceiveQuickRespEventFromSocket(app::IQuickResponseRepository& repository, const PusherEventMetaData& meta,
                                       const PusherPayloadData<QuickResponseEvent>& payload);

// The same listeners bound to the registered repository, looked up at each event.
PusherListeners::Listener<QuickResponseListEvent> quickResponseListListener();
PusherListeners::Listener<QuickResponseEvent> quickResponseListener();

}  // namespace rt

namespace core {
template <>
inline QString printValue<rt::PusherEventTypes>(const rt::PusherEventTypes& v) { return rt::printed(v); }
template <>
inline QString printValue<rt::QuickResponseListEventType>(const rt::QuickResponseListEventType& v) {
    return rt::printed(v);
}
template <>
inline QString printValue<rt::QuickResponseEventType>(const rt::QuickResponseEventType& v) { return rt::printed(v); }
}  // namespace core
