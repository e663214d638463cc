#include "core/errors.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace core {

QString captureStackTrace(int skip) {
    void* frames[48];
    const int n = backtrace(frames, 48);
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, n), &std::free);
    if (!symbols) return QStringLiteral("<no stack trace>");
    QString out;
    int line = 0;
    for (int i = skip + 1; i < n; ++i) {
        QString entry = QString::fromLocal8Bit(symbols.get()[i]);
        // "module(mangled+0x12) [0x...]": show the demangled name where there is one.
        const qsizetype open = entry.indexOf(QLatin1Char('('));
        const qsizetype plus = entry.indexOf(QLatin1Char('+'), open);
        if (open >= 0 && plus > open + 1) {
            const QByteArray mangled = entry.mid(open + 1, plus - open - 1).toLatin1();
            int status = 0;
            std::unique_ptr<char, decltype(&std::free)> name(
                abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status), &std::free);
            if (status == 0 && name) entry = QString::fromLatin1(name.get());
        }
        out += QStringLiteral("#%1 %2\n").arg(line++).arg(entry);
    }
    return out.trimmed();
}

QString describeError(std::exception_ptr error, QString* stackTrace) {
    const QString none = QStringLiteral("<no stack trace>");
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        if (stackTrace) *stackTrace = e.stackTrace();
        return e.text();
    } catch (const std::exception& e) {
        if (stackTrace) *stackTrace = none;
        return QString::fromUtf8(e.what());
    } catch (...) {
        if (stackTrace) *stackTrace = none;
        return QStringLiteral("Unknown error");
    }
}

AppError::AppError(QString text) : stack_(captureStackTrace(2)) { setText(std::move(text)); }

void AppError::setText(QString text) {
    text_ = std::move(text);
    utf8_ = text_.toUtf8();
}

static QString describe(const RequestOptions& o, const std::optional<HttpResponse>& r, const QString& reason) {
    QString s = QStringLiteral("TransportError: %1 %2").arg(QString::fromLatin1(o.method), o.fullUrl());
    if (r) s += QStringLiteral(" -> %1").arg(r->statusCode);
    if (!reason.isEmpty()) s += QStringLiteral(" (%1)").arg(reason);
    return s;
}

TransportError::TransportError(RequestOptions options, std::optional<HttpResponse> response, QString reason)
    : AppError(describe(options, response, reason)),
      options_(std::move(options)),
      response_(std::move(response)),
      reason_(std::move(reason)) {}

}  // namespace core
