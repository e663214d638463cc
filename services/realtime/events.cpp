#include "services/realtime/events.h"

#include "app/async.h"
#include "app/interfaces/quick_responses.h"
#include "app/locator.h"

namespace rt {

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
