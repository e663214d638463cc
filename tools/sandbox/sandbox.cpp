#include "sandbox.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QLocale>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>
#include <QXmlStreamWriter>

#include <cmath>
#include <cstdio>

namespace sandbox {

namespace {

constexpr int kRequestLogSize = 5000;
constexpr int kLoggedBodyBytes = 64 * 1024;

QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Connect: return QStringLiteral("CONNECT");
    case QHttpServerRequest::Method::Trace: return QStringLiteral("TRACE");
    default: break;
    }
    return QStringLiteral("UNKNOWN");
}

bool isSecretHeader(const QByteArray& name)
{
    static const QList<QByteArray> secret{"authorization", "refresh", "cookie", "set-cookie",
                                          "proxy-authorization", "x-api-key", "x-auth-token"};
    return secret.contains(name);
}

QJsonValue redact(const QJsonValue& value)
{
    static const QStringList secret{QStringLiteral("password"), QStringLiteral("accesstoken"),
                                    QStringLiteral("refreshtoken"), QStringLiteral("token"),
                                    QStringLiteral("secret"), QStringLiteral("auth")};
    if (value.isObject()) {
        QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            it.value() = secret.contains(it.key().toLower()) && !it.value().isNull()
                ? QJsonValue(QStringLiteral("<redacted>"))
                : redact(it.value());
        }
        return o;
    }
    if (value.isArray()) {
        QJsonArray a = value.toArray();
        for (auto it = a.begin(); it != a.end(); ++it)
            *it = redact(*it);
        return a;
    }
    return value;
}

QJsonValue loggedBody(const Request& request)
{
    if (request.body.isEmpty())
        return QJsonValue();
    const QByteArray type = request.header("content-type").toLower();
    if (request.body.size() <= kLoggedBodyBytes) {
        if (type.contains("application/x-www-form-urlencoded")) {
            QJsonObject form;
            const QUrlQuery q(QString::fromUtf8(request.body).replace(u'+', QStringLiteral("%20")));
            for (const auto& [k, v] : q.queryItems(QUrl::FullyDecoded))
                form.insert(k, v);
            return redact(form);
        }
        const QJsonDocument doc = QJsonDocument::fromJson(request.body);
        if (!doc.isNull())
            return redact(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
    }
    return QJsonObject{{QStringLiteral("bytes"), request.body.size()}};
}

}  // namespace

Reply Reply::json(const QJsonValue& value, int status)
{
    Reply r;
    r.status = status;
    r.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return r;
}

Reply Reply::error(int status, const QString& message)
{
    return json(QJsonObject{{QStringLiteral("success"), false},
                            {QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), message}}}},
                status);
}

Reply Reply::content(QByteArray body, QByteArray contentType, int status)
{
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

Reply envelope(const QJsonValue& data)
{
    return Reply::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), data}});
}

std::optional<Reply> readJsonObject(const Request& request, QJsonObject* out)
{
    if (request.body.trimmed().isEmpty())
        return Reply::error(400, QStringLiteral("The request body must be a JSON object."));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError)
        return Reply::error(400, QStringLiteral("Malformed JSON: %1 at offset %2.")
                                     .arg(error.errorString())
                                     .arg(error.offset));
    if (!doc.isObject())
        return Reply::error(400, QStringLiteral("The request body must be a JSON object."));
    *out = doc.object();
    return std::nullopt;
}

bool isInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    return d == std::floor(d) && std::abs(d) < 9.0e15;
}

QRegularExpression globToRegex(const QString& glob)
{
    // '*' matches anything, '/' included; everything else is literal.
    QStringList parts = glob.split(u'*');
    for (QString& part : parts)
        part = QRegularExpression::escape(part);
    return QRegularExpression(u'^' + parts.join(QStringLiteral(".*")) + u'$');
}

QJsonObject FaultRule::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("pattern"), pattern},
                  {QStringLiteral("method"), method.isEmpty() ? QJsonValue() : QJsonValue(method)},
                  {QStringLiteral("status"), status ? QJsonValue(*status) : QJsonValue()},
                  {QStringLiteral("delayMs"), delayMs},
                  {QStringLiteral("count"), remaining ? QJsonValue(*remaining) : QJsonValue()},
                  {QStringLiteral("share"), share ? QJsonValue(*share) : QJsonValue()},
                  {QStringLiteral("hits"), hits}};
    if (body)
        o.insert(QStringLiteral("body"), *body);
    return o;
}

Sandbox::Sandbox(Config config, QObject* parent)
    : QAbstractHttpServer(parent), config_(std::move(config)), faultRng_(config_.seed)
{
    appcastVersion_ = config_.appcastVersion;
    appcastDate_ = QDateTime::currentSecsSinceEpoch();
    addApiRoutes();
    addPageRoutes();
    addAdminRoutes();
}

bool Sandbox::start(QString* error)
{
    auto data = makeDataset(config_.dataset, config_.seed, error);
    if (!data)
        return false;
    store_.load(std::move(*data));

    std::optional<QSslConfiguration> tls;
    if (!config_.tlsCert.isEmpty() || !config_.tlsKey.isEmpty()) {
        QFile certFile(config_.tlsCert), keyFile(config_.tlsKey);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read --tls-cert and --tls-key (both are needed)");
            return false;
        }
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        const QByteArray keyPem = keyFile.readAll();
        QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
        if (chain.isEmpty() || key.isNull()) {
            *error = QStringLiteral("--tls-cert must hold a PEM certificate and --tls-key a PEM RSA or EC key");
            return false;
        }
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificateChain(chain);
        conf.setPrivateKey(key);
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls = conf;
        sslSetup(conf);
    }

    const quint16 port = listen(QHostAddress::LocalHost, config_.httpPort);
    if (port == 0) {
        *error = QStringLiteral("cannot listen on HTTP port %1").arg(config_.httpPort);
        return false;
    }
    httpPort_ = port;
    baseUrl_ = QStringLiteral("%1://127.0.0.1:%2").arg(tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port);

    realtime_ = new RealtimeServer({config_.appKey, config_.appSecret, config_.activityTimeout, config_.pongTimeout},
                                   this);
    return realtime_->listen(config_.wsPort, tls, error);
}

QJsonObject Sandbox::readyInfo() const
{
    const Account& demo = config_.accounts.first();
    const bool tls = baseUrl_.startsWith(QLatin1String("https"));
    return QJsonObject{
        {QStringLiteral("ready"), true},
        {QStringLiteral("apiBaseUrl"), apiBase()},
        {QStringLiteral("httpPort"), httpPort_},
        {QStringLiteral("realtimeHost"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("realtimePort"), realtime_->port()},
        {QStringLiteral("realtimeTls"), tls},
        {QStringLiteral("appKey"), config_.appKey},
        {QStringLiteral("feedUrl"), baseUrl_ + QStringLiteral("/update.xml")},
        {QStringLiteral("adminBaseUrl"), baseUrl_ + QStringLiteral("/sandbox/")},
        {QStringLiteral("cabinetUrl"), baseUrl_ + QStringLiteral("/cabinet/")},
        {QStringLiteral("helpUrl"), baseUrl_ + QStringLiteral("/help/bots")},
        {QStringLiteral("email"), demo.email},
        {QStringLiteral("password"), demo.password},
        {QStringLiteral("userId"), demo.id},
    };
}

void Sandbox::route(const char* method, const QString& pattern, Handler handler)
{
    routes_.append({QString::fromLatin1(method), QRegularExpression(u'^' + pattern + u'$'), std::move(handler)});
}

Reply Sandbox::dispatch(const Request& request)
{
    const bool admin = request.path.startsWith(QLatin1String("/sandbox/"));
    if (admin && !request.peer.isLoopback())
        return Reply::error(403, QStringLiteral("The admin API answers only loopback clients."));
    bool pathKnown = false;
    for (const Route& r : routes_) {
        const QRegularExpressionMatch m = r.pattern.match(request.path);
        if (!m.hasMatch())
            continue;
        pathKnown = true;
        if (r.method == request.method)
            return r.handler(request, m.capturedTexts().mid(1));
    }
    if (pathKnown)
        return Reply::error(405, QStringLiteral("Method %1 is not allowed for %2.").arg(request.method, request.path));
    return Reply::error(404, QStringLiteral("No route for %1 %2.").arg(request.method, request.path));
}

std::optional<FaultRule> Sandbox::matchFault(const Request& request)
{
    for (int i = 0; i < faultRules_.size(); ++i) {
        FaultRule& rule = faultRules_[i];
        if ((!rule.method.isEmpty() && rule.method != request.method) || !rule.regex.match(request.path).hasMatch())
            continue;
        if (rule.share && faultRng_.generateDouble() >= *rule.share)
            continue;
        ++rule.hits;
        const FaultRule applied = rule;
        if (rule.remaining && --*rule.remaining == 0)
            faultRules_.removeAt(i);
        return applied;
    }
    return std::nullopt;
}

bool Sandbox::handleRequest(const QHttpServerRequest& http, QTcpSocket* socket)
{
    Request request;
    request.method = methodName(http.method());
    request.path = http.url().path();
    request.query = http.query();
    for (const auto& [name, value] : http.headers()) {
        QByteArray& slot = request.headers[name.toLower()];
        slot = slot.isEmpty() ? value : slot + ", " + value;
    }
    request.body = http.body();
    request.peer = http.remoteAddress();

    const bool admin = request.path.startsWith(QLatin1String("/sandbox/"));
    // As the request came, before the handler uses or revokes a token.
    const QJsonObject tokens = admin ? QJsonObject() : describeTokens(request);
    std::optional<FaultRule> fault;
    if (!admin && request.body.size() <= config_.maxBodyBytes)
        fault = matchFault(request);
    Reply reply;
    if (request.body.size() > config_.maxBodyBytes) {
        reply = Reply::error(413, QStringLiteral("The request body is larger than %1 bytes.").arg(config_.maxBodyBytes));
    } else if (fault && fault->status) {
        const int status = *fault->status;
        if (!fault->body)
            reply = Reply::error(status, QStringLiteral("Injected fault %1: status %2.").arg(fault->id).arg(status));
        else if (fault->body->isString())  // sent as it is, e.g. to fake a broken body
            reply = Reply::content(fault->body->toString().toUtf8(), "application/json", status);
        else if (fault->body->isObject() || fault->body->isArray())
            reply = Reply::json(*fault->body, status);
        else
            reply = Reply::content(QJsonDocument(QJsonArray{*fault->body}).toJson(QJsonDocument::Compact).mid(1).chopped(1),
                                   "application/json", status);
    } else {
        reply = dispatch(request);
    }
    if (!admin) {
        reply.delayMs += latencyMs_ + (fault ? fault->delayMs : 0);
        logRequest(request, reply, fault ? &*fault : nullptr, tokens);
    }
    if (config_.verbose)
        std::fprintf(stderr, "[sandbox] %s %s -> %d\n", qPrintable(request.method), qPrintable(request.path),
                     reply.status);
    write(http, socket, reply);
    return true;
}

void Sandbox::missingHandler(const QHttpServerRequest& http, QTcpSocket* socket)
{
    write(http, socket, Reply::error(404, QStringLiteral("Not found.")));
}

void Sandbox::write(const QHttpServerRequest& http, QTcpSocket* socket, const Reply& reply)
{
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(http, socket));
    const QPointer<QTcpSocket> alive(socket);
    auto send = [responder, alive, reply] {
        // The client may have gone while the answer was delayed.
        if (!alive || alive->state() != QAbstractSocket::ConnectedState)
            return;
        responder->writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
        responder->writeHeader("Content-Type", reply.contentType);
        responder->writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        responder->writeBody(reply.body);
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, send);
    else
        send();
}

QJsonObject Sandbox::describeTokens(const Request& request) const
{
    // Which token a request carried, by serial number, instead of its value.
    QJsonObject tokens;
    for (const auto& [header, refresh] : {std::pair{"authorization", false}, std::pair{"refresh", true}}) {
        const QByteArray value = request.header(header);
        if (value.isEmpty())
            continue;
        TokenInfo info;
        const Tokens::State state = tokens_.check(value, refresh, &info);
        QJsonObject o{{QStringLiteral("state"), Tokens::stateName(state)}};
        if (state != Tokens::State::Unknown) {
            o.insert(QStringLiteral("serial"), info.serial);
            o.insert(QStringLiteral("userId"), info.userId);
        }
        tokens.insert(QString::fromLatin1(header), o);
    }
    return tokens;
}

void Sandbox::logRequest(const Request& request, const Reply& reply, const FaultRule* fault, const QJsonObject& tokens)
{
    QJsonObject headers;
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
        headers.insert(QString::fromLatin1(it.key()),
                       isSecretHeader(it.key()) ? QStringLiteral("<redacted>") : QString::fromUtf8(it.value()));
    }
    QJsonObject entry{
        {QStringLiteral("seq"), ++requestSeq_},
        {QStringLiteral("time"), QDateTime::currentMSecsSinceEpoch()},
        {QStringLiteral("method"), request.method},
        {QStringLiteral("path"), request.path},
        {QStringLiteral("query"), request.query.toString(QUrl::FullyDecoded)},
        {QStringLiteral("headers"), headers},
        {QStringLiteral("body"), loggedBody(request)},
        {QStringLiteral("status"), reply.status},
        {QStringLiteral("fault"), fault ? QJsonValue(fault->id) : QJsonValue()},
    };
    entry.insert(QStringLiteral("tokens"), tokens);
    requestLog_.append(entry);
    while (requestLog_.size() > kRequestLogSize)
        requestLog_.removeFirst();
}

std::optional<Sandbox::Caller> Sandbox::authenticate(const Request& request, Reply* failure) const
{
    const QByteArray value = request.header("authorization");
    if (value.isEmpty()) {
        *failure = Reply::error(401, QStringLiteral("Unauthenticated: the Authorization header is missing."));
        return std::nullopt;
    }
    TokenInfo info;
    const Tokens::State state = tokens_.check(value, false, &info);
    const Account* who = state == Tokens::State::Valid ? account(info.userId) : nullptr;
    if (state == Tokens::State::Expired) {
        *failure = Reply::error(401, QStringLiteral("Unauthenticated: the access token has expired."));
        return std::nullopt;
    }
    if (!who) {
        *failure = Reply::error(401, QStringLiteral("Unauthenticated: the access token is not valid."));
        return std::nullopt;
    }
    return Caller{*who, info};
}

const Account* Sandbox::account(qint64 id) const
{
    for (const Account& a : config_.accounts) {
        if (a.id == id)
            return &a;
    }
    return nullptr;
}

QJsonObject Sandbox::issueTokens(const Account& account)
{
    const QByteArray access = tokens_.issue(false, account.id, config_.accessTtl);
    const QByteArray refresh = tokens_.issue(true, account.id, config_.refreshTtl);
    TokenInfo a, r;
    tokens_.check(access, false, &a);
    tokens_.check(refresh, true, &r);
    return QJsonObject{
        {QStringLiteral("cabinetUserId"), account.id},
        {QStringLiteral("accessToken"), QString::fromLatin1(access)},
        {QStringLiteral("accessTokenEndTime"), a.expiresAtMs / 1000},
        {QStringLiteral("refreshToken"), QString::fromLatin1(refresh)},
        {QStringLiteral("refreshTokenEndTime"), r.expiresAtMs / 1000},
        {QStringLiteral("cabinetUserIsAdmin"), account.admin},
    };
}

int Sandbox::emitChange(const QString& type, const QuickList& list, const Response* response)
{
    const QString event = response ? QStringLiteral("quickResponse") : QStringLiteral("quickResponseList");
    QJsonObject record{{QStringLiteral("type"), type},
                       {QStringLiteral("quickResponseList"), store_.listJson(list)}};
    if (response)
        record.insert(QStringLiteral("quickResponse"), store_.responseJson(list, *response));
    const QJsonValue licenceId = store_.licences().isEmpty() ? QJsonValue() : QJsonValue(store_.licences().first().id());
    int delivered = 0;
    for (const Account& a : config_.accounts) {
        const QJsonObject meta{{QStringLiteral("type"), event},
                               {QStringLiteral("licenseId"), licenceId},
                               {QStringLiteral("messengerType"), QStringLiteral("webchat")},
                               {QStringLiteral("companyId"), 1},
                               {QStringLiteral("userId"), QString::number(a.id)}};
        const QJsonObject envelope{
            {QStringLiteral("payload"),
             QJsonObject{{QStringLiteral("data"), QJsonArray{record}}, {QStringLiteral("meta"), meta}}},
            {QStringLiteral("queue"), QStringLiteral("quick-responses")}};
        delivered += realtime_->broadcast(QStringLiteral("private-v1.users.%1").arg(a.id), event,
                                          QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact)));
    }
    return delivered;
}

QByteArray Sandbox::appcastXml() const
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    const QString ns = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("rss"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    xml.writeNamespace(ns, QStringLiteral("sparkle"));
    xml.writeStartElement(QStringLiteral("channel"));
    xml.writeTextElement(QStringLiteral("title"), QStringLiteral("zentaly_assistant updates"));
    xml.writeTextElement(QStringLiteral("link"), baseUrl_ + QStringLiteral("/update.xml"));
    xml.writeTextElement(QStringLiteral("description"), QStringLiteral("Versions of zentaly_assistant"));
    xml.writeTextElement(QStringLiteral("language"), QStringLiteral("en"));
    if (!appcastVersion_.isEmpty()) {
        const QString file = QStringLiteral("zentaly_assistant-%1.tar.gz").arg(appcastVersion_);
        const QByteArray download = QStringLiteral("zentaly_assistant %1 (sandbox download)\n").arg(appcastVersion_).toUtf8();
        xml.writeStartElement(QStringLiteral("item"));
        xml.writeTextElement(QStringLiteral("title"), QStringLiteral("Version %1").arg(appcastVersion_));
        xml.writeTextElement(QStringLiteral("link"), baseUrl_ + QStringLiteral("/downloads/"));
        xml.writeTextElement(ns, QStringLiteral("version"), appcastVersion_);
        xml.writeTextElement(ns, QStringLiteral("shortVersionString"), appcastVersion_);
        xml.writeTextElement(QStringLiteral("description"), appcastNotes_);
        xml.writeTextElement(QStringLiteral("pubDate"),
                             QLocale::c().toString(QDateTime::fromSecsSinceEpoch(appcastDate_, Qt::UTC),
                                                   QStringLiteral("ddd, dd MMM yyyy hh:mm:ss +0000")));
        xml.writeEmptyElement(QStringLiteral("enclosure"));
        xml.writeAttribute(QStringLiteral("url"), baseUrl_ + QStringLiteral("/downloads/") + file);
        xml.writeAttribute(ns, QStringLiteral("version"), appcastVersion_);
        xml.writeAttribute(ns, QStringLiteral("shortVersionString"), appcastVersion_);
        xml.writeAttribute(QStringLiteral("length"), QString::number(download.size()));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("application/octet-stream"));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

void Sandbox::resetFaults()
{
    latencyMs_ = 0;
    faultRules_.clear();
    realtime_->setAnswerPings(true);
    QString ignored;
    realtime_->setRefusing(false, &ignored);
}

QJsonObject Sandbox::faultsJson() const
{
    QJsonArray rules;
    for (const FaultRule& rule : faultRules_)
        rules.append(rule.toJson());
    return QJsonObject{{QStringLiteral("latencyMs"), latencyMs_},
                       {QStringLiteral("answerPings"), realtime_->answerPings()},
                       {QStringLiteral("refuseWebsockets"), realtime_->refusing()},
                       {QStringLiteral("rules"), rules}};
}

QJsonObject Sandbox::configJson() const
{
    return QJsonObject{{QStringLiteral("accessTtl"), config_.accessTtl},
                       {QStringLiteral("refreshTtl"), config_.refreshTtl},
                       {QStringLiteral("generateDelayMs"), config_.generateDelayMs},
                       {QStringLiteral("activityTimeout"), realtime_->settings().activityTimeout},
                       {QStringLiteral("pongTimeout"), realtime_->settings().pongTimeout},
                       {QStringLiteral("maxBodyBytes"), config_.maxBodyBytes}};
}

}  // namespace sandbox
