/*
 * Asks the update server for the latest stable release and remembers whether its version differs
 * from the app's own. Both public entry points, at startup and forced, go through check, which
 * stores the outcome and notifies listeners; checkUpdate decides between the remembered release
 * and a request, and fetchLatestVersion does the network work and the parsing. Failures travel as
 * texts in the result instead of exceptions. The time of the last successful check is kept in the
 * configuration, while the release itself lives only in memory.
 */
#include "core/version/app_version_service.h"
#include "zorvline_shared/outside_json.h"

#include "core/config/config_service.h"
#include "zorvline_shared/http_handles.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/tls_back_end.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace zorv {
namespace {


// The prefix is removed before lower-casing, so "v1.2" becomes "1.2" but "V1.2" becomes "v1.2",
// and the two count as different.
QString normalisedVersion(QString code) {
    if (code.startsWith(u'v'))
        code.remove(0, 1);
    return code.toLower();
}

} // namespace

AppVersionService &AppVersionService::instance() {
    static AppVersionService service;
    return service;
}

AppVersionService::AppVersionService() = default;

// The wrapper keeps an exception inside the failing listener, so it cannot travel through
// notifyListeners into check, which notifies before it returns its result.
ui::ChangeNotifier::ListenerId AppVersionService::addListener(std::function<void()> listener) {
    return ui::ChangeNotifier::addListener([listener = std::move(listener)] {
        try {
            listener();
        } catch (...) {
            LogUtil::print(QStringLiteral("[AppVersionService] a listener failed: ") +
                           describeException(std::current_exception()).text);
        }
    });
}
AppVersionService::~AppVersionService() = default;

// There is no ordering of versions: "v1.0.11.Beta" equals "1.0.11.beta", while a lower number such
// as "1.0.10" counts as different just like a higher one.
bool AppVersionService::versionDiffers(const QString &versionCode, const QString &appVersion) {
    return normalisedVersion(versionCode) != normalisedVersion(appVersion);
}

QString AppVersionService::updateServerUrl() {
    const std::optional<Json> stored = configService().readRaw(kUpdateServerUrlKey);
    // A stored value that is not a text, or an empty text, falls back to the default address.
    if (stored && stored->is_string() && !stored->get_ref<const std::string &>().empty())
        return stored->get<QString>();
    return kDefaultUpdateServerUrl;
}

std::optional<Moment> AppVersionService::lastCheckTime() const {
    std::optional<qint64> ms;
    try {
        ms = configService().readConfig<qint64>(kLastCheckTimeKey);
    } catch (const ConfigTypeError &) {
        ms.reset(); // a damaged value reads as no check at all
    }
    if (!ms)
        return std::nullopt;
    return Moment::fromMillisecondsSinceEpoch(*ms);
}

bool AppVersionService::shouldCheck() const {
    const std::optional<Moment> last = lastCheckTime();
    if (!last)
        return true;
    // Whole hours only: the microseconds are divided by 3,600,000,000, so 59 minutes and 59
    // seconds give 0 and no check is due yet.
    const std::int64_t hours = (Moment::now().microsecondsSinceEpoch() - last->microsecondsSinceEpoch()) / 3600000000LL;
    return hours >= 1;
}

QCoro::Task<> AppVersionService::checkUpdateOnStartup() {
    if (_startupChecked)
        co_return;
    // Set before the wait, so a second call made while the first check is still running returns at
    // once.
    _startupChecked = true;
    co_await check(false);
}

QCoro::Task<VersionCheckResult> AppVersionService::forceCheckUpdate() {
    VersionCheckResult result = co_await check(true);
    co_return result;
}

// Returns a reference, so an assignment changes the limit for later requests; fetchLatestVersion
// reads it anew for each one.
int &AppVersionService::transferTimeoutMs() {
    static int ms = kTimeoutMs;
    return ms;
}

QCoro::Task<VersionCheckResult> AppVersionService::check(bool force) {
    const VersionCheckResult result = co_await checkUpdate(force);
    // Listeners hear only changes. A failed check carries no update, so after an earlier true it
    // turns the flag off and notifies as well.
    if (result.hasUpdate != _hasUpdate) {
        _hasUpdate = result.hasUpdate;
        notifyListeners();
    }
    co_return result;
}

QCoro::Task<VersionCheckResult> AppVersionService::checkUpdate(bool force) {
    VersionCheckResult result;
    std::exception_ptr failure;
    try {
        // The remembered release is used only when all three conditions hold. After a restart the
        // stored time may be recent, but _latestVersion is empty, so the server is asked anyway.
        if (!force && !shouldCheck() && _latestVersion) {
            result.hasUpdate = versionDiffers(_latestVersion->versionCode);
            co_return result;
        }
        const Fetched fetched = co_await fetchLatestVersion();
        if (!fetched.version) {
            result.failure = fetched.failure;
            co_return result;
        }
        const std::optional<AppVersion> latest = fetched.version;
        _latestVersion = latest;
        // Written only once a release has arrived, so a failed check does not start the one-hour
        // pause and the next call tries again.
        configService().writeConfig<qint64>(kLastCheckTimeKey, Moment::now().millisecondsSinceEpoch());
        result.hasUpdate = versionDiffers(latest->versionCode);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString reason = describeException(failure).text;
        LogUtil::print(QStringLiteral("[AppVersionService] 检查更新失败: ") + reason);
        result.hasUpdate = false;
        result.failure = reason;
    }
    co_return result;
}

QCoro::Task<AppVersionService::Fetched> AppVersionService::fetchLatestVersion() {
    if (!_http)
        _http = newHttpClient();
    QString base = updateServerUrl();
    // Trailing slashes are dropped so that the path is joined with exactly one: a base ending in
    // "/api//" still gives "/api/versions/latest".
    while (base.endsWith(u'/'))
        base.chop(1);
    QUrl url(base + QStringLiteral("/versions/latest"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("channel"), versionChannelText(VersionChannel::stable));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Nothing moving for this long ends the request, while connecting and while receiving.
    request.setTransferTimeout(transferTimeoutMs());

    // An HTTPS request loads the TLS back end: the first time, on the pool.
    if (url.scheme() == QLatin1String("https"))
        co_await loadTlsBackEndAside();
    HttpReplyHandle reply(_http->get(request));
    co_await qCoro(reply.get()).waitForFinished();

    // Without any HTTP answer the attribute is empty and the status becomes 0, which the range
    // test below treats as a failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        LogUtil::print(QStringLiteral("[AppVersionService] 网络请求失败: ") + reply->errorString());
        // A transfer time-out ends the reply as cancelled.
        if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
            co_return Fetched{std::nullopt, QStringLiteral("请求超时")};
        // For an answer such as 404 the server's status is reported instead of Qt's text. Status
        // 0, or a 2xx answer that broke off, falls through to Qt's own error text.
        if (status != 0 && (status < 200 || status > 299))
            co_return Fetched{std::nullopt, QStringLiteral("服务器返回 ") + QString::number(status)};
        co_return Fetched{std::nullopt, reply->errorString()};
    }
    const QByteArray body = reply->readAll();
    const QString noRelease = QStringLiteral("服务器未返回版本信息");
    if (body.trimmed().isEmpty())
        co_return Fetched{std::nullopt, noRelease};
    try {
        const Json json = zorv::parseOutsideJson(body);
        if (!json.is_object())
            throw std::invalid_argument("the answer is not a JSON object");
        const auto code = json.find("code");
        // Only the integer 0 means success; a missing code or the text "0" goes on to the error
        // message below.
        if (code != json.end() && code->is_number_integer() && code->get<std::int64_t>() == 0) {
            const auto data = json.find("data");
            if (data == json.end() || !data->is_object())
                co_return Fetched{std::nullopt, noRelease};
            co_return Fetched{AppVersion::fromJson(*data), QString()};
        }
        const auto message = json.find("message");
        // A message that is not a text is shown as its JSON, and a missing one as "null", so the
        // failure reason is never lost to a type error.
        const QString text = message != json.end() && message->is_string() ? message->get<QString>()
                                                                             : QString::fromStdString(
                                                                                   message != json.end() ? message->dump()
                                                                                                         : "null");
        LogUtil::print(QStringLiteral("[AppVersionService] API 返回错误: ") + text);
        co_return Fetched{std::nullopt, text};
    } catch (const std::exception &e) {
        // Catches a body that cannot be parsed as well as a release with a wrongly typed field,
        // whose text names the key.
        LogUtil::print(QStringLiteral("[AppVersionService] 解析版本信息失败: ") + QString::fromUtf8(e.what()));
        co_return Fetched{std::nullopt, QStringLiteral("解析版本信息失败: ") + QString::fromUtf8(e.what())};
    }
}

// The check time stored in the configuration stays, but with _latestVersion empty the next
// checkUpdate asks the server regardless. Listeners are not notified of the cleared flag.
void AppVersionService::resetForTests() {
    _latestVersion.reset();
    _hasUpdate = false;
    _startupChecked = false;
}

} // namespace zorv
