#pragma once
// Key handlers shared by the lists and the response pane, the key bindings
// they compare against, and the copy-out of a response.

#include <QString>
#include <optional>

#include "app/interfaces/desktop.h"

namespace ui {

// The display label of a key, as the handlers compare keys.
QString keyLabel(int key);
// The labels of Enter and Backspace, computed once.
const QString& showQuickResponseKey();
const QString& getBackKey();

// Puts a present, non-empty text on the clipboard and minimises the window;
// false (and nothing done) otherwise.
bool copyOut(const std::optional<QString>& text);

// Typed text that reached a list: it continues the query at the end of the
// search field, which takes the focus. Lists do not move their rows by the
// letters typed (the operator would copy a row they did not choose). False
// for text that is not printable.
bool typeIntoSearch(app::IFocusService& focus, const QString& text);

class HotKeysService : public app::IHotKeysService {
public:
    app::KeyResult mainListHandleKey(const QKeyEvent& event, QAbstractScrollArea* list) override;
    app::KeyResult quickResponseViewHandleKey(const QKeyEvent& event, qr::ShowItemMachine& showItem,
                                              const qr::QuickResponseDetailedData& response) override;
};

}  // namespace ui
