#pragma once
// Sign-in records. Their printed forms carry secrets: never log them.

#include <QDateTime>
#include <QString>
#include <optional>

#include "core/record.h"
#include "services/api/time_stamp_to_date_time.h"

namespace auth {

struct AuthRequest {
    QString email;
    QString password;
    QString appId = QStringLiteral("webchat");

    ASSISTANT_RECORD(AuthRequest)
    static auto fields() {
        return std::tuple{core::field("email", &AuthRequest::email), core::field("password", &AuthRequest::password),
                          core::field("appId", &AuthRequest::appId)};
    }
};

struct AuthResponseData {
    qint64 cabinetUserId = 0;
    QString accessToken;
    std::optional<QDateTime> accessTokenEndTime;
    QString refreshToken;
    std::optional<QDateTime> refreshTokenEndTime;
    bool cabinetUserIsAdmin = false;

    ASSISTANT_RECORD(AuthResponseData)
    static auto fields() {
        using D = AuthResponseData;
        return std::tuple{
            core::field("cabinetUserId", &D::cabinetUserId),
            core::field("accessToken", &D::accessToken),
            core::field("accessTokenEndTime", "accessTokenEndTime", &D::accessTokenEndTime, api::TimeStampToDateTime{}),
            core::field("refreshToken", &D::refreshToken),
            core::field("refreshTokenEndTime", "refreshTokenEndTime", &D::refreshTokenEndTime, api::TimeStampToDateTime{}),
            core::field("cabinetUserIsAdmin", &D::cabinetUserIsAdmin)};
    }
};

}  // namespace auth
