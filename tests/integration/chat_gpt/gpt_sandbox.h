#pragma once
// The sandbox with a signed-in operator, and builders of licence data for it.

#include <QJsonArray>
#include <QJsonObject>
#include <memory>
#include <stdexcept>

#include "app/interfaces/auth.h"
#include "app/locator.h"
#include "auth/auth_records.h"
#include "support/sandbox_process.h"

namespace gpt_testing {

// The current token of an operator signed in at the sandbox; nothing else.
class SignedIn : public app::IAuthorizationRepository {
public:
    explicit SignedIn(auth::AuthResponseData token) { data_.setValue(std::move(token)); }
    QCoro::Task<> init() override { co_return; }
    QCoro::Task<std::optional<auth::AuthResponseData>> login(QString, QString, bool) override { co_return std::nullopt; }
    QCoro::Task<> refresh() override { co_return; }
    QCoro::Task<std::optional<auth::AuthResponseData>> readToken() override { co_return data_.value(); }
    QCoro::Task<> saveToken(auth::AuthResponseData) override { co_return; }
    QCoro::Task<> removeToken() override { co_return; }
    QCoro::Task<std::optional<auth::AuthRequest>> readAuthFieldsData() override { co_return std::nullopt; }
    QCoro::Task<> saveAuthFieldsData(auth::AuthRequest) override { co_return; }
    core::Notifier<std::optional<auth::AuthResponseData>>& authData() override { return data_; }
    core::Notifier<std::optional<auth::AuthRequest>>& authFieldsData() override { return fields_; }
    QCoro::Task<bool> renewAfterRejection(QString) override { co_return false; }

private:
    core::Notifier<std::optional<auth::AuthResponseData>> data_{std::nullopt};
    core::Notifier<std::optional<auth::AuthRequest>> fields_{std::nullopt};
};

// One sandbox per test class; `reset()` before each test. A refused admin
// request throws.
class GptSandbox {
public:
    explicit GptSandbox(QStringList args = {}) : process(std::move(args)) {
        app::ServiceConfig::setCurrent(process.config());
        const auto answer = process.request(
            "POST", QUrl(process.apiBaseUrl() + QStringLiteral("v1/tokens")),
            QJsonObject{{"email", process.email()}, {"password", process.password()}, {"appId", "webchat"}});
        if (answer.status != 200) throw std::runtime_error("the sandbox did not sign the operator in");
        token = core::fromJson<auth::AuthResponseData>(answer.body.toObject().value("data").toObject());
        app::Locator::resetInstance("nix");
        app::locator().singleton<app::IAuthorizationRepository>({}, [this] { return std::make_shared<SignedIn>(token); });
    }

    // The demo data, no faults, an empty request log.
    void reset() { expect(process.admin("POST", "reset").status == 200, "reset"); }

    void putLicences(const QJsonArray& licences) {
        expect(process.admin("PUT", "licenses", QJsonObject{{"licenses", licences}}).status == 200, "PUT licenses");
    }

    // A fault rule: {pattern, status?, body?, delayMs?, count?}.
    void fault(const QJsonObject& rule) { expect(process.admin("POST", "faults/rules", rule).status == 201, "fault rule"); }

    // The logged requests whose path matches the glob, oldest first.
    QJsonArray requests(const QString& glob = QStringLiteral("*")) {
        return process.admin("GET", "requests?path=" + QString::fromLatin1(QUrl::toPercentEncoding(glob)))
            .body.toObject()
            .value("requests")
            .toArray();
    }

    testing_support::SandboxProcess process;
    auth::AuthResponseData token;

private:
    static void expect(bool ok, const char* what) {
        if (!ok) throw std::runtime_error(std::string("the sandbox refused: ") + what);
    }
};

inline QJsonObject licenceApp(const QString& name, const QString& type) { return {{"name", name}, {"type", type}}; }

inline QJsonObject model(const QString& id, const QString& name, bool isDefault = false) {
    return {{"id", id},         {"baseModel", "base"},          {"temperature", 0.3},   {"topP", QJsonValue()},
            {"presencePenalty", 0.5}, {"frequencyPenalty", 0.5}, {"maxLength", 0},       {"defaultModel", isDefault},
            {"stopSequences", QJsonValue()}, {"modelName", name}, {"modelDescription", "d"}, {"language", "en"},
            {"trainingStatus", "trained"}};
}

// A licence with its apps, and the models its msbot route serves (or the status it fails with).
inline QJsonObject licence(qint64 id, const QJsonValue& apps, const QJsonArray& models = {}, int modelsStatus = 200) {
    return {{"licenseId", id},         {"licenseTo", 1767225600}, {"licenseName", QStringLiteral("Licence %1").arg(id)},
            {"meOwner", true},         {"status", QJsonObject{{"id", 1}, {"code", "paid"}}},
            {"app", apps},             {"models", models},        {"modelsStatus", modelsStatus}};
}

}  // namespace gpt_testing
