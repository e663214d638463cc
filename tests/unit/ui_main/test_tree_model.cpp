// The tree model's update pass against a fresh build, on many random lists
// (repeated ids, missing parents, cycles): the same rows in the same places,
// the nodes of rows still there kept (with the view's indexes on them), and
// the model consistent; also when only part of the tree had been opened
// (children are made when first asked for).

#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QtTest>

#include "quick_responses/arrangement.h"
#include "ui/elements/custom_list_tile.h"
#include "ui/screens/quick_responses/tree_model.h"
#include "unit/quick_responses/random_lists.h"

namespace {

using qr::QuickResponseCategoryData;

QList<QuickResponseCategoryData> uniqueLists(QList<QuickResponseCategoryData> lists) {
    QSet<qint64> seen;
    lists.removeIf([&](const QuickResponseCategoryData& l) {
        if (seen.contains(l.id)) return true;
        seen.insert(l.id);
        return false;
    });
    return lists;
}

// Every row as "leading|title" with its children, depth first; and the model's own links checked on the way.
void describe(const ui::TreeModel& model, const QModelIndex& parent, QStringList& out, int depth = 0) {
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex i = model.index(r, 0, parent);
        QCOMPARE(model.parent(i), parent);
        QCOMPARE(model.node(i)->row, r);
        out << QString(depth, QLatin1Char(' ')) + i.data(ui::LeadingTextRole).toString() + "|" + i.data().toString();
        describe(model, i, out, depth + 1);
    }
}

QStringList describe(const ui::TreeModel& model) {
    QStringList out;
    describe(model, {}, out);
    return out;
}

// The indexes down to `depth` levels below `parent` (-1: all).
void allIndexes(const ui::TreeModel& model, const QModelIndex& parent, QList<QModelIndex>& out, int depth = -1) {
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);  // `out` grows below: no reference into it
        out << index;
        if (depth != 0) allIndexes(model, index, out, depth - 1);
    }
}

// `lists` with some names changed, rows where they were.
QList<QuickResponseCategoryData> renamed(QList<QuickResponseCategoryData> lists, QRandomGenerator& rng) {
    std::function<void(QList<qr::QuickResponseDetailedData>&)> rename = [&](auto& responses) {
        for (auto& r : responses) {
            if (rng.bounded(3) == 0) r.name = QStringLiteral("renamed %1").arg(rng.bounded(1000));
            if (r.children) rename(*r.children);
        }
    };
    for (auto& list : lists) {
        if (rng.bounded(3) == 0) list.name = QStringLiteral("list %1").arg(rng.bounded(1000));
        if (list.children) rename(*list.children);
    }
    return lists;
}

}  // namespace

class TestTreeModel : public QObject {
    Q_OBJECT

private slots:
    void updateMatchesAFreshBuild() {
        QRandomGenerator rng(7);
        for (int round = 0; round < 300; ++round) {
            const auto before = uniqueLists(testing_support::hostileLists(rng));
            // Every fourth round an edit that keeps the rows where they are.
            auto after = round % 4 == 3 ? renamed(before, rng) : uniqueLists(testing_support::hostileLists(rng));
            // Lists the tree had keep their place; new ones come at the end.
            std::stable_sort(after.begin(), after.end(), [&](const auto& a, const auto& b) {
                auto place = [&](qint64 id) {
                    for (qsizetype i = 0; i < before.size(); ++i)
                        if (before[i].id == id) return i;
                    return before.size();
                };
                return place(a.id) < place(b.id);
            });
            ui::TreeModel model;
            model.build(qr::arrangeTree(before).categories);
            QList<QModelIndex> plain;
            allIndexes(model, {}, plain, round % 3 - 1);
            QList<QPersistentModelIndex> held;
            QList<const ui::TreeNode*> nodes;
            for (const auto& i : plain) {
                held << QPersistentModelIndex(i);
                nodes << model.node(i);
            }

            model.update(qr::arrangeTree(after).categories);
            ui::TreeModel fresh;
            fresh.build(qr::arrangeTree(after).categories);
            QCOMPARE(describe(model), describe(fresh));
            for (qsizetype k = 0; k < held.size(); ++k)
                if (held[k].isValid()) QCOMPARE(model.node(held[k]), nodes[k]);
        }
    }

    // An edit that keeps every row where it is repaints the rows whose text
    // changed, and only those the view has; a new row lays the tree out again.
    void editsInPlaceChangeOnlyTheirRows() {
        QList<QuickResponseCategoryData> lists(1);
        lists[0].id = 1;
        lists[0].name = QStringLiteral("L");
        qr::QuickResponseDetailedData s, r, inner;
        s.id = 10;
        s.name = QStringLiteral("S");
        r.id = 11;
        r.name = QStringLiteral("R");
        inner.id = 12;
        inner.name = QStringLiteral("Inner");
        inner.parent = qr::Parent{10, QStringLiteral("S")};
        inner.parentId = 10;
        lists[0].children = QList<qr::QuickResponseDetailedData>{s, r, inner};
        ui::TreeModel model;
        model.build(qr::arrangeTree(lists).categories);
        QCOMPARE(model.rowCount(model.index(0, 0)), 2);  // the list opened; the section not
        QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy data(&model, &QAbstractItemModel::dataChanged);

        (*lists[0].children)[1].name = QStringLiteral("R2");
        model.update(qr::arrangeTree(lists).categories);
        QCOMPARE(layouts.count(), 0);
        QCOMPARE(data.count(), 1);
        QCOMPARE(data.at(0).at(0).toModelIndex(), model.index(1, 0, model.index(0, 0)));
        QCOMPARE(model.index(1, 0, model.index(0, 0)).data().toString(), QStringLiteral("R2"));

        (*lists[0].children)[2].name = QStringLiteral("Inner2");
        model.update(qr::arrangeTree(lists).categories);
        QCOMPARE(layouts.count(), 0);
        QCOMPARE(data.count(), 1);
        const QModelIndex section = model.index(0, 0, model.index(0, 0));
        QCOMPARE(model.index(0, 0, section).data().toString(), QStringLiteral("Inner2"));

        qr::QuickResponseDetailedData added;
        added.id = 13;
        added.name = QStringLiteral("New");
        lists[0].children->append(added);
        model.update(qr::arrangeTree(lists).categories);
        QCOMPARE(layouts.count(), 1);
        QCOMPARE(model.rowCount(model.index(0, 0)), 3);
    }

    // A response edited in place keeps its node and its old path; one that
    // moved to another section gets a new node.
    void keptNodesKeepTheirSubtitle() {
        QList<QuickResponseCategoryData> lists(1);
        lists[0].id = 1;
        lists[0].name = QStringLiteral("L");
        qr::QuickResponseDetailedData s, r;
        s.id = 10;
        s.name = QStringLiteral("S");
        r.id = 11;
        r.name = QStringLiteral("R");
        lists[0].children = QList<qr::QuickResponseDetailedData>{s, r};
        ui::TreeModel model;
        model.build(qr::arrangeTree(lists).categories);
        const QModelIndex rIndex = model.index(1, 0, model.index(0, 0));
        QCOMPARE(rIndex.data(ui::SubtitleRole).toString(), QStringLiteral("L"));
        const QPersistentModelIndex held(rIndex);

        lists[0].name = QStringLiteral("Renamed");
        (*lists[0].children)[1].name = QStringLiteral("R2");
        model.update(qr::arrangeTree(lists).categories);
        QVERIFY(held.isValid());
        QCOMPARE(held.data().toString(), QStringLiteral("R2"));
        QCOMPARE(held.data(ui::SubtitleRole).toString(), QStringLiteral("L"));
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Renamed"));

        (*lists[0].children)[1].parent = qr::Parent{10, QStringLiteral("S")};
        (*lists[0].children)[1].parentId = 10;
        model.update(qr::arrangeTree(lists).categories);
        QVERIFY(!held.isValid());
        const QModelIndex moved = model.index(0, 0, model.index(0, 0, model.index(0, 0)));
        QCOMPARE(moved.data().toString(), QStringLiteral("R2"));
        QCOMPARE(moved.data(ui::SubtitleRole).toString(), QStringLiteral("Renamed > S"));
    }
};

QTEST_GUILESS_MAIN(TestTreeModel)
#include "test_tree_model.moc"
