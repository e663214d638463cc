#pragma once
// Generated quick-response lists for tests and benchmarks.

#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <algorithm>

#include "quick_responses/records.h"

namespace testing_support {

using qr::Parent;
using qr::QuickResponseCategoryData;
using qr::QuickResponseDetailedData;

// Hostile lists: few distinct ids (duplicates within and across lists),
// parents that are missing, the response itself, or form cycles; parent and
// parentId that disagree; lists without name or without children.
inline QList<QuickResponseCategoryData> hostileLists(QRandomGenerator& rng, int maxLists = 4, int maxResponses = 40,
                                                     int idRange = 30) {
    static const QStringList names{"", "A", "b", "Ответ", "ПРИВЕТ мир", "Section", "x > y", "Ünïcode"};
    const auto pick = [&](int n) { return int(rng.bounded(n)); };
    const auto randomId = [&] { return qint64(1 + pick(idRange + 3)); };
    QList<QuickResponseCategoryData> lists;
    const int listCount = pick(maxLists + 1);
    for (int l = 0; l < listCount; ++l) {
        QuickResponseCategoryData list;
        list.id = 100 + pick(4);
        if (pick(5)) list.name = QStringLiteral("List %1").arg(l);
        if (pick(4)) {
            QList<QuickResponseDetailedData> children;
            const int n = pick(maxResponses + 1);
            for (int i = 0; i < n; ++i) {
                QuickResponseDetailedData r;
                r.id = 1 + pick(idRange);
                r.name = names[pick(int(names.size()))];
                if (pick(3)) r.text = names[pick(int(names.size()))] + QStringLiteral(" text");
                if (pick(3)) r.parentId = randomId();
                const int parentKind = pick(10);
                if (parentKind < 3 && r.parentId) r.parent = Parent{*r.parentId, QStringLiteral("p")};
                else if (parentKind < 5) r.parent = Parent{randomId(), QStringLiteral("q")};
                if (pick(8) == 0) r.path = QStringLiteral("stale path");
                if (pick(10) == 0) {
                    QuickResponseDetailedData sent;
                    sent.id = randomId();
                    r.children = QList<QuickResponseDetailedData>{sent};
                }
                children.push_back(r);
            }
            list.children = children;
        }
        lists.push_back(list);
    }
    return lists;
}

// One list holding a chain of sections `depth` deep, in shuffled order, each
// section with a leaf beside it.
inline QList<QuickResponseCategoryData> deepList(QRandomGenerator& rng, int depth) {
    QList<QuickResponseDetailedData> rs;
    for (int i = 1; i <= depth; ++i) {
        QuickResponseDetailedData section;
        section.id = i;
        section.name = QStringLiteral("S%1").arg(i);
        if (i > 1) {
            section.parentId = i - 1;
            section.parent = Parent{i - 1, QStringLiteral("S%1").arg(i - 1)};
        }
        rs.push_back(section);
        QuickResponseDetailedData leaf;
        leaf.id = 100000 + i;
        leaf.name = QStringLiteral("L%1").arg(i);
        leaf.parentId = i;
        leaf.parent = Parent{i, section.name};
        rs.push_back(leaf);
    }
    std::shuffle(rs.begin(), rs.end(), rng);
    QuickResponseCategoryData list;
    list.id = 1;
    list.name = QStringLiteral("Deep");
    list.children = rs;
    return {list};
}

// Lists as the service has them: `total` responses with unique ids over
// `listCount` lists, a quarter of them sections up to three deep, every
// response with a title and a text of a few sentences, parent references
// consistent. As taken in: parentId follows parent, parentCategoryId set.
inline QList<QuickResponseCategoryData> realisticLists(int total, int listCount, quint32 seed = 1) {
    QRandomGenerator rng(seed);
    // A vocabulary of a few hundred words, so that a word occurs in a few
    // percent of the texts, as in real canned replies.
    static const QStringList words = [] {
        QStringList w{"order", "delivery", "refund", "Заказ", "доставка", "возврат", "pedido",
                      "entrega", "thank", "you", "please", "wait", "Спасибо", "ожидайте", "status"};
        const QStringList latin{"ka", "lo", "mi", "ne", "ru", "sa", "to", "ve", "di", "po"};
        const QStringList cyrillic{"ва", "ло", "ми", "не", "ру", "са", "то", "зе", "ди", "по"};
        for (int i = 0; i < 200; ++i) {
            w << latin[i % 10] + latin[(i / 10) % 10] + latin[(i / 100 + 3) % 10];
            w << cyrillic[i % 10] + cyrillic[(i / 10) % 10] + cyrillic[(i / 100 + 5) % 10];
        }
        return w;
    }();
    const auto sentence = [&](int n) {
        QStringList s;
        for (int i = 0; i < n; ++i) s << words[int(rng.bounded(int(words.size())))];
        QString out = s.join(QLatin1Char(' '));
        out[0] = out[0].toUpper();
        return out;
    };
    QList<QuickResponseCategoryData> lists;
    qint64 nextId = 1;
    for (int l = 0; l < listCount; ++l) {
        QuickResponseCategoryData list;
        list.id = 1000 + l;
        list.name = QStringLiteral("List %1 ").arg(l) + sentence(2);
        list.sort = l;
        const int n = total / listCount + (l < total % listCount ? 1 : 0);
        QList<QuickResponseDetailedData> rs;
        rs.reserve(n);
        QList<std::pair<qint64, int>> sections;  // id, depth
        for (int i = 0; i < n; ++i) {
            QuickResponseDetailedData r;
            r.id = nextId++;
            r.name = sentence(3);
            r.sort = i;
            r.parentCategoryId = list.id;
            if (!sections.isEmpty() && rng.bounded(4) != 0) {
                const auto& [sid, depth] = sections[int(rng.bounded(int(sections.size())))];
                r.parent = Parent{sid, QStringLiteral("Section %1").arg(sid)};
                r.parentId = sid;
                if (depth < 3 && rng.bounded(6) == 0) sections.push_back({r.id, depth + 1});
            } else if (rng.bounded(4) == 0) {
                sections.push_back({r.id, 1});
            }
            const bool isSection = !sections.isEmpty() && sections.back().first == r.id;
            if (isSection) r.name = QStringLiteral("Section %1").arg(r.id);
            else r.text = sentence(12 + int(rng.bounded(20)));
            rs.push_back(r);
        }
        list.children = rs;
        lists.push_back(list);
    }
    return lists;
}

}  // namespace testing_support
