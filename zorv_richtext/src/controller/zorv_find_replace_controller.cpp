#include "zorv_richtext/controller/zorv_find_replace_controller.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

#include <algorithm>

namespace zorv::richtext {

namespace {

bool findIsWordCodeUnit(char16_t unit) {
    return (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9') ||
           unit == '_';
}

// Runs' texts with one blank per embed, so that offsets are inline offsets.
QString findInlinePlainText(const InlineList &content) {
    QString text;
    for (const InlinePtr &node : content) {
        if (const TextRun *run = node->asTextRun())
            text += run->text();
        else
            text += u' ';
    }
    return text;
}

// Lower case per UTF-16 unit: every offset stays where it was.
void findFoldCase(const QString &text, QString &folded) {
    folded.resize(text.size());
    const QChar *from = text.constData();
    QChar *to = folded.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        to[i] = from[i].toLower();
}

class FindSearcher {
public:
    FindSearcher(const QString &query, const FindReplaceOptions &options)
        : _options(options), _query(query) {
        if (!options.caseSensitive)
            findFoldCase(query, _query);
    }

    void searchBlock(const BlockPtr &block, int blockIndex, std::vector<FindReplaceMatch> &out) {
        if (const auto *text = block->as<TextBlockNode>()) {
            const QString &id = text->id();
            searchText(findInlinePlainText(text->content()), id, blockIndex, PositionPath::blockText(id),
                       [&](int offset) { return DocumentPosition::text(id, blockIndex, offset); }, out);
        } else if (const auto *code = block->as<CodeBlockNode>()) {
            const QString &id = code->id();
            searchText(code->code, id, blockIndex, PositionPath::blockCode(id),
                       [&](int offset) { return DocumentPosition::code(id, blockIndex, offset); }, out);
        } else if (const auto *table = block->as<TableBlockNode>()) {
            const QString &id = table->id();
            const SharedList<TableRow> &rows = table->table().rows;
            for (int row = 0; row < rows.size(); ++row) {
                const TableRow &cells = rows[row];
                for (int column = 0; column < cells.size(); ++column) {
                    const TableCellPtr &cell = cells[column];
                    if (cell->covered())
                        continue;
                    QString cellText;
                    for (const BlockPtr &child : cell->blocks()) {
                        if (const auto *paragraph = child->as<TextBlockNode>()) {
                            cellText = findInlinePlainText(paragraph->content());
                            break;
                        }
                    }
                    searchText(cellText, id, blockIndex, PositionPath::tableCellText(id, row, column),
                               [&](int offset) {
                                   return DocumentPosition::tableCell(id, blockIndex, row, column, offset);
                               },
                               out);
                }
            }
        }
    }

private:
    template <typename PositionAt>
    void searchText(const QString &text, const QString &blockId, int blockIndex, const PositionPath &path,
                    PositionAt positionAt, std::vector<FindReplaceMatch> &out) {
        const qsizetype length = text.size();
        const qsizetype queryLength = _query.size();
        if (length == 0 || queryLength == 0 || queryLength > length)
            return;
        QStringView haystack = text;
        if (!_options.caseSensitive) {
            findFoldCase(text, _folded);
            haystack = _folded;
        }
        qsizetype from = 0;
        while (from <= length - queryLength) {
            const qsizetype at = haystack.indexOf(_query, from);
            if (at < 0)
                break;
            const qsizetype end = at + queryLength;
            from = end; // matches never overlap, also after a rejected occurrence
            if (_options.wholeWord &&
                ((at > 0 && findIsWordCodeUnit(text[at - 1].unicode())) ||
                 (end < length && findIsWordCodeUnit(text[end].unicode()))))
                continue;
            FindReplaceMatch match;
            match.selection = DocumentSelection{positionAt(int(at)), positionAt(int(end))};
            match.text = text.mid(at, queryLength);
            match.blockId = blockId;
            match.blockIndex = blockIndex;
            match.path = path;
            match.start = int(at);
            match.end = int(end);
            out.push_back(std::move(match));
        }
    }

    FindReplaceOptions _options;
    QString _query;
    QString _folded;
};

bool findStartsBefore(const FindReplaceMatch &match, const DocumentPosition &position) {
    return match.selection.start().compareTo(position) < 0;
}

} // namespace

std::vector<FindReplaceMatch> ZorvFindReplaceController::findMatches(const RichTextDocument &document,
                                                                     const QString &query,
                                                                     const FindReplaceOptions &options) {
    std::vector<FindReplaceMatch> matches;
    if (query.isEmpty())
        return matches;
    FindSearcher searcher(query, options);
    document.forEachBlock([&](int index, const BlockPtr &block) { searcher.searchBlock(block, index, matches); });
    return matches;
}

ZorvFindReplaceController::ZorvFindReplaceController(ZorvRichTextController &controller,
                                                     ZorvOutlineController *outline)
    : _controller(&controller), _outline(outline) {
    _listenerId = controller.addListener([this] { handleEditorChanged(); });
}

ZorvFindReplaceController::~ZorvFindReplaceController() { dispose(); }

void ZorvFindReplaceController::dispose() {
    if (_controller) {
        _controller->removeListener(_listenerId);
        _controller = nullptr;
    }
    releaseListeners();
}

std::optional<FindReplaceMatch> ZorvFindReplaceController::currentMatch() const {
    if (_currentIndex < 0 || _currentIndex >= int(_matches.size()))
        return std::nullopt;
    return _matches[size_t(_currentIndex)];
}

void ZorvFindReplaceController::handleEditorChanged() { refresh(true); }

void ZorvFindReplaceController::searchAll(const DocumentPtr &document) {
    _matches = findMatches(*document, _query, _options);
    _searched = document;
    _searchedQuery = _query;
    _searchedOptions = _options;
}

bool ZorvFindReplaceController::searchEdited(const DocumentPtr &document) {
    if (!_searched || _searchedQuery != _query || _searchedOptions != _options)
        return false;
    if (document == _searched)
        return true;
    const PersistentBlockListPtr &blocks = document->persistentBlocks();
    const PersistentBlockListPtr &searchedBlocks = _searched->persistentBlocks();
    if (!blocks || !searchedBlocks || blocks->length() != searchedBlocks->length())
        return false;
    if (blocks != searchedBlocks) {
        const std::optional<PersistentBlockDelta> delta = blocks->deltaSince(searchedBlocks);
        if (!delta)
            return false;
        // The other blocks kept their index and content, and so their matches.
        FindSearcher searcher(_query, _options);
        std::vector<FindReplaceMatch> fresh;
        for (int index : delta->changedIndexes) {
            if (index < 0 || index >= blocks->length())
                return false;
            fresh.clear();
            searcher.searchBlock(blocks->at(index), index, fresh);
            auto byIndex = [](const FindReplaceMatch &match, int value) { return match.blockIndex < value; };
            const auto first = std::lower_bound(_matches.begin(), _matches.end(), index, byIndex);
            const auto last = std::lower_bound(first, _matches.end(), index + 1, byIndex);
            if (last - first == std::ptrdiff_t(fresh.size())) {
                // Typing usually keeps the count: no shifting of the matches after it.
                std::move(fresh.begin(), fresh.end(), first);
            } else {
                const auto at = _matches.erase(first, last);
                _matches.insert(at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
            }
        }
    }
    _searched = document;
    return true;
}

void ZorvFindReplaceController::refresh(bool keepPosition) {
    if (!_controller)
        return;
    const std::optional<FindReplaceMatch> previous = currentMatch();
    const DocumentPtr document = _controller->document();
    if (_query.isEmpty()) {
        _matches.clear();
        _searched.reset();
    } else if (!searchEdited(document)) {
        searchAll(document);
    }
    _currentIndex = resolveCurrentIndex(previous, keepPosition);
    notifyListeners();
}

int ZorvFindReplaceController::resolveCurrentIndex(const std::optional<FindReplaceMatch> &previous,
                                                   bool keepPosition) const {
    if (_matches.empty())
        return -1;
    auto firstAtOrAfter = [this](const DocumentPosition &position) {
        return int(std::lower_bound(_matches.begin(), _matches.end(), position, findStartsBefore) - _matches.begin());
    };
    const int count = int(_matches.size());
    if (previous) {
        // Matches do not overlap: an equal match starts where the previous one did.
        const int at = firstAtOrAfter(previous->selection.start());
        if (at < count && _matches[size_t(at)] == *previous)
            return at;
        if (keepPosition && at < count)
            return at;
    }
    if (!keepPosition)
        return 0;
    const std::optional<DocumentSelection> &selection = _controller->selection();
    if (!selection)
        return 0;
    const int at = firstAtOrAfter(selection->start());
    return at < count ? at : 0;
}

void ZorvFindReplaceController::setQuery(const QString &query, bool selectFirst) {
    if (query == _query)
        return;
    _query = query;
    refresh(!selectFirst);
    if (selectFirst && !_matches.empty())
        selectMatch(0);
}

void ZorvFindReplaceController::setOptions(std::optional<bool> caseSensitive, std::optional<bool> wholeWord) {
    const FindReplaceOptions next = _options.copyWith(caseSensitive, wholeWord);
    if (next == _options)
        return;
    _options = next;
    refresh(true);
}

std::optional<FindReplaceMatch> ZorvFindReplaceController::next(bool wrap) {
    if (_matches.empty())
        return std::nullopt;
    const int count = int(_matches.size());
    int index;
    if (_currentIndex < 0)
        index = 0;
    else if (_currentIndex + 1 < count)
        index = _currentIndex + 1;
    else
        index = wrap ? 0 : _currentIndex;
    return selectMatch(index);
}

std::optional<FindReplaceMatch> ZorvFindReplaceController::previous(bool wrap) {
    if (_matches.empty())
        return std::nullopt;
    const int last = int(_matches.size()) - 1;
    int index;
    if (_currentIndex < 0)
        index = last;
    else if (_currentIndex > 0)
        index = _currentIndex - 1;
    else
        index = wrap ? last : 0;
    return selectMatch(index);
}

std::optional<FindReplaceMatch> ZorvFindReplaceController::selectMatch(int index) {
    if (index < 0 || index >= int(_matches.size()) || !_controller)
        return std::nullopt;
    _currentIndex = index;
    // A copy: setting the selection refreshes the matches.
    const FindReplaceMatch match = _matches[size_t(index)];
    revealSelection(match.selection);
    _controller->setSelection(match.selection);
    notifyListeners();
    return match;
}

void ZorvFindReplaceController::revealSelection(const DocumentSelection &selection) {
    if (_outline && _outline->editorController() == _controller)
        _outline->expandToRevealSelection(selection);
}

} // namespace zorv::richtext
