#include "ui/screens/quick_responses/connection_indicator.h"

#include <QEvent>
#include <QTextDocument>


namespace ui {

namespace {
constexpr qint64 kSteadyAfterSeconds = 15;
}  // namespace

ConnectionIndicator::ConnectionIndicator(std::shared_ptr<app::IPusherService> realtime,
                                         core::Notifier<QString>* updateFailure, QWidget* parent)
    : QLabel(parent), realtime_(std::move(realtime)), updateFailure_(updateFailure) {
    setObjectName(QStringLiteral("connectionIndicator"));
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    setFont(f);
    setProperty("variant", "muted");
    // The listeners may outlive the label in a notifier that lives for the run.
    const auto alive = alive_;
    if (realtime_)
        realtimeListener_ = realtime_->status().addListener([this, alive] {
            if (*alive) refresh();
        });
    if (updateFailure_)
        failureListener_ = updateFailure_->addListener([this, alive] {
            if (*alive) refresh();
        });
    refresh();
}

ConnectionIndicator::~ConnectionIndicator() {
    *alive_ = false;
    if (realtime_) realtime_->status().removeListener(realtimeListener_);
    if (updateFailure_) updateFailure_->removeListener(failureListener_);
}

void ConnectionIndicator::refresh() {
    QString text;
    QString tip;
    if (realtime_) {
        const app::RealtimeStatus& status = realtime_->status().value();
        switch (status.state) {
        case app::RealtimeState::Connecting: text = tr("Connecting…"); break;
        case app::RealtimeState::Reconnecting:
            // A long outage goes through an attempt every minute: the note stays put.
            if (!status.since.isValid() || status.since.secsTo(QDateTime::currentDateTime()) < kSteadyAfterSeconds) {
                text = tr("Reconnecting…");
                break;
            }
            [[fallthrough]];
        case app::RealtimeState::Offline:
            text = status.since.isValid()
                       ? tr("Offline since %1").arg(status.since.toLocalTime().toString(QStringLiteral("HH:mm")))
                       : tr("Offline");
            break;
        case app::RealtimeState::Idle:
        case app::RealtimeState::Live: break;
        }
        if (!text.isEmpty()) tip = tr("Changes made on the service reach this window when the connection is back.");
    }
    if (text.isEmpty() && updateFailure_ && !updateFailure_->value().isEmpty()) {
        text = tr("Lists not updated");
        tip = updateFailure_->value();
    }
    setText(text);
    // Tool tips guess at markup; the failure text may be the service's own words.
    setToolTip(tip.isEmpty() ? QString() : Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
    setVisible(!text.isEmpty());
}

void ConnectionIndicator::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QLabel::changeEvent(event);
}

}  // namespace ui
