#pragma once
// The remembered login fields: the box keeps the e-mail and application id,
// the password lives only in the secure credential store.

#include <memory>

#include "app/interfaces/auth.h"
#include "auth/auth_records.h"
#include "auth/secure_store.h"
#include "storage/box_store.h"

namespace auth {

class AuthorizationFieldsStore : public app::IAuthorizationFieldsStore {
public:
    static constexpr const char* kBoxName = "assistant_auth_fields_box";

    explicit AuthorizationFieldsStore(QString boxName = QString::fromLatin1(kBoxName),
                                      storage::BoxStore& boxes = storage::BoxStore::instance(), SecureStore secure = {});

    // On failure deletes the box from disk and returns false; the store then
    // stays unopened for the run.
    QCoro::Task<bool> init() override;
    // Fails with "write to auth fields box error"; the box is then empty.
    QCoro::Task<> write(AuthRequest fields) override;
    // None when nothing is stored or anything fails; a missing password entry reads as "".
    QCoro::Task<std::optional<AuthRequest>> read() override;

private:
    QCoro::Task<> writeRecord(AuthRequest fields);

    QString boxName_;
    storage::BoxStore& boxes_;
    SecureStore secure_;
    std::shared_ptr<storage::Box> box_;
};

}  // namespace auth
