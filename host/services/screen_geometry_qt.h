#pragma once
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "platform_api/services.h"

namespace host {

class ScreenGeometryQt : public platform::ScreenGeometry {
public:
    QSize primaryScreenSize() const override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry().size() : QSize();
    }

    // The screen under the pointer; the primary one when the pointer is on none.
    QRect currentScreenGeometry() const override {
        const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    }
};

}  // namespace host
