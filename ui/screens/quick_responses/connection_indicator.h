#pragma once
// A small note in the main view's top row while the realtime channel is not
// live, or the last download of the lists shown failed. Hidden otherwise.

#include <QLabel>
#include <memory>

#include "app/interfaces/realtime.h"
#include "core/notifier.h"

namespace ui {

class ConnectionIndicator : public QLabel {
    Q_OBJECT
public:
    // Either source may be missing (tests, screenshots).
    ConnectionIndicator(std::shared_ptr<app::IPusherService> realtime, core::Notifier<QString>* updateFailure,
                        QWidget* parent = nullptr);
    ~ConnectionIndicator() override;

    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    std::shared_ptr<app::IPusherService> realtime_;
    core::Notifier<QString>* updateFailure_;
    int realtimeListener_ = 0;
    int failureListener_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui
