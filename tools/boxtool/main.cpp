// assistant_boxtool: looks into box files without changing them.
//
//   assistant_boxtool dump FILE    one JSON line per live entry: {"key": …, "value": …}
//   assistant_boxtool check FILE   frames, live keys, stale frames, state of the tail
//
// Exit codes: 0 the file is whole; 1 its tail is damaged (the next open cuts
// it off; dump still prints what stays); 2 wrong usage; 3 the file cannot be
// read; 4 a frame is damaged inside (the program cannot open the box).

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "auth/auth_adapters.h"
#include "quick_responses/box_adapters.h"
#include "storage/box_codec.h"
#include "storage/box_frame.h"
#include "storage/box_json.h"

namespace {

enum Exit { Whole = 0, DamagedTail = 1, Usage = 2, Unreadable = 3, DamagedFrame = 4 };

const char* const kUsage =
    "usage: assistant_boxtool dump FILE\n"
    "       assistant_boxtool check FILE\n"
    "\n"
    "dump   prints each live entry of the box file as one JSON line, records decoded\n"
    "check  prints its frames, live keys, stale frames and whether its tail is damaged\n"
    "\n"
    "The file is only read. Exit codes: 0 whole, 1 damaged tail (the program cuts it\n"
    "off at the next open), 2 usage, 3 unreadable, 4 a frame damaged inside.\n";

void out(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void err(const QString& line) {
    const QByteArray bytes = "assistant_boxtool: " + line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

// The adapters of this program's boxes.
storage::AdapterRegistry programAdapters() {
    storage::AdapterRegistry adapters;
    adapters.registerAdapter(std::make_shared<auth::AuthDataAdapter>());
    adapters.registerAdapter(std::make_shared<auth::AuthFieldsDataAdapter>());
    qr::registerMissingAdapters(adapters, {2, 3, 4});
    return adapters;
}

QString tailText(const storage::FrameScan& scan, qsizetype size) {
    if (scan.goodLength == size) return QStringLiteral("intact");
    return QStringLiteral("damaged at byte %1 of %2: %3 (the next open cuts it off there)")
        .arg(scan.goodLength)
        .arg(size)
        .arg(scan.tailProblem);
}

int run(const QString& command, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return Unreadable;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        err(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return Unreadable;
    }
    const storage::AdapterRegistry adapters = programAdapters();
    storage::BoxFileContents contents;
    try {
        contents = storage::readBoxFile(data.constData(), data.size(), adapters);
    } catch (const core::AppError& e) {
        err(QStringLiteral("%1: %2").arg(path, e.text()));
        return DamagedFrame;
    }
    const bool damagedTail = contents.scan.goodLength < data.size();

    if (command == QLatin1String("check")) {
        out(QStringLiteral("file: %1").arg(path));
        out(QStringLiteral("bytes: %1").arg(data.size()));
        out(QStringLiteral("frames: %1 (deletions: %2)").arg(contents.scan.frames).arg(contents.deletionFrames));
        out(QStringLiteral("live keys: %1").arg(contents.live.size()));
        out(QStringLiteral("stale frames: %1").arg(contents.staleFrames));
        out(QStringLiteral("tail: %1").arg(tailText(contents.scan, data.size())));
        return damagedTail ? DamagedTail : Whole;
    }

    for (const auto& [key, frame] : contents.live) {
        QJsonObject line;
        line.insert(QStringLiteral("key"), key.isInt() ? QJsonValue(qint64(key.toInt())) : QJsonValue(key.toText()));
        try {
            storage::BoxReader reader(data.constData() + frame.valueOffset, frame.valueSize, adapters);
            line.insert(QStringLiteral("value"), storage::boxValueToJson(reader.readValue(), adapters));
        } catch (const core::AppError& e) {
            err(QStringLiteral("%1: the frame at offset %2: %3").arg(path).arg(frame.offset).arg(e.text()));
            return DamagedFrame;
        }
        out(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
    }
    if (damagedTail) err(QStringLiteral("%1: tail %2").arg(path, tailText(contents.scan, data.size())));
    return damagedTail ? DamagedTail : Whole;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return Whole;
    }
    if (args.size() != 2 || (args[0] != QLatin1String("dump") && args[0] != QLatin1String("check"))) {
        std::fputs(kUsage, stderr);
        return Usage;
    }
    return run(args[0], args[1]);
}
