#include "auth/authorization_store.h"

#include <tuple>

#include "app/log.h"
#include "auth/auth_adapters.h"
#include "auth/secure_store.h"

namespace auth {

using storage::BoxValue;

namespace {
struct EarlyRead {
    QString service;
    QCoro::Task<AuthorizationStore::StoredSecrets> reading;
};
std::optional<EarlyRead>& earlyRead() {
    static std::optional<EarlyRead> read;
    return read;
}
}  // namespace

void AuthorizationStore::readSecretsEarly(SecureStore secure) {
    earlyRead().reset();
    const QString service = secure.service();
    earlyRead().emplace(EarlyRead{service, readSecrets(std::move(secure))});
}

AuthorizationStore::AuthorizationStore(QString boxName, storage::BoxStore& boxes, SecureStore secure)
    : boxName_(std::move(boxName)), boxes_(boxes), secure_(std::move(secure)) {}

QCoro::Task<bool> AuthorizationStore::init() {
    std::exception_ptr failure;
    try {
        boxes_.registerAdapter(std::make_shared<AuthDataAdapter>());
        box_ = co_await boxes_.openBox(boxName_);
        std::optional<EarlyRead> early = std::exchange(earlyRead(), std::nullopt);
        if (const std::optional<BoxValue> value = box_->first()) {
            const AuthResponseData stored = value->recordAs<AuthResponseData>();
            if (stored.accessToken.isEmpty() && stored.refreshToken.isEmpty()) {
                if (early && early->service == secure_.service())
                    secretsAhead_.emplace(std::move(early->reading));
                else
                    secretsAhead_.emplace(readSecrets(secure_));
            }
        }
        // An early read nobody takes finishes on its own.
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        app::printToLog(QStringLiteral("The token box cannot be opened: ") + core::describeError(failure));
        throw core::TextError(QStringLiteral("auth box open error"));
    }
    co_return true;
}

QCoro::Task<AuthorizationStore::StoredSecrets> AuthorizationStore::readSecrets(SecureStore secure) {
    // Side by side: each is a round trip to the secure store.
    auto access = secure.read(secretEntry(kAccessTokenEntry));
    auto refresh = secure.read(secretEntry(kRefreshTokenEntry));
    const std::optional<QString> accessToken = co_await std::move(access);
    const std::optional<QString> refreshToken = co_await std::move(refresh);
    if (!accessToken) co_return std::nullopt;
    co_return std::pair{*accessToken, refreshToken.value_or(QString())};
}

QCoro::Task<> AuthorizationStore::writeRecord(AuthResponseData token) {
    secretsAhead_.reset();
    if (!box_) throw core::TextError(QStringLiteral("The token box is not open"));
    AuthResponseData record = token;
    record.accessToken.clear();
    record.refreshToken.clear();
    BoxValue value = BoxValue::record(AuthDataAdapter::kTypeId, record);
    Secrets secrets{{kAccessTokenEntry, token.accessToken}, {kRefreshTokenEntry, token.refreshToken}};
    co_await replaceRecord(*box_, std::move(value), secure_, std::move(secrets));
}

QCoro::Task<> AuthorizationStore::write(AuthResponseData token) {
    QCoro::Task<> writing = writeRecord(std::move(token));
    const QString what = QStringLiteral("The token");
    const QString error = QStringLiteral("write to auth box error");
    co_await saveOrFail(std::move(writing), what, error);
}

QCoro::Task<std::optional<AuthResponseData>> AuthorizationStore::read() {
    std::exception_ptr failure;
    try {
        if (!box_) co_return std::nullopt;
        const std::optional<BoxValue> value = box_->first();
        if (!value) co_return std::nullopt;
        AuthResponseData token = value->recordAs<AuthResponseData>();
        if (token.accessToken.isEmpty() && token.refreshToken.isEmpty()) {
            std::optional<QCoro::Task<StoredSecrets>> reading = std::exchange(secretsAhead_, std::nullopt);
            if (!reading) reading.emplace(readSecrets(secure_));
            const StoredSecrets secrets = co_await std::move(*reading);
            if (!secrets) co_return std::nullopt;
            std::tie(token.accessToken, token.refreshToken) = *secrets;
            co_return token;
        }
        // Written before the secrets moved out of the box: move them now. The
        // rewrite empties the box first, so they leave it even when the move fails.
        co_await writeRecord(token);
        co_return token;
    } catch (...) {
        failure = std::current_exception();
    }
    app::printToLog(QStringLiteral("The stored token cannot be read: ") + core::describeError(failure));
    co_return std::nullopt;
}

std::optional<qint64> AuthorizationStore::storedUserId() const {
    try {
        if (!box_) return std::nullopt;
        const std::optional<BoxValue> value = box_->first();
        if (!value) return std::nullopt;
        return value->recordAs<AuthResponseData>().cabinetUserId;
    } catch (...) {
        // Only a hint: the read that follows meets and reports the failure.
        return std::nullopt;
    }
}

QCoro::Task<> AuthorizationStore::clear() {
    secretsAhead_.reset();
    std::exception_ptr failure;
    try {
        if (!box_) throw core::TextError(QStringLiteral("The token box is not open"));
        co_await box_->clear();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The box is what says someone is signed in; once it is empty, secrets
        // the secure store cannot remove now are orphans that the next sign-in
        // overwrites. Sign-out must not fail on a system without a secure store.
        try {
            co_await secure_.remove(secretEntry(kAccessTokenEntry));
            co_await secure_.remove(secretEntry(kRefreshTokenEntry));
        } catch (...) {
            app::printToLog(QStringLiteral("The token's secrets could not be removed from the secure store: ") +
                            core::describeError(std::current_exception()));
        }
        co_return;
    }
    if (failure) {
        app::printToLog(QStringLiteral("The token cannot be removed: ") + core::describeError(failure));
        throw core::TextError(QStringLiteral("clear  auth box error"));
    }
}

}  // namespace auth
