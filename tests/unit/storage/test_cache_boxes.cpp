// The quick-response cache boxes on damaged files: a box that cannot be
// opened is set aside and the store starts empty, also when its opening was
// started early or left to the first operations; other failures still stop.

#include <QtTest>

#include "box_test_support.h"
#include "quick_responses/quick_response_stores.h"
#include "storage/box.h"
#include "support/log_capture.h"

using box_testing::handFrame;
using box_testing::readFile;
using box_testing::writeFile;
using testing_support::runTask;

namespace {

// Integer key 7, then a list holding one response record that stops after
// its field count: the checksum is good, the content is not.
QByteArray damagedFrame() {
    QByteArray body("\x00\x07\x00\x00\x00", 5);
    body += QByteArray("\x0a\x01\x00\x00\x00\x22\x0b", 7);
    return handFrame(body);
}

// Prepared: opening started early on a worker, as the start-up does.
void prepare(storage::BoxStore& boxes, const char* name) {
    qr::registerMissingAdapters(boxes.adapters(), {4, 2, 3});
    boxes.prepareBox(QLatin1String(name));
}

enum class Opening { AtInit, Prepared, AtFirstUse };

template <class Store>
void setAsideAndStartEmpty(Opening opening) {
    const bool prepared = opening == Opening::Prepared;
    QTemporaryDir dir;
    storage::BoxStore boxes;
    boxes.init(dir.path());
    const QString data = dir.path() + QLatin1Char('/') + QLatin1String(Store::kBoxName) + QStringLiteral(".box");
    const QByteArray damaged = damagedFrame();
    writeFile(data, damaged);
    writeFile(data + QStringLiteral(".damaged"), "an older one");

    testing_support::LogCapture log;
    if (prepared) prepare(boxes, Store::kBoxName);
    Store store(boxes);
    if (opening == Opening::AtFirstUse) {
        // Two operations wait for the one opening: the box is set aside once,
        // not the fresh one after it.
        auto reading = store.read(7);
        auto clearing = store.clear(8);
        QCOMPARE(runTask(std::move(reading)), std::nullopt);
        runTask(std::move(clearing));
    } else {
        runTask(store.init());
    }
    QVERIFY(store.box()->isEmpty());
    QCOMPARE(readFile(data + QStringLiteral(".damaged")), damaged);
    QCOMPARE(QFileInfo(data).size(), 0);
    QVERIFY2(log.joined().contains(QStringLiteral("could not be opened")) && log.joined().contains(QStringLiteral(".damaged")),
             qPrintable(log.joined()));

    // Usable at once, and what it writes survives the next start.
    runTask(store.write(7, {}));
    runTask(store.box()->close());
    storage::BoxStore again;
    again.init(dir.path());
    if (prepared) prepare(again, Store::kBoxName);
    Store reopened(again);
    runTask(reopened.init());
    QVERIFY(runTask(reopened.read(7)).has_value());
}

// A box another process holds is not damage: nothing moves, the start stops.
template <class Store>
void heldBoxIsNotSetAside() {
    QTemporaryDir dir;
    storage::BoxStore holder;
    holder.init(dir.path());
    box_testing::registerProgramAdapters(holder.adapters());
    const auto held = runTask(holder.openBox(QLatin1String(Store::kBoxName)));
    runTask(held->put(storage::BoxKey(1), storage::BoxValue::fromList({})));

    storage::BoxStore boxes;
    boxes.init(dir.path());
    Store store(boxes);
    QVERIFY_THROWS_EXCEPTION(core::TextError, runTask(store.init()));
    QVERIFY(!QFile::exists(held->dataPath() + QStringLiteral(".damaged")));
    QCOMPARE(held->length(), 1);
}

}  // namespace

class TestCacheBoxes : public QObject {
    Q_OBJECT
private slots:
    void damagedTreeBox() {
        for (const auto opening : {Opening::AtInit, Opening::Prepared, Opening::AtFirstUse})
            setAsideAndStartEmpty<qr::QuickResponsesTreeStore>(opening);
    }
    void damagedResponseBox() {
        for (const auto opening : {Opening::AtInit, Opening::Prepared, Opening::AtFirstUse})
            setAsideAndStartEmpty<qr::QuickResponseStore>(opening);
    }
    void heldTreeBox() { heldBoxIsNotSetAside<qr::QuickResponsesTreeStore>(); }
    void heldResponseBox() { heldBoxIsNotSetAside<qr::QuickResponseStore>(); }
};

QTEST_GUILESS_MAIN(TestCacheBoxes)
#include "test_cache_boxes.moc"
