#pragma once
// The service registry: one process-wide map from a registered type to how its
// instance is obtained. Filled once at start-up, in a fixed order, for the
// build's environment.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string_view>
#include <typeindex>

#include "core/errors.h"

namespace app {

// The readable name of a registered type, e.g. "IWindowManager".
template <class T>
QString serviceTypeName() {
    std::string_view f = __PRETTY_FUNCTION__;
    const auto start = f.find("T = ") + 4;
    auto end = f.find_first_of(";]", start);
    std::string_view name = f.substr(start, end - start);
    if (const auto colon = name.rfind("::"); colon != std::string_view::npos) name = name.substr(colon + 2);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The environments an entry is made for; empty means every environment.
using Environments = QStringList;
inline const Environments kEveryEnvironment{};
Environments allEnvironments();

class Locator {
public:
    enum class Kind { Singleton, AwaitedSingleton, Factory };
    struct Entry {
        QString type;
        Kind kind;
        bool operator==(const Entry&) const = default;
    };

    explicit Locator(QString environment);

    // The process-wide registry.
    static Locator& instance();
    // Empties the process-wide registry for the given environment (tests only).
    static void resetInstance(const QString& environment);

    const QString& environment() const { return environment_; }
    // An entry is made when its set is empty or holds the current environment.
    bool admits(const Environments& environments) const;

    template <class T>
    void singleton(const Environments& envs, const std::function<std::shared_ptr<T>()>& make) {
        if (!admits(envs)) return;
        std::shared_ptr<T> instance = make();
        add<T>(Kind::Singleton, [instance] { return std::static_pointer_cast<void>(instance); });
    }

    // Runs `make` at once, waits for it, then registers its result as a singleton.
    template <class T>
    QCoro::Task<> awaitedSingleton(Environments envs, std::function<QCoro::Task<std::shared_ptr<T>>()> make) {
        if (!admits(envs)) co_return;
        std::shared_ptr<T> instance = co_await make();
        add<T>(Kind::AwaitedSingleton, [instance] { return std::static_pointer_cast<void>(instance); });
    }

    template <class T>
    void factory(const Environments& envs, std::function<std::shared_ptr<T>()> make) {
        if (!admits(envs)) return;
        add<T>(Kind::Factory, [make] { return std::static_pointer_cast<void>(make()); });
    }

    // A lookup of a type without an entry is a programming error.
    template <class T>
    std::shared_ptr<T> get() const {
        const auto it = entries_.constFind(std::type_index(typeid(T)));
        if (it == entries_.constEnd())
            throw core::TextError(serviceTypeName<T>() + QStringLiteral(" is not registered"));
        return std::static_pointer_cast<T>(it->obtain());
    }

    template <class T>
    bool isRegistered() const {
        return entries_.contains(std::type_index(typeid(T)));
    }

    // Entries in the order they were made.
    const QList<Entry>& entries() const { return order_; }

private:
    struct Slot {
        std::function<std::shared_ptr<void>()> obtain;
    };

    template <class T>
    void add(Kind kind, std::function<std::shared_ptr<void>()> obtain) {
        const std::type_index key(typeid(T));
        if (entries_.contains(key))
            throw core::TextError(serviceTypeName<T>() + QStringLiteral(" is already registered"));
        entries_.insert(key, Slot{std::move(obtain)});
        order_.push_back(Entry{serviceTypeName<T>(), kind});
    }

    QString environment_;
    QHash<std::type_index, Slot> entries_;
    QList<Entry> order_;
};

inline Locator& locator() { return Locator::instance(); }

}  // namespace app
