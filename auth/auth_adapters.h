#pragma once
// How the two sign-in records are kept in their boxes.

#include "auth/auth_records.h"
#include "storage/type_adapter.h"

namespace auth {

class AuthDataAdapter : public storage::FieldRecordAdapter<AuthResponseData> {
public:
    static constexpr int kTypeId = 1;
    AuthDataAdapter();

protected:
    QList<storage::BoxValue> encode(const AuthResponseData& r) const override;
    AuthResponseData decode(const storage::FieldValues& f) const override;
};

class AuthFieldsDataAdapter : public storage::FieldRecordAdapter<AuthRequest> {
public:
    static constexpr int kTypeId = 107;
    AuthFieldsDataAdapter();

protected:
    QList<storage::BoxValue> encode(const AuthRequest& r) const override;
    AuthRequest decode(const storage::FieldValues& f) const override;
};

}  // namespace auth
