#pragma once
// The host's platform services, as the application module sees them. The host
// registers one implementation of each under its stable name; tests register
// fakes. Qt only: the module and the host both include these headers.

#include <QList>
#include <QString>
#include <memory>

namespace platform {

class PlatformService {
public:
    virtual ~PlatformService() = default;
    virtual QString serviceName() const = 0;
};

// Name -> service, in registration order.
class PlatformRegistry {
public:
    void registerService(std::shared_ptr<PlatformService> service) {
        const QString name = service->serviceName();
        for (auto& s : services_) {
            if (s->serviceName() == name) {
                s = std::move(service);
                return;
            }
        }
        services_.push_back(std::move(service));
    }

    std::shared_ptr<PlatformService> find(const QString& name) const {
        for (const auto& s : services_)
            if (s->serviceName() == name) return s;
        return nullptr;
    }

    // The service registered under T::kName, or null.
    template <class T>
    std::shared_ptr<T> get() const {
        return std::dynamic_pointer_cast<T>(find(QString::fromLatin1(T::kName)));
    }

    QList<QString> names() const {
        QList<QString> out;
        for (const auto& s : services_) out.push_back(s->serviceName());
        return out;
    }

private:
    QList<std::shared_ptr<PlatformService>> services_;
};

}  // namespace platform
