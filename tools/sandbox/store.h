// The sandbox's data: quick-response lists, licences with their bot models,
// accounts and issued tokens.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace sandbox {

struct Response {
    qint64 id = 0;
    QString name;
    int sort = 0;
    std::optional<qint64> parentId;
    // Last known name of the parent; kept when the parent is deleted so an
    // orphan still carries a readable parent reference.
    QString parentName;
    std::optional<QString> text;
    std::optional<QString> keywords;
    bool enableAI = false;
};

struct QuickList {
    qint64 id = 0;
    std::optional<QString> name;
    std::optional<int> sort;
    std::optional<QString> permission;
    QList<Response> responses;
};

struct Licence {
    QJsonObject record;      // as sent by v1/licenses
    QJsonArray models;       // raw model objects, served verbatim
    int modelsStatus = 200;  // anything else makes the models route fail
    qint64 id() const;
    bool hasBot() const;
};

struct Dataset {
    QList<QuickList> lists;
    QList<Licence> licences;
};

Dataset demoDataset();
Dataset largeDataset(int responses, quint32 seed);
// "demo" or "large:N"; nullopt with a message for anything else.
std::optional<Dataset> makeDataset(const QString& specifier, quint32 seed, QString* error);

struct Account {
    qint64 id = 0;
    QString email;
    QString password;
    bool admin = false;
};

class Store {
public:
    void load(Dataset data);

    QList<QuickList>& lists() { return lists_; }
    QList<Licence>& licences() { return licences_; }
    QuickList* list(qint64 id);
    static Response* response(QuickList& list, qint64 id);
    qint64 takeId() { return nextId_++; }
    void noteId(qint64 id) { nextId_ = std::max(nextId_, id + 1); }
    bool idUsed(qint64 id) const;
    int responseCount() const;

    QJsonObject listJson(const QuickList& list, bool withResponses = false) const;
    QJsonObject responseJson(const QuickList& list, const Response& response) const;
    Licence* licence(qint64 id);

    // Empty when `parentId` may hold `responseId` in `list`, else why not.
    QString checkParent(const QuickList& list, qint64 responseId, qint64 parentId) const;

private:
    QList<QuickList> lists_;
    QList<Licence> licences_;
    qint64 nextId_ = 1;
};

struct TokenInfo {
    int serial = 0;
    bool refresh = false;
    qint64 userId = 0;
    qint64 issuedAtMs = 0;
    qint64 expiresAtMs = 0;
    bool revoked = false;
};

class Tokens {
public:
    enum class State { Valid, Expired, Revoked, Unknown };

    QByteArray issue(bool refresh, qint64 userId, qint64 ttlSeconds);
    State check(const QByteArray& value, bool refresh, TokenInfo* info = nullptr) const;
    void revoke(const QByteArray& value);
    // kind: "access", "refresh" or "all"; userId 0 for every account.
    int expire(const QString& kind, qint64 userId);
    QJsonArray describe() const;
    static QString stateName(State state);

private:
    QHash<QByteArray, TokenInfo> tokens_;
    int nextSerial_ = 1;
};

}  // namespace sandbox
