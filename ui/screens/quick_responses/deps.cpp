#include "ui/screens/quick_responses/deps.h"

#include "app/locator.h"
#include "app/service_config.h"
#include "ui/shell/state_wrapper.h"

namespace ui {

QuickResponsesDeps QuickResponsesDeps::of(StateWrapper& state) {
    QuickResponsesDeps d;
    d.repository = state.quickResponseRepository();
    d.machine = &state.quickResponses();
    d.showItem = &state.showItem();
    d.gpt = &state.gpt();
    d.errorLogs = &state.errorLogs();
    d.focus = app::locator().get<app::IFocusService>();
    d.hotKeys = app::locator().get<app::IHotKeysService>();
    if (app::locator().isRegistered<app::IPusherService>()) d.realtime = app::locator().get<app::IPusherService>();
    return d;
}

QString linkToQuckResponse(qint64 listId, std::optional<qint64> responseId) {
    QString link = app::ServiceConfig::current().cabinetUrl + QStringLiteral("businesses/v2/quick-response/redactor/") +
                   QString::number(listId);
    if (responseId) link += QStringLiteral("?noteId=") + QString::number(*responseId);
    return link;
}

}  // namespace ui
