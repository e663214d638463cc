// The service's REST API, channel authorization, the update feed and the
// web pages the program links to.
#include "sandbox.h"

#include <QJsonDocument>

namespace sandbox {

namespace {

// FNV-1a: stable across runs, unlike qHash, so answers are deterministic.
quint32 stableHash(const QByteArray& bytes)
{
    quint32 h = 2166136261u;
    for (const char c : bytes) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    return h;
}

QString generateAnswer(const QJsonObject& model, const QString& question)
{
    static const char* const closings[] = {
        "Thank you for your patience! Let me know if there is anything else I can help with.",
        "I hope this helps. Feel free to write back if you have more questions.",
        "Our team is always happy to help, so do not hesitate to ask again.",
        "If the problem persists, please send us a screenshot and we will look into it.",
    };
    QString name = model.value(QStringLiteral("modelName")).toString();
    if (name.isEmpty())
        name = model.value(QStringLiteral("id")).toString();
    return QStringLiteral("[%1] You asked: %2\n%3")
        .arg(name, question.trimmed(), QString::fromUtf8(closings[stableHash(question.toUtf8()) % 4]));
}

QString validateGenerateRequest(const QJsonObject& body, QString* question)
{
    const QJsonArray chat = body.value(QStringLiteral("chat")).toArray();
    if (!body.value(QStringLiteral("chat")).isArray() || chat.isEmpty())
        return QStringLiteral("The chat field must be a non-empty list of messages.");
    for (const QJsonValue& entry : chat) {
        const QJsonObject m = entry.toObject();
        if (!m.value(QStringLiteral("role")).isString() || !m.value(QStringLiteral("content")).isString())
            return QStringLiteral("Every chat message needs a role and a content text.");
    }
    for (const char* key : {"temperature", "topP", "presencePenalty", "frequencyPenalty"}) {
        if (!body.value(QLatin1String(key)).isDouble())
            return QStringLiteral("The %1 field must be a number.").arg(QLatin1String(key));
    }
    if (!isInteger(body.value(QStringLiteral("maxLength"))))
        return QStringLiteral("The maxLength field must be an integer.");
    if (!body.value(QStringLiteral("stopSequences")).isString())
        return QStringLiteral("The stopSequences field must be a text.");
    *question = chat.last().toObject().value(QStringLiteral("content")).toString();
    if (question->trimmed().isEmpty())
        return QStringLiteral("The question must not be empty.");
    return {};
}

QString htmlPage(const QString& title, const QString& text)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body><h1>%1</h1><p>%2</p></body></html>\n")
        .arg(title.toHtmlEscaped(), text.toHtmlEscaped());
}

}  // namespace

void Sandbox::addApiRoutes()
{
    route("POST", QStringLiteral("/api/v1/tokens"), [this](const Request& req, const QStringList&) {
        QJsonObject body;
        if (auto bad = readJsonObject(req, &body))
            return *bad;
        for (const char* key : {"email", "password", "appId"}) {
            if (!body.value(QLatin1String(key)).isString())
                return Reply::error(422, QStringLiteral("The %1 field is required.").arg(QLatin1String(key)));
        }
        if (body.value(QStringLiteral("appId")).toString() != QLatin1String("webchat"))
            return Reply::error(422, QStringLiteral("The selected appId is invalid."));
        const QString email = body.value(QStringLiteral("email")).toString();
        const QString password = body.value(QStringLiteral("password")).toString();
        for (const Account& a : config_.accounts) {
            if (a.email.compare(email, Qt::CaseInsensitive) == 0 && a.password == password)
                return envelope(issueTokens(a));
        }
        return Reply::error(401, QStringLiteral("Wrong e-mail or password."));
    });

    route("POST", QStringLiteral("/api/v1/tokens/refresh"), [this](const Request& req, const QStringList&) {
        const QByteArray value = req.header("refresh");
        if (value.isEmpty())
            return Reply::error(401, QStringLiteral("The Refresh header is missing."));
        TokenInfo info;
        switch (tokens_.check(value, true, &info)) {
        case Tokens::State::Expired:
            return Reply::error(401, QStringLiteral("The refresh token has expired."));
        case Tokens::State::Revoked:
            return Reply::error(401, QStringLiteral("The refresh token has already been used."));
        case Tokens::State::Unknown:
            return Reply::error(401, QStringLiteral("The refresh token is not valid."));
        case Tokens::State::Valid:
            break;
        }
        const Account* who = account(info.userId);
        if (!who)
            return Reply::error(401, QStringLiteral("The refresh token is not valid."));
        tokens_.revoke(value);  // a refresh token is good for one use
        return envelope(issueTokens(*who));
    });

    route("GET", QStringLiteral("/api/v1/quickResponseLists"), [this](const Request& req, const QStringList&) {
        Reply failure;
        if (!authenticate(req, &failure))
            return failure;
        QJsonArray lists;
        for (const QuickList& list : store_.lists())
            lists.append(store_.listJson(list));
        return envelope(lists);
    });

    route("GET", QStringLiteral("/api/v1/quickResponseLists/(\\d{1,15})/quickResponses"),
          [this](const Request& req, const QStringList& args) {
              Reply failure;
              if (!authenticate(req, &failure))
                  return failure;
              const QuickList* list = store_.list(args[0].toLongLong());
              if (!list)
                  return Reply::error(404, QStringLiteral("Quick response list %1 not found.").arg(args[0]));
              QJsonArray responses;
              for (const Response& r : list->responses)
                  responses.append(store_.responseJson(*list, r));
              return envelope(responses);
          });

    route("GET", QStringLiteral("/api/v1/quickResponseLists/(\\d{1,15})/quickResponses/(\\d{1,15})"),
          [this](const Request& req, const QStringList& args) {
              Reply failure;
              if (!authenticate(req, &failure))
                  return failure;
              QuickList* list = store_.list(args[0].toLongLong());
              if (!list)
                  return Reply::error(404, QStringLiteral("Quick response list %1 not found.").arg(args[0]));
              const Response* r = Store::response(*list, args[1].toLongLong());
              if (!r)
                  return Reply::error(404, QStringLiteral("Quick response %1 not found.").arg(args[1]));
              return envelope(store_.responseJson(*list, *r));
          });

    route("GET", QStringLiteral("/api/v1/licenses"), [this](const Request& req, const QStringList&) {
        Reply failure;
        if (!authenticate(req, &failure))
            return failure;
        QJsonArray licences;
        for (const Licence& l : store_.licences())
            licences.append(l.record);
        return envelope(licences);
    });

    route("GET", QStringLiteral("/api/v1/licenses/(\\d{1,15})/apps/msbot/ai/models"),
          [this](const Request& req, const QStringList& args) {
              Reply failure;
              if (!authenticate(req, &failure))
                  return failure;
              const Licence* licence = store_.licence(args[0].toLongLong());
              if (!licence)
                  return Reply::error(404, QStringLiteral("License %1 not found.").arg(args[0]));
              if (!licence->hasBot())
                  return Reply::error(404, QStringLiteral("License %1 has no msbot app.").arg(args[0]));
              if (licence->modelsStatus != 200)
                  return Reply::error(licence->modelsStatus, QStringLiteral("The models are unavailable."));
              return envelope(QJsonObject{{QStringLiteral("items"), licence->models},
                                          {QStringLiteral("total"), licence->models.size()}});
          });

    route("POST", QStringLiteral("/api/v1/licenses/(\\d{1,15})/apps/msbot/ai/models/([^/]+)/generateMessage"),
          [this](const Request& req, const QStringList& args) {
              Reply failure;
              if (!authenticate(req, &failure))
                  return failure;
              const Licence* licence = store_.licence(args[0].toLongLong());
              if (!licence || !licence->hasBot())
                  return Reply::error(404, QStringLiteral("License %1 has no msbot app.").arg(args[0]));
              QJsonObject model;
              for (const QJsonValue& m : licence->models) {
                  if (m.toObject().value(QStringLiteral("id")).toString() == args[1])
                      model = m.toObject();
              }
              if (model.isEmpty())
                  return Reply::error(404, QStringLiteral("Model \"%1\" not found.").arg(args[1]));
              QJsonObject body;
              if (auto bad = readJsonObject(req, &body))
                  return *bad;
              QString question;
              if (const QString problem = validateGenerateRequest(body, &question); !problem.isEmpty())
                  return Reply::error(422, problem);
              QString answer = generateAnswer(model, question);
              const qint64 maxLength = body.value(QStringLiteral("maxLength")).toInteger();
              if (maxLength > 0)
                  answer.truncate(maxLength);
              Reply reply = envelope(QJsonObject{{QStringLiteral("responseMessage"), answer}});
              reply.delayMs = config_.generateDelayMs;
              return reply;
          });

    route("POST", QStringLiteral("/api/broadcasting/auth"), [this](const Request& req, const QStringList&) {
        Reply failure;
        const auto caller = authenticate(req, &failure);
        if (!caller)
            return failure;
        QString socketId, channel;
        if (req.header("content-type").toLower().contains("json")) {
            QJsonObject body;
            if (auto bad = readJsonObject(req, &body))
                return *bad;
            socketId = body.value(QStringLiteral("socket_id")).toString();
            channel = body.value(QStringLiteral("channel_name")).toString();
        } else {
            // Form encoding writes spaces as '+'.
            const QUrlQuery form(QString::fromUtf8(req.body).replace(u'+', QStringLiteral("%20")));
            socketId = form.queryItemValue(QStringLiteral("socket_id"), QUrl::FullyDecoded);
            channel = form.queryItemValue(QStringLiteral("channel_name"), QUrl::FullyDecoded);
        }
        if (socketId.isEmpty() || channel.isEmpty())
            return Reply::error(422, QStringLiteral("socket_id and channel_name are required."));
        static const QRegularExpression socketIdFormat(QStringLiteral("^\\d+\\.\\d+$"));
        if (!socketIdFormat.match(socketId).hasMatch())
            return Reply::error(422, QStringLiteral("Invalid socket_id \"%1\".").arg(socketId));
        if (channel != QStringLiteral("private-v1.users.%1").arg(caller->account.id))
            return Reply::error(403, QStringLiteral("You may not subscribe to %1.").arg(channel));
        return Reply::json(QJsonObject{{QStringLiteral("auth"), realtime_->signature(socketId, channel)}});
    });
}

void Sandbox::addPageRoutes()
{
    route("GET", QStringLiteral("/"), [this](const Request&, const QStringList&) { return Reply::json(readyInfo()); });

    route("GET", QStringLiteral("/update.xml"), [this](const Request&, const QStringList&) {
        return Reply::content(appcastXml(), "application/rss+xml; charset=utf-8");
    });

    route("GET", QStringLiteral("/downloads/"), [this](const Request&, const QStringList&) {
        const QString text = appcastVersion_.isEmpty()
            ? QStringLiteral("No version is published.")
            : QStringLiteral("The latest version is %1: zentaly_assistant-%1.tar.gz").arg(appcastVersion_);
        return Reply::content(htmlPage(QStringLiteral("Downloads"), text).toUtf8(), "text/html; charset=utf-8");
    });

    route("GET", QStringLiteral("/downloads/zentaly_assistant-([^/]+)\\.tar\\.gz"),
          [this](const Request&, const QStringList& args) {
              if (appcastVersion_.isEmpty() || args[0] != appcastVersion_)
                  return Reply::error(404, QStringLiteral("No download for version %1.").arg(args[0]));
              return Reply::content(
                  QStringLiteral("zentaly_assistant %1 (sandbox download)\n").arg(appcastVersion_).toUtf8(),
                  "application/octet-stream");
          });

    // Stand-ins for the web cabinet and the help pages the program opens.
    route("GET", QStringLiteral("/cabinet(/.*)?"), [](const Request& req, const QStringList&) {
        return Reply::content(htmlPage(QStringLiteral("Web cabinet"),
                                       QStringLiteral("The sandbox stands in for the web cabinet page %1.").arg(req.path))
                                  .toUtf8(),
                              "text/html; charset=utf-8");
    });
    route("GET", QStringLiteral("/help/bots"), [](const Request&, const QStringList&) {
        return Reply::content(htmlPage(QStringLiteral("Bots and neural networks"),
                                       QStringLiteral("Connect a bot with a trained model to ask it questions."))
                                  .toUtf8(),
                              "text/html; charset=utf-8");
    });
}

}  // namespace sandbox
