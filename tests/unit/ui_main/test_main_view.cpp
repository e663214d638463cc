// The main view driven by key events: the way from the search field through
// the tree, the copy-out, the results, the response pane, realtime changes
// of the tree in place, and the tabs.

#include <QPlainTextEdit>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

#include "app/assistant_controller.h"
#include "app/async.h"
#include "app/navigation_service.h"
#include "chat_gpt/gpt_screen.h"
#include "core/first_paint.h"
#include "main_fixture.h"
#include "ui/elements/custom_list_tile.h"
#include "ui/elements/custom_text_field.h"

using testing_support::MainFixture;
using testing_support::response;

namespace {

QModelIndex rowTitled(QAbstractItemModel* model, const QString& title, const QModelIndex& parent = {}) {
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        if (i.data().toString() == title) return i;
        if (const QModelIndex inner = rowTitled(model, title, i); inner.isValid()) return inner;
    }
    return {};
}

QString selectedText(QWidget* editor) { return qobject_cast<QPlainTextEdit*>(editor)->textCursor().selectedText(); }

QStringList rootTitles(QAbstractItemModel* model) {
    QStringList titles;
    for (int r = 0; r < model->rowCount(); ++r) titles << model->index(r, 0).data().toString();
    return titles;
}

}  // namespace

class TestMainView : public QObject {
    Q_OBJECT

private slots:
    void init() { app::AssistantController::searchController().setText(QString()); }

    // Down from the search field enters the tree; Right expands, Left
    // collapses towards the list, Left at the top returns to the search
    // field, Down comes back to the same row, Up on the first row leaves.
    void keyboardPathThroughTheTree() {
        MainFixture f;
        QVERIFY(f.show());
        QTRY_COMPARE(QApplication::focusWidget(), f.searchEditor());
        ui::TreeBody* tree = f.tree();
        QCOMPARE(rootTitles(tree->model()), (QStringList{"Alpha", "Beta", "Empty"}));
        QCOMPARE(tree->expandedLevel(), -1);

        f.key(Qt::Key_Down);
        QCOMPARE(f.currentTitle(), QStringLiteral("Alpha"));
        QVERIFY(!f.shownId());
        QCOMPARE(tree->currentIndex().data(ui::TrailingChevronRole).toInt(), int(ui::Chevron::Right));
        f.key(Qt::Key_Right);
        QVERIFY(tree->isExpanded(tree->currentIndex()));
        QCOMPARE(tree->currentIndex().data(ui::TrailingChevronRole).toInt(), int(ui::Chevron::Down));
        QCOMPARE(tree->expandedLevel(), 0);

        f.key(Qt::Key_Down);
        QCOMPARE(f.currentTitle(), QStringLiteral("Greeting"));
        QCOMPARE(f.shownId(), 101);
        QCOMPARE(tree->currentIndex().data(ui::SubtitleRole).toString(), QStringLiteral("Alpha"));
        f.key(Qt::Key_Right);  // no children: nothing
        QCOMPARE(tree->expandedLevel(), 0);
        f.key(Qt::Key_Down);
        QCOMPARE(f.currentTitle(), QStringLiteral("Section"));
        QVERIFY(!f.shownId());  // a response with children empties the pane
        f.key(Qt::Key_Right);
        QCOMPARE(tree->expandedLevel(), 1);
        f.key(Qt::Key_Down);
        QCOMPARE(f.currentTitle(), QStringLiteral("Inside"));
        QCOMPARE(f.shownId(), 103);
        QCOMPARE(tree->currentIndex().data(ui::SubtitleRole).toString(), QStringLiteral("Alpha > Section"));

        // Level 2 is not the expanded level 1: its parent closes and takes the focus.
        f.key(Qt::Key_Left);
        QCOMPARE(f.currentTitle(), QStringLiteral("Section"));
        QVERIFY(!tree->isExpanded(tree->currentIndex()));
        QCOMPARE(tree->expandedLevel(), 0);
        f.key(Qt::Key_Left);
        QCOMPARE(f.currentTitle(), QStringLiteral("Alpha"));
        QVERIFY(!tree->isExpanded(tree->currentIndex()));
        QCOMPARE(tree->expandedLevel(), -1);
        f.key(Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), f.searchEditor());

        // Back where the operator left the tree.
        f.key(Qt::Key_Down);
        QCOMPARE(f.currentTitle(), QStringLiteral("Alpha"));
        f.key(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), f.searchEditor());
    }

    // With Alpha open, Left on the closed list Beta closes Beta only, lowers
    // the level to -1 and keeps Beta; the next Left leaves for the search field.
    void leftOnAnotherListKeepsTheOpenOne() {
        MainFixture f;
        QVERIFY(f.show());
        QTRY_COMPARE(QApplication::focusWidget(), f.searchEditor());
        ui::TreeBody* tree = f.tree();
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Right);
        tree->setCurrentIndex(rowTitled(tree->model(), "Beta"));
        f.key(Qt::Key_Left);
        QCOMPARE(f.currentTitle(), QStringLiteral("Beta"));
        QCOMPARE(tree->expandedLevel(), -1);
        QVERIFY(tree->isExpanded(rowTitled(tree->model(), "Alpha")));
        f.key(Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), f.searchEditor());
        QVERIFY(tree->isExpanded(rowTitled(tree->model(), "Alpha")));
    }

    // Enter and Space activate rows: lists open and close, a response is
    // copied out exactly and the window minimised, empty texts do nothing.
    void activationCopiesOut() {
        MainFixture f;
        // Line breaks survive; an empty text is never copied.
        auto edited = response(201, QStringLiteral("Bye"));
        edited.text = QStringLiteral("Thanks!\nSee you.");
        f.repository->editQuickResponse(20, edited);
        auto empty = response(202, QStringLiteral("Later"));
        empty.text = QString();
        f.repository->editQuickResponse(20, empty);
        QVERIFY(f.show());
        QTRY_COMPARE(QApplication::focusWidget(), f.searchEditor());
        ui::TreeBody* tree = f.tree();
        QApplication::clipboard()->setText(QStringLiteral("before"));

        f.key(Qt::Key_Down);
        tree->setCurrentIndex(rowTitled(tree->model(), "Empty"));
        f.key(Qt::Key_Space);  // a list without responses: the level rises, nothing opens
        QCOMPARE(tree->expandedLevel(), 0);
        QCOMPARE(tree->currentIndex().data(ui::TrailingChevronRole).toInt(), int(ui::Chevron::None));

        tree->setCurrentIndex(rowTitled(tree->model(), "Beta"));
        f.key(Qt::Key_Return);
        QVERIFY(tree->isExpanded(tree->currentIndex()));
        f.key(Qt::Key_Down);
        QCOMPARE(f.currentTitle(), QStringLiteral("Bye"));
        f.key(Qt::Key_Down);
        QCOMPARE(f.currentTitle(), QStringLiteral("Later"));
        f.key(Qt::Key_Return);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QVERIFY(!f.platform.window->calls.contains("minimize"));
        f.key(Qt::Key_Up);
        f.key(Qt::Key_Return);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Thanks!\nSee you."));
        QCOMPARE(f.platform.window->calls.count("minimize"), 1);

        tree->setCurrentIndex(rowTitled(tree->model(), "Beta"));
        f.key(Qt::Key_Space);
        QVERIFY(!tree->isExpanded(tree->currentIndex()));
    }

    // The pane: the missing-text message in every language, Enter copies
    // out, Backspace inside a section returns to the list it came from.
    void responsePaneKeys() {
        MainFixture f;
        auto missing = response(101, QStringLiteral("Greeting"));
        f.repository->editQuickResponse(10, missing);  // no text at all
        QVERIFY(f.show());
        QTRY_COMPARE(QApplication::focusWidget(), f.searchEditor());
        ui::TreeBody* tree = f.tree();
        ui::QuickResponseView* pane = f.screen->view()->showItemView()->responseView();
        QVERIFY(!pane->isVisible());

        f.key(Qt::Key_Down);
        f.key(Qt::Key_Right);
        f.key(Qt::Key_Down);
        QCOMPARE(f.shownId(), 101);
        QVERIFY(pane->isVisible());
        QVERIFY(pane->missingText()->isVisible());
        QCOMPARE(pane->missingText()->text(), QStringLiteral("Текст быстрого ответа отсутствует."));
        pane->setFocus();
        QApplication::clipboard()->setText(QStringLiteral("before"));
        f.key(Qt::Key_Return);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        // Backspace on a response directly in a list is consumed and changes nothing.
        f.key(Qt::Key_Backspace);
        QCOMPARE(QApplication::focusWidget(), pane);

        tree->setFocus();
        tree->setCurrentIndex(rowTitled(tree->model(), "Section"));
        f.key(Qt::Key_Right);
        f.key(Qt::Key_Down);
        QCOMPARE(f.shownId(), 103);
        QVERIFY(pane->textArea()->isVisible());
        QCOMPARE(pane->textArea()->toPlainText(), QStringLiteral("Text of 103"));
        QCOMPARE(QFontInfo(pane->nameLabel()->font()).pixelSize(), 14);  // logical pixels, not points
        pane->setFocus();
        QCOMPARE(QApplication::focusWidget(), pane->textArea());
        f.key(Qt::Key_Return);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Text of 103"));
        QCOMPARE(f.platform.window->calls.count("minimize"), 1);
        f.key(Qt::Key_Backspace);
        QCOMPARE(QApplication::focusWidget(), tree);
        QCOMPARE(f.currentTitle(), QStringLiteral("Inside"));
        QCOMPARE(f.shownId(), 103);

        // Keys the pane does not know pass on; Backspace's release too.
        const ui::HotKeysService keys;
        const auto r = response(5, QStringLiteral("x"), 4);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
        QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QKeyEvent enterRelease(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        ui::HotKeysService service;
        QCOMPARE(service.quickResponseViewHandleKey(release, f.showItem, r), app::KeyResult::ignored);
        QCOMPARE(service.quickResponseViewHandleKey(other, f.showItem, r), app::KeyResult::ignored);
        QCOMPARE(service.quickResponseViewHandleKey(enterRelease, f.showItem, r), app::KeyResult::handled);
    }

    // A realtime edit renames its row in place: the focus, the expansion and
    // the old path stay. A new list comes at the end; a deleted list and a
    // deleted response leave at once.
    void realtimeChangesKeepTheTree() {
        MainFixture f;
        QVERIFY(f.show());
        QTRY_COMPARE(QApplication::focusWidget(), f.searchEditor());
        ui::TreeBody* tree = f.tree();
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Right);
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Right);
        f.key(Qt::Key_Down);
        QCOMPARE(f.currentTitle(), QStringLiteral("Inside"));
        const int scroll = tree->verticalScrollBar()->value();

        auto renamed = response(103, QStringLiteral("Inside, renamed"), 102);
        f.repository->editQuickResponse(10, renamed);
        QCOMPARE(f.currentTitle(), QStringLiteral("Inside, renamed"));
        QCOMPARE(tree->currentIndex().data(ui::SubtitleRole).toString(), QStringLiteral("Alpha > Section"));
        QVERIFY(tree->isExpanded(rowTitled(tree->model(), "Alpha")));
        QVERIFY(tree->isExpanded(rowTitled(tree->model(), "Section")));
        QCOMPARE(tree->verticalScrollBar()->value(), scroll);
        QVERIFY(!f.repository->needRebuild());

        qr::QuickResponseCategoryData added;
        added.id = 40;
        added.name = QStringLiteral("Added");
        f.repository->addCategory(added);
        QCOMPARE(rootTitles(tree->model()), (QStringList{"Alpha", "Beta", "Empty", "Added"}));
        f.repository->destroyCategory(20);
        QCOMPARE(rootTitles(tree->model()), (QStringList{"Alpha", "Empty", "Added"}));
        f.repository->destroyQuickResponse(10, 101);
        QVERIFY(!rowTitled(tree->model(), "Greeting").isValid());
        QCOMPARE(f.currentTitle(), QStringLiteral("Inside, renamed"));

        // The row under the focus itself goes: the focus does not point at a dead row.
        f.repository->destroyQuickResponse(10, 103);
        QVERIFY(!rowTitled(tree->model(), "Inside, renamed").isValid());
        QVERIFY(!tree->currentIndex().isValid() || tree->currentIndex().data().toString() != "Inside, renamed");
    }

    // Typing searches; Down enters the results (sorted by id), Up on the
    // first row and Left anywhere return to the search field, Left scrolling
    // back to the top; Enter copies the row the pane shows; clearing the
    // text brings the tree back.
    void searchResults() {
        MainFixture f;
        QVERIFY(f.show());
        QTRY_COMPARE(QApplication::focusWidget(), f.searchEditor());
        QTest::keyClicks(f.searchEditor(), QStringLiteral("text of"));
        QTRY_VERIFY(f.screen->searchView());
        auto* results = f.screen->searchView();
        QTRY_COMPARE(results->resultsModel()->rowCount(), 4);  // the section itself is not a result

        // Results arriving in any order show by id; the id is the leading text.
        QList<qr::QuickResponseDetailedData> unsorted{response(202, "b"), response(101, "a"), response(201, "c")};
        unsorted[0].path = QStringLiteral("Beta");
        f.machine->emitState(qr::QuickResponsesSearchState{unsorted});
        QCOMPARE(results, f.screen->searchView());
        QStringList ids;
        for (int r = 0; r < 3; ++r) ids << results->resultsModel()->index(r).data(ui::LeadingTextRole).toString();
        QCOMPARE(ids, (QStringList{"101", "201", "202"}));
        QCOMPARE(results->resultsModel()->index(1).data(ui::SubtitleRole).toString(), QString());

        f.key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), results->list());
        QCOMPARE(results->list()->currentIndex().row(), 0);
        QCOMPARE(f.shownId(), 101);
        f.key(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), f.searchEditor());

        // Many results: Left on a lower row scrolls to the top and leaves.
        QList<qr::QuickResponseDetailedData> many;
        for (int i = 1; i <= 60; ++i) {
            many << response(i, QStringLiteral("Result %1").arg(i));
            many.back().text = QStringLiteral("Text %1").arg(i);
        }
        f.machine->emitState(qr::QuickResponsesSearchState{many});
        f.key(Qt::Key_Down);
        for (int i = 0; i < 30; ++i) f.key(Qt::Key_Down);
        QCOMPARE(f.shownId(), 31);
        QVERIFY(results->list()->verticalScrollBar()->value() > 0);
        f.key(Qt::Key_Return);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Text 31"));
        QCOMPARE(f.platform.window->calls.count("minimize"), 1);
        f.key(Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), f.searchEditor());
        QTRY_COMPARE(results->list()->verticalScrollBar()->value(), 0);

        // Activating a row the pane does not show copies nothing.
        f.showItem.add(qr::ShowItemEvent{many[4]});
        emit results->findChild<ui::CustomListTile*>()->tapped(results->resultsModel()->index(10));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Text 31"));

        f.machine->emitState(qr::QuickResponsesSearchState{});
        QVERIFY(results->emptyMessage()->isVisible());
        QCOMPARE(results->emptyMessage()->text(), QStringLiteral("Nothing was found in the tree for the request"));

        // Deleting the text returns to the tree, built anew.
        QTest::keyClick(f.searchEditor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f.searchEditor(), Qt::Key_Delete);
        QTRY_VERIFY(f.screen->treeView());
        QVERIFY(!f.shownId());
    }

    // Tab runs search field -> list -> response pane, however often the
    // first tab's element has been replaced (results, tree, results again).
    void focusChainSurvivesEverySwap() {
        MainFixture f;
        QVERIFY(f.show());
        QTRY_COMPARE(QApplication::focusWidget(), f.searchEditor());
        ui::QuickResponseView* pane = f.screen->view()->showItemView()->responseView();
        for (int round = 0; round < 2; ++round) {
            QTest::keyClicks(f.searchEditor(), QStringLiteral("text of"));
            QTRY_VERIFY(f.screen->searchView() && f.screen->searchView()->resultsModel()->rowCount() == 4);
            f.key(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), f.screen->searchView()->list());
            QVERIFY(f.shownId());
            f.key(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), pane->textArea());

            f.searchEditor()->setFocus();
            QTest::keyClick(f.searchEditor(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(f.searchEditor(), Qt::Key_Delete);
            QTRY_VERIFY(f.tree());
            f.key(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), f.tree());
            f.searchEditor()->setFocus();
        }
        // The neural network's page, made when its tab is first chosen, takes
        // its place in the chain between the search field and the pane.
        QVERIFY(!f.screen->view()->tabs()->gptScreen());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ControlModifier);
        QWidget* gpt = f.screen->view()->tabs()->gptScreen();
        QVERIFY(gpt && gpt->isVisible());
        QWidget* next = f.searchEditor()->nextInFocusChain();
        while (next != pane->textArea() && !(gpt->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus)))
            next = next->nextInFocusChain();
        QVERIFY(gpt->isAncestorOf(next));
    }

    // Letters typed in a list never move its rows: they continue the query
    // in the search field, which takes the focus. Space still activates.
    void lettersInAListContinueTheSearch() {
        MainFixture f;
        QVERIFY(f.show());
        QTRY_COMPARE(QApplication::focusWidget(), f.searchEditor());
        f.key(Qt::Key_Down);
        QCOMPARE(f.currentTitle(), QStringLiteral("Alpha"));
        QTest::keyClick(f.tree(), Qt::Key_B);  // type-ahead would have jumped to "Beta"
        QCOMPARE(QApplication::focusWidget(), f.searchEditor());
        QCOMPARE(f.screen->view()->searchField()->text(), QStringLiteral("b"));
        QTRY_VERIFY(f.screen->searchView());

        QTest::keyClicks(f.searchEditor(), QStringLiteral("y"));
        QTRY_COMPARE(f.screen->searchView()->resultsModel()->rowCount(), 1);
        QList<qr::QuickResponseDetailedData> two{response(1, "one"), response(2, "two")};
        f.machine->emitState(qr::QuickResponsesSearchState{two});
        f.key(Qt::Key_Down);
        auto* list = f.screen->searchView()->list();
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClicks(list, QStringLiteral("e!"));
        QCOMPARE(QApplication::focusWidget(), f.searchEditor());
        QCOMPARE(f.screen->view()->searchField()->text(), QStringLiteral("bye!"));
        QCOMPARE(selectedText(f.searchEditor()), QString());
    }

    // The keypad's Enter is Enter: it opens lists, copies rows and copies
    // from the pane.
    void keypadEnterIsEnter() {
        MainFixture f;
        QVERIFY(f.show());
        QTRY_COMPARE(QApplication::focusWidget(), f.searchEditor());
        f.key(Qt::Key_Down);
        QTest::keyClick(f.tree(), Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(f.tree()->isExpanded(f.tree()->currentIndex()));
        f.key(Qt::Key_Down);
        QCOMPARE(f.currentTitle(), QStringLiteral("Greeting"));
        QTest::keyClick(f.tree(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Text of 101"));
        QApplication::clipboard()->setText(QStringLiteral("before"));
        ui::QuickResponseView* pane = f.screen->view()->showItemView()->responseView();
        pane->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Text of 101"));
        QCOMPARE(f.platform.window->calls.count("minimize"), 2);
    }

    // A new number of results starts at the top; the same number keeps the place.
    void refinedSearchStartsAtTheTop() {
        MainFixture f;
        QVERIFY(f.show());
        QList<qr::QuickResponseDetailedData> many;
        for (int i = 1; i <= 60; ++i) many << response(i, QStringLiteral("Result %1").arg(i));
        f.machine->emitState(qr::QuickResponsesSearchState{many});
        auto* list = f.screen->searchView()->list();
        list->scrollToBottom();
        const int bottom = list->verticalScrollBar()->value();
        QVERIFY(bottom > 0);
        many.back().name = QStringLiteral("Renamed");
        f.machine->emitState(qr::QuickResponsesSearchState{many});
        QCOMPARE(list->verticalScrollBar()->value(), bottom);
        many.removeLast();
        f.machine->emitState(qr::QuickResponsesSearchState{many});
        QCOMPARE(list->verticalScrollBar()->value(), 0);
        QTest::qWait(0);
        QCOMPARE(list->verticalScrollBar()->value(), 0);
    }

    // Ctrl+1 / Ctrl+2 choose the tabs (the neural network empties the pane),
    // Ctrl+L selects the query from anywhere, Ctrl+, opens the settings;
    // the tooltips name the keys.
    void shortcuts() {
        MainFixture f;
        auto navigation = std::make_shared<app::NavigationService>();
        app::locator().singleton<app::NavigationService>({}, [navigation] { return navigation; });
        QList<app::Screen> visited;
        navigation->attach([&visited](app::Screen s) { visited << s; });
        QVERIFY(f.show());
        QTRY_COMPARE(QApplication::focusWidget(), f.searchEditor());
        QTabBar* tabs = f.screen->view()->tabs()->tabBar();
        QTest::keyClicks(f.searchEditor(), QStringLiteral("text of"));
        QTRY_VERIFY(f.screen->searchView());
        f.key(Qt::Key_Down);
        QVERIFY(f.shownId());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), 1);
        QVERIFY(!f.shownId());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), 0);
        f.key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), f.screen->searchView()->list());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), f.searchEditor());
        QCOMPARE(selectedText(f.searchEditor()), QStringLiteral("text of"));

        QVERIFY(visited.isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(visited, QList<app::Screen>{app::Screen::Settings});

        QVERIFY(f.screen->view()->settingsButton()->toolTip().endsWith(QStringLiteral("(Ctrl+,)")));
        QCOMPARE(f.screen->view()->settingsButton()->accessibleName(), QStringLiteral("Settings"));
        QVERIFY(tabs->tabToolTip(1).endsWith(QStringLiteral("(Ctrl+2)")));
    }

    // Called up again, the window has the search field focused with the old
    // query selected: typing replaces it, Down enters the old results. On
    // the neural network's tab the focus stays where it was.
    void calledUpWithTheQuerySelected() {
        MainFixture f;
        QVERIFY(f.show());
        QTRY_COMPARE(QApplication::focusWidget(), f.searchEditor());
        QTest::keyClicks(f.searchEditor(), QStringLiteral("text of"));
        QTRY_VERIFY(f.screen->searchView() && f.screen->searchView()->resultsModel()->rowCount() == 4);
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), f.screen->searchView()->list());

        QApplication::setActiveWindow(nullptr);
        QApplication::setActiveWindow(&f.window);
        QCOMPARE(QApplication::focusWidget(), f.searchEditor());
        QCOMPARE(selectedText(f.searchEditor()), QStringLiteral("text of"));
        f.key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), f.screen->searchView()->list());
        QCOMPARE(f.screen->searchView()->list()->currentIndex().row(), 1);

        QApplication::setActiveWindow(nullptr);
        QApplication::setActiveWindow(&f.window);
        QTest::keyClicks(f.searchEditor(), QStringLiteral("bye"));
        QCOMPARE(f.screen->view()->searchField()->text(), QStringLiteral("bye"));

        f.screen->view()->tabs()->choose(1);
        QWidget* before = QApplication::focusWidget();
        QApplication::setActiveWindow(nullptr);
        QApplication::setActiveWindow(&f.window);
        QCOMPARE(QApplication::focusWidget(), before);
    }

    // The splash stands for the whole screen in the loading states only; the
    // bots' loading shows in the neural-network tab, so lists read from the
    // cache are not hidden until the service answers. Between the tree and the
    // results only the first tab's element changes, the view stays.
    void splashAndContent() {
        MainFixture f;
        QVERIFY(f.show());
        ui::QuickResponsesView* view = f.screen->view();
        QVERIFY(view);
        // Seen right after the screen followed each change of the holder.
        int loadingSeen = 0, viewWhileLoading = 0;
        QObject::connect(f.gpt.get(), &gpt::GPTHolder::changed, f.screen, [&] {
            if (f.gpt->botsState() != gpt::GptLoadingState::loading) return;
            ++loadingSeen;
            if (f.screen->view()) ++viewWhileLoading;
        });
        app::setErrorHandler([](std::exception_ptr) {});  // no service answers the bots request here
        app::spawn(f.gpt->start());
        QTRY_VERIFY(f.gpt->botsState() != gpt::GptLoadingState::loading);
        QVERIFY(loadingSeen > 0);
        QCOMPARE(viewWhileLoading, loadingSeen);
        QCOMPARE(f.screen->view(), view);
        app::setErrorHandler({});

        view = f.screen->view();
        f.machine->emitState(qr::QuickResponsesSearchState{QList<qr::QuickResponseDetailedData>{response(101, "a")}});
        QCOMPARE(f.screen->view(), view);
        QVERIFY(f.screen->searchView());
        f.machine->emitState(qr::QuickResponsesTreeState{});
        QCOMPARE(f.screen->view(), view);
        QVERIFY(f.screen->treeView());
        f.machine->emitState(qr::QuickResponsesDownloadProgressState{});
        QVERIFY(!f.screen->view());
    }

    // A start from the cache (the first paint held) puts the main view up at
    // once, with no splash, and the lists come up in it. Work held back for the
    // first screen (the realtime connection, the bots, the search's flat list)
    // goes once the window has painted the lists, not the empty view; where
    // nothing holds it, at once.
    void mainViewAtOnceFromTheCache() {
        QVERIFY(core::firstPaint().isFinished());
        MainFixture f;
        core::holdUntilFirstPaint();
        QVERIFY(!core::firstPaint().isFinished());
        bool splashMade = false;
        f.screen = new ui::QuickResponsesScreen(
            f.deps(),
            [&splashMade] {
                splashMade = true;
                return new QWidget;
            },
            &f.window);
        f.screen->resize(f.window.size());
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        ui::QuickResponsesView* view = f.screen->view();
        QVERIFY(view);
        QVERIFY(view->isVisible());
        QVERIFY(!view->content());
        QVERIFY(!splashMade);
        QCOMPARE(f.focus->entryNode(), f.searchEditor());
        QTest::qWait(50);  // the empty view is painted: still held
        QVERIFY(!core::firstPaint().isFinished());

        testing_support::runTask(f.machine->handle(qr::QuickResponsesInitialLoadingEvent{}));
        QCOMPARE(f.screen->view(), view);
        QVERIFY(f.screen->treeView());
        QVERIFY(!splashMade);
        QTRY_VERIFY(core::firstPaint().isFinished());
        core::holdUntilFirstPaint();  // once a run: the gate stays open
        QVERIFY(core::firstPaint().isFinished());
    }

    // The row under the pointer takes the focus: a response without children
    // shows in the pane, a list empties it.
    void hoverFocusesTheRow() {
        MainFixture f;
        QVERIFY(f.show());
        QTRY_COMPARE(QApplication::focusWidget(), f.searchEditor());
        ui::TreeBody* tree = f.tree();
        tree->expand(rowTitled(tree->model(), "Beta"));
        const QModelIndex bye = rowTitled(tree->model(), "Bye");
        QTest::mouseMove(tree->viewport(), tree->visualRect(bye).center());
        QTRY_COMPARE(f.shownId(), 201);
        QCOMPARE(QApplication::focusWidget(), tree);
        QCOMPARE(tree->currentIndex(), bye);
        QTest::mouseMove(tree->viewport(), tree->visualRect(rowTitled(tree->model(), "Alpha")).center());
        QTRY_VERIFY(!f.shownId());
        QCOMPARE(f.currentTitle(), QStringLiteral("Alpha"));
    }

    // The links of rows open the web cabinet's editor, when the opener can.
    void rowLinks() {
        MainFixture f;
        QVERIFY(f.show());
        ui::TreeBody* tree = f.tree();
        auto* tile = tree->findChild<ui::CustomListTile*>();
        QVERIFY(tile);
        tree->expandAll();
        emit tile->leadingTapped(rowTitled(tree->model(), "Alpha"));
        emit tile->leadingTapped(rowTitled(tree->model(), "Inside"));
        QCOMPARE(f.platform.urlOpener->opened,
                 (QList<QUrl>{QUrl("https://cabinet.test/businesses/v2/quick-response/redactor/10"),
                              QUrl("https://cabinet.test/businesses/v2/quick-response/redactor/10?noteId=103")}));
        QCOMPARE(ui::linkToQuckResponse(12, 345),
                 QStringLiteral("https://cabinet.test/businesses/v2/quick-response/redactor/12?noteId=345"));

        f.machine->emitState(qr::QuickResponsesSearchState{QList<qr::QuickResponseDetailedData>{response(103, "Inside")}});
        auto* results = f.screen->searchView();
        emit results->findChild<ui::CustomListTile*>()->leadingTapped(results->resultsModel()->index(0));
        QCOMPARE(f.platform.urlOpener->opened.size(), 3);
        QCOMPARE(f.platform.urlOpener->opened.last(),
                 QUrl("https://cabinet.test/businesses/v2/quick-response/redactor/10?noteId=103"));
        // A result no list holds any more opens nothing.
        f.machine->emitState(qr::QuickResponsesSearchState{QList<qr::QuickResponseDetailedData>{response(999, "Gone")}});
        emit results->findChild<ui::CustomListTile*>()->leadingTapped(results->resultsModel()->index(0));
        QCOMPARE(f.platform.urlOpener->opened.size(), 3);
    }

    // No lists: the message, whose button opens the cabinet's page; the
    // first list to arrive shows at the next rebuild of the screen.
    void emptyTree() {
        MainFixture f;
        for (const auto& list : QList<qr::QuickResponseCategoryData>(*f.repository->categoriesNotifier().value()))
            f.repository->destroyCategory(list.id);
        QVERIFY(f.show());
        auto* empty = f.screen->treeView()->emptyMessage();
        QVERIFY(empty);
        QTest::mouseClick(empty->editButton(), Qt::LeftButton);
        QCOMPARE(f.platform.urlOpener->opened,
                 (QList<QUrl>{QUrl("https://cabinet.test/businesses/v2/quick-response")}));
        // With no rows, Down moves on to the next element and is consumed.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCOMPARE(f.focus->entryNodeHandleKey(down), app::KeyResult::handled);
        QKeyEvent downRelease(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QCOMPARE(f.focus->entryNodeHandleKey(downRelease), app::KeyResult::handled);
        QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QCOMPARE(f.focus->entryNodeHandleKey(up), app::KeyResult::ignored);

        qr::QuickResponseCategoryData added;
        added.id = 50;
        added.name = QStringLiteral("First");
        f.repository->addCategory(added);
        QVERIFY(f.screen->treeView()->emptyMessage());
        f.machine->emitState(qr::QuickResponsesTreeState{});
        QVERIFY(f.screen->treeView()->body());
        QCOMPARE(rootTitles(f.tree()->model()), QStringList{"First"});
    }

    // Tabs: a question still in the search field opens the neural network,
    // is searched and asked again; spaces only are not. Tapping the neural
    // network empties the pane, tapping the first tab does not.
    void tabsAndReturningText() {
        {
            MainFixture f;
            app::AssistantController::searchController().setText(QStringLiteral("  bye "));
            const int asked = f.gpt->requestCounter();
            QVERIFY(f.show());
            QTabBar* tabs = f.screen->view()->tabs()->tabBar();
            QCOMPARE(tabs->currentIndex(), 1);
            QTRY_VERIFY(f.screen->searchView());
            QTRY_COMPARE(f.screen->searchView()->resultsModel()->rowCount(), 1);
            QCOMPARE(f.gpt->requestCounter(), asked + 1);
        }
        {
            MainFixture f;
            app::AssistantController::searchController().setText(QStringLiteral("   "));
            const int asked = f.gpt->requestCounter();
            QVERIFY(f.show());
            QTabBar* tabs = f.screen->view()->tabs()->tabBar();
            QCOMPARE(tabs->currentIndex(), 0);
            QTest::qWait(20);
            QVERIFY(f.screen->treeView());
            QCOMPARE(f.gpt->requestCounter(), asked);

            f.showItem.add(qr::ShowItemEvent{response(1, "x")});
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
            QVERIFY(f.shownId());
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
            QCOMPARE(tabs->currentIndex(), 1);
            QVERIFY(!f.shownId());
            QCOMPARE(app::AssistantController::tabContoller().index(), 1);
        }
    }
};

QTEST_MAIN(TestMainView)
#include "test_main_view.moc"
