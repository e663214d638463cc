// The tree arrangement, the display paths and the flat lists: fixed cases,
// then agreement with the plainly written algorithms on many generated lists.

#include <QtTest>

#include "quick_responses/arrangement.h"
#include "unit/quick_responses/random_lists.h"
#include "unit/quick_responses/reference_algorithms.h"

using namespace qr;

namespace {

QuickResponseDetailedData response(qint64 id, const QString& name, std::optional<qint64> parentId = std::nullopt) {
    QuickResponseDetailedData r;
    r.id = id;
    r.name = name;
    r.parentId = parentId;
    if (parentId) r.parent = Parent{*parentId, QStringLiteral("p")};
    return r;
}

QuickResponseCategoryData list(qint64 id, std::optional<QString> name, QList<QuickResponseDetailedData> children) {
    QuickResponseCategoryData l;
    l.id = id;
    l.name = std::move(name);
    l.children = std::move(children);
    return l;
}

QList<qint64> ids(const QList<QuickResponseDetailedData>& rs) {
    QList<qint64> out;
    for (const auto& r : rs) out << r.id;
    return out;
}

}  // namespace

class TestArrangement : public QObject {
    Q_OBJECT

private slots:
    void sectionExample() {
        // S (10) holds A (12) and B (11), A holds A1; placing A uses up every
        // unplaced response, and B is still placed.
        const auto l = list(1, QStringLiteral("L"),
                            {response(10, "S"), response(12, "A", 10), response(11, "B", 10), response(13, "A1", 12)});
        const auto arranged = arrangeCategory(l);
        QCOMPARE(ids(*arranged.children), QList<qint64>{10});
        const auto& s = arranged.children->at(0);
        QCOMPARE(s.path, QStringLiteral("L"));
        QCOMPARE(ids(*s.children), (QList<qint64>{11, 12}));
        QCOMPARE(s.children->at(0).path, QStringLiteral("L > S"));
        QCOMPARE(s.children->at(1).path, QStringLiteral("L > S"));
        QVERIFY(!s.children->at(0).children);
        const auto& a = s.children->at(1);
        QCOMPARE(ids(*a.children), QList<qint64>{13});
        QCOMPARE(a.children->at(0).path, QStringLiteral("L > S > A"));
    }

    void missingParentLeavesTreeButNotLists() {
        const QList<QuickResponseCategoryData> lists{
            list(1, QStringLiteral("L"), {response(1, "top"), response(2, "orphan", 99)})};
        QCOMPARE(ids(*arrangeCategory(lists[0]).children), QList<qint64>{1});
        QCOMPARE(pathToResponse(lists, 2), QStringLiteral("L"));
        QCOMPARE(ids(flatResponses(lists, true)), (QList<qint64>{1, 2}));
    }

    void emptyAndChildlessLists() {
        QVERIFY(!arrangeCategory(list(1, "L", {})).children);
        QuickResponseCategoryData none;
        none.id = 2;
        QVERIFY(!arrangeCategory(none).children);
        // Responses that all name a parent: the list keeps an empty children list.
        const auto allNested = arrangeCategory(list(3, "L", {response(1, "x", 5)}));
        QVERIFY(allNested.children && allNested.children->isEmpty());
    }

    void paths_data() {
        QTest::addColumn<QList<QuickResponseCategoryData>>("lists");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("path");
        const auto nested = list(1, "L", {response(1, "S"), response(2, "T", 1), response(3, "leaf", 2)});
        QTest::newRow("unknown id") << QList{nested} << qint64(42) << QString();
        QTest::newRow("top level") << QList{nested} << qint64(1) << QStringLiteral("L");
        QTest::newRow("nested") << QList{nested} << qint64(3) << QStringLiteral("L > S > T");
        QTest::newRow("list without name") << QList{list(1, std::nullopt, {response(1, "x")})} << qint64(1)
                                           << QStringLiteral("Unknown");
        QTest::newRow("first list wins")
            << QList{list(1, "First", {response(7, "x")}), list(2, "Second", {response(5, "S"), response(7, "y", 5)})}
            << qint64(7) << QStringLiteral("First");
        // parent wins over parentId when both are there.
        auto byParent = response(3, "leaf", 1);
        byParent.parent = Parent{2, "T"};
        QTest::newRow("parent before parentId")
            << QList{list(1, "L", {response(1, "S"), response(2, "T"), byParent})} << qint64(3)
            << QStringLiteral("L > T");
        QTest::newRow("self reference") << QList{list(1, "L", {response(5, "me", 5)})} << qint64(5)
                                        << QStringLiteral("L");
        QTest::newRow("two-cycle") << QList{list(1, "L", {response(1, "A", 2), response(2, "B", 1)})} << qint64(1)
                                   << QStringLiteral("L > B");
        QTest::newRow("tail into a cycle")
            << QList{list(1, "L", {response(1, "A", 2), response(2, "B", 3), response(3, "C", 2), response(9, "t", 1)})}
            << qint64(9) << QStringLiteral("L > C > B > A");
    }

    void paths() {
        QFETCH(QList<QuickResponseCategoryData>, lists);
        QFETCH(qint64, id);
        QFETCH(QString, path);
        QCOMPARE(pathToResponse(lists, id), path);
        QCOMPARE(PathTable(lists).path(id), path);
        QCOMPARE(reference::getPathToQuickResp(lists, id), path);
    }

    void flatListLeavesOutSectionsOnlyForDownloads() {
        const QList<QuickResponseCategoryData> lists{
            list(1, "L", {response(1, "S"), response(2, "in S", 1), response(3, "alone")})};
        QCOMPARE(ids(flatResponses(lists, true)), (QList<qint64>{2, 3}));
        QCOMPARE(ids(flatResponses(lists, false)), (QList<qint64>{1, 2, 3}));
        QCOMPARE(flatResponses(lists, true).at(0).path, QStringLiteral("L > S"));
    }

    void cyclesEnd() {
        // Every response names another in a ring: nothing is top level, nothing placed.
        QList<QuickResponseDetailedData> ring;
        for (int i = 0; i < 500; ++i) ring << response(i, QString::number(i), (i + 1) % 500);
        const QList<QuickResponseCategoryData> lists{list(1, "L", ring)};
        QVERIFY(arrangeCategory(lists[0]).children->isEmpty());
        const auto flat = flatResponses(lists, false);
        QCOMPARE(flat.size(), 500);
        QCOMPARE(flat[0].path, reference::getPathToQuickResp(lists, 0));
        QCOMPARE(flat[0].path->count(QStringLiteral(" > ")), 499);
    }

    void deepNesting() {
        // Paths grow with the depth, so their total size is quadratic in it: 2000 is plenty.
        QRandomGenerator rng(7);
        const auto lists = testing_support::deepList(rng, 2000);
        const auto tree = arrangeTree(lists);
        // Sections sort before their leaves (lower ids): go down the first child.
        const QuickResponseDetailedData* node = &tree.categories[0].children->at(0);
        int depth = 1;
        for (; node->children; ++depth) node = &node->children->first();
        QCOMPARE(depth, 2001);
        QCOMPARE(node->id, 100000 + 2000);
        QCOMPARE(node->path, PathTable(lists).path(node->id));
        QCOMPARE(flatResponses(lists, true).size(), 2000);  // every section holds a leaf
        QCOMPARE(PathTable(lists).path(100000 + 3), QStringLiteral("Deep > S1 > S2 > S3"));
    }

    void agreesWithPlainAlgorithms_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("idRange");
        for (quint32 seed = 1; seed <= 6; ++seed) {
            QTest::addRow("many duplicates %u", seed) << seed << 8;
            QTest::addRow("some duplicates %u", seed) << seed << 40;
            QTest::addRow("few duplicates %u", seed) << seed << 400;
        }
    }

    void agreesWithPlainAlgorithms() {
        QFETCH(quint32, seed);
        QFETCH(int, idRange);
        QRandomGenerator rng(seed);
        for (int round = 0; round < 300; ++round) {
            const auto lists = testing_support::hostileLists(rng, 4, idRange < 100 ? 40 : 120, idRange);
            const auto context = QStringLiteral("round %1").arg(round);
            QVERIFY2(arrangeTree(lists) == reference::rebuildQuickResponseTree(lists), qPrintable(context));
            QVERIFY2(flatResponses(lists, true) == reference::flatList(lists, true), qPrintable(context));
            QVERIFY2(flatResponses(lists, false) == reference::flatList(lists, false), qPrintable(context));
            for (qint64 id = 0; id <= idRange + 4; ++id)
                QVERIFY2(pathToResponse(lists, id) == reference::getPathToQuickResp(lists, id), qPrintable(context));
        }
    }

    void incrementalIndexAgreesAcrossChanges() {
        // The index takes over the work of unchanged lists; after any mix of
        // changes its results must be those of a fresh computation.
        QRandomGenerator rng(21);
        ListsIndex index;
        auto lists = testing_support::hostileLists(rng, 5, 60, 50);
        for (int step = 0; step < 1500; ++step) {
            const int what = int(rng.bounded(8));
            const int at = lists.isEmpty() ? 0 : int(rng.bounded(int(lists.size())));
            if (what == 0 || lists.isEmpty()) {
                lists.insert(at, testing_support::hostileLists(rng, 1, 30, 50).value(0, list(7, "new", {})));
            } else if (what == 1) {
                lists.removeAt(at);
            } else if (what == 2) {
                lists[at].name = QStringLiteral("renamed %1").arg(step);
            } else if (what == 3 && lists[at].children && !lists[at].children->isEmpty()) {
                auto& rs = *lists[at].children;  // detaches: a new children array
                auto& r = rs[int(rng.bounded(int(rs.size())))];
                r.name = QStringLiteral("edited %1").arg(step);
                if (rng.bounded(2)) r.id = 1 + rng.bounded(50);
            } else if (what == 4) {
                auto children = lists[at].children.value_or(QList<QuickResponseDetailedData>{});
                children.push_back(response(1 + rng.bounded(50), "added", 1 + rng.bounded(50)));
                lists[at].children = children;
            } else if (what == 5 && lists.size() > 1) {
                lists.move(at, int(rng.bounded(int(lists.size()))));
            } else if (what == 6 && lists[at].children && !lists[at].children->isEmpty()) {
                // Texts and names of a few responses, ids and parents kept: the patched path.
                auto& rs = *lists[at].children;
                for (int n = 1 + int(rng.bounded(3)); n > 0; --n) {
                    auto& r = rs[int(rng.bounded(int(rs.size())))];
                    if (rng.bounded(2)) r.text = QStringLiteral("text %1").arg(step);
                    if (rng.bounded(3) == 0) r.name = QStringLiteral("name %1").arg(step);
                    r.enableAI = !r.enableAI;
                }
                lists[at].sort = step;
            }
            const bool sections = rng.bounded(2);
            QCOMPARE(index.flat(lists, sections), reference::flatList(lists, sections));
            QCOMPARE(index.tree(lists), reference::rebuildQuickResponseTree(lists));
        }
    }

    void flatPiecesOfLongListsAgreeAcrossEdits() {
        // Lists longer than a piece: an edit remakes only the pieces holding
        // its responses, and the other lists keep theirs.
        QRandomGenerator rng(8);
        auto lists = testing_support::realisticLists(4 * ListsIndex::kPieceSize + 40, 2, 4);
        // A third list repeating ids of the first: its paths come from there.
        QList<QuickResponseDetailedData> repeats;
        for (int i = 0; i < 6; ++i) repeats.push_back(lists[0].children->at(i * 50));
        lists.push_back(list(7, QStringLiteral("Repeats"), repeats));
        ListsIndex index;
        std::optional<FlatResponses> previous;
        for (int step = 0; step < 60; ++step) {
            const int at = int(rng.bounded(2));
            auto& rs = *lists[at].children;
            const int kind = int(rng.bounded(10));
            if (kind == 0) {
                rs.insert(int(rng.bounded(int(rs.size()))), response(90000 + step, "added"));
            } else if (kind == 1) {
                rs.removeAt(int(rng.bounded(int(rs.size()))));
            } else {
                // Names (sections' too, which changes paths below them) and texts; ids and parents kept.
                for (int n = 1 + int(rng.bounded(3)); n > 0; --n) {
                    auto& r = rs[int(rng.bounded(int(rs.size())))];
                    if (rng.bounded(2)) r.text = QStringLiteral("text %1").arg(step);
                    else r.name = QStringLiteral("name %1").arg(step);
                }
            }
            const bool leaveOut = step % 7 == 6;
            const FlatResponses flat = index.flat(lists, leaveOut);
            const QString context = QStringLiteral("step %1").arg(step);
            QVERIFY2(flat == reference::flatList(lists, leaveOut), qPrintable(context));
            QVERIFY2(index.tree(lists) == reference::rebuildQuickResponseTree(lists), qPrintable(context));
            if (leaveOut) {
                previous.reset();
                continue;
            }
            if (previous) {
                QSet<const void*> before;
                for (const auto& piece : previous->pieces()) before.insert(piece.get());
                // With every response in the flat list, list l's pieces follow those of the lists before it.
                const auto piecesOf = [](const QuickResponseCategoryData& l) {
                    return (l.children->size() + ListsIndex::kPieceSize - 1) / ListsIndex::kPieceSize;
                };
                const qsizetype first = at == 0 ? piecesOf(lists[0]) : 0;
                const qsizetype count = piecesOf(lists[1 - at]);
                for (qsizetype p = first; p < first + count; ++p)
                    QVERIFY2(before.contains(flat.pieces()[size_t(p)].get()), qPrintable(context));
            }
            previous = flat;
        }
    }

    void deepListsAgree() {
        QRandomGenerator rng(11);
        for (const int depth : {1, 2, 30, 300}) {
            auto lists = testing_support::deepList(rng, depth);
            // A duplicate of a middle section: it finds its group used up.
            auto dup = lists[0].children->at(0);
            lists[0].children->push_back(dup);
            QCOMPARE(arrangeTree(lists), reference::rebuildQuickResponseTree(lists));
            QCOMPARE(flatResponses(lists, true), reference::flatList(lists, true));
        }
    }
};

QTEST_GUILESS_MAIN(TestArrangement)
#include "test_arrangement.moc"
