#pragma once
#include "core/errors.h"

namespace api {

// Runs before every request of every ApiService: adds the current access token
// as "Authorization", except on the token operations. Returns false when the
// request must not be sent (no current token).
class AuthorizationInterceptor {
public:
    bool onRequest(core::RequestOptions& options) const;
    // The two token operations go without an "Authorization" header.
    static bool isTokenOperation(const QString& path) { return path.contains(QLatin1String("tokens")); }
};

}  // namespace api
