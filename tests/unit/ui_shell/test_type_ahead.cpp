// Letters typed while the window has no field reach the search field when it comes.

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include "app/locator.h"
#include "ui/shell/focus_service.h"
#include "ui/shell/type_ahead.h"

class TestTypeAhead : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    QPointer<QLineEdit> entry;
    ui::TypeAhead* typeAhead = nullptr;

    // A field made after the typing, as the main view is after the splash.
    QLineEdit* addField() {
        auto* field = new QLineEdit(window.get());
        field->show();
        return field;
    }

private slots:
    void init() {
        window = std::make_unique<QWidget>();
        window->resize(300, 100);
        typeAhead = new ui::TypeAhead(window.get(), [this] { return static_cast<QWidget*>(entry.data()); }, window.get());
        window->show();
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QVERIFY(!QApplication::focusWidget());
    }
    void cleanup() { window.reset(); }

    void typedBeforeTheFieldArrivesInIt() {
        QTest::keyClicks(window.get(), "Inv o");
        QTest::keyClick(window.get(), Qt::Key_Escape);  // not text: left to the window
        entry = addField();
        QSignalSpy edited(entry.data(), &QLineEdit::textEdited);
        entry->setFocus();
        // A letter typed next, already waiting when the field came, follows them.
        QTest::keyClick(entry.data(), 'i');
        // As if typed there: each letter is an edit of the operator's.
        QCOMPARE(entry->text(), QStringLiteral("Inv oi"));
        QCOMPARE(edited.size(), 6);

        // Typed into the field itself, nothing is held back or repeated.
        QTest::keyClicks(entry.data(), "ce");
        QCOMPARE(entry->text(), QStringLiteral("Inv oice"));
        QTest::qWait(20);
        QCOMPARE(entry->text(), QStringLiteral("Inv oice"));
    }

    void shortcutsAreNotText() {
        QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(window.get(), "b");
        entry = addField();
        entry->setFocus();
        QTRY_COMPARE(entry->text(), QStringLiteral("b"));
    }

    // The program's window keeps the keys from the moment it goes up, before
    // the registry names the search field; watched twice, it keeps them once.
    void programWindowKeepsKeysFromItsStart() {
        app::Locator::resetInstance(QStringLiteral("nix"));
        QWidget top;
        top.resize(300, 100);
        ui::watchTypeAhead(&top);
        ui::watchTypeAhead(&top);
        top.show();
        QApplication::setActiveWindow(&top);
        QVERIFY(QTest::qWaitForWindowActive(&top));
        QTest::keyClicks(&top, "In");
        auto focus = std::make_shared<ui::FocusService>();
        app::locator().singleton<app::IFocusService>({}, [focus] { return focus; });
        auto* field = new QLineEdit(&top);
        field->show();
        focus->setEntryNode(field);
        field->setFocus();
        QTRY_COMPARE(field->text(), QStringLiteral("In"));
        QTest::qWait(20);
        QCOMPARE(field->text(), QStringLiteral("In"));
    }

    void anotherFieldFirstDropsTheLetters() {
        // The sign-in form came instead of the main view: the letters were not for its fields.
        QTest::keyClicks(window.get(), "secret");
        QLineEdit* email = addField();
        email->setFocus();
        QTest::qWait(20);
        QCOMPARE(email->text(), QString());
        entry = addField();
        entry->setFocus();
        QTest::qWait(20);
        QCOMPARE(entry->text(), QString());
    }
};

QTEST_MAIN(TestTypeAhead)
#include "test_type_ahead.moc"
