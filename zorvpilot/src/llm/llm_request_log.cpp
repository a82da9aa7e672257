#include "llm/llm_request_log.h"

#include "zorvline_shared/log_util.h"

namespace zorv::pilot {
namespace {
// Long request bodies (whole conversations) are cut in the log.
constexpr qsizetype kLoggedBodyLimit = 4000;
// The shortest start of the key that is taken for the key in a text cut short.
constexpr qsizetype kKeyPieceLength = 8;
} // namespace

const QStringList &LlmRequestLog::defaultSecretHeaderNames() {
    static const QStringList names{QStringLiteral("x-api-key"), QStringLiteral("authorization"),
                                   QStringLiteral("x-goog-api-key"), QStringLiteral("token"),
                                   QStringLiteral("password"), QStringLiteral("secret")};
    return names;
}

bool LlmRequestLog::isSecretHeader(const QByteArray &name, const QStringList &secretNames) {
    const QString lower = QString::fromLatin1(name).toLower();
    for (const QString &secret : defaultSecretHeaderNames())
        if (lower.contains(secret))
            return true;
    for (const QString &secret : secretNames)
        if (!secret.isEmpty() && lower.contains(secret.toLower()))
            return true;
    return false;
}

QString LlmRequestLog::scrub(QString text) const {
    // A key of a few characters would blot out ordinary words; such keys are not real ones.
    if (_apiKey.size() < 4)
        return text;
    text.replace(_apiKey, QStringLiteral("***"));
    if (_apiKey.size() <= kKeyPieceLength)
        return text;
    // A text cut short may end inside the key: its first characters are replaced too, from
    // kKeyPieceLength on, wherever they stand.
    const QStringView head = QStringView(_apiKey).first(kKeyPieceLength);
    for (qsizetype at = text.indexOf(head); at >= 0; at = text.indexOf(head, at + 3)) {
        qsizetype length = kKeyPieceLength;
        while (length < _apiKey.size() && at + length < text.size() && text.at(at + length) == _apiKey.at(length))
            ++length;
        text.replace(at, length, QStringLiteral("***"));
    }
    return text;
}

LlmError LlmRequestLog::scrub(const LlmError &error) const {
    switch (error.kind()) {
    case LlmError::Kind::Authentication:
        return LlmError::authentication(error.statusCode().value_or(0), scrub(error.responseBody()), scrub(error.message()));
    case LlmError::Kind::Provider:
        return LlmError::provider(scrub(error.message()), scrub(error.responseBody()));
    case LlmError::Kind::Http:
        break;
    }
    if (error.httpFailure() == LlmError::HttpFailure::BadResponse)
        return LlmError::badResponse(error.statusCode().value_or(0), scrub(error.responseBody()), scrub(error.message()));
    return LlmError::request(error.httpFailure(), scrub(error.message()), scrub(error.innerError()));
}

void LlmRequestLog::request(const QByteArray &method, const QString &url, const LlmHeaderList &headers,
                            const QByteArray &body) const {
    if (!_enabled)
        return;
    QStringList shown;
    for (const auto &[name, value] : headers) {
        const bool secret = isSecretHeader(name, _secretNames);
        shown.append(QString::fromLatin1(name) + QStringLiteral(": ") +
                     (secret ? QStringLiteral("***") : QString::fromUtf8(value)));
    }
    // Scrubbed before the cut, so that no piece of the key is left at the cut.
    QString bodyText = scrub(QString::fromUtf8(body)).left(kLoggedBodyLimit);
    if (body.size() > kLoggedBodyLimit)
        bodyText += QStringLiteral("...(%1 bytes)").arg(body.size());
    line(QStringLiteral("request %1 %2").arg(QString::fromLatin1(method), url));
    line(QStringLiteral("headers: ") + shown.join(QStringLiteral(", ")));
    line(QStringLiteral("body: ") + bodyText);
}

void LlmRequestLog::response(const QString &url, int status, qint64 elapsedMs) const {
    if (_enabled)
        line(QStringLiteral("response %1 from %2 after %3 ms").arg(status).arg(url).arg(elapsedMs));
}

void LlmRequestLog::failure(const QString &url, const QString &error) const {
    if (_enabled)
        line(QStringLiteral("request to %1 failed: %2").arg(url, error));
}

void LlmRequestLog::line(const QString &text) const {
    LogUtil::print(u'[' + _tag + QStringLiteral("] ") + scrub(text));
}

} // namespace zorv::pilot
