#include "store.h"

#include <QDateTime>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QSet>

namespace sandbox {

namespace {

QJsonValue optional(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
QJsonValue optional(const std::optional<int>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
QJsonValue optional(const std::optional<qint64>& v) { return v ? QJsonValue(*v) : QJsonValue(); }

}  // namespace

qint64 Licence::id() const { return record.value(QStringLiteral("licenseId")).toInteger(-1); }

bool Licence::hasBot() const
{
    const QJsonArray apps = record.value(QStringLiteral("app")).toArray();
    for (const QJsonValue& app : apps) {
        if (app.toObject().value(QStringLiteral("type")).toString() == QLatin1String("msbot"))
            return true;
    }
    return false;
}

void Store::load(Dataset data)
{
    lists_ = std::move(data.lists);
    licences_ = std::move(data.licences);
    qint64 maxId = 0;
    for (const QuickList& list : lists_) {
        maxId = std::max(maxId, list.id);
        for (const Response& r : list.responses)
            maxId = std::max(maxId, r.id);
    }
    nextId_ = maxId + 1;
}

QuickList* Store::list(qint64 id)
{
    for (QuickList& list : lists_) {
        if (list.id == id)
            return &list;
    }
    return nullptr;
}

Response* Store::response(QuickList& list, qint64 id)
{
    for (Response& r : list.responses) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

bool Store::idUsed(qint64 id) const
{
    for (const QuickList& list : lists_) {
        if (list.id == id)
            return true;
        for (const Response& r : list.responses) {
            if (r.id == id)
                return true;
        }
    }
    return false;
}

int Store::responseCount() const
{
    int n = 0;
    for (const QuickList& list : lists_)
        n += int(list.responses.size());
    return n;
}

Licence* Store::licence(qint64 id)
{
    for (Licence& licence : licences_) {
        if (licence.id() == id)
            return &licence;
    }
    return nullptr;
}

QJsonObject Store::listJson(const QuickList& list, bool withResponses) const
{
    QJsonValue children;
    if (withResponses) {
        QJsonArray array;
        for (const Response& r : list.responses)
            array.append(responseJson(list, r));
        children = array;
    }
    return QJsonObject{
        {QStringLiteral("id"), list.id},
        {QStringLiteral("name"), optional(list.name)},
        {QStringLiteral("sort"), optional(list.sort)},
        {QStringLiteral("permission"), optional(list.permission)},
        {QStringLiteral("children"), children},
    };
}

QJsonObject Store::responseJson(const QuickList& list, const Response& r) const
{
    QJsonValue parent;
    if (r.parentId) {
        QString name = r.parentName;
        for (const Response& other : list.responses) {
            if (other.id == *r.parentId)
                name = other.name;
        }
        parent = QJsonObject{{QStringLiteral("id"), *r.parentId}, {QStringLiteral("name"), name}};
    }
    // The service fills neither path, children nor parentCategoryId: the
    // program computes them.
    return QJsonObject{
        {QStringLiteral("id"), r.id},
        {QStringLiteral("name"), r.name},
        {QStringLiteral("sort"), r.sort},
        {QStringLiteral("parentId"), optional(r.parentId)},
        {QStringLiteral("parent"), parent},
        {QStringLiteral("text"), optional(r.text)},
        {QStringLiteral("keywords"), optional(r.keywords)},
        {QStringLiteral("enableAI"), r.enableAI},
        {QStringLiteral("path"), QJsonValue()},
        {QStringLiteral("children"), QJsonValue()},
        {QStringLiteral("parentCategoryId"), QJsonValue()},
    };
}

QString Store::checkParent(const QuickList& list, qint64 responseId, qint64 parentId) const
{
    QHash<qint64, std::optional<qint64>> parents;
    for (const Response& r : list.responses)
        parents.insert(r.id, r.parentId);
    if (!parents.contains(parentId))
        return QStringLiteral("The parent must be a response of the same list.");
    // Walk up from the new parent; meeting the response itself means a cycle.
    QSet<qint64> seen;
    std::optional<qint64> current = parentId;
    while (current && !seen.contains(*current)) {
        if (*current == responseId)
            return QStringLiteral("A response cannot be placed inside itself.");
        seen.insert(*current);
        current = parents.value(*current);
    }
    return {};
}

QByteArray Tokens::issue(bool refresh, qint64 userId, qint64 ttlSeconds)
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray value =
        QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
    TokenInfo info;
    info.serial = nextSerial_++;
    info.refresh = refresh;
    info.userId = userId;
    info.issuedAtMs = QDateTime::currentMSecsSinceEpoch();
    info.expiresAtMs = info.issuedAtMs + ttlSeconds * 1000;
    tokens_.insert(value, info);
    return value;
}

Tokens::State Tokens::check(const QByteArray& value, bool refresh, TokenInfo* info) const
{
    const auto it = tokens_.constFind(value);
    if (it == tokens_.cend() || it->refresh != refresh)
        return State::Unknown;
    if (info)
        *info = *it;
    if (it->revoked)
        return State::Revoked;
    if (QDateTime::currentMSecsSinceEpoch() >= it->expiresAtMs)
        return State::Expired;
    return State::Valid;
}

void Tokens::revoke(const QByteArray& value)
{
    const auto it = tokens_.find(value);
    if (it != tokens_.end())
        it->revoked = true;
}

int Tokens::expire(const QString& kind, qint64 userId)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    int count = 0;
    for (TokenInfo& info : tokens_) {
        const bool kindMatches = kind == QLatin1String("all")
            || (kind == QLatin1String("refresh")) == info.refresh;
        if (!kindMatches || (userId != 0 && info.userId != userId) || info.expiresAtMs <= now)
            continue;
        info.expiresAtMs = now;
        ++count;
    }
    return count;
}

QJsonArray Tokens::describe() const
{
    QList<TokenInfo> all = tokens_.values();
    std::sort(all.begin(), all.end(),
              [](const TokenInfo& a, const TokenInfo& b) { return a.serial < b.serial; });
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QJsonArray out;
    for (const TokenInfo& info : all) {
        out.append(QJsonObject{
            {QStringLiteral("serial"), info.serial},
            {QStringLiteral("kind"), info.refresh ? QStringLiteral("refresh") : QStringLiteral("access")},
            {QStringLiteral("userId"), info.userId},
            {QStringLiteral("issuedAt"), info.issuedAtMs / 1000},
            {QStringLiteral("expiresAt"), info.expiresAtMs / 1000},
            {QStringLiteral("expired"), now >= info.expiresAtMs},
            {QStringLiteral("revoked"), info.revoked},
        });
    }
    return out;
}

QString Tokens::stateName(State state)
{
    switch (state) {
    case State::Valid: return QStringLiteral("valid");
    case State::Expired: return QStringLiteral("expired");
    case State::Revoked: return QStringLiteral("revoked");
    case State::Unknown: break;
    }
    return QStringLiteral("unknown");
}

}  // namespace sandbox
