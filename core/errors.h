#pragma once
// The failures of the system. Everything that can go wrong is raised as one
// of these; the one error handler at the top classifies them.

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <exception>
#include <optional>

namespace core {

// Captured where an error is made; printed by the error handler.
QString captureStackTrace(int skip = 1);

// The text of any failure, and its stack trace where one was captured.
QString describeError(std::exception_ptr error, QString* stackTrace = nullptr);

class AppError : public std::exception {
public:
    explicit AppError(QString text);
    const QString& text() const { return text_; }
    const QString& stackTrace() const { return stack_; }
    const char* what() const noexcept override { return utf8_.constData(); }

protected:
    void setText(QString text);

private:
    QString text_;
    QByteArray utf8_;
    QString stack_;
};

// A plain failure with a fixed text, e.g. "auth box open error".
class TextError : public AppError {
public:
    using AppError::AppError;
};

// A body that does not have the expected shape.
class DecodeError : public AppError {
public:
    using AppError::AppError;
};

struct RequestOptions {
    QByteArray method;
    QString baseUrl;
    QString path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString fullUrl() const { return baseUrl + path; }
};

struct HttpResponse {
    int statusCode = 0;
    QJsonValue body;  // decoded JSON, or the raw text as a string when it is not JSON
    QString finalUrl;
};

// A request that failed: a non-2xx answer, or no answer at all. Header values
// are never part of the text: they carry the tokens.
class TransportError : public AppError {
public:
    TransportError(RequestOptions options, std::optional<HttpResponse> response, QString reason);
    const RequestOptions& options() const { return options_; }
    const std::optional<HttpResponse>& response() const { return response_; }
    // The answer's status code, 0 when there was no answer.
    int status() const { return response_ ? response_->statusCode : 0; }
    const QString& reason() const { return reason_; }

private:
    RequestOptions options_;
    std::optional<HttpResponse> response_;
    QString reason_;
};

}  // namespace core
