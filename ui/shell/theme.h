#pragma once
// Light and dark themes: a palette, one style sheet, and the four custom
// colours the screens paint with.

#include <QColor>
#include <QPalette>
#include <QString>

namespace ui {

struct CustomColors {
    QColor panelBackground;  // white / #222222
    QColor secondary;        // grey / black
    QColor accent;           // blue in both
    QColor nearWhite;        // #FBFBFC in both
};

enum class ThemeMode { System, Light, Dark };

struct Theme {
    bool dark = false;
    CustomColors colors;
    QColor text;
    QColor mutedText;
    QColor error;
    QColor link;
    QColor focus;          // dark panels get a one-pixel border in it
    QColor shadow;         // panel shadow, alpha included
    QColor outline;        // text field outline
    QColor hover;          // ink of flat buttons under the pointer
    QColor pressed;
    QColor checkBoxLabel;

    QPalette palette() const;
    QString styleSheet() const;

    static const Theme& lightTheme();
    static const Theme& darkTheme();
    // What the screens paint with now; the application sets it.
    static const Theme& current();
    static void setCurrent(const Theme& theme);
    // "system" follows the desktop's palette (not the one this program set).
    static const Theme& forMode(ThemeMode mode);
    // Whether the desktop's own palette is dark, read now.
    static bool desktopIsDark();
};

// A colour for a style sheet, its alpha kept (QColor::name() drops it).
QString styleColor(const QColor& color);

// The current theme's custom colours and brightness.
inline const CustomColors& colors() { return Theme::current().colors; }
inline bool isDark() { return Theme::current().dark; }

// Space between the window's edge and everything in it.
inline constexpr int kWindowInset = 20;
// Panel corners.
inline constexpr int kPanelRadius = 15;

}  // namespace ui
