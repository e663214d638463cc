#include "ui/shell/update_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/async.h"
#include "app/platform.h"
#include "services/desktop/update_service.h"

namespace ui {

UpdateDialog::UpdateDialog(const platform::UpdateCheckResult& result, const QString& runningVersion, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("updateDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Check update"));
    setMinimumWidth(340);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);

    auto* title = new QLabel(this);
    title->setTextFormat(Qt::PlainText);  // holds the feed's version
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.15);
    title->setFont(tf);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("updateMessage"));
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(tr("Close"), this);
    close->setProperty("variant", "text");
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);

    if (!result.ok) {
        title->setText(tr("The update check failed"));
        message_->setText(result.error);
    } else if (result.updateAvailable) {
        title->setText(tr("Version %1 is available").arg(result.latest.version));
        message_->setText(tr("You have version %1.").arg(runningVersion));
        download_ = new QPushButton(tr("Download"), this);
        download_->setObjectName(QStringLiteral("downloadButton"));
        download_->setProperty("variant", "primary");
        download_->setAutoDefault(false);
        const QUrl page = result.latest.infoUrl.isValid() ? result.latest.infoUrl : result.latest.downloadUrl;
        connect(download_, &QPushButton::clicked, this, [this, page] {
            app::openUrl(page);
            accept();
        });
        buttons->addWidget(download_);
    } else {
        title->setText(tr("You're up to date"));
        message_->setText(tr("Version %1 is the newest.").arg(runningVersion));
    }
    column->addWidget(title);
    column->addWidget(message_);
    column->addLayout(buttons);
}

void presentUpdateResults(QWidget* window) {
    QPointer<QWidget> parent(window);
    desktop::UpdateService::setPresenter([parent](const platform::UpdateCheckResult& result) {
        QString running;
        if (auto info = app::platformRegistry().get<platform::ApplicationInfo>()) running = info->version();
        auto* dialog = new UpdateDialog(result, running, parent);
        dialog->setModal(true);
        dialog->show();
    });
}

}  // namespace ui
