#pragma once
// The settings page: version, language, and reloading the lists, checking
// for an update and signing out.

#include <QWidget>

class QLabel;
class QPushButton;

namespace ui {

class PickLanguage;
class StateWrapper;
class WindowFrameControl;

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(StateWrapper& wrapper, QWidget* parent = nullptr);

    QLabel* versionLabel() const { return version_; }
    PickLanguage* languagePicker() const { return picker_; }
    QPushButton* updateCategoriesButton() const { return updateCategories_; }
    QPushButton* checkUpdateButton() const { return checkUpdate_; }
    QPushButton* logOutButton() const { return logOut_; }
    WindowFrameControl* frameControl() const { return frame_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void updateCategories();

    StateWrapper& wrapper_;
    QString versionText_;
    QLabel* version_ = nullptr;
    PickLanguage* picker_ = nullptr;
    QPushButton* updateCategories_ = nullptr;
    QPushButton* checkUpdate_ = nullptr;
    QPushButton* logOut_ = nullptr;
    WindowFrameControl* frame_ = nullptr;
};

}  // namespace ui
