// The token store and the remembered-fields store, on real box files and the
// real secure credential store (a private keyring: tools/with-keyring.sh).

#include <QDirIterator>
#include <QtTest>

#include "auth/auth_adapters.h"
#include "auth/authorization_fields_store.h"
#include "auth/authorization_store.h"
#include "storage/box_frame.h"
#include <QtEndian>
#include <zlib.h>
#include "support/log_capture.h"
#include "support/run_task.h"

using namespace auth;
using storage::BoxKey;
using storage::BoxValue;
using testing_support::runTask;

namespace {

const QString kTokenBox = QStringLiteral("assistant_auth_box");
const QString kFieldsBox = QStringLiteral("assistant_auth_fields_box");

AuthResponseData token(qint64 id, const QString& access, const QString& refresh) {
    return AuthResponseData{id, access, QDateTime::fromSecsSinceEpoch(1900000000), refresh, std::nullopt, id % 2 == 0};
}

QString failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const core::AppError& e) {
        return e.text();
    }
    return {};
}

std::optional<QString> secret(const char* entry) { return runTask(SecureStore().read(secretEntry(entry))); }

bool withoutSecureStore() { return qEnvironmentVariableIsSet("ASSISTANT_TEST_NO_SECURE_STORE"); }

// Box files on a fresh directory, one store of boxes as in a run of the program.
struct Run {
    QTemporaryDir* dir;
    std::unique_ptr<storage::BoxStore> boxes = std::make_unique<storage::BoxStore>();
    explicit Run(QTemporaryDir& d) : dir(&d) { boxes->init(d.path()); }
    std::shared_ptr<storage::Box> box(const QString& name) { return runTask(boxes->openBox(name)); }
};

// One run of the program: a token store opened on `dir`, handed to `use`.
template <class F>
void inRun(QTemporaryDir& dir, F use) {
    Run run(dir);
    AuthorizationStore store(kTokenBox, *run.boxes);
    QVERIFY(runTask(store.init()));
    use(store);
}

// Writes one record straight into a box, as an older program would have.
void plantRecord(QTemporaryDir& dir, const QString& box, const BoxValue& record) {
    storage::BoxStore boxes;
    boxes.init(dir.path());
    boxes.registerAdapter(std::make_shared<AuthDataAdapter>());
    boxes.registerAdapter(std::make_shared<AuthFieldsDataAdapter>());
    runTask(runTask(boxes.openBox(box))->add(record));
}

}  // namespace

class TestAuthStores : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (withoutSecureStore()) return;
        const QString failure = failureOf([] { runTask(SecureStore().remove(QStringLiteral("probe"))); });
        if (!failure.isEmpty()) QFAIL(qPrintable(QStringLiteral("No secure store (run through tools/with-keyring.sh): ") + failure));
        SecureStore::forgetAvailability();
        QVERIFY(runTask(SecureStore().available()));
        QCOMPARE(SecureStore::knownAvailability(), std::optional(true));
    }
    void init() {
        if (withoutSecureStore()) return;
        for (const char* e : {kAccessTokenEntry, kRefreshTokenEntry, kPasswordEntry}) runTask(SecureStore().remove(secretEntry(e)));
    }

    // The box never holds more than one record, and only blank secrets.
    void tokenWriteReadClear() {
        if (withoutSecureStore()) QSKIP("needs the secure store");
        QTemporaryDir dir;
        const AuthResponseData second = token(8, QStringLiteral("access-2"), QStringLiteral("refresh-2"));
        {
            Run run(dir);
            AuthorizationStore store(kTokenBox, *run.boxes);
            QVERIFY(runTask(store.init()));
            QCOMPARE(runTask(store.read()), std::nullopt);
            QCOMPARE(store.storedUserId(), std::nullopt);

            runTask(store.write(token(7, QStringLiteral("access-1"), QStringLiteral("refresh-1"))));
            runTask(store.write(second));
            auto box = run.box(kTokenBox);
            QCOMPARE(box->keys(), QList<BoxKey>{0});
            const AuthResponseData record = box->get(0)->recordAs<AuthResponseData>();
            QCOMPARE(record.cabinetUserId, 8);
            QVERIFY(record.accessToken.isEmpty() && record.refreshToken.isEmpty());
            QCOMPARE(runTask(store.read()), second);
        }

        // The next run reads it back.
        Run next(dir);
        AuthorizationStore again(kTokenBox, *next.boxes);
        QVERIFY(runTask(again.init()));
        // Whose cache to read ahead is known before any secret is asked for.
        QCOMPARE(again.storedUserId(), std::optional<qint64>(8));
        QCOMPARE(runTask(again.read()), second);

        runTask(again.clear());
        QCOMPARE(again.storedUserId(), std::nullopt);
        QCOMPARE(runTask(again.read()), std::nullopt);
        QCOMPARE(secret(kAccessTokenEntry), std::nullopt);
        QCOMPARE(secret(kRefreshTokenEntry), std::nullopt);
        QVERIFY(next.box(kTokenBox)->isEmpty());
    }

    // The secrets are asked for when the box opens; a write or a sign-out
    // before the read has the last word, and so do entries changed meanwhile
    // by a write of this run.
    void secretsReadAtOpeningNeverOutliveAWriteOrAClear() {
        if (withoutSecureStore()) QSKIP("needs the secure store");
        QTemporaryDir dir;
        const AuthResponseData first = token(4, QStringLiteral("access-4"), QStringLiteral("refresh-4"));
        const AuthResponseData renewed = token(4, QStringLiteral("access-4b"), QStringLiteral("refresh-4b"));
        const auto write = [&](const AuthResponseData& t) { inRun(dir, [&](AuthorizationStore& s) { runTask(s.write(t)); }); };
        write(first);
        inRun(dir, [&](AuthorizationStore& store) {
            runTask(store.write(renewed));
            QCOMPARE(runTask(store.read()), renewed);
        });
        inRun(dir, [&](AuthorizationStore& store) {
            runTask(store.clear());
            QCOMPARE(runTask(store.read()), std::nullopt);
        });
        // A store dropped while its secrets are still being read leaves nothing behind to crash on.
        write(first);
        inRun(dir, [](AuthorizationStore&) {});
        inRun(dir, [&](AuthorizationStore& store) { QCOMPARE(runTask(store.read()), first); });
    }

    // The start asks for the secrets before any box is open: the store whose
    // record needs them takes that read over, but only for its own service;
    // a store without such a record lets it go.
    void secretsReadBeforeOpeningGoToTheirOwnServiceOnly() {
        if (withoutSecureStore()) QSKIP("needs the secure store");
        QTemporaryDir dir, otherDir;
        const SecureStore other(SecureStore().service() + QStringLiteral("-other"));
        const AuthResponseData mine = token(6, QStringLiteral("access-6"), QStringLiteral("refresh-6"));
        const AuthResponseData theirs = token(6, QStringLiteral("access-other"), QStringLiteral("refresh-other"));
        {
            Run run(dir), otherRun(otherDir);
            AuthorizationStore store(kTokenBox, *run.boxes);
            AuthorizationStore otherStore(kTokenBox, *otherRun.boxes, other);
            QVERIFY(runTask(store.init()));
            QVERIFY(runTask(otherStore.init()));
            runTask(store.write(mine));
            runTask(otherStore.write(theirs));
        }
        {
            Run run(dir);
            AuthorizationStore::readSecretsEarly();
            AuthorizationStore store(kTokenBox, *run.boxes);
            QVERIFY(runTask(store.init()));
            QCOMPARE(runTask(store.read()), mine);
        }
        {
            Run run(dir);
            AuthorizationStore::readSecretsEarly(other);
            AuthorizationStore store(kTokenBox, *run.boxes);
            QVERIFY(runTask(store.init()));
            QCOMPARE(runTask(store.read()), mine);
        }
        {
            QTemporaryDir empty;
            Run run(empty);
            AuthorizationStore::readSecretsEarly();
            AuthorizationStore store(kTokenBox, *run.boxes);
            QVERIFY(runTask(store.init()));
            QCOMPARE(runTask(store.read()), std::nullopt);
        }
        runTask(other.remove(secretEntry(kAccessTokenEntry)));
        runTask(other.remove(secretEntry(kRefreshTokenEntry)));
    }

    void fieldsWriteRead() {
        if (withoutSecureStore()) QSKIP("needs the secure store");
        QTemporaryDir dir;
        Run run(dir);
        AuthorizationFieldsStore store(kFieldsBox, *run.boxes);
        QVERIFY(runTask(store.init()));
        QCOMPARE(runTask(store.read()), std::nullopt);
        const AuthRequest fields{QStringLiteral("op@example.com"), QStringLiteral("pässword"), QStringLiteral("webchat")};
        runTask(store.write(AuthRequest{QStringLiteral("old@example.com"), QStringLiteral("old"), QStringLiteral("webchat")}));
        runTask(store.write(fields));
        QCOMPARE(run.box(kFieldsBox)->length(), 1);
        QCOMPARE(run.box(kFieldsBox)->first()->recordAs<AuthRequest>().password, QString());
        QCOMPARE(runTask(store.read()), fields);
        QCOMPARE(secret(kPasswordEntry), fields.password);
    }

    // A missing access token entry means no token; a missing password, an empty one.
    void missingSecureEntries() {
        if (withoutSecureStore()) QSKIP("needs the secure store");
        QTemporaryDir dir;
        Run run(dir);
        AuthorizationStore tokens(kTokenBox, *run.boxes);
        AuthorizationFieldsStore fields(kFieldsBox, *run.boxes);
        QVERIFY(runTask(tokens.init()));
        QVERIFY(runTask(fields.init()));
        runTask(tokens.write(token(3, QStringLiteral("a"), QStringLiteral("r"))));
        runTask(fields.write(AuthRequest{QStringLiteral("e@x"), QStringLiteral("p"), QStringLiteral("webchat")}));

        runTask(SecureStore().remove(secretEntry(kRefreshTokenEntry)));
        QCOMPARE(runTask(tokens.read())->refreshToken, QString());
        runTask(SecureStore().remove(secretEntry(kAccessTokenEntry)));
        QCOMPARE(runTask(tokens.read()), std::nullopt);
        runTask(SecureStore().remove(secretEntry(kPasswordEntry)));
        QCOMPARE(runTask(fields.read()),
                 (AuthRequest{QStringLiteral("e@x"), QString(), QStringLiteral("webchat")}));
    }

    // Records written with their secrets inside are read with them, and the
    // secrets move to the secure store.
    void secretsMoveOutOfTheBox() {
        if (withoutSecureStore()) QSKIP("needs the secure store");
        QTemporaryDir dir;
        const AuthResponseData legacy = token(5, QStringLiteral("legacy-access"), QStringLiteral("legacy-refresh"));
        const AuthRequest legacyFields{QStringLiteral("e@x"), QStringLiteral("legacy-password"), QStringLiteral("webchat")};
        plantRecord(dir, kTokenBox, BoxValue::record(AuthDataAdapter::kTypeId, legacy));
        plantRecord(dir, kFieldsBox, BoxValue::record(AuthFieldsDataAdapter::kTypeId, legacyFields));

        Run run(dir);
        AuthorizationStore tokens(kTokenBox, *run.boxes);
        AuthorizationFieldsStore fields(kFieldsBox, *run.boxes);
        QVERIFY(runTask(tokens.init()));
        QVERIFY(runTask(fields.init()));
        QCOMPARE(runTask(tokens.read()), legacy);
        QCOMPARE(runTask(fields.read()), legacyFields);

        QCOMPARE(secret(kAccessTokenEntry), legacy.accessToken);
        QCOMPARE(secret(kRefreshTokenEntry), legacy.refreshToken);
        QCOMPARE(secret(kPasswordEntry), legacyFields.password);
        for (const QString& name : {kTokenBox, kFieldsBox}) {
            const QByteArray bytes = [&] {
                QFile f(dir.path() + QLatin1Char('/') + name + QStringLiteral(".box"));
                f.open(QIODevice::ReadOnly);
                return f.readAll();
            }();
            QVERIFY(!bytes.contains("legacy-"));
        }
        QCOMPARE(runTask(tokens.read()), legacy);  // now from the secure store
    }

    // No secret reaches a box file or the log.
    void noSecretOnDiskOrInLog() {
        if (withoutSecureStore()) QSKIP("needs the secure store");
        const QString access = QStringLiteral("ACCESS-3f9c2e");
        const QString refresh = QStringLiteral("REFRESH-7d1a8b");
        const QString password = QStringLiteral("PASSWORD-c4e6f0");
        testing_support::LogCapture log;
        QTemporaryDir dir;
        {
            Run run(dir);
            AuthorizationStore tokens(kTokenBox, *run.boxes);
            AuthorizationFieldsStore fields(kFieldsBox, *run.boxes);
            QVERIFY(runTask(tokens.init()));
            QVERIFY(runTask(fields.init()));
            runTask(tokens.write(token(1, access, refresh)));
            runTask(fields.write(AuthRequest{QStringLiteral("op@example.com"), password, QStringLiteral("webchat")}));
            QCOMPARE(runTask(tokens.read())->accessToken, access);
            QCOMPARE(runTask(fields.read())->password, password);
        }
        int files = 0;
        for (QDirIterator it(dir.path(), QDir::Files); it.hasNext();) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            for (const QString& s : {access, refresh, password}) {
                QVERIFY2(!bytes.contains(s.toUtf8()), qPrintable(f.fileName()));
                QVERIFY(!bytes.contains(QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2)));
            }
            ++files;
        }
        QCOMPARE(files, 2);
        for (const QString& s : {access, refresh, password}) QVERIFY(!log.joined().contains(s));
    }

    // A record whose bytes end before one of its index bytes: the token box
    // fails to open; the fields box is deleted and the store carries on without it.
    void damagedBoxes() {
        QTemporaryDir dir;
        // Record of type 1 (or 107) claiming two fields, holding one.
        const QByteArray damaged = QByteArray::fromHex("01 01 0000000000001440");
        for (const auto& [name, type] : {std::pair{kTokenBox, 0x21}, std::pair{kFieldsBox, 0x8b}}) {
            QByteArray frame;
            QByteArray body = QByteArray::fromHex("00 00000000") + char(type) + char(2) + damaged;
            frame = QByteArray(4, '\0') + body;
            qToLittleEndian(quint32(body.size() + 8), frame.data());
            const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(frame.constData()), uInt(frame.size())));
            char c[4];
            qToLittleEndian(crc, c);
            QFile f(dir.path() + QLatin1Char('/') + name + QStringLiteral(".box"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(frame + QByteArray(c, 4));
        }
        testing_support::LogCapture log;
        Run run(dir);
        AuthorizationStore tokens(kTokenBox, *run.boxes);
        QCOMPARE(failureOf([&] { runTask(tokens.init()); }), QStringLiteral("auth box open error"));
        QVERIFY(QFile::exists(dir.path() + QStringLiteral("/assistant_auth_box.box")));

        AuthorizationFieldsStore fields(kFieldsBox, *run.boxes);
        QCOMPARE(runTask(fields.init()), false);
        QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/assistant_auth_fields_box.box")));
        QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/assistant_auth_fields_box.lock")));
        QCOMPARE(runTask(fields.read()), std::nullopt);
        QCOMPARE(failureOf([&] { runTask(fields.write(AuthRequest{})); }), QStringLiteral("write to auth fields box error"));
        QVERIFY(log.joined().contains(QStringLiteral("Not enough bytes available.")));

        // The next start finds no remembered fields, and an empty box it can use.
        Run next(dir);
        AuthorizationFieldsStore nextFields(kFieldsBox, *next.boxes);
        QVERIFY(runTask(nextFields.init()));
        QCOMPARE(runTask(nextFields.read()), std::nullopt);
    }

    // A second process holding the token box stops start-up with the store's text.
    void tokenBoxHeldElsewhere() {
        QTemporaryDir dir;
        Run other(dir);
        other.box(kTokenBox);
        // A second store of boxes locks separately, as another process would.
        Run run(dir);
        AuthorizationStore tokens(kTokenBox, *run.boxes);
        testing_support::LogCapture log;
        QCOMPARE(failureOf([&] { runTask(tokens.init()); }), QStringLiteral("auth box open error"));
        QVERIFY(log.joined().contains(QStringLiteral("already open in another process")));
    }

    // Without a secure store nothing is remembered, each failure is the
    // store's own text, the log says why, and nothing half-written stays.
    void noSecureStore() {
        if (!withoutSecureStore()) QSKIP("runs as its own test, without a secret service");
        QTemporaryDir dir;
        Run run(dir);
        AuthorizationStore tokens(kTokenBox, *run.boxes);
        AuthorizationFieldsStore fields(kFieldsBox, *run.boxes);
        QVERIFY(runTask(tokens.init()));
        QVERIFY(runTask(fields.init()));
        SecureStore::forgetAvailability();
        testing_support::LogCapture log;
        QCOMPARE(failureOf([&] { runTask(tokens.write(token(1, QStringLiteral("a"), QStringLiteral("r")))); }),
                 QStringLiteral("write to auth box error"));
        // Found out once: later operations do not ask (nor wait for) the desktop again.
        QCOMPARE(SecureStore::knownAvailability(), std::optional(false));
        QVERIFY(!runTask(SecureStore().available()));
        QCOMPARE(failureOf([] { runTask(SecureStore().write(QStringLiteral("k"), QStringLiteral("v"))); }),
                 QStringLiteral("The secure credential store could not store \"k\": there is none on this desktop"));
        QCOMPARE(log.lines.filter(QStringLiteral("No secure credential store on this desktop")).size(), 1);
        QCOMPARE(failureOf([&] {
                     runTask(fields.write(AuthRequest{QStringLiteral("e@x"), QStringLiteral("p"), QStringLiteral("webchat")}));
                 }),
                 QStringLiteral("write to auth fields box error"));
        QCOMPARE(log.lines.filter(QStringLiteral("The sign-in cannot be remembered: ")).size(), 2);
        QVERIFY(run.box(kTokenBox)->isEmpty());
        QVERIFY(run.box(kFieldsBox)->isEmpty());
        QCOMPARE(runTask(tokens.read()), std::nullopt);
        QCOMPARE(runTask(fields.read()), std::nullopt);
        // Signing out still works: nothing is stored, so there is nothing to remove.
        runTask(tokens.clear());
        QVERIFY(run.box(kTokenBox)->isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAuthStores)
#include "test_auth_stores.moc"
