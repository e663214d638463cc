#pragma once
// The answer of an update check the operator asked for: up to date, a newer
// version with a button to its download page, or why the check failed.

#include <QDialog>

#include "platform_api/services.h"

class QLabel;
class QPushButton;

namespace ui {

class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    UpdateDialog(const platform::UpdateCheckResult& result, const QString& runningVersion, QWidget* parent = nullptr);
    QLabel* message() const { return message_; }
    // Present only when a newer version exists.
    QPushButton* downloadButton() const { return download_; }

private:
    QLabel* message_ = nullptr;
    QPushButton* download_ = nullptr;
};

// Shows each foreground check's result in a dialog over `window`.
void presentUpdateResults(QWidget* window);

}  // namespace ui
