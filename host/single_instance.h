#pragma once
#include <QLocalServer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace host {

// One program per user, host, display and data folder: a second start asks
// the first one to come to the front and ends.
//
// Who is first is decided by a lock file (flock), taken before the socket is
// touched: only the lock's holder ever removes or binds the socket, so a live
// socket is never removed, and a later start that finds the lock held keeps
// asking until the holder answers (or dies, and it takes over). Both files
// live in a folder only this user can write to, so nobody else can take the
// name first.
class SingleInstance {
public:
    enum class Claim {
        First,   // this process holds the lock; call listen() once it can show its window
        Raised,      // another instance holds it and was asked to show itself (or to run the command)
        Unanswered,  // another instance holds it but did not answer in time
        Failed,      // no lock to be had here (see error()); nothing decides who is first
    };

    explicit SingleInstance(const QString& dataDir);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // $XDG_RUNTIME_DIR when it is an absolute folder of this user that only
    // this user can use; otherwise a folder of our own in the user's cache
    // folder, created user-only. Empty (with the reason in `error`) when
    // neither can be had.
    static QString rendezvousDirectory(QString* error);

    // Takes the lock or raises its holder, waiting up to `patience` for a
    // holder that has not started listening yet. `command` is what the
    // holder is asked: "show" or "toggle" (show, or hide when shown).
    Claim claim(std::chrono::milliseconds patience = std::chrono::seconds(20), const QByteArray& command = "show");

    // With the lock held: listens for later starts; `onShow` runs on the
    // loop thread when one asks.
    bool listen(std::function<void()> onShow);
    // Replaces `onShow` for every command it is given ("show", "toggle").
    void setCommandHandler(std::function<void(const QByteArray& command)> handler);

    static bool isCommand(const QByteArray& line) { return line == "show" || line == "toggle"; }

    const QString& error() const { return error_; }
    const QString& socketPath() const { return socketPath_; }
    const QString& lockPath() const { return lockPath_; }

private:
    bool tryLock();
    bool askToShow(const QByteArray& command);

    QString socketPath_;
    QString lockPath_;
    QString error_;
    int lockFd_ = -1;
    std::unique_ptr<QLocalServer> server_;
    std::shared_ptr<std::function<void(const QByteArray&)>> commandHandler_ =
        std::make_shared<std::function<void(const QByteArray&)>>();
};

}  // namespace host
