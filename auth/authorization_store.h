#pragma once
// The current token, kept between runs: the box holds the record with both
// tokens blank, the tokens live only in the secure credential store.

#include <memory>

#include "app/interfaces/auth.h"
#include "auth/auth_records.h"
#include "auth/secure_store.h"
#include "storage/box_store.h"

namespace auth {

class AuthorizationStore : public app::IAuthorizationStore {
public:
    static constexpr const char* kBoxName = "assistant_auth_box";

    explicit AuthorizationStore(QString boxName = QString::fromLatin1(kBoxName),
                                storage::BoxStore& boxes = storage::BoxStore::instance(), SecureStore secure = {});

    // Fails with "auth box open error".
    QCoro::Task<bool> init() override;
    // Fails with "write to auth box error"; the box is then empty.
    QCoro::Task<> write(AuthResponseData token) override;
    // None when nothing is stored or anything fails.
    QCoro::Task<std::optional<AuthResponseData>> read() override;
    // Fails with "clear  auth box error".
    QCoro::Task<> clear() override;
    std::optional<qint64> storedUserId() const override;

    // Starts reading the token's secrets before any token box is open (the
    // start calls it first: the secure store takes tens of milliseconds to
    // answer). The next store on the same service whose box holds a record
    // without its secrets takes the read over; one that finds no such record
    // lets it go.
    static void readSecretsEarly(SecureStore secure = {});

    // The access and refresh tokens; none when the access token has no entry.
    using StoredSecrets = std::optional<std::pair<QString, QString>>;

private:
    static QCoro::Task<StoredSecrets> readSecrets(SecureStore secure);
    QCoro::Task<> writeRecord(AuthResponseData token);

    QString boxName_;
    storage::BoxStore& boxes_;
    SecureStore secure_;
    std::shared_ptr<storage::Box> box_;
    // The secrets of the record found at opening, asked for at once (or
    // earlier, see readSecretsEarly): the secure store answers while the rest
    // of the program starts. A write or a clear lets it go.
    std::optional<QCoro::Task<StoredSecrets>> secretsAhead_;
};

}  // namespace auth
