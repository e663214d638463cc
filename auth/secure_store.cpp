#include "auth/secure_store.h"

#include <QPointer>
#include <coroutine>
#include <qt6keychain/keychain.h>

#include "app/log.h"

namespace auth {

namespace {

// Waits for a job's `finished`, connected before the job starts so that a job
// finishing at once is not missed.
class JobFinished {
public:
    explicit JobFinished(QKeychain::Job* job) : state_(std::make_shared<State>()) {
        state_->connection = QObject::connect(job, &QKeychain::Job::finished, job, [s = state_](QKeychain::Job*) {
            s->done = true;
            if (auto h = std::exchange(s->waiter, {})) h.resume();
        });
    }

    bool await_ready() const noexcept { return state_->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { state_->waiter = h; }
    void await_resume() const noexcept {}

private:
    struct State {
        ~State() { QObject::disconnect(connection); }
        QMetaObject::Connection connection;
        bool done = false;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> state_;
};

// Owns a job until the loop is done with it (it may still be inside its own signal).
template <class J>
struct JobHandle {
    J* job;
    explicit JobHandle(const QString& service) : job(new J(service)) {
        job->setAutoDelete(false);
        job->setInsecureFallback(false);  // never a plain-text file instead
    }
    ~JobHandle() { job->deleteLater(); }
    JobHandle(const JobHandle&) = delete;
    JobHandle& operator=(const JobHandle&) = delete;
};

std::optional<bool>& availability() {
    static std::optional<bool> known;
    return known;
}

// An answer of the store, even a refusal, shows that there is one; no backend,
// a D-Bus failure or time-out shows that there is none.
void learnFrom(const QKeychain::Job& job) {
    switch (job.error()) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::CouldNotDeleteEntry:
        availability() = true;
        break;
    default:
        if (!availability()) app::printToLog(QStringLiteral("No secure credential store on this desktop: ") + job.errorString());
        availability() = false;
    }
}

void failWhenMissing(const char* action, const QString& key) {
    if (availability() == false)
        throw SecureStoreError(QStringLiteral("The secure credential store could not %1 \"%2\": there is none on this desktop")
                                   .arg(QLatin1String(action), key));
}

[[noreturn]] void fail(const char* action, const QString& key, const QKeychain::Job& job) {
    throw SecureStoreError(QStringLiteral("The secure credential store could not %1 \"%2\": %3")
                               .arg(QLatin1String(action), key, job.errorString()));
}

template <class J>
QCoro::Task<> run(J* job, const QString& key) {
    job->setKey(key);
    JobFinished finished(job);
    job->start();
    co_await finished;
    learnFrom(*job);
}

}  // namespace

std::optional<bool> SecureStore::knownAvailability() { return availability(); }

void SecureStore::forgetAvailability() { availability().reset(); }

QCoro::Task<bool> SecureStore::available() const {
    if (!availability()) {
        try {
            co_await read(QStringLiteral("assistant_availability_probe"));
        } catch (const SecureStoreError&) {
        }
    }
    co_return availability().value_or(false);
}

QCoro::Task<std::optional<QString>> SecureStore::read(QString key) const {
    failWhenMissing("read", key);
    JobHandle<QKeychain::ReadPasswordJob> h(service_);
    co_await run(h.job, key);
    if (h.job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (h.job->error() != QKeychain::NoError) fail("read", key, *h.job);
    co_return h.job->textData();
}

QCoro::Task<> SecureStore::write(QString key, QString secret) const {
    failWhenMissing("store", key);
    JobHandle<QKeychain::WritePasswordJob> h(service_);
    h.job->setTextData(secret);
    co_await run(h.job, key);
    if (h.job->error() != QKeychain::NoError) fail("store", key, *h.job);
}

QCoro::Task<> SecureStore::remove(QString key) const {
    failWhenMissing("remove", key);
    JobHandle<QKeychain::DeletePasswordJob> h(service_);
    co_await run(h.job, key);
    if (h.job->error() != QKeychain::NoError && h.job->error() != QKeychain::EntryNotFound)
        fail("remove", key, *h.job);
}

namespace {

QCoro::Task<> putSecret(const SecureStore& secure, const char* entry, QString secret) {
    if (secret.isEmpty())
        co_await secure.remove(secretEntry(entry));
    else
        co_await secure.write(secretEntry(entry), std::move(secret));
}

bool isSecureStoreFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SecureStoreError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

QCoro::Task<> replaceRecord(storage::Box& box, storage::BoxValue record, const SecureStore& secure, Secrets secrets) {
    co_await box.clear();
    co_await box.add(std::move(record));
    std::exception_ptr failure;
    try {
        for (const auto& [entry, secret] : secrets) co_await putSecret(secure, entry, secret);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await box.clear();
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> saveOrFail(QCoro::Task<> write, QString what, QString errorText) {
    std::exception_ptr failure;
    try {
        co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    if (isSecureStoreFailure(failure))
        app::printToLog(QStringLiteral("The sign-in cannot be remembered: ") + core::describeError(failure));
    else
        app::printToLog(what + QStringLiteral(" cannot be saved: ") + core::describeError(failure));
    throw core::TextError(errorText);
}

}  // namespace auth
