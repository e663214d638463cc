#pragma once
// The platform's secure credential store (the desktop's secret service,
// through QtKeychain). Nothing is ever kept elsewhere when it is missing.

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <exception>
#include <optional>

#include "core/errors.h"
#include "storage/box_store.h"

namespace auth {

// A secure store operation that failed (there is none on this system, it is
// locked, or it refused); the text never holds a secret.
class SecureStoreError : public core::TextError {
public:
    using TextError::TextError;
};

// The entry names of the secrets.
inline constexpr const char* kAccessTokenEntry = "assistant_access_token";
inline constexpr const char* kRefreshTokenEntry = "assistant_refresh_token";
inline constexpr const char* kPasswordEntry = "assistant_password";

class SecureStore {
public:
    static constexpr const char* kService = "zentaly_assistant";

    // ASSISTANT_KEYCHAIN_SERVICE names another set of entries (tests running
    // side by side in one keyring keep theirs apart).
    SecureStore() : SecureStore(qEnvironmentVariable("ASSISTANT_KEYCHAIN_SERVICE", QString::fromLatin1(kService))) {}
    explicit SecureStore(QString service) : service_(std::move(service)) {}

    // The secret under `key`, or none when there is no such entry.
    QCoro::Task<std::optional<QString>> read(QString key) const;
    QCoro::Task<> write(QString key, QString secret) const;
    // Removing an entry that is not there succeeds.
    QCoro::Task<> remove(QString key) const;

    const QString& service() const { return service_; }

    // Whether this desktop has a secure store at all. The first operation of
    // the run that gets an answer (or gives up waiting) decides, for the whole
    // run: a missing store costs one D-Bus time-out, not one per operation.
    // Asks with a lookup of an entry that never exists when nothing decided yet.
    QCoro::Task<bool> available() const;
    // What the run has found out so far: none before the first answer.
    static std::optional<bool> knownAvailability();
    // Tests: start over as if nothing had been asked.
    static void forgetAvailability();

private:
    QString service_;
};

// Helpers of the two credential stores.
inline QString secretEntry(const char* name) { return QString::fromLatin1(name); }

// Entry names and their secrets; an empty secret leaves no entry behind.
using Secrets = QList<QPair<const char*, QString>>;
// The box's one value becomes `record` (its secrets blanked by the caller)
// and each secret goes into its entry. When a secret cannot be put, the box
// is emptied again: left alone, the record would be read with whatever
// secrets the store held before.
QCoro::Task<> replaceRecord(storage::Box& box, storage::BoxValue record, const SecureStore& secure, Secrets secrets);
// Waits for `write`. A failure is logged, as a sign-in that cannot be
// remembered when the secure store failed, else as "<what> cannot be saved",
// and becomes the plain `errorText`.
QCoro::Task<> saveOrFail(QCoro::Task<> write, QString what, QString errorText);

}  // namespace auth
