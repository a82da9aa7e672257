/*
 * Converts note contents between rich text, Markdown and mind maps, with Markdown as the step in
 * between in both directions. Saved rich text and mind maps are read on a worker, from copies of
 * the arguments, so the conversion helpers must not touch shared state. Results are optionals:
 * none stands for empty input or a conversion that failed. For rich text the controller's format
 * is tried first, and the older block format is the fallback both when reading and when writing.
 * The type checks at the end work on the note's type name alone.
 */
#include "features/note/service/note_type_converter.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_utils.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/markdown/markdown.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_mindmap/data/mind_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/outside_json.h"

#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace zorv {
namespace note_type_conversion {
namespace {

using richtext::ZorvEditorPermission;
using richtext::ZorvRichTextController;

// Plain 0 to 9, unlike QChar::isDigit, which also accepts the digits of other scripts.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The length of a list marker at `at` ("-", "*", "+", or digits and "."),
// counted only when a blank or the end of the line follows it; 0 for none.
qsizetype listMarkerLength(const QString &text, qsizetype at) {
    qsizetype end = at;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'*' || text[end] == u'+')) {
        ++end;
    } else {
        while (end < text.size() && isAsciiDigit(text[end]))
            ++end;
        // Digits without a "." are text, as is a line that starts with neither a bullet nor a
        // digit: there end never moved from at.
        if (end == at || end >= text.size() || text[end] != u'.')
            return 0;
        ++end;
    }
    // "**bold**", "-5 °C" and "1.5 kg" are text, not list items.
    if (end < text.size() && !text[end].isSpace())
        return 0;
    // The blank after the marker is not counted: "- a" gives 1 and "12. a" gives 3.
    return end - at;
}

QString withoutLeadingSpace(const QString &text) {
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace())
        ++at;
    return text.mid(at);
}

// The bullet marker, then the number marker, each with the blanks after it.
QString withoutListMarkers(QString text) {
    // Both markers may go in one call: "- 1. buy" becomes "1. buy" here and "buy" below. The
    // length check keeps texts such as "-5 °C" whole.
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'*' || text[0] == u'+') && listMarkerLength(text, 0) == 1)
        text = withoutLeadingSpace(text.mid(1));
    if (!text.isEmpty() && isAsciiDigit(text[0])) {
        const qsizetype length = listMarkerLength(text, 0);
        if (length > 0)
            text = withoutLeadingSpace(text.mid(length));
    }
    return text;
}

// Turns an empty text into none, so callers have one sign for "nothing came out".
std::optional<QString> nonEmpty(const QString &text) {
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Headings of the node and the nodes below it, depth first, without recursion:
// a map synced from another device may be a chain as deep as it likes.
void writeNodeToMarkdown(const mindmap::MindNodePtr &root, int depth, QString &out) {
    // The stack holds plain pointers into the tree, so the caller must keep root alive until this
    // returns.
    std::vector<std::pair<const mindmap::MindNode *, int>> stack{{root.get(), depth}};
    while (!stack.empty()) {
        // A copy, not a reference: pop_back removes the entry and emplace_back may move the
        // storage while node and level are still in use.
        const auto [node, level] = stack.back();
        stack.pop_back();
        if (!node || !node->info)
            continue;
        const QString content = node->info->content.value_or(QString());
        // A node without text takes everything below it along.
        if (content.isEmpty())
            continue;
        // Markdown has six heading sizes, so the count of "#" runs from 1 to 6 and then starts
        // over: level 0 gives "#", level 5 "######", level 6 "#" again.
        out += QString(level % 6 + 1, u'#');
        out += u' ';
        out += content;
        out += u'\n';
        // Pushed last child first, so that the first child is popped next and the headings come
        // out in the order of the map.
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            stack.emplace_back(child->get(), level + 1);
    }
}

// The older block array: each element's Markdown, blank lines between.
std::optional<QString> legacyRichTextToMarkdownNow(const QString &content) {
    try {
        const Json parsed = parseOutsideJson(content);
        if (!parsed.is_array())
            return std::nullopt;
        // An array that yields no text gives none, just like content that is no array or cannot be
        // parsed.
        return nonEmpty(NoteUtils::elementsMarkdown(parsed));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<QString> richTextToMarkdownNow(const QString &content) {
    // Opened for reading only, since the content is just exported. The controller is disposed
    // before either return.
    ZorvRichTextController controller(ZorvEditorPermission::read);
    std::optional<QString> markdown;
    const richtext::TryLoadJsonAutoResult loaded = controller.tryLoadJsonAuto(content);
    if (loaded.succeeded())
        markdown = nonEmpty(controller.toMarkdown().trimmed());
    controller.dispose();
    // The older reader is asked only when the controller could not load the content. Content that
    // loaded but holds no text gives none without a second try.
    if (!loaded.succeeded())
        return legacyRichTextToMarkdownNow(content);
    return markdown;
}

// Runs a conversion on a worker; any failure gives none.
QCoro::Task<std::optional<QString>> convertOnWorker(std::function<std::optional<QString>()> convert) {
    // Catches inside the worker job, so a conversion that throws comes back as none like one that
    // found nothing.
    std::function<std::optional<QString>()> guarded = [convert = std::move(convert)]() -> std::optional<QString> {
        try {
            return convert();
        } catch (const std::exception &) {
            return std::nullopt;
        }
    };
    std::optional<QString> converted;
    // Covers the hand-over and the wait themselves; converted then stays none.
    try {
        converted = co_await onWorker(guarded);
    } catch (const std::exception &) {
    }
    co_return converted;
}

} // namespace
} // namespace note_type_conversion

std::optional<QString> NoteTypeConverter::_legacyRichTextToMarkdown(const QString &content) {
    return note_type_conversion::legacyRichTextToMarkdownNow(content);
}

QCoro::Task<std::optional<QString>> NoteTypeConverter::richTextToMarkdown(QString content) {
    if (content.isEmpty())
        co_return std::nullopt;
    std::function<std::optional<QString>()> convert = [content] {
        return note_type_conversion::richTextToMarkdownNow(content);
    };
    std::optional<QString> markdown = co_await note_type_conversion::convertOnWorker(convert);
    co_return markdown;
}

QCoro::Task<std::optional<QString>> NoteTypeConverter::richTextToMindMap(QString content, QString title) {
    if (content.isEmpty())
        co_return std::nullopt;
    std::function<std::optional<QString>()> convert = [content, title]() -> std::optional<QString> {
        // Calls the plain function, not the coroutine richTextToMarkdown: this already runs on the
        // worker, so both steps share one job.
        const std::optional<QString> markdown = note_type_conversion::richTextToMarkdownNow(content);
        if (!markdown || markdown->isEmpty())
            return std::nullopt;
        return _markdownToMindMap(*markdown, title);
    };
    std::optional<QString> map = co_await note_type_conversion::convertOnWorker(convert);
    co_return map;
}

// Builds a flat node list in which each node names its parent by id, with the title as the root.
// Headings, list items and plain lines share one scale of levels, and a stack of open ancestors
// finds the parent of each line.
std::optional<QString> NoteTypeConverter::_markdownToMindMap(const QString &markdown, const QString &title) {
    using namespace note_type_conversion;
    if (markdown.isEmpty())
        return std::nullopt;
    try {
        auto root = std::make_shared<mindmap::MindNodeInfo>();
        // The root is set apart from the parents stack, so a line with no open ancestor hangs
        // below the title.
        root->content = title;
        mindmap::MindDocument document;
        document.primaryRootId = root->uuid;
        document.nodes.push_back(root);
        struct NodeLevel {
            QString id;
            int level;
        };
        // The path from the top to the node added last, with levels strictly rising.
        std::vector<NodeLevel> parents;
        for (const QString &line : markdown.split(u'\n')) {
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty())
                continue;
            int level = 1;
            QString content;
            // Counted on the untrimmed line, as the nesting of a list item shows only in its
            // leading blanks.
            qsizetype indent = 0;
            while (indent < line.size() && line[indent].isSpace())
                ++indent;
            if (trimmed.startsWith(u'#')) {
                qsizetype hashes = 0;
                while (hashes < trimmed.size() && trimmed[hashes] == u'#')
                    ++hashes;
                // The level is the number of "#", with no upper limit here: "### Plan" has level 3
                // and the content "Plan".
                level = int(hashes);
                content = withoutLeadingSpace(trimmed.mid(hashes));
            } else if (listMarkerLength(line, indent) > 0) {
                // Two blanks make one level: an indent of 0 gives level 1, 2 gives 2 and 4 gives
                // 3. An odd blank is rounded down, so 3 gives 2.
                level = int(indent / 2) + 1;
                content = withoutListMarkers(trimmed);
            } else {
                // A plain line keeps level 1, so it becomes a child of the title and closes the
                // branches opened before it.
                content = trimmed;
            }
            // A bare "##" or "-" has no text left. It is passed over before the stack is touched,
            // so the next line still finds its parent.
            if (content.isEmpty())
                continue;
            auto node = std::make_shared<mindmap::MindNodeInfo>();
            // Drops the siblings and deeper nodes of earlier lines, leaving the nearest node of a
            // lower level on top. For the levels 1, 2, 3, 2 the last line removes 3 and 2 and
            // lands below 1. A skipped level does no harm: 3 straight after 1 becomes a child of
            // 1.
            while (!parents.empty() && parents.back().level >= level)
                parents.pop_back();
            node->parentId = parents.empty() ? root->uuid : parents.back().id;
            node->content = content;
            document.nodes.push_back(node);
            parents.push_back(NodeLevel{node->uuid, level});
        }
        return QString::fromStdString(document.toJsonText());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Writes every root in turn into one text, each starting at level 0 and so as a "#" heading. The
// result may be an empty text rather than none when no root has text; mindMapToRichText checks for
// both.
std::optional<QString> NoteTypeConverter::_mindMapToMarkdown(const QString &content) {
    if (content.isEmpty())
        return std::nullopt;
    try {
        const Json parsed = parseOutsideJson(content);
        const std::shared_ptr<mindmap::MindDocument> document = mindmap::MindDocument::fromJson(parsed);
        // Must come before the loop, which walks the roots and their children rather than the flat
        // nodes.
        document->loadRoots();
        QString markdown;
        for (const mindmap::MindNodePtr &root : document->roots)
            note_type_conversion::writeNodeToMarkdown(root, 0, markdown);
        return markdown.trimmed();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> NoteTypeConverter::mindMapToRichText(QString content, QString spaceId) {
    if (content.isEmpty())
        co_return std::nullopt;
    std::function<std::optional<QString>()> toMarkdown = [content] { return _mindMapToMarkdown(content); };
    // Only the map is read in this job; _markdownToRichText starts its own for the second half, so
    // the two run one after the other.
    const std::optional<QString> markdown = co_await note_type_conversion::convertOnWorker(toMarkdown);
    if (!markdown || markdown->isEmpty())
        co_return std::nullopt;
    std::optional<QString> richText = co_await _markdownToRichText(*markdown, spaceId);
    co_return richText;
}

QCoro::Task<std::optional<QString>> NoteTypeConverter::_markdownToRichText(QString markdown, QString spaceId) {
    if (markdown.isEmpty())
        co_return std::nullopt;
    // Goes to onWorker directly instead of convertOnWorker, which would turn a failure into none
    // and hide the reason that is logged below.
    std::function<QString()> convert = [markdown] {
        richtext::ZorvRichTextController controller(richtext::ZorvEditorPermission::edit);
        try {
            controller.loadMarkdown(markdown);
            QString json = controller.toJson();
            controller.dispose();
            return json;
        } catch (...) {
            // Disposes the controller on the failing path too, then passes the error on so that
            // the fallback is chosen.
            controller.dispose();
            throw;
        }
    };
    std::optional<QString> richText;
    // C++ allows no co_await inside a catch block, so the handler only notes the failure and the
    // fallback is awaited after it.
    bool failed = false;
    try {
        richText = co_await onWorker(convert);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("Markdown 转富文本失败，改用块编辑器格式: ") + QString::fromUtf8(e.what()));
        failed = true;
    }
    if (failed)
        richText = co_await _legacyMarkdownToRichText(markdown, spaceId);
    co_return richText;
}

// Writes the older block format, which legacyRichTextToMarkdownNow reads. A failure here ends in
// none, as there is no further fallback.
QCoro::Task<std::optional<QString>> NoteTypeConverter::_legacyMarkdownToRichText(QString markdown, QString spaceId) {
    std::optional<QString> json;
    try {
        // The text names no local file: only web pictures and the space's own assets are taken.
        ZorvWebAssetsFileManager assets(spaceId);
        const editor::ElementList elements = co_await editor::parseMarkdown(
            assets, markdown, QString(), editor::MarkdownImageSources::webAndAssets);
        json = QString::fromStdString(editor::elementsToJson(elements));
    } catch (const std::exception &) {
        json.reset();
    }
    co_return json;
}

// Looks for the word anywhere in the type, in any case, so "MindMap" and "mind_map" both match.
bool NoteTypeConverter::isMindMapNote(const QString &type) {
    const QString lower = type.toLower();
    return lower.contains(QLatin1String("mindmap")) || lower.contains(QLatin1String("mind"));
}

// Lower-cases the name and drops blanks, "_" and "-", so that spellings of one type compare equal:
// " Draw_Board " and "draw-board" both become "drawboard".
QString NoteTypeConverter::_normalizeNoteType(const QString &type) {
    QString out;
    const QString lower = type.trimmed().toLower();
    out.reserve(lower.size());
    for (const QChar c : lower)
        if (!c.isSpace() && c != u'_' && c != u'-')
            out += c;
    return out;
}

bool NoteTypeConverter::isDrawBoardNote(const QString &type) {
    const QString normalized = _normalizeNoteType(type);
    // Compares the whole normalized name, unlike isMindMapNote: a longer name that merely contains
    // "draw" does not match.
    return normalized == QLatin1String("drawboard") || normalized == QLatin1String("draw");
}

} // namespace zorv
