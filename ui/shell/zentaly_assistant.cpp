#include "ui/shell/zentaly_assistant.h"

#include <QApplication>
#include <QHash>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/interfaces/auth.h"
#include "app/interfaces/desktop.h"
#include "app/language.h"
#include "app/locator.h"
#include "app/log.h"
#include "services/desktop/update_service.h"
#include "settings/app_localizations.h"
#include "settings/settings_holder.h"
#include "ui/screens/auth_screen/auth_screen.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/screens/quick_responses/quick_responses_screen.h"
#include "ui/shell/first_paint_gate.h"
#include "ui/shell/state_wrapper.h"
#include "ui/shell/type_ahead.h"
#include "ui/shell/update_dialog.h"

namespace ui {

namespace {

QHash<int, Navigator::Factory>& factories() {
    static QHash<int, Navigator::Factory> f{
        {int(app::Screen::Auth), [](StateWrapper& s, QWidget* p) -> QWidget* { return new AuthScreen(s, p); }},
        {int(app::Screen::QuickResponses),
         [](StateWrapper& s, QWidget* p) -> QWidget* { return new QuickResponsesScreen(s, p); }},
        {int(app::Screen::Settings), [](StateWrapper& s, QWidget* p) -> QWidget* { return new SettingsScreen(s, p); }},
    };
    return f;
}

ThemeMode themeModeFromName(const QString& name) {
    if (name == QLatin1String("dark")) return ThemeMode::Dark;
    if (name == QLatin1String("system")) return ThemeMode::System;
    return ThemeMode::Light;
}

}  // namespace

void Navigator::setScreenFactory(app::Screen screen, Factory factory) { factories()[int(screen)] = std::move(factory); }

QWidget* Navigator::makeScreen(app::Screen screen, StateWrapper& state, QWidget* parent) {
    return factories().value(int(screen))(state, parent);
}

Navigator::Navigator(StateWrapper& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("navigator"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void Navigator::go(app::Screen screen) {
    const bool kept = std::exchange(first_, false) && current_ && currentName_ == screen;
    if (kept) return;
    currentName_ = screen;
    show(makeScreen(screen, state_, this));
}

void Navigator::goFirst(app::Screen screen) {
    go(screen);
    first_ = true;
}

void Navigator::show(QWidget* screen) {
    // No transition: the old screen goes at once.
    if (current_) {
        current_->hide();
        current_->deleteLater();
    }
    current_ = screen;
    if (screen->parentWidget() != this) screen->setParent(this);
    layout()->addWidget(screen);
    screen->show();
    // The main screen says itself when its content is up.
    if (currentName_ != app::Screen::QuickResponses) releaseAfterPaint(screen);
}

AssistantApp::AssistantApp(StateWrapper& state, QWidget* parent) : ShadowCanvas(parent), state_(state) {
    setObjectName(QStringLiteral("assistantApp"));
    static const bool styled = [] {
        // One look on every desktop; the palette and style sheet do the rest.
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
        // Without a desktop theme the toolkit falls back to 9 points, small for reading replies.
        QFont font = QApplication::font();
        if (font.pointSizeF() > 0 && font.pointSizeF() < 10) {
            font.setPointSizeF(10);
            QApplication::setFont(font);
        }
        return true;
    }();
    Q_UNUSED(styled);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kWindowInset, kWindowInset, kWindowInset, kWindowInset);
    navigator_ = new Navigator(state, this);
    layout->addWidget(navigator_);
    connect(&state.settings(), &settings::SettingsHolder::changed, this, &AssistantApp::followSettings);
    followSettings();
    // With a sign-in stored, the main screen is built while the credentials
    // are read instead of after them; without one, the sign-in screen.
    const bool signedIn = app::locator().isRegistered<app::IAuthorizationStore>() &&
                          app::locator().get<app::IAuthorizationStore>()->storedUserId();
    navigator_->goFirst(signedIn ? app::Screen::QuickResponses : app::Screen::Auth);
}

void AssistantApp::followSettings() {
    const QString locale = state_.settings().languageCode();
    const int mode = int(themeModeFromName(state_.settings().themeModeName()));
    if (locale_ == locale && themeMode_ == mode) return;
    if (locale_ != locale) {
        locale_ = locale;
        // Widgets retranslate themselves; the screen stays.
        app::setToolkitLanguage(settings::applyAppLocalizations(locale));
    }
    if (themeMode_ != mode) {
        const bool animate = themeMode_.has_value();
        themeMode_ = mode;
        applyTheme(Theme::forMode(ThemeMode(mode)), animate);
    }
}

void AssistantApp::showEvent(QShowEvent* event) {
    ShadowCanvas::showEvent(event);
    // The toolkit tells the top-level window alone of a new desktop theme.
    if (QWidget* top = window(); top != this) {
        top->removeEventFilter(this);
        top->installEventFilter(this);
        // Letters typed before the search field exists go into it when it comes.
        watchTypeAhead(top);
    }
}

bool AssistantApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ThemeChange && watched == window()) followDesktop();
    return ShadowCanvas::eventFilter(watched, event);
}

void AssistantApp::followDesktop() {
    if (themeMode_ != int(ThemeMode::System)) return;
    const Theme& theme = Theme::forMode(ThemeMode::System);
    if (theme.dark != Theme::current().dark) applyTheme(theme, true);
}

void AssistantApp::applyTheme(const Theme& theme, bool animate) {
    QLabel* fade = nullptr;
    if (animate && isVisible()) {
        // The old look fades out over 200 ms above the new one.
        fade = new QLabel(this);
        fade->setPixmap(grab());
        fade->setGeometry(rect());
        fade->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    Theme::setCurrent(theme);
    QApplication::setPalette(theme.palette());
    qApp->setStyleSheet(theme.styleSheet());
    update();
    if (!fade) return;
    fade->show();
    fade->raise();
    auto* animation = new QVariantAnimation(fade);
    animation->setDuration(200);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    auto* opacity = new QGraphicsOpacityEffect(fade);
    fade->setGraphicsEffect(opacity);
    connect(animation, &QVariantAnimation::valueChanged, fade,
            [opacity](const QVariant& v) { opacity->setOpacity(v.toReal()); });
    connect(animation, &QVariantAnimation::finished, fade, &QObject::deleteLater);
    animation->start();
}

ZentalyAssistant::ZentalyAssistant(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zentalyAssistant"));
    state_ = new StateWrapper(this);
    app_ = new AssistantApp(*state_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(app_);
    QPointer<Navigator> navigator = app_->navigator();
    app::locator().get<app::NavigationService>()->attach([navigator](app::Screen screen) {
        if (navigator) navigator->go(screen);
    });
    presentUpdateResults(window());
}

ZentalyAssistant::~ZentalyAssistant() {
    // Screens read the holders until they go: they go first.
    delete app_;
    delete state_;
    if (app::locator().isRegistered<app::NavigationService>()) app::locator().get<app::NavigationService>()->attach({});
    desktop::UpdateService::setPresenter({});
}

ZentalyAssistant* showRoot(QWidget* window) {
    delete window->layout();
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* root = new ZentalyAssistant(window);
    layout->addWidget(root);
    root->show();
    return root;
}

}  // namespace ui
