/*
 * Runs one keyword search and turns the matching contents into results with line snippets.
 * startSearch() queries the service, first for a small batch if onFirstResults is set and then for
 * everything, and passes each list to _resultsOf(), which loads the pages and scans the lines on a
 * worker. Both passes share one page map, so the second loads only pages still lacking.
 * Cancellation is checked after the awaits and during the scan, and a cancelled search leaves
 * results as it was.
 */
#include "features/doc/desktop/group/tree/search/doc_search_helper.h"

#include "features/doc/service/doc_service.h"
#include "kit/search/search_text_highlight_widget.h"
#include "zorvline_shared/on_worker.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <functional>

namespace zorv {

namespace {

// Both limits count UTF-16 units, as QString::size() does.
constexpr qsizetype kDocSearchWholeLine = 200;
constexpr qsizetype kDocSearchContext = 50;

} // namespace

// Returns 0 when no whole-number line is stored; lines found by the scan start at 1.
int SearchItem::line() const {
    const auto it = extra.find("line");
    return it != extra.end() && it->is_number_integer() ? it->get<int>() : 0;
}

DocSearchHelper::DocSearchHelper(std::optional<QString> docGroupId, std::optional<QString> docRepoId,
                                 DocServiceImpl *docService, QString keyword)
    : keyword(std::move(keyword)), docRepoId(std::move(docRepoId)), docGroupId(std::move(docGroupId)),
      docService(docService) {}

// Position counts from the start of the line given. In a line of 300 with a 5 long keyword at 120,
// the cut runs from 70 to 175 with dots on both sides; at 30 it runs from 0 to 85 with dots only
// at the end.
QString DocSearchHelper::_snippet(const QString &line, qsizetype position, qsizetype keywordLength) {
    const qsizetype length = line.size();
    if (length <= kDocSearchWholeLine)
        return line;
    // Cuts never fall inside a surrogate pair: they widen to take the whole character.
    auto widenStart = [&line](qsizetype s) { return s > 0 && line.at(s).isLowSurrogate() ? s - 1 : s; };
    auto widenEnd = [&line, length](qsizetype e) { return e < length && e > 0 && line.at(e - 1).isHighSurrogate() ? e + 1 : e; };
    // A hit at the very start shows the first 200 units instead of only the short context after
    // the keyword.
    if (position == 0)
        return line.left(widenEnd(kDocSearchWholeLine)) + QStringLiteral("...");
    const qsizetype s = widenStart(position <= kDocSearchContext ? 0 : position - kDocSearchContext);
    const qsizetype e = widenEnd(std::min(length, position + keywordLength + kDocSearchContext));
    QString out;
    if (s > 0)
        out += QStringLiteral("...");
    out += QStringView(line).mid(s, e - s);
    if (e < length)
        out += QStringLiteral("...");
    return out;
}

QList<SearchItem> DocSearchHelper::_extractSearchItems(const ZorvDocNodeContent &content, const QString &keyword,
                                                       const std::atomic<bool> *cancelled) {
    QList<SearchItem> items;
    // A textContent that is set wins even when it is empty; docNodeContent is read only when it is
    // not set.
    const QString text = content.textContent ? *content.textContent : content.docNodeContent.value_or(QString());
    if (keyword.isEmpty() || text.isEmpty())
        return items;
    // Folding keeps every character's place, so positions found in the folded
    // copy are right in the text (a whole-text lower case is not: "İ" grows).
    const QString folded = SearchTextHighlightWidget::foldCase(text);
    const QString foldedKeyword = SearchTextHighlightWidget::foldCase(keyword);
    const qsizetype size = text.size();
    int lineNumber = 0;
    for (qsizetype start = 0; start <= size;) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = size;
        ++lineNumber;
        qsizetype a = start, b = end;
        while (a < b && text.at(a).isSpace())
            ++a;
        while (b > a && text.at(b - 1).isSpace())
            --b;
        if (a < b) {
            // The empty list looks the same as no hits, so callers have to check for cancellation
            // themselves.
            if (cancelled && cancelled->load())
                return {};
            // The position is relative to the trimmed line, as _snippet expects: for "  foo bar"
            // and "bar", a is 2 and the position is 4. Only the first hit is looked for, so a line
            // gives at most one item.
            const qsizetype at = QStringView(folded).mid(a, b - a).indexOf(foldedKeyword);
            if (at >= 0) {
                SearchItem item;
                item.text = _snippet(text.mid(a, b - a), at, keyword.size());
                item.extra = Json::object();
                item.extra["line"] = lineNumber;
                items.append(std::move(item));
            }
        }
        // Steps past the line break. On the last line end equals size, so start becomes size + 1
        // and the loop ends.
        start = end + 1;
    }
    return items;
}

// Returns nullopt only for a cancelled search; an empty list means that nothing was found.
QCoro::Task<std::optional<QList<SearchResult>>> DocSearchHelper::_resultsOf(
    QList<ZorvDocNodeContent> contents, std::shared_ptr<QHash<QString, ZorvDocNode>> pages) {
    // The pages of all hits in a few statements, not one query per hit.
    QStringList ids;
    ids.reserve(contents.size());
    for (const ZorvDocNodeContent &c : contents)
        if (c.docNodeId && !c.docNodeId->isEmpty() && !pages->contains(*c.docNodeId))
            ids.append(*c.docNodeId);
    if (!ids.isEmpty()) {
        const QList<ZorvDocNode> nodes = co_await docService->queryNodeList(ids);
        for (const ZorvDocNode &n : nodes)
            pages->insert(n.uuid, n);
    }
    if (cancelled())
        co_return std::nullopt;
    // Lines are scanned on a worker; the flag stops an outdated search early.
    std::function<QList<SearchResult>()> scan = [contents, pages, key = keyword, flag = _cancelled] {
        QList<SearchResult> found;
        for (const ZorvDocNodeContent &c : contents) {
            const auto node = pages->constFind(c.docNodeId.value_or(QString()));
            if (node == pages->constEnd())
                continue; // the page no longer exists
            if (flag->load())
                return QList<SearchResult>{};
            // The result is kept even if no line contains the keyword, with an empty list of
            // items.
            SearchResult result{*node, _extractSearchItems(c, key, flag.get())};
            found.append(std::move(result));
        }
        return found;
    };
    // The worker gets copies of the contents and keyword, and shares the page map and flag, so it
    // touches no member of this object. The map is filled before this point and not changed while
    // the scan runs.
    QList<SearchResult> found = co_await onWorker(scan);
    if (cancelled())
        co_return std::nullopt;
    co_return found;
}

QCoro::Task<> DocSearchHelper::startSearch() {
    if (keyword.isEmpty() || !docService)
        co_return;
    auto pages = std::make_shared<QHash<QString, ZorvDocNode>>();
    if (onFirstResults) {
        // The newest pages first, so that a word found in thousands of pages shows at once.
        const QList<ZorvDocNodeContent> first =
            co_await docService->searchDocByKeyword(docRepoId, keyword, docGroupId, firstResultCount);
        if (cancelled())
            co_return;
        const std::optional<QList<SearchResult>> firstResults = co_await _resultsOf(first, pages);
        if (!firstResults)
            co_return;
        // Fewer records than the limit means there are no more, so the second query and the
        // callback are both skipped. With a limit of 20, 12 records end the search here, while
        // exactly 20 go on to the full query.
        if (first.size() < firstResultCount) {
            results = *firstResults; // that was all of them
            co_return;
        }
        onFirstResults(*firstResults);
    }
    const QList<ZorvDocNodeContent> contents = co_await docService->searchDocByKeyword(docRepoId, keyword, docGroupId);
    if (cancelled())
        co_return;
    std::optional<QList<SearchResult>> found = co_await _resultsOf(contents, pages);
    if (!found)
        co_return;
    // Replaces rather than appends, because the full query covers the first batch again.
    results = std::move(*found);
}

} // namespace zorv
