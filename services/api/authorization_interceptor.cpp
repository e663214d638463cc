#include "services/api/authorization_interceptor.h"

#include "app/interfaces/auth.h"
#include "app/locator.h"
#include "auth/auth_records.h"

namespace api {

bool AuthorizationInterceptor::onRequest(core::RequestOptions& options) const {
    if (isTokenOperation(options.path)) return true;
    const auto& token = app::locator().get<app::IAuthorizationRepository>()->authData().value();
    if (!token) return false;
    options.headers.removeIf([](const auto& h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
    options.headers.push_back({QByteArrayLiteral("Authorization"), token->accessToken.toUtf8()});
    return true;
}

}  // namespace api
