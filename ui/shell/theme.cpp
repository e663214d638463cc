#include "ui/shell/theme.h"

#include <QApplication>

namespace ui {

namespace {

Theme makeLight() {
    Theme t;
    t.dark = false;
    t.colors = {QColor(0xFF, 0xFF, 0xFF), QColor(0x9E, 0x9E, 0x9E), QColor(0x21, 0x96, 0xF3), QColor(0xFB, 0xFB, 0xFC)};
    t.text = QColor(0x1C, 0x1F, 0x24);
    t.mutedText = QColor(0x75, 0x75, 0x75);
    t.error = QColor(0xD3, 0x2F, 0x2F);
    t.link = QColor(0x19, 0x76, 0xD2);
    t.focus = QColor(0, 0, 0, 31);
    t.shadow = QColor(0, 0, 0, 89);  // the shadow colour at 35 %
    t.outline = QColor(0, 0, 0);
    t.hover = QColor(0, 0, 0, 14);
    t.pressed = QColor(0, 0, 0, 28);
    t.checkBoxLabel = QColor(0, 0, 0);
    return t;
}

Theme makeDark() {
    Theme t;
    t.dark = true;
    t.colors = {QColor(0x22, 0x22, 0x22), QColor(0, 0, 0), QColor(0x21, 0x96, 0xF3), QColor(0xFB, 0xFB, 0xFC)};
    t.text = QColor(0xEC, 0xEC, 0xEE);
    t.mutedText = QColor(0x9E, 0x9E, 0x9E);
    t.error = QColor(0xEF, 0x6C, 0x6C);
    t.link = QColor(0x64, 0xB5, 0xF6);
    t.focus = QColor(255, 255, 255, 31);
    t.shadow = QColor(0, 0, 0);
    // Black lines and labels vanish on the dark panel: these keep the light
    // theme's contrast.
    t.outline = QColor(255, 255, 255, 110);
    t.hover = QColor(255, 255, 255, 18);
    t.pressed = QColor(255, 255, 255, 36);
    t.checkBoxLabel = t.text;
    return t;
}

Theme& currentSlot() {
    static Theme t = makeLight();
    return t;
}

QString rgba(const QColor& c) { return styleColor(c); }

}  // namespace

QString styleColor(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

const Theme& Theme::lightTheme() {
    static const Theme t = makeLight();
    return t;
}

const Theme& Theme::darkTheme() {
    static const Theme t = makeDark();
    return t;
}

const Theme& Theme::current() { return currentSlot(); }
void Theme::setCurrent(const Theme& theme) { currentSlot() = theme; }

const Theme& Theme::forMode(ThemeMode mode) {
    if (mode == ThemeMode::Dark) return darkTheme();
    if (mode == ThemeMode::Light) return lightTheme();
    return desktopIsDark() ? darkTheme() : lightTheme();
}

bool Theme::desktopIsDark() {
    const auto dark = [] { return QApplication::palette().color(QPalette::Window).lightness() < 128; };
    if (!QCoreApplication::testAttribute(Qt::AA_SetPalette)) return dark();
    // Once this program has set its palette, an empty one shows the
    // desktop's through (the toolkit fills every role from it) for as long
    // as it takes to read it.
    const QPalette ours = QApplication::palette();
    QApplication::setPalette(QPalette());
    const bool desktopDark = dark();
    QApplication::setPalette(ours);
    return desktopDark;
}

QPalette Theme::palette() const {
    QPalette p;
    const QColor panel = colors.panelBackground;
    const QColor base = dark ? QColor(0x2A, 0x2A, 0x2C) : QColor(0xFF, 0xFF, 0xFF);
    p.setColor(QPalette::Window, panel);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, dark ? QColor(0x2E, 0x2E, 0x30) : QColor(0xF4, 0xF5, 0xF7));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, dark ? QColor(0x2E, 0x2E, 0x30) : QColor(0xF4, 0xF5, 0xF7));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, colors.accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, link);
    p.setColor(QPalette::LinkVisited, link);
    p.setColor(QPalette::ToolTipBase, dark ? QColor(0x33, 0x33, 0x36) : QColor(0x33, 0x33, 0x36));
    p.setColor(QPalette::ToolTipText, QColor(0xF5, 0xF5, 0xF5));
    p.setColor(QPalette::PlaceholderText, mutedText);
    p.setColor(QPalette::Light, dark ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Midlight, dark ? QColor(0x33, 0x33, 0x35) : QColor(0xE8, 0xE8, 0xEA));
    p.setColor(QPalette::Mid, dark ? QColor(0x44, 0x44, 0x46) : QColor(0xC8, 0xC8, 0xCC));
    p.setColor(QPalette::Dark, dark ? QColor(0x11, 0x11, 0x12) : QColor(0xA0, 0xA0, 0xA4));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, mutedText);
    return p;
}

QString Theme::styleSheet() const {
    const QString accent = rgba(colors.accent);
    const QString accentSoft = rgba(QColor(colors.accent.red(), colors.accent.green(), colors.accent.blue(), dark ? 46 : 26));
    const QString accentSofter = rgba(QColor(colors.accent.red(), colors.accent.green(), colors.accent.blue(), dark ? 70 : 46));
    const QString accentDeep = rgba(colors.accent.darker(112));
    const QString hoverC = rgba(hover);
    const QString pressedC = rgba(pressed);
    const QString textC = rgba(text);
    const QString muted = rgba(mutedText);
    const QString popup = rgba(dark ? QColor(0x2A, 0x2A, 0x2C) : QColor(0xFF, 0xFF, 0xFF));
    const QString border = rgba(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 36));

    QString s;
    // Secondary texts: details, notes, hints.
    s += QStringLiteral("QLabel[variant=\"muted\"] { color: %1; }\n").arg(muted);
    s += QStringLiteral(
             "QLineEdit, QPlainTextEdit { background: transparent; border: none; color: %1;"
             " selection-background-color: %2; lineedit-password-character: 8226; }\n")
             .arg(textC, accent);
    s += QStringLiteral(
             "QPushButton[variant=\"primary\"] { background: %1; color: white; border: none; border-radius: 8px;"
             " padding: 8px 24px; font-weight: 600; }\n"
             "QPushButton[variant=\"primary\"]:hover { background: %2; }\n"
             "QPushButton[variant=\"primary\"]:pressed { background: %2; padding-top: 9px; padding-bottom: 7px; }\n"
             "QPushButton[variant=\"primary\"]:focus { outline: none; }\n")
             .arg(accent, accentDeep);
    s += QStringLiteral(
             "QPushButton[variant=\"text\"] { background: transparent; color: %1; border: none; border-radius: 6px;"
             " padding: 6px 8px; }\n"
             "QPushButton[variant=\"text\"]:hover { background: %2; }\n"
             "QPushButton[variant=\"text\"]:pressed { background: %3; }\n")
             .arg(accent, accentSoft, accentSofter);
    s += QStringLiteral(
             "QPushButton[variant=\"tonal\"] { background: %1; color: %2; border: none; border-radius: 10px;"
             " padding: 10px 18px; text-align: left; font-weight: 600; }\n"
             "QPushButton[variant=\"tonal\"]:hover { background: %3; }\n"
             "QPushButton[variant=\"tonal\"]:pressed { background: %3; }\n")
             .arg(accentSoft, rgba(dark ? colors.accent.lighter(135) : colors.accent.darker(125)), accentSofter);
    s += QStringLiteral(
             "QToolButton[variant=\"icon\"] { background: transparent; border: none; border-radius: 16px; padding: 4px; }\n"
             "QToolButton[variant=\"icon\"]:hover { background: %1; }\n"
             "QToolButton[variant=\"icon\"]:pressed { background: %2; }\n")
             .arg(hoverC, pressedC);
    s += QStringLiteral(
             "QComboBox#pickLanguage { background: transparent; color: %1; border: 1px solid %2; border-radius: 8px;"
             " padding: 4px 10px; min-height: 22px; }\n"
             "QComboBox#pickLanguage:hover { background: %3; }\n"
             "QComboBox#pickLanguage::drop-down { border: none; width: 22px; }\n"
             "QComboBox#pickLanguage QAbstractItemView { background: %4; color: %1; border: 1px solid %2;"
             " selection-background-color: %5; selection-color: %1; outline: none; padding: 4px; }\n")
             .arg(textC, border, hoverC, popup, accentSoft);
    s += QStringLiteral(
             "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }\n"
             "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }\n"
             "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 24px; }\n"
             "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }\n"
             "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }\n")
             .arg(muted);
    s += QStringLiteral("QToolTip { color: #F5F5F5; background: #333336; border: none; padding: 4px 8px; }\n");
    s += QStringLiteral("QDialog { background: %1; }\n").arg(rgba(colors.panelBackground));
    return s;
}

}  // namespace ui
