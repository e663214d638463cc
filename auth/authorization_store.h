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

private:
    QCoro::Task<> writeRecord(AuthResponseData token);

    QString boxName_;
    storage::BoxStore& boxes_;
    SecureStore secure_;
    std::shared_ptr<storage::Box> box_;
};

}  // namespace auth
