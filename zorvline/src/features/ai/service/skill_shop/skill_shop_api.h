#pragma once
// The client of the maker's skill shop: lists and searches its skills page by page and
// downloads files. Every operation uses a fresh HTTP client for one request. The signed-in
// session's "Authorization" goes to the shop's origin only (also across redirects, which
// must stay on https) and is never logged; a download streams into the save path under a
// size cap, from https only.
#include "features/ai/service/skill_shop/skill_shop_records.h"
#include "zorvline_shared/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

namespace zorv {

enum class SkillShopFailureKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancel,
    connectionError,
    unknown
};
// "connectionTimeout", "badResponse", ...
QString skillShopFailureKindName(SkillShopFailureKind kind);

// A failure of the HTTP client: time-outs, certificates, a status outside 200 to 299,
// cancellation, connection errors and the rest.
class SkillShopHttpError : public std::runtime_error {
public:
    SkillShopHttpError(SkillShopFailureKind kind, QString message, int status = 0, QByteArray body = {});
    SkillShopFailureKind kind;
    QString message;
    int status;      // 0 without a response
    QByteArray body; // the response body as it came
    // The body as JSON when it is JSON.
    std::optional<Json> jsonBody() const;
};

// The errors the client raises itself; their text starts with "Exception: ".
class SkillShopError : public std::runtime_error {
public:
    explicit SkillShopError(const QString &message);
    QString text() const { return QString::fromUtf8(what()); }
};

class SkillShopApi {
public:
    static constexpr int kPageSize = 20;
    static constexpr std::int64_t kMaxDownloadBytes = std::int64_t(100) << 20;
    struct Timeouts {
        std::chrono::milliseconds connect{15000};
        std::chrono::milliseconds receive{30000};
    };
    // The time-outs of every client (tests shorten them).
    static Timeouts &timeouts();
    // The largest body a download takes (tests lower it).
    static std::int64_t &maxDownloadBytes();

    // The shop's base address: the update server's HTTPS origin and "/api".
    static QString baseUrl();

    static QCoro::Task<SkillShopPageResult> querySkills(std::optional<QString> keyword, int page);
    static QCoro::Task<SkillShopPageResult> searchSkills(QString keyword, int page);
    // Streams the body into the save path (its folders made, a file there replaced once the
    // whole body is in); https only. Progress is reported only when the length is known.
    static QCoro::Task<QString> downloadSkill(QString url, QString savePath,
                                              std::function<void(double)> onProgress = {});
};

} // namespace zorv
