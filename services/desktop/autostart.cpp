#include "services/desktop/autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace desktop {

namespace {

// An Exec argument: inside double quotes, ", `, $ and \ take a backslash;
// the entry's own string rule then doubles every backslash, and % is the
// field-code character.
QString quotedExecArgument(const QString& argument) {
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

QString autostartEntryPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/zentaly_assistant.desktop");
}

std::optional<QString> autostartEntry(const QString& program) {
    if (program.isEmpty() || !QDir::isAbsolutePath(program) || program.contains(QLatin1Char('\n')) ||
        program.contains(QLatin1Char('\r')))
        return std::nullopt;
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Zentaly Assistant\n"
               "Comment=Quick responses for operators\n"
               "Exec=%1\n"
               "Icon=zentaly_assistant\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(quotedExecArgument(program));
}

std::optional<QString> setStartAtLogin(bool on) {
    const QString path = autostartEntryPath();
    if (!on) {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            return QStringLiteral("%1 could not be removed").arg(path);
        return std::nullopt;
    }
    const auto entry = autostartEntry(QCoreApplication::applicationFilePath());
    if (!entry) return QStringLiteral("the program's path cannot be written into a start-up entry");
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return QStringLiteral("%1 could not be created").arg(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry->toUtf8()) < 0 || !file.commit())
        return QStringLiteral("%1 could not be written: %2").arg(path, file.errorString());
    return std::nullopt;
}

}  // namespace desktop
