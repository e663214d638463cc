#include "services/desktop/shortcut_text.h"

#include <QKeySequence>

namespace desktop {

namespace {

bool isFunctionKey(int key) { return key >= Qt::Key_F1 && key <= Qt::Key_F35; }

}  // namespace

ParsedShortcut parseShowShortcut(const QString& portableText) {
    const QKeySequence sequence = QKeySequence::fromString(portableText.trimmed(), QKeySequence::PortableText);
    if (sequence.isEmpty()) return {std::nullopt, ShortcutProblem::Empty};
    if (sequence.count() > 1) return {std::nullopt, ShortcutProblem::SeveralChords};
    const QKeyCombination chord = sequence[0];
    const int key = chord.key();
    if (key == Qt::Key_unknown || key == 0 || (key >= Qt::Key_Shift && key <= Qt::Key_ScrollLock) ||
        key == Qt::Key_Super_L || key == Qt::Key_Super_R)
        return {std::nullopt, ShortcutProblem::UnknownKey};
    const Qt::KeyboardModifiers mods = chord.keyboardModifiers();
    if (key == Qt::Key_Escape) return {std::nullopt, ShortcutProblem::Reserved};
    if (!(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !isFunctionKey(key))
        return {std::nullopt, ShortcutProblem::NoModifier};
    platform::HotKey hotKey;
    hotKey.key = QKeySequence(key).toString(QKeySequence::PortableText);
    if (mods & Qt::ShiftModifier) hotKey.modifiers |= unsigned(platform::KeyModifier::Shift);
    if (mods & Qt::ControlModifier) hotKey.modifiers |= unsigned(platform::KeyModifier::Control);
    if (mods & Qt::AltModifier) hotKey.modifiers |= unsigned(platform::KeyModifier::Alt);
    if (mods & Qt::MetaModifier) hotKey.modifiers |= unsigned(platform::KeyModifier::Meta);
    return {hotKey, ShortcutProblem::None};
}

QString shortcutText(const platform::HotKey& key) {
    QString out;
    if (key.modifiers & unsigned(platform::KeyModifier::Meta)) out += QStringLiteral("Meta+");
    if (key.modifiers & unsigned(platform::KeyModifier::Control)) out += QStringLiteral("Ctrl+");
    if (key.modifiers & unsigned(platform::KeyModifier::Alt)) out += QStringLiteral("Alt+");
    if (key.modifiers & unsigned(platform::KeyModifier::Shift)) out += QStringLiteral("Shift+");
    return out + key.key;
}

bool waylandSession() {
    return qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace desktop
