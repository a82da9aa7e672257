#pragma once
// Request logging of the LLM clients. Values of secret headers are masked, and the API
// key itself is replaced wherever it would appear in a logged line or an error text.
#include "zorvpilot/llm/llm_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace zorv::pilot {

using LlmHeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

class LlmRequestLog {
public:
    // Header names whose values are never shown: "x-api-key", "authorization",
    // "x-goog-api-key", and any name that contains "token", "password" or "secret".
    static const QStringList &defaultSecretHeaderNames();
    // A header is secret when its name, in lower case, contains one of the names given or
    // one of the default ones.
    static bool isSecretHeader(const QByteArray &name, const QStringList &secretNames = {});

    LlmRequestLog() = default;
    LlmRequestLog(bool enabled, QString apiKey, QStringList secretNames = {}, QString tag = QStringLiteral("LlmClient"))
        : _enabled(enabled), _apiKey(std::move(apiKey)), _secretNames(std::move(secretNames)), _tag(std::move(tag)) {}

    bool enabled() const { return _enabled; }
    // `text` with every occurrence of the API key, and of any start of it of 8 or more
    // characters (what a cut leaves of it), replaced by "***".
    QString scrub(QString text) const;
    // The error with the key replaced in its message, body and inner error.
    LlmError scrub(const LlmError &error) const;

    void request(const QByteArray &method, const QString &url, const LlmHeaderList &headers, const QByteArray &body) const;
    void response(const QString &url, int status, qint64 elapsedMs) const;
    void failure(const QString &url, const QString &error) const;
    // A line that goes out whether request logging is on or not (a retry notice, say).
    void line(const QString &text) const;

private:
    bool _enabled = false;
    QString _apiKey;
    QStringList _secretNames;
    QString _tag = QStringLiteral("LlmClient");
};

} // namespace zorv::pilot
