#pragma once
// Creates, once for the run, the state holders the screens share, and wires
// two of them: a sign-in starts the loading of the quick responses, and
// their download feeds the progress the splash screen shows.

#include <QObject>
#include <QPointer>
#include <memory>

#include "app/error_logs_holder.h"
#include "app/interfaces/auth.h"
#include "app/interfaces/quick_responses.h"

namespace auth {
class AuthMachine;
}
namespace qr {
class ProgressHolder;
class QuickResponsesMachine;
class ShowItemMachine;
}  // namespace qr
namespace settings {
class SettingsHolder;
}
namespace gpt {
class GPTHolder;
}

namespace ui {

class StateWrapper : public QObject {
    Q_OBJECT
public:
    // Looks up the two repositories and creates the holders the shell needs at once.
    explicit StateWrapper(QObject* parent = nullptr);
    // Closes every holder it made.
    ~StateWrapper() override;

    // Each made at its first use.
    qr::ProgressHolder& progress();
    // Null when the authorization repository could not be looked up.
    auth::AuthMachine* authMachine();
    qr::QuickResponsesMachine& quickResponses();
    qr::ShowItemMachine& showItem();
    settings::SettingsHolder& settings();
    gpt::GPTHolder& gpt();
    app::ErrorLogsHolder& errorLogs();

    const std::shared_ptr<app::IAuthorizationRepository>& autRepository() const { return autRepository_; }
    const std::shared_ptr<app::IQuickResponseRepository>& quickResponseRepository() const {
        return quickResponseRepository_;
    }

private:
    void onAuthState();
    void onQuickResponsesState();

    std::shared_ptr<app::IAuthorizationRepository> autRepository_;
    std::shared_ptr<app::IQuickResponseRepository> quickResponseRepository_;
    std::unique_ptr<qr::ProgressHolder> progress_;
    std::unique_ptr<auth::AuthMachine> authMachine_;
    std::unique_ptr<qr::QuickResponsesMachine> quickResponses_;
    std::unique_ptr<qr::ShowItemMachine> showItem_;
    std::shared_ptr<settings::SettingsHolder> settings_;
    std::shared_ptr<gpt::GPTHolder> gpt_;
    std::unique_ptr<app::ErrorLogsHolder> errorLogs_;
};

// The navigator key's role: the one way code outside the screens reaches the
// shared holders. Null while no shell is shown.
StateWrapper* navigatorContext();

}  // namespace ui
