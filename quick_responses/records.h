#pragma once
// The operator's quick responses: lists ("categories"), responses and sections.

#include <QList>
#include <QString>
#include <optional>

#include "core/record.h"

namespace qr {

struct Parent {
    qint64 id = 0;
    QString name;

    ASSISTANT_RECORD(Parent)
    static auto fields() { return std::tuple{core::field("id", &Parent::id), core::field("name", &Parent::name)}; }
};

}  // namespace qr
// Records hold no pointers into themselves: lists may move them as raw memory.
Q_DECLARE_TYPEINFO(qr::Parent, Q_RELOCATABLE_TYPE);
namespace qr {

struct QuickResponseDetailedData {
    qint64 id = 0;
    QString name;
    qint64 sort = -1;
    std::optional<qint64> parentId;
    std::optional<Parent> parent;
    std::optional<QString> text;
    std::optional<QString> keywords;
    bool enableAI = false;
    std::optional<QString> path;
    std::optional<QList<QuickResponseDetailedData>> children;
    std::optional<qint64> parentCategoryId;

    ASSISTANT_RECORD(QuickResponseDetailedData)
    static auto fields() {
        using D = QuickResponseDetailedData;
        return std::tuple{core::field("id", &D::id),
                          core::field("name", "name", &D::name, core::OrDefault<QString>{QString()}),
                          core::field("sort", "sort", &D::sort, core::OrDefault<qint64>{-1}),
                          core::field("parentId", &D::parentId),
                          core::field("parent", &D::parent),
                          core::field("text", &D::text),
                          core::field("keywords", &D::keywords),
                          core::field("enableAI", "enableAI", &D::enableAI, core::OrDefault<bool>{false}),
                          core::field("path", &D::path),
                          core::field("children", &D::children),
                          core::field("parentCategoryId", &D::parentCategoryId)};
    }
};

}  // namespace qr
// Records hold no pointers into themselves: lists may move them as raw memory.
Q_DECLARE_TYPEINFO(qr::QuickResponseDetailedData, Q_RELOCATABLE_TYPE);
namespace qr {

struct QuickResponseCategoryData {
    qint64 id = 0;
    std::optional<QString> name;
    std::optional<qint64> sort;
    std::optional<QString> permission;
    std::optional<QList<QuickResponseDetailedData>> children;

    ASSISTANT_RECORD(QuickResponseCategoryData)
    static auto fields() {
        using D = QuickResponseCategoryData;
        return std::tuple{core::field("id", &D::id), core::field("name", &D::name), core::field("sort", &D::sort),
                          core::field("permission", &D::permission), core::field("children", &D::children)};
    }
};

}  // namespace qr
// Records hold no pointers into themselves: lists may move them as raw memory.
Q_DECLARE_TYPEINFO(qr::QuickResponseCategoryData, Q_RELOCATABLE_TYPE);
namespace qr {

struct QuickResponseTreeData {
    QList<QuickResponseCategoryData> categories;

    ASSISTANT_RECORD(QuickResponseTreeData)
    static auto fields() { return std::tuple{core::field("categories", &QuickResponseTreeData::categories)}; }
};

// Progress of a full download; all zero before any download started.
struct DownloadProgress {
    int categoriesTotal = 0;
    int categoriesDone = 0;
    int quickResponsesTotal = 0;
    int quickResponsesDone = 0;

    ASSISTANT_RECORD(DownloadProgress)
    static auto fields() {
        using D = DownloadProgress;
        return std::tuple{core::field("categoriesTotal", &D::categoriesTotal),
                          core::field("categoriesDone", &D::categoriesDone),
                          core::field("quickResponsesTotal", &D::quickResponsesTotal),
                          core::field("quickResponsesDone", &D::quickResponsesDone)};
    }
};

}  // namespace qr
