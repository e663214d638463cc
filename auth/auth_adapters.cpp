#include "auth/auth_adapters.h"

namespace auth {

using storage::BoxValue;
using storage::FieldKind;

namespace {

BoxValue optionalDateTime(const std::optional<QDateTime>& d) { return d ? BoxValue::fromDateTime(*d) : BoxValue(); }

}  // namespace

AuthDataAdapter::AuthDataAdapter()
    : FieldRecordAdapter(kTypeId, {{1, "cabinetUserId", FieldKind::Int, true},
                                   {2, "accessToken", FieldKind::String, true},
                                   {3, "accessTokenEndTime", FieldKind::DateTime},
                                   {4, "refreshToken", FieldKind::String, true},
                                   {5, "refreshTokenEndTime", FieldKind::DateTime},
                                   {6, "cabinetUserIsAdmin", FieldKind::Bool, true}}) {}

QList<BoxValue> AuthDataAdapter::encode(const AuthResponseData& r) const {
    return {BoxValue::fromInt(r.cabinetUserId),        BoxValue::fromString(r.accessToken),
            optionalDateTime(r.accessTokenEndTime),    BoxValue::fromString(r.refreshToken),
            optionalDateTime(r.refreshTokenEndTime),   BoxValue::fromBool(r.cabinetUserIsAdmin)};
}

AuthResponseData AuthDataAdapter::decode(const storage::FieldValues& f) const {
    AuthResponseData r;
    r.cabinetUserId = f.integer(0);
    r.accessToken = f.string(1);
    r.accessTokenEndTime = f.optDateTime(2);
    r.refreshToken = f.string(3);
    r.refreshTokenEndTime = f.optDateTime(4);
    r.cabinetUserIsAdmin = f.boolean(5);
    return r;
}

AuthFieldsDataAdapter::AuthFieldsDataAdapter()
    : FieldRecordAdapter(kTypeId, {{1, "email", FieldKind::String, true},
                                   {2, "password", FieldKind::String, true},
                                   {3, "appId", FieldKind::String, true}}) {}

QList<BoxValue> AuthFieldsDataAdapter::encode(const AuthRequest& r) const {
    return {BoxValue::fromString(r.email), BoxValue::fromString(r.password), BoxValue::fromString(r.appId)};
}

AuthRequest AuthFieldsDataAdapter::decode(const storage::FieldValues& f) const {
    AuthRequest r;
    r.email = f.string(0);
    r.password = f.string(1);
    r.appId = f.string(2);
    return r;
}

}  // namespace auth
