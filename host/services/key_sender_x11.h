#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform_api/services.h"

struct xcb_connection_t;

namespace host {

// The paste keystroke through the XTest extension: the window the operator
// came from gets the focus back through the window manager, and once the X
// server says it has it, Ctrl+V (Ctrl+Shift+V for a terminal) goes to it.
class KeySenderX11 : public QObject, public platform::KeySender {
    Q_OBJECT
public:
    // `own`: the program's window, never a paste target. In a Wayland
    // session the windows operators type into are not X windows: there
    // `usable` is false and nothing is sent.
    KeySenderX11(QWidget* own, bool usable);

    bool available() const override { return available_; }
    quint32 activeWindow() const override;
    void paste(quint32 window, std::function<void(bool)> done) override;

    // The WM_CLASS names of a window that mark it as a terminal.
    static bool isTerminalClass(const QByteArray& instance, const QByteArray& className);

private:
    bool exists(quint32 window) const;
    bool hasFocus(quint32 window) const;
    void activate(quint32 window) const;
    bool isTerminal(quint32 window) const;
    void sendPaste(bool terminal) const;
    bool isOwn(quint32 window) const;

    QPointer<QWidget> own_;
    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
    bool available_ = false;
};

}  // namespace host
