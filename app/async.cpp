#include "app/async.h"

#include "app/start_app_wrapper.h"

namespace app {

namespace {
ErrorHandler& customHandler() {
    static ErrorHandler h;
    return h;
}
}  // namespace

void handleError(std::exception_ptr error) noexcept {
    try {
        if (auto& h = customHandler())
            h(error);
        else
            StartAppWrapper::asyncErrorWrapper(error);
    } catch (...) {
        // The handler itself never throws further.
    }
}

void setErrorHandler(ErrorHandler handler) { customHandler() = std::move(handler); }

}  // namespace app
