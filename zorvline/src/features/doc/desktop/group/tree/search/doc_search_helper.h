#pragma once
// One search over the page contents of a repository (or a group): one result
// per page that holds the keyword, with the matching lines as hits.
#include "zorvline_client/records/doc_records.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class DocServiceImpl;

// One hit inside a page: type "doc", the line or a snippet of it, extra {"line": n}.
struct SearchItem {
    QString type = QStringLiteral("doc");
    QString text;
    Json extra = Json::object();
    // The hit's line, counted from 1; 0 when there is none.
    int line() const;
    friend bool operator==(const SearchItem &, const SearchItem &) = default;
};

// One page with its hits (possibly none: a page whose title alone matched).
struct SearchResult {
    ZorvDocNode docNode;
    QList<SearchItem> items;
};

class DocSearchHelper {
public:
    DocSearchHelper(std::optional<QString> docGroupId, std::optional<QString> docRepoId, DocServiceImpl *docService,
                    QString keyword);

    const QString keyword;
    const std::optional<QString> docRepoId;
    const std::optional<QString> docGroupId;
    DocServiceImpl *const docService;
    QList<SearchResult> results;
    // Given the results of the newest pages first, while the rest are still
    // being read (a common word over many pages); not for a cancelled search.
    std::function<void(const QList<SearchResult> &)> onFirstResults;
    static constexpr int firstResultCount = 50;

    bool cancelled() const { return _cancelled->load(); }
    // Results of a cancelled search are never taken.
    void cancel() { _cancelled->store(true); }
    // Afterwards `results` holds the outcome unless the search was cancelled.
    // The helper must outlive the search.
    QCoro::Task<> startSearch();

    // The hits of one content: its text (else its body) split into lines,
    // numbered from 1; a trimmed line holding the keyword in any case is a hit,
    // cut to a snippet around the first match when longer than 200 characters.
    // A cancel seen while scanning answers no hits.
    static QList<SearchItem> _extractSearchItems(const ZorvDocNodeContent &content, const QString &keyword,
                                                 const std::atomic<bool> *cancelled = nullptr);
    // The hit text of one trimmed line whose first match is at `position`.
    static QString _snippet(const QString &line, qsizetype position, qsizetype keywordLength);

private:
    // The results of these contents whose pages exist, in their order; the pages
    // not yet known are read first. Nothing once cancelled.
    QCoro::Task<std::optional<QList<SearchResult>>> _resultsOf(QList<ZorvDocNodeContent> contents,
                                                                std::shared_ptr<QHash<QString, ZorvDocNode>> pages);

    std::shared_ptr<std::atomic<bool>> _cancelled = std::make_shared<std::atomic<bool>>(false);
};

} // namespace zorv
