#include "auth/secure_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDeadlineTimer>
#include <QPromise>
#include <QThread>
#include <qt6keychain/keychain.h>

#include "app/log.h"
#include "core/worker_priority.h"

namespace auth {

namespace {

// QtKeychain runs its jobs one after another, and the desktop's secret
// service answers through the event loop of the thread that asked: asked from
// the window's thread, every busy turn there held the answer back (at the
// start, the credentials waited behind the first paints). So every job runs on
// one thread of its own, and only its outcome comes back.
QThread* keychainThread = nullptr;
QObject* keychainHome = nullptr;

void stopKeychainThread() {
    if (!keychainThread) return;
    keychainThread->quit();
    // A job the secure store never answers must not hold the program's end.
    if (keychainThread->wait(QDeadlineTimer(2000))) {
        delete keychainHome;
        delete keychainThread;
    }
    keychainHome = nullptr;
    keychainThread = nullptr;
}

QObject* keychainContext() {
    if (!keychainHome) {
        keychainThread = new QThread;
        keychainThread->setObjectName(QStringLiteral("secure store"));
        keychainHome = new QObject;
        keychainHome->moveToThread(keychainThread);
        keychainThread->start();
        // Loading the secret service's library and its key exchange take
        // about 15 ms of a core while a start paints its first screen: they
        // give way to the window's thread, as the workers do. The D-Bus
        // thread the library starts from here inherits the priority.
        QMetaObject::invokeMethod(keychainHome, [] { core::lowerWorkerPriority(); });
        qAddPostRoutine(stopKeychainThread);
    }
    return keychainHome;
}

enum class JobKind { Read, Write, Remove };

struct JobOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;  // what a read found
};

QKeychain::Job* makeJob(JobKind kind, const QString& service, const QString& secret) {
    switch (kind) {
    case JobKind::Read: return new QKeychain::ReadPasswordJob(service);
    case JobKind::Write: {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setTextData(secret);
        return job;
    }
    case JobKind::Remove: return new QKeychain::DeletePasswordJob(service);
    }
    return nullptr;
}

std::optional<bool>& availability() {
    static std::optional<bool> known;
    return known;
}

// An answer of the store, even a refusal, shows that there is one; no backend,
// a D-Bus failure or time-out shows that there is none.
void learnFrom(const JobOutcome& job) {
    switch (job.error) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::CouldNotDeleteEntry:
        availability() = true;
        break;
    default:
        if (!availability()) app::printToLog(QStringLiteral("No secure credential store on this desktop: ") + job.errorString);
        availability() = false;
    }
}

void failWhenMissing(const char* action, const QString& key) {
    if (availability() == false)
        throw SecureStoreError(QStringLiteral("The secure credential store could not %1 \"%2\": there is none on this desktop")
                                   .arg(QLatin1String(action), key));
}

[[noreturn]] void fail(const char* action, const QString& key, const JobOutcome& job) {
    throw SecureStoreError(QStringLiteral("The secure credential store could not %1 \"%2\": %3")
                               .arg(QLatin1String(action), key, job.errorString));
}

// Runs one job on the secure store's thread and learns from its outcome;
// fails when the job never finished (the thread ended first).
QCoro::Task<JobOutcome> run(JobKind kind, QString service, QString key, QString secret = {}) {
    auto outcome = std::make_shared<std::optional<JobOutcome>>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> finished = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        keychainContext(),
        [kind, service, key, secret, outcome, promise] {
            QKeychain::Job* job = makeJob(kind, service, secret);
            job->setAutoDelete(false);
            job->setInsecureFallback(false);  // never a plain-text file instead
            job->setKey(key);
            QObject::connect(job, &QKeychain::Job::finished, job, [kind, outcome, promise](QKeychain::Job* j) {
                JobOutcome out{j->error(), j->errorString(), {}};
                if (kind == JobKind::Read) out.text = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
                *outcome = std::move(out);
                promise->finish();
                j->deleteLater();  // it may still be inside its own signal
            });
            job->start();
        },
        Qt::QueuedConnection);
    co_await finished;
    if (!*outcome) throw SecureStoreError(QStringLiteral("The secure credential store did not answer"));
    learnFrom(**outcome);
    co_return std::move(**outcome);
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
    const JobOutcome job = co_await run(JobKind::Read, service_, key);
    if (job.error == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job.error != QKeychain::NoError) fail("read", key, job);
    co_return job.text;
}

QCoro::Task<> SecureStore::write(QString key, QString secret) const {
    failWhenMissing("store", key);
    const JobOutcome job = co_await run(JobKind::Write, service_, key, std::move(secret));
    if (job.error != QKeychain::NoError) fail("store", key, job);
}

QCoro::Task<> SecureStore::remove(QString key) const {
    failWhenMissing("remove", key);
    const JobOutcome job = co_await run(JobKind::Remove, service_, key);
    if (job.error != QKeychain::NoError && job.error != QKeychain::EntryNotFound) fail("remove", key, job);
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
