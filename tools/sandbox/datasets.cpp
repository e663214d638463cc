// The demo data set and the generated large one.
#include "store.h"

#include <QRandomGenerator>
#include <QStringList>

namespace sandbox {

namespace {

struct Item {
    qint64 id;
    const char* name;
    std::optional<qint64> parent;
    std::optional<const char*> text;
    const char* keywords = nullptr;
    bool enableAI = false;
};

QuickList makeList(qint64 id, const char* name, int sort, const char* permission,
                   std::initializer_list<Item> items)
{
    QuickList list;
    list.id = id;
    list.name = QString::fromUtf8(name);
    list.sort = sort;
    list.permission = QString::fromUtf8(permission);
    int order = 0;
    for (const Item& item : items) {
        Response r;
        r.id = item.id;
        r.name = QString::fromUtf8(item.name);
        r.sort = ++order;
        r.parentId = item.parent;
        if (item.text)
            r.text = QString::fromUtf8(*item.text);
        if (item.keywords)
            r.keywords = QString::fromUtf8(item.keywords);
        r.enableAI = item.enableAI;
        list.responses.append(r);
    }
    for (Response& r : list.responses) {
        if (!r.parentId)
            continue;
        for (const Response& other : list.responses) {
            if (other.id == *r.parentId)
                r.parentName = other.name;
        }
    }
    return list;
}

QJsonObject model(const char* id, const char* name, bool isDefault, double temperature,
                  int maxLength, const char* language)
{
    return QJsonObject{
        {QStringLiteral("id"), QString::fromUtf8(id)},
        {QStringLiteral("baseModel"), QStringLiteral("base-large")},
        {QStringLiteral("temperature"), temperature},
        {QStringLiteral("topP"), QJsonValue()},
        {QStringLiteral("presencePenalty"), 0.5},
        {QStringLiteral("frequencyPenalty"), 0.5},
        {QStringLiteral("maxLength"), maxLength},
        {QStringLiteral("defaultModel"), isDefault},
        {QStringLiteral("stopSequences"), QJsonValue()},
        {QStringLiteral("modelName"), QString::fromUtf8(name)},
        {QStringLiteral("modelDescription"),
         QStringLiteral("Trained on the company's help articles and past conversations.")},
        {QStringLiteral("language"), QString::fromUtf8(language)},
        {QStringLiteral("trainingStatus"), QStringLiteral("trained")},
    };
}

Licence licence(qint64 id, const char* name, bool owner, int statusId, const char* status,
                QJsonValue apps, QJsonArray models = {})
{
    Licence l;
    l.record = QJsonObject{
        {QStringLiteral("licenseId"), id},
        {QStringLiteral("licenseTo"), 1767225600},
        {QStringLiteral("licenseName"), QString::fromUtf8(name)},
        {QStringLiteral("meOwner"), owner},
        {QStringLiteral("status"),
         QJsonObject{{QStringLiteral("id"), statusId}, {QStringLiteral("code"), QString::fromUtf8(status)}}},
        {QStringLiteral("app"), apps},
    };
    l.models = models;
    return l;
}

QJsonObject app(const char* name, const char* type)
{
    return QJsonObject{{QStringLiteral("name"), QString::fromUtf8(name)},
                       {QStringLiteral("type"), QString::fromUtf8(type)}};
}

QList<Licence> demoLicences()
{
    return {
        licence(1001, "Zentaly Support", true, 1, "paid",
                QJsonArray{app("Website chat", "webchat"), app("Support bot", "msbot"),
                           app("Sales bot", "msbot")},
                QJsonArray{model("sales-writer", "Sales writer", false, 0.9, 400, "en"),
                           model("support-assistant", "Support assistant", true, 0.3, 500, "en"),
                           model("short-answers", "Short answers", false, 0.2, 120, "en")}),
        // A bot without models: the program leaves it out.
        licence(1002, "Zentaly Marketing", false, 2, "success",
                QJsonArray{app("FAQ bot", "msbot"), app("Mobile app", "mobileapp")}),
        licence(1003, "CRM connector", false, 3, "run", QJsonArray{app("CRM", "bitrix")}),
        licence(1004, "Trial", false, 4, "failed", QJsonValue()),
    };
}

const char* kCustoms =
    "Parcels shipped to the European Union may be subject to import VAT and customs duties.\n"
    "\n"
    "- Orders up to 150 EUR: only VAT is charged, and it is already included in your total.\n"
    "- Orders above 150 EUR: the carrier collects customs duties on delivery.\n"
    "- Gifts and returns: please mark the parcel accordingly so that no duties are charged twice.\n"
    "\n"
    "If the carrier asks you for a payment that you did not expect, please send us a photo of the "
    "notice and we will check it with the customs broker within one business day.";

const char* kRefunds =
    "Our refund policy in short:\n"
    "1. You can return any item within 30 days of delivery.\n"
    "2. The item must be unused and in its original packaging.\n"
    "3. Start the return from the Orders page: choose the order, then \"Return items\".\n"
    "4. Print the prepaid label and drop the parcel at any pickup point.\n"
    "5. As soon as the parcel reaches our warehouse, we inspect it (usually within 2 days).\n"
    "6. The refund goes back to the original payment method.\n"
    "7. Card refunds take 3 to 5 business days to appear on your statement.\n"
    "8. Bank transfers can take up to 10 business days.\n"
    "\n"
    "Shipping costs are refunded only when the item arrived damaged or was not what you ordered.\n"
    "If anything is unclear, reply to this message and we will guide you through every step.";

const char* kRuRefund =
    "Вернуть деньги можно в течение 14 дней после получения заказа.\n"
    "1. Откройте раздел «Заказы» и выберите нужный заказ.\n"
    "2. Нажмите «Оформить возврат» и укажите причину.\n"
    "3. Передайте посылку курьеру или в пункт выдачи.\n"
    "\n"
    "Деньги поступят на карту в течение 5 рабочих дней после того, как мы получим товар.";

}  // namespace

Dataset demoDataset()
{
    Dataset data;
    data.lists = {
        makeList(1, "Greetings", 1, "edit",
                 {
                     {101, "Hello", {}, "Hello! Thank you for contacting Zentaly support. How can I help you today?",
                      "hello, hi, greeting", true},
                     {102, "Good morning", {}, "Good morning! I hope you are having a great day. What can I do for you?"},
                     {103, "Returning customer", {},
                      "Welcome back! It's good to hear from you again.\n"
                      "Let me open your previous conversation so that we can continue where we left off."},
                     {104, "Goodbye", {},
                      "Thank you for reaching out. If you have any other questions, just write to us here. "
                      "Have a wonderful day!",
                      "bye, thanks"},
                 }),
        makeList(2, "Orders and delivery", 2, "edit",
                 {
                     {201, "Delivery", {}, {}},
                     {202, "International shipping", 201, {}},
                     {203, "European Union", 202, {}},
                     {204, "Customs and duties", 203, kCustoms, "customs, duties, vat", true},
                     {205, "Delivery times", 203,
                      "Delivery to EU countries takes 3 to 7 business days after the order has been shipped."},
                     {206, "Tracking a parcel abroad", 202,
                      "Use the tracking number from your shipping e-mail on the carrier's website. "
                      "Abroad, the status may not change for 2 or 3 days while the parcel clears customs."},
                     {207, "Standard delivery", 201,
                      "Standard delivery takes 2 to 4 business days and is free for orders above 50 EUR."},
                     {208, "Express delivery", 201,
                      "Express delivery arrives the next business day when you order before 2 p.m."},
                     {209, "Order status", {},
                      "Could you please send me your order number? I will check its status right away.",
                      "order, status, where"},
                     {210, "Refunds and returns", {}, kRefunds, "refund, return, money back", true},
                     // A response without text, and one whose text is empty.
                     {211, "Follow-up needed", {}, {}},
                     {212, "Blank template", {}, ""},
                 }),
        makeList(3, "Respostas rápidas", 3, "edit",
                 {
                     {301, "Saudação", {}, "Olá! Obrigado por entrar em contato com o suporte da Zentaly. Como posso ajudar?",
                      "olá, oi"},
                     {302, "Pagamentos", {}, {}},
                     {303, "Boleto bancário", 302,
                      "O boleto pode levar até 3 dias úteis para ser compensado.\n"
                      "Assim que o pagamento for confirmado, enviaremos um e-mail."},
                     {304, "Cartão de crédito", 302,
                      "Aceitamos cartões de crédito das principais bandeiras, com parcelamento em até 12 vezes."},
                     {305, "Despedida", {}, "Obrigado pelo contato! Tenha um ótimo dia."},
                 }),
        makeList(4, "Быстрые ответы", 4, "edit",
                 {
                     {401, "Приветствие", {}, "Здравствуйте! Спасибо, что обратились в поддержку Zentaly. Чем могу помочь?",
                      "привет, здравствуйте"},
                     {402, "Оплата", {}, {}},
                     {403, "Счёт для юрлица", 402,
                      "Мы выставим счёт в течение рабочего дня.\n"
                      "Пожалуйста, пришлите реквизиты компании: название, ИНН и юридический адрес."},
                     {404, "Возврат средств", 402, kRuRefund, "возврат, деньги", true},
                     {405, "Прощание", {}, "Спасибо за обращение! Хорошего дня."},
                 }),
        // A list without responses.
        makeList(5, "Archive", 5, "view", {}),
    };
    data.licences = demoLicences();
    return data;
}

Dataset largeDataset(int count, quint32 seed)
{
    static const QStringList words[] = {
        QString::fromUtf8("order delivery refund payment account password invoice discount parcel "
                          "warranty support subscription address courier receipt exchange size colour")
            .split(u' '),
        QString::fromUtf8("pedido entrega reembolso pagamento conta senha fatura desconto pacote "
                          "garantia suporte assinatura endereço entregador recibo troca tamanho cor")
            .split(u' '),
        QString::fromUtf8("заказ доставка возврат оплата аккаунт пароль счёт скидка посылка "
                          "гарантия поддержка подписка адрес курьер чек обмен размер цвет")
            .split(u' '),
    };
    QRandomGenerator rng(seed);
    auto pick = [&](const QStringList& pool) { return pool.at(int(rng.bounded(quint32(pool.size())))); };
    auto phrase = [&](const QStringList& pool, int n) {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << pick(pool);
        QString s = out.join(u' ');
        s[0] = s[0].toUpper();
        return s;
    };

    Dataset data;
    const int listCount = std::clamp(count / 250 + 1, 1, 100);
    qint64 nextId = 1000;
    for (int i = 0; i < listCount; ++i) {
        QuickList list;
        list.id = i + 1;
        list.name = QStringLiteral("%1 %2").arg(phrase(words[i % 3], 2)).arg(i + 1);
        list.sort = i + 1;
        list.permission = QStringLiteral("edit");
        data.lists.append(list);
    }
    // Sections of each list with their depth (1 = top level), for nesting up to three deep.
    QList<QList<QPair<qint64, int>>> sections(listCount);
    for (int n = 0; n < count; ++n) {
        const int li = int(rng.bounded(quint32(listCount)));
        QuickList& list = data.lists[li];
        const QStringList& pool = words[li % 3];
        Response r;
        r.id = nextId++;
        r.sort = int(list.responses.size()) + 1;
        int depth = 1;
        if (!sections[li].isEmpty() && rng.bounded(10u) < 6) {
            const auto& [parentId, parentDepth] = sections[li].at(int(rng.bounded(quint32(sections[li].size()))));
            r.parentId = parentId;
            depth = parentDepth + 1;
            for (const Response& other : list.responses) {
                if (other.id == parentId)
                    r.parentName = other.name;
            }
        }
        r.name = QStringLiteral("%1 %2").arg(phrase(pool, 1 + int(rng.bounded(3u)))).arg(r.id);
        if (depth < 4 && rng.bounded(100u) < 12) {
            sections[li].append({r.id, depth});  // a section: no text of its own
        } else {
            QStringList sentences;
            const int sentenceCount = 1 + int(rng.bounded(6u));
            for (int s = 0; s < sentenceCount; ++s)
                sentences << phrase(pool, 4 + int(rng.bounded(8u))) + u'.';
            r.text = sentences.join(rng.bounded(3u) == 0 ? u'\n' : u' ');
            if (rng.bounded(4u) == 0)
                r.keywords = phrase(pool, 2).toLower();
            r.enableAI = rng.bounded(5u) == 0;
        }
        list.responses.append(r);
    }
    data.licences = demoLicences();
    return data;
}

std::optional<Dataset> makeDataset(const QString& specifier, quint32 seed, QString* error)
{
    if (specifier == QLatin1String("demo"))
        return demoDataset();
    if (specifier.startsWith(QLatin1String("large:"))) {
        bool ok = false;
        const int n = specifier.mid(6).toInt(&ok);
        if (ok && n >= 0 && n <= 1000000)
            return largeDataset(n, seed);
    }
    *error = QStringLiteral("unknown data set \"%1\": use demo or large:N (0 <= N <= 1000000)").arg(specifier);
    return std::nullopt;
}

}  // namespace sandbox
