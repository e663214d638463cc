#pragma once
// The settings page: version, language, and reloading the lists, checking
// for an update and signing out.

#include <QWidget>

class QCheckBox;
class QKeySequenceEdit;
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
    QKeySequenceEdit* shortcutEdit() const { return shortcut_; }
    QLabel* shortcutStatus() const { return shortcutStatus_; }
    QLabel* shortcutBackend() const { return backend_; }
    QCheckBox* pasteBox() const { return paste_; }
    QCheckBox* startAtLoginBox() const { return startAtLogin_; }

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void retranslate();
    void updateCategories();
    void goBack();
    void shortcutRecorded();
    void togglePaste(bool on);
    void toggleStartAtLogin(bool on);
    void describeShortcut();

    StateWrapper& wrapper_;
    QString versionText_;
    QLabel* version_ = nullptr;
    PickLanguage* picker_ = nullptr;
    QPushButton* updateCategories_ = nullptr;
    QPushButton* checkUpdate_ = nullptr;
    QPushButton* logOut_ = nullptr;
    WindowFrameControl* frame_ = nullptr;
    QLabel* shortcutLabel_ = nullptr;
    QKeySequenceEdit* shortcut_ = nullptr;
    QLabel* shortcutStatus_ = nullptr;
    QLabel* backend_ = nullptr;
    QCheckBox* paste_ = nullptr;
    QLabel* pasteNote_ = nullptr;
    QCheckBox* startAtLogin_ = nullptr;
    QLabel* startAtLoginError_ = nullptr;
    // What the shortcut status says, kept as a kind so that it follows the language.
    enum class ShortcutNote { None, Taken, Invalid, Reserved, NoModifier } note_ = ShortcutNote::None;
    QString refused_;  // the combination the note is about
    QString startAtLoginFailure_;
};

}  // namespace ui
