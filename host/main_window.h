#pragma once
#include <QWidget>

namespace host {

// The one window of the program. The module fills it and places it; closing
// it ends the process.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace host
