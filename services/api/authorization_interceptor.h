#pragma once
#include "core/errors.h"

namespace api {

// Runs before every request of every ApiService: adds the current access token
// as "Authorization", except on the token operations. Returns false when the
// request must not be sent (no current token).
class AuthorizationInterceptor {
public:
    bool onRequest(core::RequestOptions& options) const;
};

}  // namespace api
