#include "services/realtime/events.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include "app/async.h"
#include "app/interfaces/quick_responses.h"
#include "app/locator.h"

namespace rt {

namespace {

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

template <class E>
QString textOf(E v) {
    return QLatin1String(EnumNames<E>::kTexts[size_t(v)]);
}

template <class E>
QString printedOf(E v) {
    return QLatin1String(EnumNames<E>::kName) + QLatin1Char('.') + textOf(v);
}

}  // namespace

QString wireText(PusherEventTypes v) { return textOf(v); }
QString wireText(QuickResponseListEventType v) { return textOf(v); }
QString wireText(QuickResponseEventType v) { return textOf(v); }
QString printed(PusherEventTypes v) { return printedOf(v); }
QString printed(QuickResponseListEventType v) { return printedOf(v); }
QString printed(QuickResponseEventType v) { return printedOf(v); }

template <class E>
E WireEnum<E>::read(const QJsonValue& v) const {
    if (v.isNull() || v.isUndefined()) {
        if (missingFails) throw core::DecodeError(QStringLiteral("missing"));
        return E::unsupported;
    }
    if (!v.isString()) core::typeMismatch("string", v);
    const QString text = v.toString();
    const auto& texts = EnumNames<E>::kTexts;
    for (size_t i = 0; i < texts.size(); ++i)
        if (text == QLatin1String(texts[i])) return E(i);
    return E::unsupported;
}

template struct WireEnum<PusherEventTypes>;
template struct WireEnum<QuickResponseListEventType>;
template struct WireEnum<QuickResponseEventType>;

template <class T>
PusherEventData<T> decodeEvent(const QString& dataText) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(dataText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw core::DecodeError(QStringLiteral("The event data is not JSON: ") + error.errorString());
    if (!doc.isObject()) throw core::DecodeError(QStringLiteral("The event data is not a JSON object"));
    return core::fromJson<PusherEventData<T>>(doc.object());
}

template PusherEventData<QuickResponseListEvent> decodeEvent<QuickResponseListEvent>(const QString&);
template PusherEventData<QuickResponseEvent> decodeEvent<QuickResponseEvent>(const QString&);

bool PusherListeners::receive(const QString& eventName, const QString& dataText) const {
    try {
        if (eventName == kQuickResponseListEventName)
            notifyListeners(decodeEvent<QuickResponseListEvent>(dataText));
        else if (eventName == kQuickResponseEventName)
            notifyListeners(decodeEvent<QuickResponseEvent>(dataText));
        return true;
    } catch (...) {
        app::handleError(std::current_exception());
        return false;
    }
}

namespace {

template <class T>
const T& firstRecord(const PusherPayloadData<T>& payload) {
    if (payload.data.isEmpty()) throw core::DecodeError(QStringLiteral("The event carries no records"));
    return payload.data.first();
}

}  // namespace

void onReceiveQuickRespListEventFromSocket(app::IQuickResponseRepository& repository, const PusherEventMetaData&,
                                           const PusherPayloadData<QuickResponseListEvent>& payload) {
    const QuickResponseListEvent& event = firstRecord(payload);
    switch (event.type) {
    case QuickResponseListEventType::create: repository.addCategory(event.quickResponseList); break;
    case QuickResponseListEventType::edit: repository.editCategory(event.quickResponseList); break;
    case QuickResponseListEventType::destroy: repository.destroyCategory(event.quickResponseList.id); break;
    case QuickResponseListEventType::unsupported: break;
    }
}

void onReceiveQuickRespEventFromSocket(app::IQuickResponseRepository& repository, const PusherEventMetaData&,
                                       const PusherPayloadData<QuickResponseEvent>& payload) {
    const QuickResponseEvent& event = firstRecord(payload);
    const qint64 listId = event.quickResponseList.id;
    switch (event.type) {
    case QuickResponseEventType::create: repository.addQuickResponse(listId, event.quickResponse); break;
    case QuickResponseEventType::edit: repository.editQuickResponse(listId, event.quickResponse); break;
    case QuickResponseEventType::destroy: repository.destroyQuickResponse(listId, event.quickResponse.id); break;
    case QuickResponseEventType::unsupported: break;
    }
}

PusherListeners::Listener<QuickResponseListEvent> quickResponseListListener() {
    return [](const PusherEventMetaData& meta, const PusherPayloadData<QuickResponseListEvent>& payload) {
        onReceiveQuickRespListEventFromSocket(*app::locator().get<app::IQuickResponseRepository>(), meta, payload);
    };
}

PusherListeners::Listener<QuickResponseEvent> quickResponseListener() {
    return [](const PusherEventMetaData& meta, const PusherPayloadData<QuickResponseEvent>& payload) {
        onReceiveQuickRespEventFromSocket(*app::locator().get<app::IQuickResponseRepository>(), meta, payload);
    };
}

}  // namespace rt
