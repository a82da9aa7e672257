/*
 * Implements two agent tools: one fetches a URL and turns the answer into readable text, the other
 * posts a query to a search page and picks the results out of its HTML. Both resolve the host
 * first, hand one address to the exchange and turn its failures into error results. The fetch
 * follows redirects itself, so that the host and address checks run again for every hop. Each tool
 * keeps one stop shared by its calls; a call notes the stop count at its start and compares it
 * after waits to notice a cancel that fell between two exchanges.
 */
#include "zorvpilot/agent/tool/builtin/web_tools.h"

#include "tool_arguments.h"
#include "web_exchange.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/agent/tool/permission_rule.h"

#include <QRegularExpression>

#include <cstdint>
#include <memory>

namespace zorv::pilot {
namespace {

constexpr int kMaxRedirects = 5;
const QString kLocalhostRefused = QStringLiteral("Access to localhost is not allowed");
const QString kPrivateRefused = QStringLiteral("Access to private network addresses is not allowed");

bool isDottedIpv4(const QString &host) {
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255)
            return false;
    }
    return true;
}

// The caller has already matched the "172." prefix, so only the second part decides: 172.16 to
// 172.31 is private, 172.32 is not.
bool isPrivate172(const QString &host) {
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    bool ok = false;
    const int second = parts[1].toInt(&ok);
    return ok && second >= 16 && second <= 31;
}

// "&amp;" goes first, so text escaped twice is decoded fully: "&amp;lt;" becomes "&lt;" and then
// "<". Moving it to the end would leave "&lt;" there.
QString replaceHtmlEntities(QString text) {
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return text;
}

// Other 3xx codes, such as 304, are not followed and end up as an HTTP error in the fetch.
bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString requestFailureText(const web::Failure &failure) { return QStringLiteral("Request failed: ") + failure.text; }

// The stop a tool's calls share, made on first use.
const std::shared_ptr<web::ExchangeStop> &sharedStop(std::shared_ptr<web::ExchangeStop> &stop) {
    if (!stop)
        stop = std::make_shared<web::ExchangeStop>();
    return stop;
}

} // namespace

// ---- web_fetch

QString WebFetchTool::name() const { return QStringLiteral("web_fetch"); }

QString WebFetchTool::description() const {
    return QStringLiteral("通过 HTTP GET 或 POST 请求获取 URL 内容。返回处理后的内容：HTML 页面转为纯文本，JSON "
                          "响应格式化显示，其他内容原样返回。\n\n适用场景：\n- 读取文档或网页\n- 获取 API 响应\n- "
                          "访问在线资源\n\n仅允许 HTTP 和 HTTPS 协议，内网/私有网络地址已被安全屏蔽。");
}

// The defaults told to the model here are plain text; the working ones are the fallbacks in
// execute (GET, 15 seconds, 51200), so the two must be changed together.
Json WebFetchTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["url"] = tool_args::property("string", "要获取的 URL（仅限 HTTP 或 HTTPS）。");
    properties["method"] = tool_args::enumProperty("HTTP 请求方法。默认：GET。", {"GET", "POST"});
    properties["headers"] = tool_args::property("object", "自定义 HTTP 请求头，键值对形式。");
    properties["body"] = tool_args::property("string", "POST 请求的请求体。");
    properties["timeout"] = tool_args::property("integer", "超时时间（秒）。默认：15。");
    properties["max_bytes"] = tool_args::property("integer", "最大响应大小（字节）。默认：50KB。");
    return tool_args::schema(std::move(properties), {"url"});
}

// A first check on the host as written, before any lookup is spent on it. It knows only a few
// literal forms and lets ordinary names through; what a name resolves to is judged by
// checkAddress. nullopt means no objection, otherwise the value is the error text for the user.
std::optional<QString> WebFetchTool::checkHostText(const QString &host) {
    const QString h = host.toLower();
    if (h == u"localhost" || h == u"127.0.0.1" || h == u"::1")
        return kLocalhostRefused;
    if ((h.startsWith(QStringLiteral("10.")) && isDottedIpv4(h)) || (h.startsWith(QStringLiteral("172.")) && isPrivate172(h)) ||
        (h.startsWith(QStringLiteral("192.168.")) && isDottedIpv4(h)))
        return kPrivateRefused;
    return std::nullopt;
}

std::optional<QString> WebFetchTool::checkAddress(const QHostAddress &given) {
    QHostAddress address = given;
    bool mapped = false;
    const quint32 v4 = given.toIPv4Address(&mapped); // also an IPv4 address inside IPv6
    if (mapped && given.protocol() == QAbstractSocket::IPv6Protocol)
        address = QHostAddress(v4);
    if (address.isLoopback())
        return kLocalhostRefused;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 a = address.toIPv4Address();
        const auto in = [a](quint32 network, int bits) { return (a >> (32 - bits)) == (network >> (32 - bits)); };
        if (in(0x00000000, 8) || in(0x0A000000, 8) || in(0x64400000, 10) || in(0xA9FE0000, 16) || in(0xAC100000, 12) ||
            in(0xC0000000, 24) || in(0xC0A80000, 16) || in(0xC6120000, 15) || in(0xE0000000, 4) || in(0xF0000000, 4))
            return kPrivateRefused;
        return std::nullopt;
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return kPrivateRefused;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    bool unspecified = true;
    for (int i = 0; i < 16; ++i)
        unspecified = unspecified && bytes[i] == 0;
    // Prefixes that do not end on a byte border are tested with masks: link-local fe80::/10 needs
    // 0xFE and then the top two bits 10 in the second byte, so fe80 to febf match.
    const quint8 first = bytes[0];
    if (unspecified || (first & 0xFE) == 0xFC /* unique local */ || (first == 0xFE && (bytes[1] & 0xC0) == 0x80) ||
        (first == 0xFE && (bytes[1] & 0xC0) == 0xC0) /* site local */ || first == 0xFF /* multicast */ ||
        (first == 0x00 && !mapped) /* IPv4-compatible and other reserved forms */)
        return kPrivateRefused;
    return std::nullopt;
}

namespace {

// Every "<" + at least one other character + ">" becomes one blank, as "<[^>]+>" does.
QString replaceTagsWithBlanks(const QString &text) {
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype i = text.indexOf(u'<'); i >= 0;) {
        const qsizetype close = text.indexOf(u'>', i + 1);
        if (close < 0)
            break; // no later tag can close either
        // "<>" is not a tag for the pattern, so it stays in the text and the search goes on with
        // the next "<".
        if (close == i + 1) {
            i = text.indexOf(u'<', i + 1);
            continue;
        }
        out += QStringView(text).mid(from, i - from);
        out += u' ';
        // from marks the start of text not yet copied. In "a<b>c" it moves to 4 after the tag, and
        // the final append adds the "c".
        from = close + 1;
        i = text.indexOf(u'<', from);
    }
    out += QStringView(text).mid(from);
    return out;
}

// "&amp;" first, then the other five entities: none of their replacements can make a
// new entity, so one pass gives what five passes in a row give.
QString replaceEntitiesInOnePass(QString text) {
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    if (!text.contains(u'&'))
        return text;
    static const std::pair<QStringView, QChar> entities[] = {{u"&lt;", u'<'},     {u"&gt;", u'>'},  {u"&quot;", u'"'},
                                                            {u"&#39;", u'\''}, {u"&nbsp;", u' '}};
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype i = text.indexOf(u'&'); i >= 0; i = text.indexOf(u'&', i + 1)) {
        for (const auto &[entity, replacement] : entities) {
            if (QStringView(text).mid(i, entity.size()) != entity)
                continue;
            out += QStringView(text).mid(from, i - from);
            out += replacement;
            from = i + entity.size();
            // The loop goes on at i + 1, which is the first character after the entity. In
            // "a&lt;b" the entity starts at 1, from becomes 5 and i becomes 4. An "&" that matches
            // nothing is left for the next copy, since from does not move.
            i = from - 1;
            break;
        }
    }
    out += QStringView(text).mid(from);
    return out;
}

// Runs of blanks and tabs become one blank, as "[ \t]+" does.
QString collapseBlanks(const QString &text) {
    QString out;
    out.reserve(text.size());
    // Line breaks end a run and are kept, because the paragraph step that follows in
    // extractHtmlText depends on them.
    bool inRun = false;
    for (const QChar c : text) {
        const bool blank = c == u' ' || c == u'\t';
        if (blank && inRun)
            continue;
        out += blank ? QChar(u' ') : c;
        inRun = blank;
    }
    return out;
}

} // namespace

// The order of steps matters. Script, style, nav and head blocks go first with their content,
// since dropping only their tags would leave code in the text. Tags go before entities, so that an
// escaped "&lt;b&gt;" survives as the visible text "<b>". Blanks are collapsed after both, as both
// can add some. Last, runs of empty lines shrink to one.
QString WebFetchTool::extractHtmlText(const QString &html) {
    static const QRegularExpression script(QStringLiteral("<script[^>]*>[\\s\\S]*?</script>"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression style(QStringLiteral("<style[^>]*>[\\s\\S]*?</style>"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression nav(QStringLiteral("<nav[^>]*>[\\s\\S]*?</nav>"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression head(QStringLiteral("<head[^>]*>[\\s\\S]*?</head>"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression emptyLines(QStringLiteral("\\n\\s*\\n+"));
    QString text = html;
    for (const QRegularExpression *block : {&script, &style, &nav, &head})
        text.remove(*block);
    text = replaceTagsWithBlanks(text);
    text = replaceEntitiesInOnePass(std::move(text));
    text = collapseBlanks(text);
    text.replace(emptyLines, QStringLiteral("\n\n"));
    return text.trimmed();
}

QString WebFetchTool::formatJson(const QString &text) {
    // Text that is not JSON, or nests too deep to indent safely, is shown as it came.
    const std::optional<Json> value = tryParseOutsideJson(text.toUtf8());
    if (!value)
        return text;
    return QString::fromStdString(value->dump(2));
}

// Arguments of the wrong kind throw a JSON type error out of this method, since they are read
// outside the try block; network failures are caught and become error results. The state that
// redirects may change (current, method, body, headers) lives outside the loop and carries over
// from hop to hop.
QCoro::Task<tool::ToolResult> WebFetchTool::execute(Json arguments) {
    const QString url = tool_args::text(arguments, "url");
    if (url.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("url is required"));
    QByteArray method = tool_args::text(arguments, "method").toUpper().toUtf8();
    if (method.isEmpty())
        method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers{{"User-Agent", "Mozilla/5.0 (compatible; ZorvPilot/1.0)"}};
    if (tool_args::present(arguments, "headers")) {
        const Json &given = arguments.at("headers");
        if (!given.is_object())
            throw Json::type_error::create(302, "\"headers\" must be a map", &given);
        for (auto it = given.begin(); it != given.end(); ++it) {
            // A value that is not a string is sent as its JSON text: 5 becomes "5" and true
            // becomes "true".
            const QByteArray name = QByteArray::fromStdString(it.key());
            const QByteArray value = QByteArray::fromStdString(it.value().is_string() ? it.value().get<std::string>()
                                                                                      : it.value().dump());
            // Header names and values never carry line breaks into the request.
            if (name.contains('\r') || name.contains('\n') || name.contains(':') || value.contains('\r') ||
                value.contains('\n'))
                co_return tool::ToolResult::error(QStringLiteral("Request failed: invalid header ") +
                                                  QString::fromUtf8(name));
            // Header names compare without regard to case, so a "user-agent" from the model
            // replaces the default instead of being sent beside it.
            headers.removeIf([&name](const auto &h) { return h.first.toLower() == name.toLower(); });
            headers.append({name, value});
        }
    }
    QByteArray body = tool_args::text(arguments, "body").toUtf8();
    const int timeoutSeconds = int(tool_args::integer(arguments, "timeout").value_or(15));
    // A negative limit counts as 0, which leaves only the truncation note of any text that is not
    // empty.
    const qint64 maxChars = std::max<std::int64_t>(tool_args::integer(arguments, "max_bytes").value_or(51200), 0);

    QUrl current(url, QUrl::TolerantMode);
    if (!current.isValid())
        co_return tool::ToolResult::error(QStringLiteral("Invalid URL: ") + url);
    // One snapshot of the rules serves the whole call. Without a provider there are none, and no
    // URL is exempt from the checks.
    const std::shared_ptr<const PermissionConfig> rules = _rulesProvider ? _rulesProvider() : nullptr;
    const WebHostResolver resolve = _resolver ? _resolver : WebHostResolver(web::systemResolve);
    // A cancel ends the exchange under way; one that comes between two steps ends the call there.
    const std::shared_ptr<web::ExchangeStop> stop = sharedStop(_stop);
    const std::uint64_t stopsBefore = stop->stops();
    web::Reply reply;
    try {
        for (int hop = 0;; ++hop) {
            const QString scheme = current.scheme().toLower();
            if (scheme != u"http" && scheme != u"https")
                co_return tool::ToolResult::error(
                    hop == 0 ? QStringLiteral("Only HTTP and HTTPS protocols are allowed. Got: ") + scheme
                             : QStringLiteral("Request failed: redirected to a URL that is not HTTP or HTTPS: ") +
                                   current.toString());
            Json check = Json::object();
            check["url"] = current.toString().toStdString();
            // An allow rule lifts both the host and the address check, but only for the URL of
            // this hop: a redirect target is evaluated anew and needs a rule of its own.
            const bool allowed = rules && rules->evaluate(QStringLiteral("web_fetch"), check) == PermissionVerdict::allow;
            const QString host = current.host();
            if (!allowed)
                if (const std::optional<QString> refused = checkHostText(host))
                    co_return tool::ToolResult::error(*refused);
            const QList<QHostAddress> addresses = co_await resolve(host);
            // A lookup is not tied to the stop, so a cancel during it shows only in the count.
            if (stop->stops() != stopsBefore)
                throw web::Failure(web::Failure::cancelled, QStringLiteral("Cancelled"));
            if (addresses.isEmpty())
                co_return tool::ToolResult::error(QStringLiteral("Request failed: Connection error: Failed host lookup: '") +
                                                  host + u'\'');
            // One refused address among several refuses the whole host, even though only the first
            // would be used.
            if (!allowed)
                for (const QHostAddress &address : addresses)
                    if (const std::optional<QString> refused = checkAddress(address))
                        co_return tool::ToolResult::error(*refused);
            web::Request request;
            request.method = method;
            request.url = current;
            // The connection uses an address from the list just checked. Passing the name on
            // instead would mean a second lookup, which might answer differently.
            request.address = addresses.first();
            request.headers = headers;
            request.body = body;
            // Zero or a negative number becomes one second. The time applies anew to each hop and
            // to each phase within it.
            request.timeout = std::chrono::seconds(std::max(timeoutSeconds, 1));
            request.stop = stop;
            reply = co_await web::exchange(std::move(request));
            if (stop->stops() != stopsBefore)
                throw web::Failure(web::Failure::cancelled, QStringLiteral("Cancelled"));
            const QByteArray location = reply.header("location");
            // A redirect status without a Location has nowhere to go, so it leaves the loop and is
            // reported below as an HTTP error.
            if (!isRedirectStatus(reply.status) || location.isEmpty())
                break;
            // hop counts from 0, so five redirects are followed and at most six requests are sent.
            if (hop == kMaxRedirects)
                co_return tool::ToolResult::error(QStringLiteral("Request failed: Too many redirects (more than 5)"));
            // Location may be relative: from /docs/a, "b" leads to /docs/b.
            const QUrl next = current.resolved(QUrl(QString::fromUtf8(location), QUrl::TolerantMode));
            // Any change of scheme, host or port counts as another server. port() is -1 when the
            // URL names none, so going from no port to an explicit 443 counts too. Headers removed
            // here stay away for the rest of the chain, even if it leads back.
            if (next.host() != current.host() || next.port() != current.port() || next.scheme() != current.scheme())
                // Credentials the model set for one server do not travel to another.
                headers.removeIf([](const auto &h) {
                    const QByteArray lower = h.first.toLower();
                    return lower == "authorization" || lower == "cookie" || lower == "proxy-authorization";
                });
            // After 303, and after 301 or 302 to a POST, the next request is a GET without a body;
            // 307 and 308 repeat method and body unchanged.
            if (reply.status == 303 || ((reply.status == 301 || reply.status == 302) && method == "POST")) {
                method = "GET";
                body.clear();
            }
            current = next;
        }
    } catch (const web::Failure &failure) {
        co_return tool::ToolResult::error(requestFailureText(failure));
    }
    if (reply.status < 200 || reply.status > 299)
        co_return tool::ToolResult::error(QStringLiteral("Request failed: HTTP ") + QString::number(reply.status));
    const QString text = QString::fromUtf8(reply.body);
    if (text.isEmpty())
        co_return tool::ToolResult::success(QStringLiteral("Empty response from ") + url);
    // Searched for a part, not compared whole, because the header often carries a suffix such as
    // "; charset=utf-8".
    const QString contentType = QString::fromUtf8(reply.header("content-type")).toLower();
    QString processed = text;
    if (contentType.contains(QStringLiteral("application/json")))
        processed = formatJson(text);
    else if (contentType.contains(QStringLiteral("text/html")))
        processed = extractHtmlText(text);
    // The limit applies to the processed text, in UTF-16 units, while the total in the note is the
    // size before processing. A page of 80000 characters that shrinks to 60000 is cut at 51200 and
    // the note says 80000.
    if (processed.size() > maxChars)
        processed = processed.left(maxChars) + QStringLiteral("\n\n[Response truncated, total ") +
                    QString::number(text.size()) + QStringLiteral(" characters]");
    co_return tool::ToolResult::success(processed);
}

// Before the first call there is no stop and nothing to end. Later a cancel reaches every call of
// this tool still under way, as they share the stop.
void WebFetchTool::cancel() {
    if (_stop)
        _stop->stopAll();
}

// ---- web_search_prime

QString WebSearchTool::name() const { return QStringLiteral("web_search_prime"); }

QString WebSearchTool::description() const {
    return QStringLiteral("使用搜索引擎搜索互联网，返回包含标题、URL 和摘要的结果列表。\n\n适用场景：\n- 查找文档或 API\n- "
                          "搜索编程问题的解决方案\n- 获取最新信息\n- 研究最佳实践或教程");
}

// The default of 5 named here has its working twin in execute.
Json WebSearchTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["query"] = tool_args::property("string", "搜索关键词或问题。");
    properties["max_results"] = tool_args::property("integer", "最大返回结果数。默认：5。");
    return tool_args::schema(std::move(properties), {"query"});
}

QUrl WebSearchTool::defaultSearchBaseUrl() { return QUrl(QStringLiteral("https://lite.duckduckgo.com")); }

// Tags vanish without leaving a blank, unlike in the page text of the fetch: "<b>C</b>++" stays
// "C++". Entities follow, so that an escaped "<" is not taken for a tag.
QString WebSearchTool::stripHtmlTags(const QString &fragment) {
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = fragment;
    text.remove(tag);
    return replaceHtmlEntities(std::move(text)).trimmed();
}

// Reads the result page by pattern, so it depends on the page's markup: class must come before
// href in the link, both in double quotes. The lazy groups stop at the first closing tag, which
// keeps neighbouring results apart.
QList<WebSearchTool::SearchResult> WebSearchTool::parseResults(const QString &page, int maxResults) {
    static const QRegularExpression link(
        QStringLiteral("<a[^>]*class=\"result-link\"[^>]*href=\"([^\"]*)\"[^>]*>(.*?)</a>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression snippet(QStringLiteral("<td[^>]*class=\"result-snippet\"[^>]*>(.*?)</td>"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    QList<QRegularExpressionMatch> links;
    for (auto it = link.globalMatch(page); it.hasNext();)
        links << it.next();
    QList<QRegularExpressionMatch> snippets;
    for (auto it = snippet.globalMatch(page); it.hasNext();)
        snippets << it.next();
    QList<SearchResult> results;
    // Links and snippets are paired by position, so the n-th link gets the n-th snippet, and links
    // beyond the last snippet get none. The limit counts links looked at: with a limit of 5 and
    // one empty title among the first five, four results come back.
    for (int i = 0; i < links.size() && i < maxResults; ++i) {
        SearchResult result;
        result.url = links[i].captured(1);
        result.title = stripHtmlTags(links[i].captured(2));
        if (i < snippets.size())
            result.snippet = stripHtmlTags(snippets[i].captured(1));
        if (!result.url.isEmpty() && !result.title.isEmpty())
            results << result;
    }
    return results;
}

// The host comes from _baseUrl, not from the arguments, and is looked up without the address
// checks of the fetch. Redirects are not followed: a 302 is reported as a failed search.
QCoro::Task<tool::ToolResult> WebSearchTool::execute(Json arguments) {
    const QString query = tool_args::text(arguments, "query");
    if (query.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("query is required"));
    const int maxResults = int(tool_args::integer(arguments, "max_results").value_or(5));
    QUrl url = _baseUrl;
    url.setPath(QStringLiteral("/lite/"));
    QString page;
    const std::shared_ptr<web::ExchangeStop> stop = sharedStop(_stop);
    const std::uint64_t stopsBefore = stop->stops();
    try {
        const QList<QHostAddress> addresses = co_await web::systemResolve(url.host());
        if (stop->stops() != stopsBefore)
            throw web::Failure(web::Failure::cancelled, QStringLiteral("Cancelled"));
        if (addresses.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("Search failed: Failed host lookup: '") + url.host() + u'\'');
        web::Request request;
        request.method = "POST";
        request.url = url;
        request.address = addresses.first();
        request.headers = {{"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                                          "Gecko) Chrome/120.0.0.0 Safari/537.36"},
                           {"Accept", "text/html,application/xhtml+xml"},
                           {"Content-Type", "application/x-www-form-urlencoded"}};
        // The query is percent-encoded so that its own "&" or "=" cannot split the form: "a&b c"
        // becomes "a%26b%20c". The characters in the second argument stay as they are.
        request.body = "q=" + QUrl::toPercentEncoding(query, "!~*'()") + "&kl=wt-wt";
        request.timeout = std::chrono::seconds(15);
        request.stop = stop;
        const web::Reply reply = co_await web::exchange(std::move(request));
        if (reply.status < 200 || reply.status > 299)
            co_return tool::ToolResult::error(QStringLiteral("Search failed: HTTP ") + QString::number(reply.status));
        page = QString::fromUtf8(reply.body);
    } catch (const web::Failure &failure) {
        co_return tool::ToolResult::error(QStringLiteral("Search failed: ") + failure.text);
    }
    // An empty page, a page without matching links and a limit of 0 all end in the same message,
    // which is a success and not an error.
    const QList<SearchResult> results = page.isEmpty() ? QList<SearchResult>() : parseResults(page, maxResults);
    if (results.isEmpty())
        co_return tool::ToolResult::success(QStringLiteral("No search results found for: ") + query);
    QStringList lines{QStringLiteral("Search results for \"") + query + QStringLiteral("\":"), QString()};
    // Each result takes four lines, the last one empty as a separator; the final trim removes the
    // one left at the end.
    for (int i = 0; i < results.size(); ++i)
        lines << QString::number(i + 1) + QStringLiteral(". **") + results[i].title + QStringLiteral("**")
              << QStringLiteral("   URL: ") + results[i].url << QStringLiteral("   ") + results[i].snippet << QString();
    co_return tool::ToolResult::success(lines.join(u'\n').trimmed());
}

void WebSearchTool::cancel() {
    if (_stop)
        _stop->stopAll();
}

} // namespace zorv::pilot
