// The admin API under /sandbox/: data changes (with their realtime events),
// raw events, faults, logs, tokens, licences, the appcast and settings.
#include "sandbox.h"

#include <QDateTime>
#include <QJsonDocument>

namespace sandbox {

namespace {

enum class Kind { Text, Integer, Boolean, Number };

// A message when `key` is present with a value of another kind.
QString wrongType(const QJsonObject& o, const char* key, Kind kind, bool nullable)
{
    const QLatin1String name(key);
    if (!o.contains(name))
        return {};
    const QJsonValue v = o.value(name);
    bool ok = false;
    const char* what = "";
    switch (kind) {
    case Kind::Text: ok = v.isString(); what = "a text"; break;
    case Kind::Integer: ok = isInteger(v); what = "an integer"; break;
    case Kind::Boolean: ok = v.isBool(); what = "true or false"; break;
    case Kind::Number: ok = v.isDouble(); what = "a number"; break;
    }
    if (ok || (nullable && v.isNull()))
        return {};
    return QStringLiteral("The %1 field must be %2%3.").arg(name, QLatin1String(what),
                                                             nullable ? QLatin1String(" or null") : QLatin1String(""));
}

using Field = std::tuple<const char*, Kind, bool>;  // name, kind, nullable

// The first type problem among the fields, or empty.
QString checkFields(const QJsonObject& o, const QList<Field>& fields)
{
    for (const auto& [key, kind, nullable] : fields) {
        if (QString problem = wrongType(o, key, kind, nullable); !problem.isEmpty())
            return problem;
    }
    return {};
}

// The body as an object whose fields have these kinds; else the reply that says what is wrong.
std::optional<Reply> readCheckedBody(const Request& req, QJsonObject* body, const QList<Field>& fields)
{
    if (auto bad = readJsonObject(req, body))
        return bad;
    if (QString problem = checkFields(*body, fields); !problem.isEmpty())
        return Reply::error(422, problem);
    return std::nullopt;
}

std::optional<QString> textOrNone(const QJsonValue& v)
{
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

bool silent(const Request& req)
{
    const QString v = req.query.queryItemValue(QStringLiteral("silent"));
    return v == QLatin1String("1") || v == QLatin1String("true");
}

// Admin requests may come without a body when nothing needs saying.
std::optional<Reply> readOptionalObject(const Request& req, QJsonObject* out)
{
    if (req.body.trimmed().isEmpty())
        return std::nullopt;
    return readJsonObject(req, out);
}

qint64 sinceParameter(const Request& req) { return req.query.queryItemValue(QStringLiteral("since")).toLongLong(); }

}  // namespace

void Sandbox::addAdminRoutes()
{
    route("GET", QStringLiteral("/sandbox/state"), [this](const Request&, const QStringList&) {
        QJsonArray accounts;
        for (const Account& a : config_.accounts)
            accounts.append(QJsonObject{{QStringLiteral("id"), a.id},
                                        {QStringLiteral("email"), a.email},
                                        {QStringLiteral("admin"), a.admin}});
        return Reply::json(QJsonObject{{QStringLiteral("urls"), readyInfo()},
                                       {QStringLiteral("accounts"), accounts},
                                       {QStringLiteral("lists"), store_.lists().size()},
                                       {QStringLiteral("responses"), store_.responseCount()},
                                       {QStringLiteral("licenses"), store_.licences().size()},
                                       {QStringLiteral("connections"), realtime_->connections().size()},
                                       {QStringLiteral("faults"), faultsJson()},
                                       {QStringLiteral("config"), configJson()}});
    });

    route("POST", QStringLiteral("/sandbox/reset"), [this](const Request& req, const QStringList&) {
        QJsonObject body;
        if (auto bad = readOptionalObject(req, &body))
            return *bad;
        if (QString problem = checkFields(body, {{"dataset", Kind::Text, false}, {"seed", Kind::Integer, false}});
            !problem.isEmpty())
            return Reply::error(422, problem);
        const QString specifier = body.value(QStringLiteral("dataset")).toString(config_.dataset);
        const quint32 seed = quint32(body.value(QStringLiteral("seed")).toInteger(config_.seed));
        QString error;
        auto data = makeDataset(specifier, seed, &error);
        if (!data)
            return Reply::error(422, error);
        store_.load(std::move(*data));
        resetFaults();
        appcastVersion_ = config_.appcastVersion;
        appcastNotes_.clear();
        requestLog_ = QJsonArray();
        realtime_->clearMessages();
        return Reply::json(QJsonObject{{QStringLiteral("dataset"), specifier},
                                       {QStringLiteral("seed"), qint64(seed)},
                                       {QStringLiteral("lists"), store_.lists().size()},
                                       {QStringLiteral("responses"), store_.responseCount()}});
    });

    // Quick-response lists and responses.
    route("GET", QStringLiteral("/sandbox/lists"), [this](const Request&, const QStringList&) {
        QJsonArray lists;
        for (const QuickList& list : store_.lists())
            lists.append(store_.listJson(list, true));
        return Reply::json(QJsonObject{{QStringLiteral("lists"), lists}});
    });

    route("POST", QStringLiteral("/sandbox/lists"), [this](const Request& req, const QStringList&) {
        QJsonObject body;
        if (auto bad = readJsonObject(req, &body))
            return *bad;
        if (!body.contains(QStringLiteral("name")))
            return Reply::error(422, QStringLiteral("The name field is required (it may be null)."));
        if (QString problem = checkFields(body, {{"id", Kind::Integer, false},
                                                 {"name", Kind::Text, true},
                                                 {"sort", Kind::Integer, true},
                                                 {"permission", Kind::Text, true}});
            !problem.isEmpty())
            return Reply::error(422, problem);
        QuickList list;
        if (body.contains(QStringLiteral("id"))) {
            list.id = body.value(QStringLiteral("id")).toInteger();
            if (list.id <= 0 || store_.idUsed(list.id))
                return Reply::error(409, QStringLiteral("The id %1 is taken or not positive.").arg(list.id));
            store_.noteId(list.id);
        } else {
            list.id = store_.takeId();
        }
        list.name = textOrNone(body.value(QStringLiteral("name")));
        list.sort = body.contains(QStringLiteral("sort"))
            ? (isInteger(body.value(QStringLiteral("sort"))) ? std::optional<int>(body.value(QStringLiteral("sort")).toInt())
                                                              : std::nullopt)
            : std::optional<int>(int(store_.lists().size()) + 1);
        list.permission = body.contains(QStringLiteral("permission"))
            ? textOrNone(body.value(QStringLiteral("permission")))
            : std::optional<QString>(QStringLiteral("edit"));
        store_.lists().append(list);
        const int delivered = silent(req) ? 0 : emitChange(QStringLiteral("create"), list, nullptr);
        return Reply::json(QJsonObject{{QStringLiteral("list"), store_.listJson(list, true)},
                                       {QStringLiteral("delivered"), delivered}},
                           201);
    });

    route("PATCH", QStringLiteral("/sandbox/lists/(\\d{1,15})"), [this](const Request& req, const QStringList& args) {
        QuickList* list = store_.list(args[0].toLongLong());
        if (!list)
            return Reply::error(404, QStringLiteral("List %1 not found.").arg(args[0]));
        QJsonObject body;
        if (auto bad = readCheckedBody(req, &body, {{"name", Kind::Text, true},
                                                    {"sort", Kind::Integer, true},
                                                    {"permission", Kind::Text, true}}))
            return *bad;
        if (body.contains(QStringLiteral("name")))
            list->name = textOrNone(body.value(QStringLiteral("name")));
        if (body.contains(QStringLiteral("sort")))
            list->sort = isInteger(body.value(QStringLiteral("sort")))
                ? std::optional<int>(body.value(QStringLiteral("sort")).toInt())
                : std::nullopt;
        if (body.contains(QStringLiteral("permission")))
            list->permission = textOrNone(body.value(QStringLiteral("permission")));
        const int delivered = silent(req) ? 0 : emitChange(QStringLiteral("edit"), *list, nullptr);
        return Reply::json(QJsonObject{{QStringLiteral("list"), store_.listJson(*list, true)},
                                       {QStringLiteral("delivered"), delivered}});
    });

    route("DELETE", QStringLiteral("/sandbox/lists/(\\d{1,15})"), [this](const Request& req, const QStringList& args) {
        const qint64 id = args[0].toLongLong();
        const QuickList* list = store_.list(id);
        if (!list)
            return Reply::error(404, QStringLiteral("List %1 not found.").arg(args[0]));
        const QuickList removed = *list;
        store_.lists().removeIf([id](const QuickList& l) { return l.id == id; });
        const int delivered = silent(req) ? 0 : emitChange(QStringLiteral("destroy"), removed, nullptr);
        return Reply::json(QJsonObject{{QStringLiteral("list"), store_.listJson(removed, true)},
                                       {QStringLiteral("delivered"), delivered}});
    });

    const QList<Field> responseFields{
        {"name", Kind::Text, false},       {"text", Kind::Text, true},    {"keywords", Kind::Text, true},
        {"parentId", Kind::Integer, true}, {"sort", Kind::Integer, false}, {"enableAI", Kind::Boolean, false},
    };

    route("POST", QStringLiteral("/sandbox/lists/(\\d{1,15})/responses"),
          [this, responseFields](const Request& req, const QStringList& args) {
              QuickList* list = store_.list(args[0].toLongLong());
              if (!list)
                  return Reply::error(404, QStringLiteral("List %1 not found.").arg(args[0]));
              QJsonObject body;
              if (auto bad = readJsonObject(req, &body))
                  return *bad;
              if (!body.value(QStringLiteral("name")).isString())
                  return Reply::error(422, QStringLiteral("The name field is required."));
              if (QString problem = checkFields(body, responseFields); !problem.isEmpty())
                  return Reply::error(422, problem);
              if (QString problem = wrongType(body, "id", Kind::Integer, false); !problem.isEmpty())
                  return Reply::error(422, problem);
              Response r;
              if (body.contains(QStringLiteral("id"))) {
                  r.id = body.value(QStringLiteral("id")).toInteger();
                  if (r.id <= 0 || store_.idUsed(r.id))
                      return Reply::error(409, QStringLiteral("The id %1 is taken or not positive.").arg(r.id));
              } else {
                  r.id = store_.takeId();
              }
              if (isInteger(body.value(QStringLiteral("parentId")))) {
                  r.parentId = body.value(QStringLiteral("parentId")).toInteger();
                  if (QString problem = store_.checkParent(*list, r.id, *r.parentId); !problem.isEmpty())
                      return Reply::error(422, problem);
                  r.parentName = Store::response(*list, *r.parentId)->name;
              }
              store_.noteId(r.id);
              r.name = body.value(QStringLiteral("name")).toString();
              r.text = textOrNone(body.value(QStringLiteral("text")));
              r.keywords = textOrNone(body.value(QStringLiteral("keywords")));
              r.sort = body.value(QStringLiteral("sort")).toInt(int(list->responses.size()) + 1);
              r.enableAI = body.value(QStringLiteral("enableAI")).toBool(false);
              list->responses.append(r);
              const int delivered = silent(req) ? 0 : emitChange(QStringLiteral("create"), *list, &r);
              return Reply::json(QJsonObject{{QStringLiteral("list"), store_.listJson(*list)},
                                             {QStringLiteral("response"), store_.responseJson(*list, r)},
                                             {QStringLiteral("delivered"), delivered}},
                                 201);
          });

    route("PATCH", QStringLiteral("/sandbox/lists/(\\d{1,15})/responses/(\\d{1,15})"),
          [this, responseFields](const Request& req, const QStringList& args) {
              QuickList* list = store_.list(args[0].toLongLong());
              Response* r = list ? Store::response(*list, args[1].toLongLong()) : nullptr;
              if (!r)
                  return Reply::error(404, QStringLiteral("Response %1 not found in list %2.").arg(args[1], args[0]));
              QJsonObject body;
              if (auto bad = readCheckedBody(req, &body, responseFields))
                  return *bad;
              if (isInteger(body.value(QStringLiteral("parentId")))) {
                  const qint64 parentId = body.value(QStringLiteral("parentId")).toInteger();
                  if (QString problem = store_.checkParent(*list, r->id, parentId); !problem.isEmpty())
                      return Reply::error(422, problem);
                  r->parentId = parentId;
                  r->parentName = Store::response(*list, parentId)->name;
              } else if (body.contains(QStringLiteral("parentId"))) {
                  r->parentId.reset();
              }
              if (body.contains(QStringLiteral("name")))
                  r->name = body.value(QStringLiteral("name")).toString();
              if (body.contains(QStringLiteral("text")))
                  r->text = textOrNone(body.value(QStringLiteral("text")));
              if (body.contains(QStringLiteral("keywords")))
                  r->keywords = textOrNone(body.value(QStringLiteral("keywords")));
              if (body.contains(QStringLiteral("sort")))
                  r->sort = body.value(QStringLiteral("sort")).toInt();
              if (body.contains(QStringLiteral("enableAI")))
                  r->enableAI = body.value(QStringLiteral("enableAI")).toBool();
              const int delivered = silent(req) ? 0 : emitChange(QStringLiteral("edit"), *list, r);
              return Reply::json(QJsonObject{{QStringLiteral("list"), store_.listJson(*list)},
                                             {QStringLiteral("response"), store_.responseJson(*list, *r)},
                                             {QStringLiteral("delivered"), delivered}});
          });

    route("DELETE", QStringLiteral("/sandbox/lists/(\\d{1,15})/responses/(\\d{1,15})"),
          [this](const Request& req, const QStringList& args) {
              QuickList* list = store_.list(args[0].toLongLong());
              const Response* r = list ? Store::response(*list, args[1].toLongLong()) : nullptr;
              if (!r)
                  return Reply::error(404, QStringLiteral("Response %1 not found in list %2.").arg(args[1], args[0]));
              // Only this response goes; responses inside it keep their parent reference.
              const Response removed = *r;
              const QJsonObject record = store_.responseJson(*list, removed);
              list->responses.removeIf([&](const Response& x) { return x.id == removed.id; });
              const int delivered = silent(req) ? 0 : emitChange(QStringLiteral("destroy"), *list, &removed);
              return Reply::json(QJsonObject{{QStringLiteral("list"), store_.listJson(*list)},
                                             {QStringLiteral("response"), record},
                                             {QStringLiteral("delivered"), delivered}});
          });

    // A raw event, e.g. a malformed one, on one channel or on every operator's.
    route("POST", QStringLiteral("/sandbox/events"), [this](const Request& req, const QStringList&) {
        QJsonObject body;
        if (auto bad = readJsonObject(req, &body))
            return *bad;
        if (!body.value(QStringLiteral("event")).isString() || body.value(QStringLiteral("event")).toString().isEmpty())
            return Reply::error(422, QStringLiteral("The event field is required."));
        if (!body.contains(QStringLiteral("data")))
            return Reply::error(422, QStringLiteral("The data field is required."));
        if (QString problem = checkFields(body, {{"channel", Kind::Text, false}, {"userId", Kind::Integer, false}});
            !problem.isEmpty())
            return Reply::error(422, problem);
        const QJsonValue data = body.value(QStringLiteral("data"));
        const QString text = data.isString()
            ? data.toString()
            : QString::fromUtf8(QJsonDocument(QJsonArray{data}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
        QStringList channels;
        if (body.contains(QStringLiteral("channel")))
            channels << body.value(QStringLiteral("channel")).toString();
        else if (body.contains(QStringLiteral("userId")))
            channels << QStringLiteral("private-v1.users.%1").arg(body.value(QStringLiteral("userId")).toInteger());
        else
            for (const Account& a : config_.accounts)
                channels << QStringLiteral("private-v1.users.%1").arg(a.id);
        int delivered = 0;
        for (const QString& channel : channels)
            delivered += realtime_->broadcast(channel, body.value(QStringLiteral("event")).toString(), text);
        return Reply::json(QJsonObject{{QStringLiteral("delivered"), delivered}});
    });

    // Faults.
    route("GET", QStringLiteral("/sandbox/faults"),
          [this](const Request&, const QStringList&) { return Reply::json(faultsJson()); });

    route("PATCH", QStringLiteral("/sandbox/faults"), [this](const Request& req, const QStringList&) {
        QJsonObject body;
        if (auto bad = readCheckedBody(req, &body, {{"latencyMs", Kind::Integer, false},
                                                    {"answerPings", Kind::Boolean, false},
                                                    {"refuseWebsockets", Kind::Boolean, false}}))
            return *bad;
        if (body.contains(QStringLiteral("latencyMs"))) {
            const qint64 ms = body.value(QStringLiteral("latencyMs")).toInteger();
            if (ms < 0 || ms > 600000)
                return Reply::error(422, QStringLiteral("latencyMs must be from 0 to 600000."));
            latencyMs_ = int(ms);
        }
        if (body.contains(QStringLiteral("answerPings")))
            realtime_->setAnswerPings(body.value(QStringLiteral("answerPings")).toBool());
        if (body.contains(QStringLiteral("refuseWebsockets"))) {
            QString error;
            if (!realtime_->setRefusing(body.value(QStringLiteral("refuseWebsockets")).toBool(), &error))
                return Reply::error(500, error);
        }
        return Reply::json(faultsJson());
    });

    route("DELETE", QStringLiteral("/sandbox/faults"), [this](const Request&, const QStringList&) {
        resetFaults();
        return Reply::json(faultsJson());
    });

    route("POST", QStringLiteral("/sandbox/faults/rules"), [this](const Request& req, const QStringList&) {
        QJsonObject body;
        if (auto bad = readJsonObject(req, &body))
            return *bad;
        if (!body.value(QStringLiteral("pattern")).isString() || body.value(QStringLiteral("pattern")).toString().isEmpty())
            return Reply::error(422, QStringLiteral("The pattern field is required."));
        if (QString problem = checkFields(body, {{"method", Kind::Text, false},
                                                 {"status", Kind::Integer, false},
                                                 {"delayMs", Kind::Integer, false},
                                                 {"count", Kind::Integer, false},
                                                 {"share", Kind::Number, false}});
            !problem.isEmpty())
            return Reply::error(422, problem);
        FaultRule rule;
        rule.pattern = body.value(QStringLiteral("pattern")).toString();
        // Patterns without a leading '/' are relative to the API base.
        rule.regex = globToRegex(rule.pattern.startsWith(u'/') ? rule.pattern : QStringLiteral("/api/") + rule.pattern);
        rule.method = body.value(QStringLiteral("method")).toString().toUpper();
        if (body.contains(QStringLiteral("status"))) {
            rule.status = body.value(QStringLiteral("status")).toInt();
            if (*rule.status < 100 || *rule.status > 599)
                return Reply::error(422, QStringLiteral("status must be from 100 to 599."));
        }
        if (body.contains(QStringLiteral("body")))
            rule.body = body.value(QStringLiteral("body"));
        rule.delayMs = body.value(QStringLiteral("delayMs")).toInt(0);
        if (rule.delayMs < 0 || rule.delayMs > 600000)
            return Reply::error(422, QStringLiteral("delayMs must be from 0 to 600000."));
        if (!rule.status && rule.delayMs == 0)
            return Reply::error(422, QStringLiteral("A rule needs a status, a delayMs or both."));
        if (body.contains(QStringLiteral("count")) && body.contains(QStringLiteral("share")))
            return Reply::error(422, QStringLiteral("Give count or share, not both."));
        if (body.contains(QStringLiteral("count"))) {
            rule.remaining = body.value(QStringLiteral("count")).toInt();
            if (*rule.remaining < 1)
                return Reply::error(422, QStringLiteral("count must be at least 1."));
        }
        if (body.contains(QStringLiteral("share"))) {
            rule.share = body.value(QStringLiteral("share")).toDouble();
            if (*rule.share < 0 || *rule.share > 1)
                return Reply::error(422, QStringLiteral("share must be from 0 to 1."));
        }
        rule.id = nextFaultId_++;
        faultRules_.append(rule);
        return Reply::json(QJsonObject{{QStringLiteral("rule"), rule.toJson()}}, 201);
    });

    route("DELETE", QStringLiteral("/sandbox/faults/rules/(\\d{1,9})"), [this](const Request&, const QStringList& args) {
        const int id = args[0].toInt();
        if (faultRules_.removeIf([id](const FaultRule& r) { return r.id == id; }) == 0)
            return Reply::error(404, QStringLiteral("Rule %1 not found.").arg(id));
        return Reply::json(faultsJson());
    });

    // Realtime connections.
    route("GET", QStringLiteral("/sandbox/websockets"), [this](const Request&, const QStringList&) {
        return Reply::json(QJsonObject{{QStringLiteral("connections"), realtime_->connections()}});
    });

    route("GET", QStringLiteral("/sandbox/websockets/messages"), [this](const Request& req, const QStringList&) {
        return Reply::json(QJsonObject{{QStringLiteral("messages"), realtime_->messages(sinceParameter(req))},
                                       {QStringLiteral("lastSeq"), realtime_->lastMessageSeq()}});
    });

    route("DELETE", QStringLiteral("/sandbox/websockets/messages"), [this](const Request&, const QStringList&) {
        realtime_->clearMessages();
        return Reply::json(QJsonObject{{QStringLiteral("lastSeq"), realtime_->lastMessageSeq()}});
    });

    route("POST", QStringLiteral("/sandbox/websockets/close"), [this](const Request& req, const QStringList&) {
        QJsonObject body;
        if (auto bad = readOptionalObject(req, &body))
            return *bad;
        if (QString problem = checkFields(body, {{"code", Kind::Integer, false},
                                                 {"reason", Kind::Text, false},
                                                 {"abort", Kind::Boolean, false}});
            !problem.isEmpty())
            return Reply::error(422, problem);
        const int code = body.value(QStringLiteral("code")).toInt(4200);
        if (code < 1000 || code > 4999 || code == 1004 || code == 1005 || code == 1006 || code == 1015)
            return Reply::error(422, QStringLiteral("code %1 cannot be sent in a close frame.").arg(code));
        const int closed = realtime_->closeAll(code, body.value(QStringLiteral("reason")).toString(QStringLiteral("Closed by the sandbox")),
                                               body.value(QStringLiteral("abort")).toBool(false));
        return Reply::json(QJsonObject{{QStringLiteral("closed"), closed}});
    });

    // What clients sent.
    route("GET", QStringLiteral("/sandbox/requests"), [this](const Request& req, const QStringList&) {
        const qint64 since = sinceParameter(req);
        const QString pathGlob = req.query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
        const QRegularExpression pathFilter = globToRegex(pathGlob);
        QJsonArray out;
        for (const QJsonValue& v : std::as_const(requestLog_)) {
            const QJsonObject entry = v.toObject();
            if (entry.value(QStringLiteral("seq")).toInteger() <= since)
                continue;
            if (!pathGlob.isEmpty() && !pathFilter.match(entry.value(QStringLiteral("path")).toString()).hasMatch())
                continue;
            out.append(entry);
        }
        return Reply::json(QJsonObject{{QStringLiteral("requests"), out}, {QStringLiteral("lastSeq"), requestSeq_}});
    });

    route("DELETE", QStringLiteral("/sandbox/requests"), [this](const Request&, const QStringList&) {
        requestLog_ = QJsonArray();
        return Reply::json(QJsonObject{{QStringLiteral("lastSeq"), requestSeq_}});
    });

    // Tokens.
    route("GET", QStringLiteral("/sandbox/tokens"), [this](const Request&, const QStringList&) {
        return Reply::json(QJsonObject{{QStringLiteral("tokens"), tokens_.describe()}});
    });

    route("POST", QStringLiteral("/sandbox/tokens/expire"), [this](const Request& req, const QStringList&) {
        QJsonObject body;
        if (auto bad = readOptionalObject(req, &body))
            return *bad;
        if (QString problem = checkFields(body, {{"kind", Kind::Text, false}, {"userId", Kind::Integer, false}});
            !problem.isEmpty())
            return Reply::error(422, problem);
        const QString kind = body.value(QStringLiteral("kind")).toString(QStringLiteral("all"));
        if (kind != QLatin1String("access") && kind != QLatin1String("refresh") && kind != QLatin1String("all"))
            return Reply::error(422, QStringLiteral("kind must be access, refresh or all."));
        return Reply::json(QJsonObject{
            {QStringLiteral("expired"), tokens_.expire(kind, body.value(QStringLiteral("userId")).toInteger(0))}});
    });

    // Licences and their bots' models.
    route("GET", QStringLiteral("/sandbox/licenses"), [this](const Request&, const QStringList&) {
        QJsonArray out;
        for (const Licence& l : store_.licences()) {
            QJsonObject o = l.record;
            o.insert(QStringLiteral("models"), l.models);
            o.insert(QStringLiteral("modelsStatus"), l.modelsStatus);
            out.append(o);
        }
        return Reply::json(QJsonObject{{QStringLiteral("licenses"), out}});
    });

    route("PUT", QStringLiteral("/sandbox/licenses"), [this](const Request& req, const QStringList&) {
        QJsonObject body;
        if (auto bad = readJsonObject(req, &body))
            return *bad;
        if (!body.value(QStringLiteral("licenses")).isArray())
            return Reply::error(422, QStringLiteral("The licenses field must be a list."));
        QList<Licence> licences;
        for (const QJsonValue& v : body.value(QStringLiteral("licenses")).toArray()) {
            if (!v.isObject())
                return Reply::error(422, QStringLiteral("Every licence must be an object."));
            QJsonObject record = v.toObject();
            if (QString problem = checkFields(record, {{"modelsStatus", Kind::Integer, false}}); !problem.isEmpty())
                return Reply::error(422, problem);
            if (record.contains(QStringLiteral("models")) && !record.value(QStringLiteral("models")).isArray())
                return Reply::error(422, QStringLiteral("The models field must be a list."));
            Licence l;
            l.models = record.take(QStringLiteral("models")).toArray();
            l.modelsStatus = record.take(QStringLiteral("modelsStatus")).toInt(200);
            if (l.modelsStatus < 100 || l.modelsStatus > 599)
                return Reply::error(422, QStringLiteral("modelsStatus must be from 100 to 599."));
            l.record = record;
            licences.append(l);
        }
        store_.licences() = licences;
        return Reply::json(QJsonObject{{QStringLiteral("licenses"), licences.size()}});
    });

    // The update feed.
    const auto appcastJson = [this] {
        return QJsonObject{{QStringLiteral("version"), appcastVersion_.isEmpty() ? QJsonValue() : QJsonValue(appcastVersion_)},
                           {QStringLiteral("notes"), appcastNotes_},
                           {QStringLiteral("feedUrl"), baseUrl_ + QStringLiteral("/update.xml")}};
    };
    route("GET", QStringLiteral("/sandbox/appcast"),
          [appcastJson](const Request&, const QStringList&) { return Reply::json(appcastJson()); });

    route("PUT", QStringLiteral("/sandbox/appcast"), [this, appcastJson](const Request& req, const QStringList&) {
        QJsonObject body;
        if (auto bad = readJsonObject(req, &body))
            return *bad;
        if (!body.contains(QStringLiteral("version")))
            return Reply::error(422, QStringLiteral("The version field is required (null for no item)."));
        if (QString problem = checkFields(body, {{"version", Kind::Text, true}, {"notes", Kind::Text, false}});
            !problem.isEmpty())
            return Reply::error(422, problem);
        const QString version = body.value(QStringLiteral("version")).toString();
        static const QRegularExpression format(QStringLiteral("^[0-9A-Za-z][0-9A-Za-z.+-]{0,63}$"));
        if (!body.value(QStringLiteral("version")).isNull() && !format.match(version).hasMatch())
            return Reply::error(422, QStringLiteral("The version \"%1\" is not a version text.").arg(version));
        appcastVersion_ = version;
        appcastNotes_ = body.value(QStringLiteral("notes")).toString();
        appcastDate_ = QDateTime::currentSecsSinceEpoch();
        return Reply::json(appcastJson());
    });

    // Settings that tests change at run time.
    route("GET", QStringLiteral("/sandbox/config"),
          [this](const Request&, const QStringList&) { return Reply::json(configJson()); });

    route("PATCH", QStringLiteral("/sandbox/config"), [this](const Request& req, const QStringList&) {
        QJsonObject body;
        if (auto bad = readCheckedBody(req, &body, {{"accessTtl", Kind::Integer, false},
                                                    {"refreshTtl", Kind::Integer, false},
                                                    {"generateDelayMs", Kind::Integer, false},
                                                    {"activityTimeout", Kind::Integer, false},
                                                    {"pongTimeout", Kind::Integer, false}}))
            return *bad;
        const auto value = [&](const char* key, qint64 fallback) {
            return body.value(QLatin1String(key)).toInteger(fallback);
        };
        const qint64 accessTtl = value("accessTtl", config_.accessTtl);
        const qint64 refreshTtl = value("refreshTtl", config_.refreshTtl);
        const qint64 delay = value("generateDelayMs", config_.generateDelayMs);
        const qint64 activity = value("activityTimeout", realtime_->settings().activityTimeout);
        const qint64 pong = value("pongTimeout", realtime_->settings().pongTimeout);
        if (accessTtl < 1 || refreshTtl < 1 || delay < 0 || delay > 600000 || activity < 0 || activity > 86400
            || pong < 1 || pong > 86400)
            return Reply::error(422, QStringLiteral("TTLs and pongTimeout must be positive, activityTimeout and "
                                                    "generateDelayMs not negative."));
        config_.accessTtl = accessTtl;
        config_.refreshTtl = refreshTtl;
        config_.generateDelayMs = int(delay);
        realtime_->settings().activityTimeout = int(activity);
        realtime_->settings().pongTimeout = int(pong);
        return Reply::json(configJson());
    });
}

}  // namespace sandbox
