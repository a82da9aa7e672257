/*
 * Talks to the skill shop over HTTP: reads pages of skills and downloads a package to a file. The
 * list calls go through skillShopPage, which fetches a body into memory and hands it to
 * skillShopReadPage. downloadSkill gives skillShopFetch a sink that writes chunks to a temporary
 * file and renames it to the save path at the end. skillShopFetch follows redirects itself and
 * turns timeouts, sink exceptions and network errors into thrown exceptions. Both routes log a
 * failure and then rethrow it. Timeouts and the download cap are process-wide values reached by
 * reference.
 */
#include "features/ai/service/skill_shop/skill_shop_api.h"

#include "features/account/service/user_service.h"
#include "core/version/app_version_service.h"
#include "zorvline_client/authentication_key_manager.h"
#include "zorvline_client/session_manager.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/tls_back_end.h"
#include "zorvline_shared/http_handles.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv {

namespace {

// Ten redirects are followed, which makes eleven requests at most; a redirect in the eleventh
// answer fails.
constexpr int kSkillShopMaxRedirects = 10;
// A list answer is small; a larger one is refused rather than held.
constexpr std::int64_t kSkillShopMaxListBytes = std::int64_t(16) << 20;

const QString kSkillShopTag = QStringLiteral("[SkillShopApi] ");


bool skillShopSameOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QStringLiteral("https") ? 443 : 80) ==
               b.port(b.scheme() == QStringLiteral("https") ? 443 : 80);
}

// Errors where the peer, a proxy or the network could not be reached or dropped out. Certificate,
// timeout and cancel errors are sorted out before this is asked.
bool skillShopIsConnectionError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

// The signed-in session's header value, empty without one. Never logged.
QCoro::Task<QByteArray> skillShopAuthorization() {
    const std::shared_ptr<SessionManager> session = userCacheService().getCurrentSessionManager();
    // Without a session or key the result is empty, and the request then goes out with no
    // Authorization header instead of failing.
    if (!session)
        co_return QByteArray();
    const std::optional<QString> key = co_await session->keyManager().get();
    if (!key || key->isEmpty())
        co_return QByteArray();
    co_return AuthenticationKeyManager::basicAuthorization(*key);
}

// What a request hands to its caller while the body arrives.
struct SkillShopSink {
    // Called once the success (non-redirect) success headers are in; may throw to stop.
    std::function<void(QNetworkReply *)> onHeaders;
    // When set, the chunks of a 2xx answer go here and skip both the body buffer and bodyLimit, so
    // the sink has to enforce its own cap. Bodies of other answers are still buffered.
    std::function<void(const QByteArray &)> onChunk;
};

struct SkillShopFetched {
    // Stays 0 when no HTTP status was received.
    int status = 0;
    QByteArray body; // only when no sink took the chunks
};

// GET with the shop's header on its origin only, following redirects by hand on https.
QCoro::Task<SkillShopFetched> skillShopFetch(QUrl url, QByteArray authorization, SkillShopSink sink,
                                             std::int64_t bodyLimit) {
    const QUrl shop(SkillShopApi::baseUrl());
    const HttpClientHandle http = newHttpClient();
    // Each pass is one request with its own reply, timers and state; a redirect changes url and
    // starts the next pass.
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(url);
        // Automatic following would skip the https test and the per-origin choice of the
        // Authorization header made on each pass.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Decided anew on each hop, so a redirect from the shop to another host does not carry the
        // key along.
        if (!authorization.isEmpty() && skillShopSameOrigin(url, shop))
            request.setRawHeader("Authorization", authorization);
        // An HTTPS request loads the TLS back end: the first time, on the pool.
        co_await loadTlsBackEndAsideFor(url);
        HttpReplyHandle reply(http->get(request));

        enum class Stop { none, connectTimeout, receiveTimeout, sinkFailed, tooLarge };
        Stop stop = Stop::none;
        std::exception_ptr sinkError;
        bool headersSeen = false;
        bool success = false;
        QByteArray body;
        // The first reason wins. abort() can emit further signals at once, and those must not
        // replace the reason already stored.
        auto halt = [&](Stop why) {
            if (stop == Stop::none)
                stop = why;
            reply->abort();
        };
        auto status = [&] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
        // Takes whatever has arrived. It runs on readyRead and once more after the end, and does
        // nothing once a stop reason is set.
        auto drain = [&] {
            if (stop != Stop::none || !reply->isOpen())
                return;
            const QByteArray chunk = reply->readAll();
            if (chunk.isEmpty())
                return;
            // Tested before appending, so the buffer never grows past bodyLimit. With the 16 MB
            // list limit, 15 MB held plus a 2 MB chunk stops the request.
            if (std::int64_t(body.size()) + chunk.size() > bodyLimit && !(success && sink.onChunk)) {
                halt(Stop::tooLarge);
                return;
            }
            if (success && sink.onChunk) {
                // An exception must not travel through Qt's signal delivery, so it is stored, the
                // reply is aborted, and it is rethrown after the wait.
                try {
                    sink.onChunk(chunk);
                } catch (...) {
                    sinkError = std::current_exception();
                    halt(Stop::sinkFailed);
                }
                return;
            }
            body.append(chunk);
        };
        QTimer connectTimer, receiveTimer;
        connectTimer.setSingleShot(true);
        receiveTimer.setSingleShot(true);
        // Kept so that the handlers can be disconnected by hand: they capture this pass's locals
        // by reference.
        std::vector<QMetaObject::Connection> handlers;
        handlers.push_back(QObject::connect(&connectTimer, &QTimer::timeout, reply.get(), [&] { halt(Stop::connectTimeout); }));
        handlers.push_back(QObject::connect(&receiveTimer, &QTimer::timeout, reply.get(), [&] { halt(Stop::receiveTimeout); }));
        handlers.push_back(QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
            // The connect timer thus covers everything up to the first response headers, not only
            // the TCP connection.
            connectTimer.stop();
            receiveTimer.start(SkillShopApi::timeouts().receive);
            // The signal may come more than once; the status and the sink's header call are
            // settled on the first.
            if (headersSeen)
                return;
            headersSeen = true;
            const int code = status();
            // Decided before the first chunk is handled, since drain uses it to choose between the
            // sink and the buffer.
            success = code >= 200 && code <= 299;
            if (success && sink.onHeaders) {
                try {
                    sink.onHeaders(reply.get());
                } catch (...) {
                    sinkError = std::current_exception();
                    halt(Stop::sinkFailed);
                }
            }
        }));
        handlers.push_back(QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
            // Restarted with every arrival, so it limits silence and not the whole transfer: a
            // slow but steady download does not run into it.
            receiveTimer.start(SkillShopApi::timeouts().receive);
            drain();
        }));
        connectTimer.start(SkillShopApi::timeouts().connect);
        co_await qCoro(reply.get()).waitForFinished();
        connectTimer.stop();
        receiveTimer.stop();
        // Picks up bytes that were still unread when the reply finished.
        drain();
        for (const QMetaObject::Connection &handler : handlers)
            QObject::disconnect(handler);

        // Looked at before the reply's own error, because abort() leaves OperationCanceledError
        // there and a timeout would otherwise be reported as cancel.
        switch (stop) {
        case Stop::connectTimeout:
            throw SkillShopHttpError(SkillShopFailureKind::connectionTimeout, QStringLiteral("连接超时"));
        case Stop::receiveTimeout:
            throw SkillShopHttpError(SkillShopFailureKind::receiveTimeout, QStringLiteral("接收超时"), status());
        case Stop::sinkFailed:
            std::rethrow_exception(sinkError);
        case Stop::tooLarge:
            throw SkillShopError(QStringLiteral("响应超过大小上限"));
        case Stop::none:
            break;
        }
        const int code = status();
        // A 3xx answer without Location is not followed and ends as badResponse below.
        if (code >= 300 && code <= 399 && reply->hasRawHeader("Location")) {
            const QUrl next = url.resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
            if (next.scheme() != QStringLiteral("https"))
                throw SkillShopError(QStringLiteral("只能重定向到 https 地址"));
            if (hop >= kSkillShopMaxRedirects)
                throw SkillShopHttpError(SkillShopFailureKind::unknown, QStringLiteral("重定向次数过多"), code);
            url = next;
            continue;
        }
        // Status 0 means no HTTP answer, which the network errors below describe better. The body
        // goes along so that jsonBody can read the server's explanation.
        if (code != 0 && (code < 200 || code > 299))
            throw SkillShopHttpError(SkillShopFailureKind::badResponse, reply->errorString(), code, body);
        // Reached with a 2xx status too: a connection lost in mid-body must fail here and not pass
        // for a complete answer.
        const QNetworkReply::NetworkError error = reply->error();
        if (error == QNetworkReply::OperationCanceledError)
            throw SkillShopHttpError(SkillShopFailureKind::cancel, reply->errorString());
        if (error == QNetworkReply::SslHandshakeFailedError)
            throw SkillShopHttpError(SkillShopFailureKind::badCertificate, reply->errorString());
        if (error == QNetworkReply::TimeoutError)
            throw SkillShopHttpError(SkillShopFailureKind::receiveTimeout, reply->errorString());
        if (skillShopIsConnectionError(error))
            throw SkillShopHttpError(SkillShopFailureKind::connectionError, reply->errorString());
        if (error != QNetworkReply::NoError)
            throw SkillShopHttpError(SkillShopFailureKind::unknown, reply->errorString(), code);
        co_return SkillShopFetched{code, body};
    }
}

QUrl skillShopEndpoint(const QString &path, const std::optional<QString> &keyword, int page) {
    QUrl url(SkillShopApi::baseUrl() + path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("page_size"), QString::number(SkillShopApi::kPageSize));
    // Encoded beforehand because QUrlQuery leaves "+" as it is, which servers often read as a
    // space: "a+b" is sent as "a%2Bb" and "a&b" as "a%26b". An empty keyword sends no parameter.
    if (keyword && !keyword->isEmpty())
        query.addQueryItem(QStringLiteral("keyword"), QString::fromLatin1(QUrl::toPercentEncoding(*keyword)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

// Rethrows the stored exception only to tell its type; nothing leaves this function from that. A
// status of 0 is logged as blank.
void skillShopLogFailure(const QString &operation, std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SkillShopHttpError &e) {
        LogUtil::print(kSkillShopTag + operation + QStringLiteral(" 请求失败: ") + skillShopFailureKindName(e.kind) +
                       u' ' + e.message);
        LogUtil::print(kSkillShopTag + operation + QStringLiteral(" 响应: ") +
                       (e.status ? QString::number(e.status) : QString()) + u' ' + QString::fromUtf8(e.body));
    } catch (...) {
        const ErrorDescription description = describeException(failure);
        LogUtil::print(kSkillShopTag + operation + QStringLiteral(" 异常: ") + description.text);
        LogUtil::print(kSkillShopTag + description.typeName);
    }
}

// The envelope of a list or search answer, read into a page.
SkillShopPageResult skillShopReadPage(const QByteArray &body, bool listEndpoint) {
    const QString formatError = listEndpoint ? QStringLiteral("技能商店数据格式异常: ") : QStringLiteral("搜索技能数据格式异常: ");
    Json json;
    bool decoded = false;
    try {
        json = parseOutsideJson(body);
        decoded = true;
    } catch (...) {
    }
    if (!decoded)
        throw SkillShopError(formatError + QStringLiteral("String"));
    if (!json.is_object())
        throw SkillShopError(formatError + skillShopJsonKind(json));
    const auto code = json.find("code");
    // A missing or null code passes, as does the integer 0. Any other value is a failure,
    // including the text "0" and the fraction 0.0.
    if (code != json.end() && !code->is_null() && !(code->is_number_integer() && code->get<std::int64_t>() == 0)) {
        const auto message = json.find("message");
        QString text = QStringLiteral("未知错误");
        // The message may be any JSON value; one that is not text is shown as its JSON form, and a
        // missing or null one keeps the default text.
        if (message != json.end() && !message->is_null())
            text = message->is_string() ? message->get<QString>() : QString::fromStdString(message->dump());
        throw SkillShopError((listEndpoint ? QStringLiteral("技能商店请求失败: ") : QStringLiteral("搜索技能请求失败: ")) + text);
    }
    const auto data = json.find("data");
    // Stands in for a missing "data" as JSON null, so both cases end in the format error at the
    // bottom.
    const Json none;
    const Json &value = data == json.end() ? none : *data;
    // Only the list endpoint may answer with a bare array. Elements that are not objects are
    // skipped without failing the page.
    if (listEndpoint && value.is_array()) {
        QList<SkillShopItem> items;
        for (const Json &item : value) {
            if (item.is_object())
                items.append(SkillShopItem::fromJson(item));
        }
        return SkillShopPageResult::fromList(std::move(items));
    }
    if (value.is_object())
        return SkillShopPageResult::fromJson(value);
    throw SkillShopError(formatError + QStringLiteral("data 字段类型 ") + skillShopJsonKind(value));
}

QCoro::Task<SkillShopPageResult> skillShopPage(QString operation, QString path, std::optional<QString> keyword,
                                               int page, bool listEndpoint) {
    std::exception_ptr failure;
    try {
        const QByteArray authorization = co_await skillShopAuthorization();
        const QUrl url = skillShopEndpoint(path, keyword, page);
        // An empty sink makes skillShopFetch collect the body, which also puts it under the list
        // limit.
        const SkillShopSink sink;
        const SkillShopFetched fetched = co_await skillShopFetch(url, authorization, sink, kSkillShopMaxListBytes);
        LogUtil::print(kSkillShopTag + operation + QStringLiteral(" response: ") + QString::number(fetched.status));
        co_return skillShopReadPage(fetched.body, listEndpoint);
    } catch (...) {
        failure = std::current_exception();
    }
    skillShopLogFailure(operation, failure);
    std::rethrow_exception(failure);
}

// With such an encoding Content-Length counts the encoded bytes, while the chunks read may be
// decoded, so the two give no usable progress.
bool skillShopCompressed(QNetworkReply *reply) {
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    return encoding == "gzip" || encoding == "deflate" || encoding == "compress";
}

} // namespace

QString skillShopFailureKindName(SkillShopFailureKind kind) {
    switch (kind) {
    case SkillShopFailureKind::connectionTimeout:
        return QStringLiteral("connectionTimeout");
    case SkillShopFailureKind::sendTimeout:
        return QStringLiteral("sendTimeout");
    case SkillShopFailureKind::receiveTimeout:
        return QStringLiteral("receiveTimeout");
    case SkillShopFailureKind::badCertificate:
        return QStringLiteral("badCertificate");
    case SkillShopFailureKind::badResponse:
        return QStringLiteral("badResponse");
    case SkillShopFailureKind::cancel:
        return QStringLiteral("cancel");
    case SkillShopFailureKind::connectionError:
        return QStringLiteral("connectionError");
    // Leaves the switch for the shared return, which also answers for a value outside the
    // enumeration.
    case SkillShopFailureKind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// The base class is initialised before the members, so message is still whole when the what() text
// is built and is moved only afterwards. A timeout reads "HTTP [receiveTimeout]: " followed by the
// message.
SkillShopHttpError::SkillShopHttpError(SkillShopFailureKind kind, QString message, int status, QByteArray body)
    : std::runtime_error((QStringLiteral("HTTP [") + skillShopFailureKindName(kind) + QStringLiteral("]: ") + message)
                             .toStdString()),
      kind(kind), message(std::move(message)), status(status), body(std::move(body)) {}

// Parses anew on each call and gives none for an empty or undecodable body, so it can be used
// while handling an error.
std::optional<Json> SkillShopHttpError::jsonBody() const {
    if (body.isEmpty())
        return std::nullopt;
    try {
        return parseOutsideJson(body);
    } catch (...) {
        return std::nullopt;
    }
}

SkillShopError::SkillShopError(const QString &message)
    : std::runtime_error((QStringLiteral("Exception: ") + message).toStdString()) {}

// Gives a reference to the shared value, so callers can change it. skillShopFetch reads it
// whenever a timer starts, and a change therefore applies from the next start. Nothing guards it
// against use from several threads.
SkillShopApi::Timeouts &SkillShopApi::timeouts() {
    static Timeouts value;
    return value;
}

// Shared and changeable like timeouts(), but downloadSkill reads it once at its start, so one
// download keeps one limit throughout.
std::int64_t &SkillShopApi::maxDownloadBytes() {
    static std::int64_t value = kMaxDownloadBytes;
    return value;
}

QString SkillShopApi::baseUrl() {
    QString base = AppVersionService::updateServerUrl();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

QCoro::Task<SkillShopPageResult> SkillShopApi::querySkills(std::optional<QString> keyword, int page) {
    // The final true lets "data" be a bare array as well as a page object.
    SkillShopPageResult result =
        co_await skillShopPage(QStringLiteral("querySkills"), QStringLiteral("/skills"), keyword, page, true);
    co_return result;
}

QCoro::Task<SkillShopPageResult> SkillShopApi::searchSkills(QString keyword, int page) {
    // An empty keyword is still passed on, but skillShopEndpoint then leaves the parameter out.
    std::optional<QString> sent = keyword;
    SkillShopPageResult result =
        co_await skillShopPage(QStringLiteral("searchSkills"), QStringLiteral("/skills/search"), sent, page, false);
    co_return result;
}

QCoro::Task<QString> SkillShopApi::downloadSkill(QString urlText, QString savePath, std::function<void(double)> onProgress) {
    const QString operation = QStringLiteral("downloadSkill");
    std::exception_ptr failure;
    // partial and fd record what the cleanup at the end has to undo: an empty path and -1 mean
    // there is nothing to remove or close.
    QString partial;
    int fd = -1;
    try {
        QUrl url(urlText, QUrl::TolerantMode);
        if (url.isRelative()) {
            // A relative address belongs to the shop: both "files/a.zip" and "/files/a.zip" become
            // the base URL plus "/files/a.zip".
            const QString path = urlText.startsWith(u'/') ? urlText : QStringLiteral("/") + urlText;
            url = QUrl(baseUrl() + path, QUrl::TolerantMode);
        }
        // Checked after the base URL is joined in, so a base that is not https is refused as well.
        if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
            throw SkillShopError(QStringLiteral("只能从 https 地址下载"));
        const QFileInfo target(savePath);
        if (!QDir().mkpath(target.absolutePath()))
            throw SkillShopError(QStringLiteral("无法创建目录: ") + target.absolutePath());
        // The temporary file lies in the target's own folder so that the final rename stays on one
        // file system and replaces the save path in one step.
        QByteArray pattern = QFile::encodeName(target.absolutePath() + QStringLiteral("/.download-XXXXXX"));
        fd = ::mkstemp(pattern.data()); // 0600, a name nobody else can have chosen
        if (fd < 0)
            throw SkillShopError(QStringLiteral("无法创建文件: ") + QString::fromLocal8Bit(std::strerror(errno)));
        partial = QFile::decodeName(pattern);
        QFile file;
        file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
        // The QFile closes the descriptor from here on; without this reset the cleanup would close
        // it a second time.
        fd = -1;

        const std::int64_t limit = maxDownloadBytes();
        std::int64_t total = 0;
        std::int64_t received = 0;
        SkillShopSink sink;
        sink.onHeaders = [&total, limit](QNetworkReply *reply) {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            // Refuses an announced oversize before any of the body is written.
            if (length.isValid() && length.toLongLong() > limit)
                throw SkillShopError(QStringLiteral("文件超过 %1 MB 上限").arg(limit >> 20));
            // 0 means the size is unknown, and onProgress is then not called at all.
            total = length.isValid() && !skillShopCompressed(reply) ? length.toLongLong() : 0;
        };
        sink.onChunk = [&](const QByteArray &chunk) {
            // Counted again here, because the length may be missing or may not match what arrives.
            if (received + chunk.size() > limit)
                throw SkillShopError(QStringLiteral("文件超过 %1 MB 上限").arg(limit >> 20));
            if (file.write(chunk) != chunk.size())
                throw SkillShopError(QStringLiteral("写入文件失败: ") + file.errorString());
            received += chunk.size();
            // With 4000 bytes announced and 1000 received this reports 0.25; the cap keeps it at
            // 1.0 if more arrives than announced.
            if (total > 0 && onProgress)
                onProgress(std::min(1.0, double(received) / double(total)));
        };
        const QByteArray authorization = co_await skillShopAuthorization();
        // For a 2xx answer the sink enforces the limit; the value passed here bounds the buffered
        // bodies of other answers.
        co_await skillShopFetch(url, authorization, sink, limit);
        // Buffered bytes may fail to be written only now, for instance on a full disk, so this has
        // to be known before the rename.
        if (!file.flush())
            throw SkillShopError(QStringLiteral("写入文件失败: ") + file.errorString());
        // Closed before it takes its final name, so savePath does not show a file still being
        // written. The mode then goes from mkstemp's 0600 to 0644.
        file.close();
        ::chmod(QFile::encodeName(partial).constData(), 0644);
        // A link or file at the save path is replaced, never written through.
        if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(savePath).constData()) != 0)
            throw SkillShopError(QStringLiteral("无法保存文件: ") + QString::fromLocal8Bit(std::strerror(errno)));
        partial.clear();
        co_return savePath;
    } catch (...) {
        failure = std::current_exception();
    }
    if (fd >= 0)
        ::close(fd);
    // The QFile went out of scope with the try block, so the file is closed by now. An earlier
    // file at savePath is untouched, as only the temporary one is removed.
    if (!partial.isEmpty())
        QFile::remove(partial);
    skillShopLogFailure(operation, failure);
    std::rethrow_exception(failure);
}

} // namespace zorv
