#pragma once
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
};

}  // namespace host
