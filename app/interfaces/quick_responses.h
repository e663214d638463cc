#pragma once
// Quick-response cache stores and repository.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/notifier.h"

namespace qr {
struct QuickResponseCategoryData;
struct QuickResponseDetailedData;
struct QuickResponseTreeData;
struct DownloadProgress;
}  // namespace qr

namespace app {

class IQuickResponsesTreeStore {
public:
    virtual ~IQuickResponsesTreeStore() = default;
    virtual QCoro::Task<> init() = 0;
    virtual QCoro::Task<> write(qint64 key, QList<qr::QuickResponseCategoryData> lists) = 0;
    virtual QCoro::Task<std::optional<QList<qr::QuickResponseCategoryData>>> read(qint64 key) = 0;
    virtual QCoro::Task<> clear(qint64 key) = 0;
};

class IQuickResponseStore {
public:
    virtual ~IQuickResponseStore() = default;
    virtual QCoro::Task<> init() = 0;
    virtual QCoro::Task<> write(qint64 key, QList<qr::QuickResponseDetailedData> responses) = 0;
    virtual QCoro::Task<std::optional<QList<qr::QuickResponseDetailedData>>> read(qint64 key) = 0;
    virtual QCoro::Task<> clear(qint64 key) = 0;
};

}  // namespace app
