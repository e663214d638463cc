#include "quick_responses/download_failure.h"

#include <QCoreApplication>

#include "core/errors.h"

namespace qr {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("DownloadFailure", text); }

template <class F>
bool inspect(std::exception_ptr error, F&& f) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const core::AppError& e) {
        return f(e);
    } catch (...) {
    }
    return false;
}

int statusOf(const core::AppError& e) {
    const auto* transport = dynamic_cast<const core::TransportError*>(&e);
    return transport ? transport->status() : 0;
}

}  // namespace

bool isOvertaken(std::exception_ptr error) {
    return inspect(error, [](const core::AppError& e) {
        return dynamic_cast<const core::TextError*>(&e) &&
               (e.text() == kSessionNotMatched || e.text() == kSessionNotMachedStart);
    });
}

bool isWorthRetrying(std::exception_ptr error) {
    return inspect(error, [](const core::AppError& e) {
        if (dynamic_cast<const core::DecodeError*>(&e)) return true;
        if (!dynamic_cast<const core::TransportError*>(&e)) return false;
        const int status = statusOf(e);
        return status == 0 || status >= 500;
    });
}

QString describeDownloadFailure(std::exception_ptr error) {
    QString text;
    inspect(error, [&text](const core::AppError& e) {
        if (dynamic_cast<const core::DecodeError*>(&e)) {
            text = tr("The quick responses could not be downloaded: the service sent an answer that cannot be read.");
            return true;
        }
        const auto* transport = dynamic_cast<const core::TransportError*>(&e);
        if (!transport) return false;
        const int status = statusOf(e);
        if (status == 0)
            text = tr("The quick responses could not be downloaded: the service cannot be reached. Check the "
                      "connection.");
        else if (status == 401 || status == 403)
            text = tr("The quick responses could not be downloaded: the service refused access (error %1).")
                       .arg(status);
        else
            text = tr("The quick responses could not be downloaded: the service answered with error %1.")
                       .arg(status);
        return true;
    });
    if (text.isEmpty()) text = tr("The quick responses could not be downloaded.");
    return text;
}

}  // namespace qr
