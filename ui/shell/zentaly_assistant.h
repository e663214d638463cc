#pragma once
// The root of the window's content: the shared holders, the navigator with
// its one screen, the themes and the texts of the operator's language.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/navigation_service.h"
#include "ui/shell/decoration.h"
#include "ui/shell/theme.h"

namespace ui {

class StateWrapper;

// One slot, no history: each `go` replaces the current screen.
class Navigator : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(StateWrapper&, QWidget* parent)>;
    // The screen a name stands for; the main screen's module sets its own.
    static void setScreenFactory(app::Screen screen, Factory factory);
    // Made in `parent`, where it is styled once, not again when it moves in.
    static QWidget* makeScreen(app::Screen screen, StateWrapper& state, QWidget* parent);

    Navigator(StateWrapper& state, QWidget* parent = nullptr);
    void go(app::Screen screen);
    // The screen shown until the first go(): a go() to the same screen keeps it.
    void goFirst(app::Screen screen);
    void show(QWidget* screen);
    QWidget* currentScreen() const { return current_; }
    std::optional<app::Screen> currentName() const { return currentName_; }

private:
    StateWrapper& state_;
    QPointer<QWidget> current_;
    std::optional<app::Screen> currentName_;
    bool first_ = false;
};

// The application: the 20-pixel inset, the navigator, the theme and the
// language of the settings, followed only when one of the two changes.
class AssistantApp : public ShadowCanvas {
    Q_OBJECT
public:
    explicit AssistantApp(StateWrapper& state, QWidget* parent = nullptr);
    Navigator* navigator() const { return navigator_; }
    // Paints everything in `theme`; a change while shown fades over 200 ms.
    void applyTheme(const Theme& theme, bool animate);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followSettings();
    // Theme mode "system": the desktop's scheme changed while running.
    void followDesktop();

    StateWrapper& state_;
    Navigator* navigator_;
    std::optional<QString> locale_;
    std::optional<int> themeMode_;
};

class ZentalyAssistant : public QWidget {
    Q_OBJECT
public:
    explicit ZentalyAssistant(QWidget* parent = nullptr);
    ~ZentalyAssistant() override;
    StateWrapper& state() const { return *state_; }
    AssistantApp* app() const { return app_; }

private:
    StateWrapper* state_;
    AssistantApp* app_;
};

// Builds the root into the host's window (once, after start-up).
ZentalyAssistant* showRoot(QWidget* window);

}  // namespace ui
