#include "ui/screens/settings/settings_screen.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/async.h"
#include "app/interfaces/desktop.h"
#include "app/locator.h"
#include "app/navigation_service.h"
#include "app/platform.h"
#include "chat_gpt/gpt_holder.h"
#include "platform_api/services.h"
#include "quick_responses/machines.h"
#include "services/desktop/autostart.h"
#include "services/desktop/key_event_manager.h"
#include "services/desktop/shortcut_text.h"
#include "settings/settings_holder.h"
#include "ui/elements/pick_language.h"
#include "ui/elements/window_frame_control.h"
#include "ui/shell/decoration.h"
#include "ui/shell/screen_layout.h"
#include "ui/shell/state_wrapper.h"
#include "ui/shell/theme.h"

namespace ui {

namespace {

QPushButton* actionButton(QWidget* parent, const QString& objectName) {
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setProperty("variant", "tonal");
    b->setCursor(Qt::PointingHandCursor);
    // Enter presses the focused button, as Space does (outside a dialog a
    // button takes Enter only when it is an auto-default one).
    b->setAutoDefault(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

QLabel* noteLabel(QWidget* parent, const QString& objectName) {
    auto* l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setProperty("muted", true);
    return l;
}

void name(QWidget* w, const QString& text, const QString& tip) {
    w->setAccessibleName(text);
    w->setToolTip(tip);
}

std::shared_ptr<desktop::KeyEventManagerLinux> keyManager() {
    if (!app::locator().isRegistered<app::IKeyEventManager>()) return nullptr;
    return std::dynamic_pointer_cast<desktop::KeyEventManagerLinux>(app::locator().get<app::IKeyEventManager>());
}

}  // namespace

SettingsScreen::SettingsScreen(StateWrapper& wrapper, QWidget* parent) : QWidget(parent), wrapper_(wrapper) {
    setObjectName(QStringLiteral("settingsScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* host = new FractionPanelHost(0.6, this);
    layout->addWidget(host);
    Panel* panel = host->panel();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    frame_ = new WindowFrameControl(wrapper.errorLogs(), true, true, panel);
    column->addWidget(frame_);

    auto* body = new QWidget(panel);
    body->setMaximumWidth(420);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* items = new QVBoxLayout(body);
    items->setContentsMargins(28, 8, 28, 28);
    items->setSpacing(12);

    // Read again on every visit.
    if (auto info = app::platformRegistry().get<platform::ApplicationInfo>()) versionText_ = info->version();
    version_ = new QLabel(body);
    version_->setTextFormat(Qt::PlainText);
    version_->setObjectName(QStringLiteral("versionLabel"));
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont vf = version_->font();
    vf.setPointSizeF(vf.pointSizeF() * 1.05);
    version_->setFont(vf);
    items->addWidget(version_);

    auto* languageRow = new QHBoxLayout;
    languageRow->setContentsMargins(0, 0, 0, 8);
    picker_ = new PickLanguage(wrapper.settings(), body);
    languageRow->addWidget(picker_);
    languageRow->addStretch(1);
    items->addLayout(languageRow);

    // The desktop settings: the shortcut, pasting, starting at login.
    const settings::Settings& current = wrapper.settings().state();
    shortcutLabel_ = new QLabel(body);
    shortcutLabel_->setTextFormat(Qt::PlainText);
    shortcut_ = new QKeySequenceEdit(body);
    shortcut_->setObjectName(QStringLiteral("shortcutEdit"));
    shortcutLabel_->setBuddy(shortcut_);
    if (auto manager = keyManager(); manager && !manager->activeShowShortcut().isEmpty())
        shortcut_->setKeySequence(QKeySequence::fromString(manager->activeShowShortcut(), QKeySequence::PortableText));
    else
        shortcut_->setKeySequence(QKeySequence::fromString(current.showShortcut, QKeySequence::PortableText));
    shortcutStatus_ = noteLabel(body, QStringLiteral("shortcutStatus"));
    shortcutStatus_->setProperty("muted", false);
    backend_ = noteLabel(body, QStringLiteral("shortcutBackend"));
    backend_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    paste_ = new QCheckBox(body);
    paste_->setObjectName(QStringLiteral("pasteBox"));
    pasteNote_ = noteLabel(body, QStringLiteral("pasteNote"));
    startAtLogin_ = new QCheckBox(body);
    startAtLogin_->setObjectName(QStringLiteral("startAtLoginBox"));
    startAtLogin_->setChecked(current.startAtLogin);
    startAtLoginError_ = noteLabel(body, QStringLiteral("startAtLoginError"));
    startAtLoginError_->setProperty("muted", false);
    startAtLoginError_->hide();
    // Made after the controls above them, so that Tab goes down the screen.
    updateCategories_ = actionButton(body, QStringLiteral("updateCategoriesButton"));
    checkUpdate_ = actionButton(body, QStringLiteral("checkUpdateButton"));
    logOut_ = actionButton(body, QStringLiteral("logOutButton"));
    // Without a way to send keys the setting stays off and says why.
    const bool canPaste = desktop::PasteFollower::available();
    paste_->setEnabled(canPaste);
    paste_->setChecked(canPaste && current.pasteIntoActiveWindow);
    pasteNote_->setVisible(!canPaste);
    items->addWidget(shortcutLabel_);
    items->addWidget(shortcut_);
    items->addWidget(shortcutStatus_);
    items->addWidget(backend_);
    items->addWidget(paste_);
    items->addWidget(pasteNote_);
    items->addWidget(startAtLogin_);
    items->addWidget(startAtLoginError_);
    shortcutStatus_->hide();

    items->addWidget(updateCategories_);
    items->addWidget(checkUpdate_);
    items->addWidget(logOut_);

    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(body, 100);
    centre->addStretch(1);
    column->addLayout(centre);
    column->addStretch(1);

    connect(updateCategories_, &QPushButton::clicked, this, &SettingsScreen::updateCategories);
    connect(checkUpdate_, &QPushButton::clicked, this,
            [] { app::guard([] { app::spawn(app::locator().get<app::IUpdateService>()->getUpdate(false)); }); });
    connect(logOut_, &QPushButton::clicked, this, [this] {
        if (const auto& repository = wrapper_.autRepository()) app::spawn(repository->removeToken());
    });
    connect(shortcut_, &QKeySequenceEdit::editingFinished, this, [this] { app::guard([this] { shortcutRecorded(); }); });
    connect(paste_, &QCheckBox::toggled, this, [this](bool on) { app::guard([&] { togglePaste(on); }); });
    connect(startAtLogin_, &QCheckBox::toggled, this, [this](bool on) { app::guard([&] { toggleStartAtLogin(on); }); });
    desktop::setEscapeOverride(this, [this] {
        if (!isVisible()) return false;
        goBack();
        return true;
    });
    retranslate();
}

void SettingsScreen::goBack() {
    app::guard([] { app::locator().get<app::NavigationService>()->go(app::Screen::QuickResponses); });
}

void SettingsScreen::keyPressEvent(QKeyEvent* event) {
    // Backspace goes back, except while a combination is being recorded.
    if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Escape) && !shortcut_->hasFocus()) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsScreen::shortcutRecorded() {
    const QKeySequence recorded = shortcut_->keySequence();
    // One combination: the recorder keeps collecting while keys follow, the first one counts.
    const QString text = recorded.isEmpty() ? QString() : QKeySequence(recorded[0]).toString(QKeySequence::PortableText);
    auto manager = keyManager();
    const QString active = manager ? manager->activeShowShortcut() : QString();
    const auto restore = [&] {
        const QSignalBlocker block(shortcut_);
        shortcut_->setKeySequence(QKeySequence::fromString(active, QKeySequence::PortableText));
    };
    refused_ = text;
    const desktop::ParsedShortcut parsed = desktop::parseShowShortcut(text);
    if (!parsed.key) {
        note_ = parsed.problem == desktop::ShortcutProblem::Reserved     ? ShortcutNote::Reserved
                : parsed.problem == desktop::ShortcutProblem::NoModifier ? ShortcutNote::NoModifier
                                                                         : ShortcutNote::Invalid;
        restore();
        return describeShortcut();
    }
    if (!manager) {
        note_ = ShortcutNote::None;
        restore();
        return describeShortcut();
    }
    switch (manager->changeShowShortcut(text)) {
    case desktop::KeyEventManagerLinux::Change::Applied:
        note_ = ShortcutNote::None;
        wrapper_.settings().setShowShortcut(desktop::shortcutText(*parsed.key));
        {
            const QSignalBlocker block(shortcut_);
            shortcut_->setKeySequence(QKeySequence::fromString(text, QKeySequence::PortableText));
        }
        break;
    case desktop::KeyEventManagerLinux::Change::Taken:
        note_ = ShortcutNote::Taken;
        restore();
        break;
    case desktop::KeyEventManagerLinux::Change::Invalid:
        note_ = ShortcutNote::Invalid;
        restore();
        break;
    }
    describeShortcut();
}

void SettingsScreen::togglePaste(bool on) {
    if (on && !desktop::PasteFollower::available()) {
        const QSignalBlocker block(paste_);
        paste_->setChecked(false);
        return;
    }
    wrapper_.settings().setPasteIntoActiveWindow(on);
}

void SettingsScreen::toggleStartAtLogin(bool on) {
    if (const auto error = desktop::setStartAtLogin(on)) {
        startAtLoginFailure_ = *error;
        const QSignalBlocker block(startAtLogin_);
        startAtLogin_->setChecked(!on);
    } else {
        startAtLoginFailure_.clear();
        wrapper_.settings().setStartAtLogin(on);
    }
    retranslate();
}

void SettingsScreen::describeShortcut() {
    const QString active = keyManager() ? keyManager()->activeShowShortcut() : QString();
    const QString shown = QKeySequence::fromString(active, QKeySequence::PortableText).toString(QKeySequence::NativeText);
    const QString refused = QKeySequence::fromString(refused_, QKeySequence::PortableText).toString(QKeySequence::NativeText);
    QString note;
    switch (note_) {
    case ShortcutNote::None: break;
    case ShortcutNote::Taken:
        note = active.isEmpty() ? tr("%1 is held by another program.").arg(refused)
                                : tr("%1 is held by another program; %2 stays in use.").arg(refused, shown);
        break;
    case ShortcutNote::Reserved: note = tr("Escape hides the window and cannot show it."); break;
    case ShortcutNote::NoModifier:
        note = tr("Add Ctrl, Alt, Shift or Meta (a single key would be taken from your typing everywhere).");
        break;
    case ShortcutNote::Invalid: note = tr("This combination cannot be used as a shortcut."); break;
    }
    shortcutStatus_->setText(note);
    shortcutStatus_->setVisible(!note.isEmpty());

    const auto manager = keyManager();
    const auto backend = manager ? manager->backend() : platform::ShortcutBackend::None;
    if (manager && !active.isEmpty() && backend == platform::ShortcutBackend::X11Grab && desktop::waylandSession())
        backend_->setText(tr("The shortcut is registered with the X server, which sees it only while one of its "
                             "windows has the focus. For every window, bind a shortcut in your desktop's keyboard "
                             "settings to the command: zentaly_assistant --toggle"));
    else if (manager && !active.isEmpty() && backend == platform::ShortcutBackend::X11Grab)
        backend_->setText(tr("The shortcut is registered with the X server."));
    else if (manager && !active.isEmpty() && backend == platform::ShortcutBackend::Portal)
        backend_->setText(tr("The shortcut is registered through the desktop portal; your desktop may ask to confirm it."));
    else
        backend_->setText(tr("No system-wide shortcut is in use. Bind a shortcut in your desktop's keyboard settings "
                             "to the command: zentaly_assistant --toggle"));
}

void SettingsScreen::updateCategories() {
    app::spawn(wrapper_.gpt().start());
    wrapper_.progress().clearProgress();
    // The lists held stay until the new download has fully succeeded.
    wrapper_.quickResponses().add(qr::QuickResponseUpdateEvent{});
    app::guard([] { app::locator().get<app::NavigationService>()->go(app::Screen::QuickResponses); });
}

void SettingsScreen::retranslate() {
    version_->setText(tr("Current version") + QLatin1Char(' ') + versionText_);
    updateCategories_->setText(tr("Update categories"));
    checkUpdate_->setText(tr("Check update"));
    logOut_->setText(tr("Log Out"));
    shortcutLabel_->setText(tr("Shortcut that shows the window"));
    paste_->setText(tr("Paste into the active window"));
    pasteNote_->setText(tr("Keys cannot be sent to other windows in this session; the response is only copied."));
    startAtLogin_->setText(tr("Start at login"));
    startAtLoginError_->setText(startAtLoginFailure_.isEmpty() ? QString()
                                                               : tr("The start-up entry could not be changed: %1")
                                                                     .arg(startAtLoginFailure_));
    startAtLoginError_->setVisible(!startAtLoginFailure_.isEmpty());
    describeShortcut();

    name(version_, version_->text(), tr("The version of the program that is running"));
    name(picker_, tr("Language"), tr("The language of the program"));
    name(updateCategories_, updateCategories_->text(), tr("Download the quick responses again"));
    name(checkUpdate_, checkUpdate_->text(), tr("Look for a newer version of the program"));
    name(logOut_, logOut_->text(), tr("Sign out of this account"));
    name(shortcut_, shortcutLabel_->text(),
         tr("Click, then press the new combination; it takes effect at once"));
    name(paste_, paste_->text(),
         tr("After Enter copies a response, paste it into the window you came from; the response stays in the "
            "clipboard too"));
    name(startAtLogin_, startAtLogin_->text(), tr("Start the program when you log in to the desktop"));
    name(shortcutStatus_, tr("Shortcut status"), shortcutStatus_->text());
    name(backend_, tr("How the shortcut is registered"), backend_->text());
}

void SettingsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace ui
