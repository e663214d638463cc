#include "chat_gpt/bots_repository.h"

#include <QJsonArray>
#include <QJsonObject>

#include "services/api/api_service.h"

namespace gpt {

QList<BotModel> orderModels(const QList<BotModel>& models) {
    QList<BotModel> ordered;
    ordered.reserve(models.size());
    for (const BotModel& m : models) {
        if (m.defaultModel)
            ordered.prepend(m);
        else
            ordered.append(m);
    }
    return ordered;
}

QList<BotModel> readModels(const QJsonValue& body, QByteArrayView text) {
    const QJsonValue items = body.toObject().value(QLatin1String("data")).toObject().value(QLatin1String("items"));
    QList<BotModel> models = core::Json<QList<BotModel>>{}.read(items);
    // The parsed body holds 1.0 as the integer 1; the text tells them apart.
    const QSet<QString> fractions = core::wholeNumbersWrittenAsFractions(text);
    if (fractions.isEmpty()) return models;
    const QJsonArray itemArray = items.toArray();
    for (qsizetype i = 0; i < models.size(); ++i) {
        const QString item = QStringLiteral("/data/items/%1/").arg(i);
        const QJsonObject object = itemArray.at(i).toObject();
        core::forEachField<BotModel>([&](const auto& fd) {
            if constexpr (std::is_same_v<std::decay_t<decltype(fd.conv)>, FloatOnly>) {
                if (fractions.contains(item + QLatin1String(fd.key)))
                    models[i].*(fd.member) = object.value(QLatin1String(fd.key)).toDouble();
            }
        });
    }
    return models;
}

BotsRepository::BotsRepository() : api_(std::make_unique<api::ApiService>()) {}

BotsRepository::BotsRepository(std::unique_ptr<api::ApiService> api) : api_(std::move(api)) {}

BotsRepository::~BotsRepository() = default;

QCoro::Task<QList<Bot>> BotsRepository::getBots() {
    const auto licences = co_await api_->getLicenses<LicenseData>();

    QList<Bot> candidates;
    for (const LicenseData& licence : licences.data.data) {
        if (!licence.app) continue;
        for (const LicenseApp& app : *licence.app) {
            if (app.type.value() != AppTypeTraits::msbot) continue;
            candidates.push_back(Bot{licence.licenseId.value_or(0), app.name.value_or(QString()), {}});
        }
    }

    QList<Bot> bots;
    for (const Bot& candidate : candidates) {
        try {
            const auto body = co_await api_->getBotModels(candidate.licenseId);
            const QList<BotModel> models = orderModels(readModels(body.data.value, body.data.text));
            if (models.isEmpty()) continue;
            Bot kept = candidate;
            kept.models = models;
            bots.push_back(std::move(kept));
        } catch (const std::exception&) {
            // This bot only; the others still count.
        }
    }
    co_return bots;
}

QCoro::Task<QString> BotsRepository::generateMessage(qint64 licenseId, BotModel model, QString question) {
    const QByteArray request = core::toJsonText(GenerateMessageRequest::forQuestion(model, question));
    const QString modelId = model.id.value_or(QString());
    const auto body = co_await api_->generateMessage(request, licenseId, modelId);
    const QJsonValue message =
        body.data.toObject().value(QLatin1String("data")).toObject().value(QLatin1String("responseMessage"));
    if (!message.isString()) throw core::DecodeError(QStringLiteral("the answer holds no data.responseMessage text"));
    co_return message.toString();
}

}  // namespace gpt
