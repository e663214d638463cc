#pragma once
// Replaces the one current screen. Code outside the UI names the screen; the
// shell, once shown, turns the name into a widget.

#include <functional>
#include <optional>

namespace app {

enum class Screen { Auth, QuickResponses, Settings };

class NavigationService {
public:
    using Navigator = std::function<void(Screen)>;

    void go(Screen screen) {
        current_ = screen;
        if (navigator_) navigator_(screen);
    }
    // The shell attaches its navigator; a screen asked for before that is shown then.
    void attach(Navigator navigator) {
        navigator_ = std::move(navigator);
        if (navigator_ && current_) navigator_(*current_);
    }
    std::optional<Screen> current() const { return current_; }

private:
    Navigator navigator_;
    std::optional<Screen> current_;
};

}  // namespace app
