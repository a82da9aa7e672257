#pragma once
// The tools "web_fetch" and "web_search_prime". A fetch resolves the URL's host first
// and refuses loopback, private, link-local, unspecified and other special addresses
// before any connection (unless the employee's whitelist allows that URL for
// "web_fetch"), then connects to the checked address itself, follows at most five
// redirects by hand, each checked the same way, and reads at most 10 MB of a body.
// A search posts the query to a results page and lists its result links.
#include "zorvpilot/agent/tool/agent_tool.h"

#include <QHostAddress>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

namespace zorv::pilot {

class PermissionConfig;
namespace web {
class ExchangeStop;
}

// Looks a host name up; the default asks the system's resolver.
using WebHostResolver = std::function<QCoro::Task<QList<QHostAddress>>(QString host)>;

class WebFetchTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return false; }
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;
    // Ends the fetches under way at once (their result says they were cancelled); later
    // calls run as usual.
    void cancel() override;

    // The employee's installed rules: a whitelist rule of "web_fetch" for "url" that
    // matches a URL lets it reach an address that is otherwise refused.
    void setRulesProvider(std::function<std::shared_ptr<const PermissionConfig>()> provider) {
        _rulesProvider = std::move(provider);
    }
    void setResolver(WebHostResolver resolver) { _resolver = std::move(resolver); }

    // The refusal text for a host as written in a URL, if the host itself is refused.
    static std::optional<QString> checkHostText(const QString &host);
    // The refusal text for an address the host resolved to, if it is refused.
    static std::optional<QString> checkAddress(const QHostAddress &address);
    static QString extractHtmlText(const QString &html);
    // JSON indented by two blanks; the text unchanged when it does not decode.
    static QString formatJson(const QString &text);

private:
    std::function<std::shared_ptr<const PermissionConfig>()> _rulesProvider;
    WebHostResolver _resolver;
    std::shared_ptr<web::ExchangeStop> _stop;
};

class WebSearchTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return false; }
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;
    // Ends the searches under way at once; later calls run as usual.
    void cancel() override;

    struct SearchResult {
        QString title;
        QString url;
        QString snippet;
        friend bool operator==(const SearchResult &, const SearchResult &) = default;
    };
    // Where the results page is posted to ("/lite/" of this address).
    void setSearchBaseUrl(QUrl url) { _baseUrl = std::move(url); }
    static QUrl defaultSearchBaseUrl();
    static QList<SearchResult> parseResults(const QString &page, int maxResults);
    static QString stripHtmlTags(const QString &fragment);

private:
    QUrl _baseUrl = defaultSearchBaseUrl();
    std::shared_ptr<web::ExchangeStop> _stop;
};

} // namespace zorv::pilot
