#pragma once
// Find in one editor's document: the matches of a query in document order, the current
// match, and moving the selection from match to match (opening collapsed sections so
// that the match shows). Text, code and table cells are searched; letter case folds per
// UTF-16 unit, so offsets in the folded text are offsets in the document.
#include "zorv_richtext/controller/change_notifier.h"
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/rich_text_document.h"

#include <QHashFunctions>

#include <optional>
#include <vector>

namespace zorv::richtext {

class ZorvRichTextController;
class ZorvOutlineController;

struct FindReplaceOptions {
    bool caseSensitive = false;
    bool wholeWord = false;

    FindReplaceOptions copyWith(std::optional<bool> caseSensitive, std::optional<bool> wholeWord) const {
        return {caseSensitive.value_or(this->caseSensitive), wholeWord.value_or(this->wholeWord)};
    }
    friend bool operator==(const FindReplaceOptions &, const FindReplaceOptions &) = default;
};

struct FindReplaceMatch {
    DocumentSelection selection; // start (base) to end (extent)
    QString text;                // as the document holds it
    QString blockId;             // the table's id for a cell
    int blockIndex = 0;
    PositionPath path;
    int start = 0;
    int end = 0; // exclusive

    friend bool operator==(const FindReplaceMatch &, const FindReplaceMatch &) = default;
};

inline size_t qHash(const FindReplaceMatch &m, size_t seed = 0) {
    return qHashMulti(seed, m.selection, m.text, m.blockId, m.blockIndex, m.path, m.start, m.end);
}

class ZorvFindReplaceController : public ChangeNotifier {
public:
    // Starts listening to the editor controller at once.
    explicit ZorvFindReplaceController(ZorvRichTextController &controller, ZorvOutlineController *outline = nullptr);
    ~ZorvFindReplaceController();

    // Every match of the query in the document, searched from scratch.
    static std::vector<FindReplaceMatch> findMatches(const RichTextDocument &document, const QString &query,
                                                     const FindReplaceOptions &options);

    void setQuery(const QString &query, bool selectFirst = true);
    void setOptions(std::optional<bool> caseSensitive = std::nullopt, std::optional<bool> wholeWord = std::nullopt);
    std::optional<FindReplaceMatch> next(bool wrap = true);
    std::optional<FindReplaceMatch> previous(bool wrap = true);
    std::optional<FindReplaceMatch> selectMatch(int index);
    void refresh(bool keepPosition);

    const std::vector<FindReplaceMatch> &matches() const { return _matches; }
    std::optional<FindReplaceMatch> currentMatch() const;
    int currentIndex() const { return _currentIndex; }
    bool hasQuery() const { return !_query.isEmpty(); }
    const QString &query() const { return _query; }
    const FindReplaceOptions &options() const { return _options; }

    // Replaces the outline used to reveal matches (null detaches it); no notification.
    void attachOutlineController(ZorvOutlineController *outline) { _outline = outline; }

    void dispose();
    bool isDisposed() const { return !_controller; }

private:
    void handleEditorChanged();
    void searchAll(const DocumentPtr &document);
    // Re-searches only the edited blocks when the block list kept its shape.
    bool searchEdited(const DocumentPtr &document);
    int resolveCurrentIndex(const std::optional<FindReplaceMatch> &previous, bool keepPosition) const;
    void revealSelection(const DocumentSelection &selection);

    ZorvRichTextController *_controller;
    ZorvOutlineController *_outline;
    quint64 _listenerId = 0;
    QString _query;
    FindReplaceOptions _options;
    std::vector<FindReplaceMatch> _matches;
    int _currentIndex = -1;
    // What the matches were found in, and for which query and options.
    DocumentPtr _searched;
    QString _searchedQuery;
    FindReplaceOptions _searchedOptions;
};

} // namespace zorv::richtext
