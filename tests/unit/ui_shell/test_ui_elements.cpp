// The shared screen elements, the error log and the splash texts, offscreen.

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QtTest>

#include "app/error_logs_holder.h"
#include "app/platform.h"
#include "quick_responses/records.h"
#include "settings/app_localizations.h"
#include "support/fake_platform.h"
#include "ui/elements/custom_check_box.h"
#include "ui/elements/custom_list_tile.h"
#include "ui/elements/custom_text_field.h"
#include "ui/elements/icons.h"
#include "ui/elements/window_frame_control.h"
#include "ui/shell/decoration.h"
#include "ui/shell/error_log.h"
#include "ui/shell/loading_texts.h"
#include "ui/shell/theme.h"
#include "ui/shell/update_dialog.h"

using qr::DownloadProgress;

namespace {
QList<QToolButton*> shownButtons(QWidget* frame) {
    QList<QToolButton*> shown;
    for (auto* b : frame->findChildren<QToolButton*>())
        if (b->isVisibleTo(frame)) shown << b;
    return shown;
}
}  // namespace

class TestUiElements : public QObject {
    Q_OBJECT
    testing_support::FakePlatform platform;
    bool desktopDark = false;

private slots:
    // A panel's shadow is drawn from a small blurred panel with its middle
    // stretched: the same pixels as blurring the whole panel, at any size.
    void panelShadowMatchesAFullBlur_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smaller than the corners") << QSize(40, 30);
        QTest::newRow("at the stretching threshold") << QSize(69, 69);
        QTest::newRow("one pixel past it") << QSize(70, 70);
        QTest::newRow("wide") << QSize(600, 80);
        QTest::newRow("tall") << QSize(50, 500);
        QTest::newRow("the main panel") << QSize(987, 713);
    }
    void panelShadowMatchesAFullBlur() {
        QFETCH(QSize, size);
        // The blur the canvas uses: three passes of 6 pixels, reaching 19 pixels out.
        constexpr int pad = 19, radius = 6;
        const QColor color = ui::Theme::lightTheme().shadow;
        const QSize whole = size + QSize(2 * pad, 2 * pad);
        QImage expected(whole, QImage::Format_ARGB32_Premultiplied);
        expected.fill(color);
        {
            QPainter p(&expected);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, ui::panelShadowMaskByFullBlur(size, pad, radius));
        }
        QImage painted(whole, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        QHash<QString, QPixmap> tiles;
        for (int time = 0; time < 2; ++time) {  // made, then taken from `tiles`
            painted.fill(Qt::transparent);
            QPainter p(&painted);
            ui::paintPanelShadow(p, QRect(QPoint(pad, pad - ui::kShadowOffsetY), size), color, tiles);
        }
        QCOMPARE(tiles.size(), 1);
        QCOMPARE(painted, expected);
    }

    void initTestCase() {
        desktopDark = QApplication::palette().color(QPalette::Window).lightness() < 128;
        app::setPlatformRegistry(&platform.registry);
        qApp->setStyleSheet(ui::Theme::lightTheme().styleSheet());
    }
    void cleanup() { settings::applyAppLocalizations(QStringLiteral("en")); }

    void splashTexts_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<DownloadProgress>("progress");
        QTest::addColumn<QString>("progressText");
        QTest::addColumn<QString>("details");
        const QString nbsp(QChar(0x00A0));
        QTest::newRow("empty en") << "en" << DownloadProgress{} << "Initializing" << "";
        QTest::newRow("empty pt") << "pt" << DownloadProgress{} << "Inicializando" << "";
        QTest::newRow("empty ru") << "ru" << DownloadProgress{} << "Инициализация" << "";
        QTest::newRow("unknown language shows English") << "de" << DownloadProgress{} << "Initializing" << "";
        QTest::newRow("125 is shown as 100") << "en" << DownloadProgress{4, 4, 2, 2} << "Loading... 100 %"
                                             << "Categories 4 of 4\nQuick Responses 2 of 2";
        QTest::newRow("nothing done yet") << "en" << DownloadProgress{3, 0, 0, 0} << "Loading... 0 %"
                                          << "Categories 0 of 3\nQuick Responses 0 of 0";
        QTest::newRow("12.5 is shown as 13") << "en" << DownloadProgress{8, 1, 0, 0} << "Loading... 13 %"
                                             << "Categories 1 of 8\nQuick Responses 0 of 0";
        QTest::newRow("share of the current list") << "en" << DownloadProgress{3, 1, 10, 5} << "Loading... 50 %"
                                                   << "Categories 1 of 3\nQuick Responses 5 of 10";
        QTest::newRow("compact en") << "en" << DownloadProgress{4, 1, 2000, 1500} << "Loading... 44 %"
                                    << "Categories 1 of 4\nQuick Responses 1.5K of 2K";
        QTest::newRow("compact pt") << "pt" << DownloadProgress{4, 1, 2000, 1500} << "Carregando... 44 %"
                                    << "Categorias 1 de 4\nRespostas rápidas 1,5" + nbsp + "mil de 2" + nbsp + "mil";
        QTest::newRow("compact ru") << "ru" << DownloadProgress{4, 1, 2000, 1500} << "Загрузка... 44 %"
                                    << "Категории 1 из 4\nБыстрые ответы 1,5" + nbsp + "тыс. из 2" + nbsp + "тыс.";
    }
    void splashTexts() {
        QFETCH(QString, language);
        QFETCH(DownloadProgress, progress);
        QFETCH(QString, progressText);
        QFETCH(QString, details);
        settings::applyAppLocalizations(language);
        QCOMPARE(ui::loadingProgress(progress), progressText);
        if (!details.isEmpty()) QCOMPARE(ui::loadingDetails(progress, language), details);
    }

    // With an empty log only minimise and close show; a message brings the red
    // icon, its pop-up lists every message whole, and "Clear" empties and closes.
    void errorLogInTheFrame() {
        app::ErrorLogsHolder logs;
        ui::WindowFrameControl frame(logs, true, false);
        frame.show();
        QCOMPARE(shownButtons(&frame), (QList<QToolButton*>{frame.minimizeButton(), frame.closeButton()}));
        QVERIFY(!frame.title());

        logs.save(QStringLiteral("Download of list 7 failed"));
        logs.save(QStringLiteral("Download of list 7 failed"));
        logs.save(QStringLiteral("first line\nsecond line\nthird line"));
        QVERIFY(frame.errorLogButton()->isVisibleTo(&frame));
        QVERIFY(frame.errorLogButton()->toolTip().isEmpty());
        QCOMPARE(frame.errorLogButton()->accessibleName(), QStringLiteral("Error log"));

        QTest::mouseClick(frame.errorLogButton(), Qt::LeftButton);
        QPointer<ui::ErrorLogPopup> popup = frame.errorLogButton()->popup();
        QVERIFY(popup && popup->isVisible());
        QCOMPARE(popup->panel()->size(), QSize(300, 500));
        QCOMPARE(popup->mapToGlobal(popup->bodyRect().topLeft()).y(),
                 frame.errorLogButton()->mapToGlobal(QPoint(0, 0)).y() + 40);
        QStringList shown;
        for (QLabel* l : popup->panel()->messageLabels()) shown << l->text();
        QCOMPARE(shown, logs.state());

        QTest::mouseClick(popup->panel()->clearButton(), Qt::LeftButton);
        QVERIFY(logs.state().isEmpty());
        QTRY_VERIFY(!popup);
        QVERIFY(!frame.errorLogButton()->isVisibleTo(&frame));
    }

    // The pop-up follows the main window: see-through with its shadow only
    // where the window is see-through (a compositing manager runs); otherwise
    // an opaque body right up to its edges, no black margin.
    void errorLogPopupWithoutCompositor() {
        app::ErrorLogsHolder logs;
        logs.save(QStringLiteral("Download of list 7 failed"));
        for (const bool translucentWindow : {false, true}) {
            QWidget window;
            window.setAttribute(Qt::WA_TranslucentBackground, translucentWindow);
            auto* anchor = new QWidget(&window);
            ui::ErrorLogPopup popup(logs, anchor);
            popup.setAttribute(Qt::WA_DeleteOnClose, false);
            popup.adjustSize();
            QCOMPARE(popup.seeThrough(), translucentWindow);
            QCOMPARE(popup.testAttribute(Qt::WA_TranslucentBackground), translucentWindow);
            const int margin = translucentWindow ? ui::ErrorLogPopup::kShadowMargin : 0;
            QCOMPARE(popup.bodyRect(), popup.rect().adjusted(margin, margin, -margin, -margin));
            if (!translucentWindow) {
                const QImage image = popup.grab().toImage();
                for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1),
                                            QPoint(2, image.height() / 2)})
                    QCOMPARE(qAlpha(image.pixel(corner)), 255);
            }
        }
    }

    // Texts from the update feed are shown as they are, never as markup.
    void updateDialogShowsFeedTextLiterally() {
        const QString markup = QStringLiteral("<b style=\"color:red\">9.9</b>");
        platform::UpdateCheckResult newer;
        newer.ok = newer.updateAvailable = true;
        newer.latest.version = markup;
        platform::UpdateCheckResult failed;
        failed.error = markup;
        for (const auto& result : {newer, failed}) {
            ui::UpdateDialog dialog(result, QStringLiteral("1.0.0"));
            dialog.setAttribute(Qt::WA_DeleteOnClose, false);
            bool found = false;
            for (QLabel* label : dialog.findChildren<QLabel*>()) {
                if (!label->text().contains(markup)) continue;
                found = true;
                QCOMPARE(label->textFormat(), Qt::PlainText);
            }
            QVERIFY(found);
        }
    }

    void frameButtonsAskTheWindow() {
        app::ErrorLogsHolder logs;
        ui::WindowFrameControl frame(logs, true, true);
        frame.show();
        QCOMPARE(shownButtons(&frame).size(), 3);  // back, minimise, close
        QCOMPARE(frame.title()->text(), QStringLiteral("Settings"));
        platform.window->calls.clear();
        QTest::mouseClick(frame.minimizeButton(), Qt::LeftButton);
        QTest::mouseClick(frame.closeButton(), Qt::LeftButton);
        QCOMPARE(platform.window->calls, (QStringList{"minimize", "close"}));
        // Icon buttons carry a name and a tooltip in the operator's language.
        QCOMPARE(frame.closeButton()->accessibleName(), QStringLiteral("Close"));
        settings::applyAppLocalizations(QStringLiteral("ru"));
        QTRY_COMPARE(frame.title()->text(), QStringLiteral("Настройки"));
        QCOMPARE(frame.backButton()->accessibleName(), QStringLiteral("Назад"));
        QCOMPARE(frame.minimizeButton()->toolTip(), QStringLiteral("Свернуть"));
    }

    // The box asks for the opposite value wherever it is clicked and keeps none of its own.
    void checkBox() {
        ui::CustomCheckBox box(false, QStringLiteral("Remain in the system"));
        box.show();
        QSignalSpy asked(&box, &ui::CustomCheckBox::changed);
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(12, box.height() / 2));   // the box
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 5, box.height() / 2));  // the label
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.at(0).at(0).toBool(), true);
        QCOMPARE(asked.at(1).at(0).toBool(), true);
        QVERIFY(!box.value());
        box.setValue(true);
        QVERIFY(box.value());
    }

    void textField() {
        ui::CustomTextField::Options o;
        o.outlined = true;
        o.obscure = true;
        ui::CustomTextField field(QStringLiteral("Password"), o);
        field.show();
        QSignalSpy submitted(&field, &ui::CustomTextField::submitted);
        QTest::keyClicks(field.editor(), QStringLiteral("abc"));
        QCOMPARE(field.text(), QStringLiteral("abc"));
        QCOMPARE(qobject_cast<QLineEdit*>(field.editor())->displayText(), QString(3, QChar(0x2022)));
        QTest::keyClick(field.editor(), Qt::Key_Return);
        QCOMPARE(submitted.size(), 1);

        QVERIFY(!field.errorText());
        field.setErrorText(QStringLiteral("Password cannot be empty"));
        QCOMPARE(field.errorText(), std::optional<QString>(QStringLiteral("Password cannot be empty")));
        field.setErrorText(std::nullopt);
        QVERIFY(!field.errorText());
        field.setObscure(false);
        QCOMPARE(qobject_cast<QLineEdit*>(field.editor())->displayText(), QStringLiteral("abc"));
    }

    // Theme mode "system" reads the desktop's palette, not the one the
    // program put in its place, and leaves the program's palette as it was.
    void systemThemeReadsTheDesktop() {
        const ui::Theme& opposite = desktopDark ? ui::Theme::lightTheme() : ui::Theme::darkTheme();
        QApplication::setPalette(opposite.palette());
        QCOMPARE(ui::Theme::forMode(ui::ThemeMode::System).dark, desktopDark);
        QCOMPARE(ui::Theme::desktopIsDark(), desktopDark);
        QCOMPARE(QApplication::palette().color(QPalette::Window), opposite.palette().color(QPalette::Window));
        QApplication::setPalette(QPalette());
    }

    // A single line (and the hint) stands in the middle of the two-line
    // field, level with the icons beside it; a second line fills the field.
    void twoLineFieldCentresOneLine() {
        ui::CustomTextField::Options o;
        o.multiLine = true;
        ui::CustomTextField field(QStringLiteral("Search"), o);
        field.resize(300, field.sizeHint().height());
        field.show();
        auto* edit = qobject_cast<QPlainTextEdit*>(field.editor());
        const int line = edit->fontMetrics().lineSpacing();
        const auto firstLineCentre = [&] { return edit->viewport()->geometry().top() + line / 2; };
        QVERIFY(qAbs(firstLineCentre() - edit->height() / 2) <= 2);
        QTest::keyClicks(edit, QStringLiteral("short"));
        QVERIFY(qAbs(firstLineCentre() - edit->height() / 2) <= 2);
        QTest::keyClicks(edit, QStringLiteral(" and a query long enough to wrap onto a second line of the field"));
        QCOMPARE(edit->viewport()->geometry().top(), 0);
        QCOMPARE(edit->verticalScrollBar()->value(), 0);
    }

    // The subtitle is 11 logical pixels: drawn smaller than the title above it.
    void listTileSubtitleIsSmallerThanTitle() {
        QStandardItemModel model;
        auto* item = new QStandardItem(QStringLiteral("Orders and delivery"));
        item->setData(QStringLiteral("Orders and delivery"), ui::SubtitleRole);
        model.appendRow(item);
        ui::CustomListTileDelegate delegate;
        QStyleOptionViewItem option;
        option.font = QApplication::font();
        option.rect = QRect(0, 0, 400, 10);
        option.rect.setHeight(delegate.sizeHint(option, model.index(0, 0)).height());
        QImage image(option.rect.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            delegate.paint(&p, option, model.index(0, 0));
        }
        // Ink extents of the two text lines, split at the first blank row.
        QList<QPair<int, int>> spans;  // leftmost, rightmost ink per line
        bool inLine = false;
        for (int y = 0; y < image.height(); ++y) {
            int left = image.width(), right = -1;
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 200) {
                    left = std::min(left, x);
                    right = x;
                }
            if (right < 0) {
                inLine = false;
                continue;
            }
            if (!inLine) spans.append({left, right});
            inLine = true;
            spans.last().first = std::min(spans.last().first, left);
            spans.last().second = std::max(spans.last().second, right);
        }
        QCOMPARE(spans.size(), 2);
        const int title = spans[0].second - spans[0].first, subtitle = spans[1].second - spans[1].first;
        QVERIFY2(subtitle < title, qPrintable(QStringLiteral("title %1, subtitle %2").arg(title).arg(subtitle)));
    }

    // Hovering a row makes it current and focused (its leading text is then
    // drawn underlined); clicks run the row's or the leading text's action.
    // Icons are drawn once per kind and colour: a theme's change of colour
    // must still get icons in the new colour, and the old one stay as it was.
    void lineIconsKeepTheirColour() {
        const auto inkOf = [](const QIcon& icon) {
            const QImage image = icon.pixmap(QSize(24, 24), 1.0).toImage();
            QColor ink;
            for (int y = 0; y < image.height() && !ink.isValid(); ++y)
                for (int x = 0; x < image.width() && !ink.isValid(); ++x)
                    if (qAlpha(image.pixel(x, y)) == 255) ink = QColor::fromRgb(image.pixel(x, y));
            return ink;
        };
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(inkOf(ui::lineIcon(ui::IconKind::ChevronDown, Qt::red)), QColor(Qt::red));
            QCOMPARE(inkOf(ui::lineIcon(ui::IconKind::ChevronDown, Qt::blue)), QColor(Qt::blue));
            QCOMPARE(inkOf(ui::lineIcon(ui::IconKind::ChevronRight, Qt::red)), QColor(Qt::red));
        }
        const QIcon down = ui::lineIcon(ui::IconKind::ChevronDown, Qt::red);
        const QIcon right = ui::lineIcon(ui::IconKind::ChevronRight, Qt::red);
        QVERIFY(down.pixmap(24).toImage() != right.pixmap(24).toImage());
        // Drawn for the density asked for, and greyed when disabled.
        const QPixmap dense = down.pixmap(QSize(24, 24), 2.0);
        QCOMPARE(dense.size(), QSize(48, 48));
        QCOMPARE(dense.devicePixelRatio(), 2.0);
        QCOMPARE(inkOf(down), QColor(Qt::red));
        QVERIFY(down.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage() != down.pixmap(24).toImage());
    }

    void listTile() {
        QStandardItemModel model;
        for (int i = 0; i < 3; ++i) {
            auto* item = new QStandardItem(QStringLiteral("Response %1").arg(i));
            item->setData(QStringLiteral("#%1").arg(i), ui::LeadingTextRole);
            item->setData(QStringLiteral("List / Section"), ui::SubtitleRole);
            model.appendRow(item);
        }
        QListView view;
        view.setModel(&model);
        ui::CustomListTile tile(&view);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy tapped(&tile, &ui::CustomListTile::tapped);
        QSignalSpy leading(&tile, &ui::CustomListTile::leadingTapped);
        QSignalSpy focus(&tile, &ui::CustomListTile::focusChanged);

        const QRect row1 = view.visualRect(model.index(1, 0));
        QTest::mouseMove(view.viewport(), row1.center());
        QTRY_COMPARE(view.currentIndex(), model.index(1, 0));
        QVERIFY(view.hasFocus());
        QVERIFY(!focus.isEmpty() && focus.last().at(1).toBool());

        const QRect lead = tile.delegate()->leadingRect(row1);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, lead.center());
        QCOMPARE(leading.size(), 1);
        QCOMPARE(tapped.size(), 0);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(row1.right() - 20, row1.center().y()));
        QCOMPARE(tapped.size(), 1);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(tapped.size(), 2);
        QCOMPARE(tapped.last().at(0).value<QModelIndex>(), model.index(1, 0));
    }
};

QTEST_MAIN(TestUiElements)
#include "test_ui_elements.moc"
