#include "auth/authorization_fields_store.h"

#include "app/log.h"
#include "auth/auth_adapters.h"
#include "auth/secure_store.h"

namespace auth {

using storage::BoxValue;

AuthorizationFieldsStore::AuthorizationFieldsStore(QString boxName, storage::BoxStore& boxes, SecureStore secure)
    : boxName_(std::move(boxName)), boxes_(boxes), secure_(std::move(secure)) {}

QCoro::Task<bool> AuthorizationFieldsStore::init() {
    std::exception_ptr failure;
    try {
        boxes_.registerAdapter(std::make_shared<AuthFieldsDataAdapter>());
        box_ = co_await boxes_.openBox(boxName_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return true;

    box_.reset();
    app::printToLog(QStringLiteral("The remembered sign-in fields cannot be opened and are dropped: ") + core::describeError(failure));
    std::exception_ptr deleteFailure;
    try {
        co_await boxes_.deleteBoxFromDisk(boxName_);
    } catch (...) {
        deleteFailure = std::current_exception();
    }
    if (deleteFailure) app::printToLog(core::describeError(deleteFailure));
    co_return false;
}

QCoro::Task<> AuthorizationFieldsStore::writeRecord(AuthRequest fields) {
    if (!box_) throw core::TextError(QStringLiteral("The sign-in fields box is not open"));
    AuthRequest record = fields;
    record.password.clear();
    BoxValue value = BoxValue::record(AuthFieldsDataAdapter::kTypeId, record);
    Secrets secrets{{kPasswordEntry, fields.password}};
    co_await replaceRecord(*box_, std::move(value), secure_, std::move(secrets));
}

QCoro::Task<> AuthorizationFieldsStore::write(AuthRequest fields) {
    QCoro::Task<> writing = writeRecord(std::move(fields));
    const QString what = QStringLiteral("The sign-in fields");
    const QString error = QStringLiteral("write to auth fields box error");
    co_await saveOrFail(std::move(writing), what, error);
}

QCoro::Task<std::optional<AuthRequest>> AuthorizationFieldsStore::read() {
    std::exception_ptr failure;
    try {
        if (!box_) co_return std::nullopt;
        const std::optional<BoxValue> value = box_->first();
        if (!value) co_return std::nullopt;
        AuthRequest fields = value->recordAs<AuthRequest>();
        if (fields.password.isEmpty()) {
            fields.password = (co_await secure_.read(secretEntry(kPasswordEntry))).value_or(QString());
            co_return fields;
        }
        co_await writeRecord(fields);  // moves the password out, as for tokens
        co_return fields;
    } catch (...) {
        failure = std::current_exception();
    }
    app::printToLog(QStringLiteral("The remembered sign-in fields cannot be read: ") + core::describeError(failure));
    co_return std::nullopt;
}

}  // namespace auth
