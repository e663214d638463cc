#pragma once
// What the main screen shows while the quick responses load: a percentage,
// how many lists and responses are done, and a button to download all again.

#include <QPointer>
#include <QWidget>


class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace qr {
class ProgressHolder;
}

namespace ui {

class StateWrapper;
class WindowFrameControl;

class LoadingInfo : public QWidget {
    Q_OBJECT
public:
    LoadingInfo(StateWrapper& state, QWidget* parent = nullptr);

    // Progress shown at most this often; a change of the loading state is shown at once.
    // The counts are read, not watched: ten times a second reads as well as every
    // frame, and each redraw of the panel takes the window's thread from the download.
    static constexpr int kProgressMs = 100;

    QLabel* progressLabel() const { return progress_; }
    QLabel* detailsLabel() const { return details_; }
    QToolButton* refreshButton() const { return refresh_; }
    // Shown instead of the progress when the download failed.
    QLabel* failureLabel() const { return failure_; }
    QPushButton* tryAgainButton() const { return tryAgain_; }
    WindowFrameControl* frameControl() const { return frame_; }
    // Shows the current progress now instead of at the next frame.
    void showProgressNow() { rebuild(); }

signals:
    void refreshRequested();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    StateWrapper& state_;
    QLabel* progress_ = nullptr;
    QLabel* details_ = nullptr;
    QToolButton* refresh_ = nullptr;
    WindowFrameControl* frame_ = nullptr;
    QWidget* spinner_ = nullptr;
    QLabel* failure_ = nullptr;
    QPushButton* tryAgain_ = nullptr;
    QTimer* progressTimer_ = nullptr;
};

// A panel 60 % as wide as the window and as high, holding LoadingInfo.
class InitialSplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit InitialSplashScreen(StateWrapper& state, QWidget* parent = nullptr);
    LoadingInfo* info() const { return info_; }

private:
    void refresh();

    StateWrapper& state_;
    LoadingInfo* info_ = nullptr;
};

}  // namespace ui
