#include "commons/util/markdown/markdown_paragraph.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_split_element.h"
#include "zorv_editor/markdown/markdown.h"
#include "zorv_editor/markdown/markdown_visitors.h"

namespace zorv::editor {
namespace {

std::unique_ptr<ZovImageElement> markdownImage(const QString &file) {
    return std::make_unique<ZovImageElement>(QString(), file, 0, 0);
}

// The source of an "<img " block: the quoted value after the first "src", blanks,
// "=" and blanks; none when one of the searches fails.
std::optional<QString> imgBlockSource(const QString &content) {
    qsizetype at = content.indexOf(QLatin1String("src"));
    while (at >= 0) {
        qsizetype i = at + 3;
        while (i < content.size() && content.at(i).isSpace())
            ++i;
        // For "<img src = 'a.png'>" the match is at 5, the "=" at 9 and the quote at 11, which
        // gives a.png. A name that merely begins with "src", such as srcset, fails here and the
        // search goes on.
        if (i < content.size() && content.at(i) == u'=') {
            ++i;
            while (i < content.size() && content.at(i).isSpace())
                ++i;
            if (i < content.size() && (content.at(i) == u'"' || content.at(i) == u'\'')) {
                const QChar quote = content.at(i);
                const qsizetype end = content.indexOf(quote, i + 1);
                // A value without its closing quote ends the search; a later "src" is not tried.
                if (end < 0)
                    return std::nullopt;
                return content.mid(i + 1, end - i - 1);
            }
        }
        at = content.indexOf(QLatin1String("src"), at + 1);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> markdownImageStandInUrl(const QString &source) {
    const QString lower = source.trimmed().toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://")))
        return source.trimmed();
    return std::nullopt;
}

// The innermost list item while no paragraph has carried its marker yet. The pointer goes into
// _items, so it must not be kept across a push or pop there.
ZovElementParseVisitor::Item *ZovElementParseVisitor::openItem() {
    return !_items.empty() && !_items.back().written ? &_items.back() : nullptr;
}

std::optional<int> ZovElementParseVisitor::blockIndent() const {
    return _items.empty() ? std::nullopt : std::optional<int>(int(_items.size()));
}

// Call this for the first run of a paragraph only, as it uses up the open item's marker. The
// item's first paragraph sits at its depth less one, later blocks one step deeper: in an item
// nested once (two items open) the first paragraph gets indent 1 and the second, without a marker,
// indent 2. Outside lists there is no indent.
void ZovElementParseVisitor::setBlockFields(ZovTextElement &run) {
    run.type = _quotes > 0 ? QStringLiteral("quote") : QStringLiteral("text");
    run.level = _headingLevel;
    if (Item *item = openItem()) {
        run.itemType = item->itemType;
        run.checked = item->checked;
        const int depth = int(_items.size()) - 1;
        run.indent = depth > 0 ? std::optional<int>(depth) : std::nullopt;
        item->written = true;
    } else {
        run.itemType.reset();
        run.checked.reset();
        run.indent = blockIndent();
    }
}

bool ZovElementParseVisitor::writeEmptyItem() {
    if (!openItem())
        return false;
    auto item = std::make_unique<ZovTextElement>(QString());
    setBlockFields(*item);
    elements.push_back(std::make_unique<ZovSplitElement>());
    elements.push_back(std::move(item));
    elements.push_back(std::make_unique<ZovSplitElement>());
    return true;
}

bool ZovElementParseVisitor::visitElementBefore(const MarkdownNode &element) {
    const QString &type = element.type();
    // One branch is a temporary, so this binds to a copy that lives until the function returns,
    // not to an entry of `styles`; the pushes below cannot invalidate it.
    const MarkdownStyle &inherited = styles.empty() ? MarkdownStyle() : styles.back();
    // A picture of its own between the paragraphs around it, in the item it stands in. What
    // stands in its place should it not be stored: the alt text, a link to the link around it
    // or to the picture's address, in the paragraph the picture stood in.
    const auto addImage = [&](const QString &file, const QString &alt) {
        // Right after a run or a picture of the same paragraph.
        const bool afterRun = !elements.empty() && elements.back()->kind() == ElementKind::text;
        // A picture is followed by one split, so the previous one is second from the end. Any
        // further split, such as the one that opens a paragraph, breaks the match.
        const bool afterImage = _lastImage && elements.size() >= 2 &&
                                elements.back()->kind() == ElementKind::split &&
                                elements[elements.size() - 2].get() == _lastImage;
        // Must follow the two tests above: it appends to `elements` and would change what they
        // look at.
        const bool intoEmptyItem = writeEmptyItem();
        auto image = markdownImage(file);
        image->indent = blockIndent();
        MarkdownImageStandIn standIn;
        standIn.text = alt.trimmed().isEmpty() ? file : alt.trimmed();
        standIn.url = inherited.url ? inherited.url : markdownImageStandInUrl(file);
        standIn.bold = inherited.bold;
        standIn.italic = inherited.italic;
        standIn.lineThrough = inherited.lineThrough;
        standIn.blockType = _quotes > 0 ? QStringLiteral("quote") : QStringLiteral("text");
        // For "a ", a picture with alt text "b" and " d", this is true through afterRun, and
        // visitText sets joinsAfter. If the picture fails, the three become one paragraph "a b d"
        // again.
        standIn.joinsBefore = afterRun || afterImage || intoEmptyItem;
        image->markdownStandIn = std::move(standIn);
        // Taken before the move below; the picture itself stays where it is on the heap, so the
        // pointer holds while the list grows.
        _lastImage = image.get();
        elements.push_back(std::make_unique<ZovSplitElement>());
        elements.push_back(std::move(image));
        elements.push_back(std::make_unique<ZovSplitElement>());
    };
    // A link in place of a picture, as a run of the paragraph.
    const auto addLink = [&](const QString &text, const QString &url, bool ownParagraph) {
        auto link = std::make_unique<ZovTextElement>(text);
        if (!ownParagraph) {
            link->bold = inherited.bold;
            link->italic = inherited.italic;
            link->lineThrough = inherited.lineThrough;
        }
        link->url = url;
        if (ownParagraph)
            elements.push_back(std::make_unique<ZovSplitElement>());
        // A link that continues a paragraph gets no block fields; setting them would use up an
        // item's marker in the wrong place.
        if (ownParagraph || elements.empty() || elements.back()->kind() != ElementKind::text)
            setBlockFields(*link);
        elements.push_back(std::move(link));
        if (ownParagraph)
            elements.push_back(std::make_unique<ZovSplitElement>());
    };
    if (type == QLatin1String("image")) {
        const QString destination = element.attribute(QStringLiteral("destination")).value_or(QString());
        // "assets/<uuid>/a.png" counts as an asset and stays a picture; a web address becomes a
        // link.
        if (foreignImagesAsLinks && !markdownAssetId(destination)) {
            const QString alt = element.textContent().trimmed();
            addLink(alt.isEmpty() ? destination : alt, destination, false);
            return false;
        }
        addImage(destination, element.textContent());
        return false;
    }
    if (type == QLatin1String("htmlBlock")) {
        const QString content = element.textContent();
        if (content.startsWith(QLatin1String("<img "))) {
            const std::optional<QString> source = imgBlockSource(content);
            if (!source)
                return false;
            if (foreignImagesAsLinks && !markdownAssetId(*source))
                addLink(*source, *source, true);
            else
                addImage(*source, QString());
            return false;
        }
        if (content.startsWith(QLatin1String("</img>")))
            return false;
    }
    MarkdownStyle style = inherited;
    // Items go on _items and not into the style, so that only the first paragraph carries the
    // marker. The outer item is written before the new one hides it: "- - a" gives an empty item,
    // then "a" at indent 1.
    if (type == QLatin1String("listItem")) {
        // An item whose first block is a list has no text of its own.
        writeEmptyItem();
        Item item;
        std::optional<QString> itemType;
        markdown_detail::readListItemType(element, itemType, item.checked);
        item.itemType = itemType.value_or(QStringLiteral("li"));
        _items.push_back(std::move(item));
        elements.push_back(std::make_unique<ZovSplitElement>());
        styles.push_back(std::move(style));
        return true;
    }
    if (type == QLatin1String("fencedCodeBlock") || type == QLatin1String("indentedCodeBlock")) {
        // Code cannot carry a marker, so the item gets its empty line first and the code stands
        // one step deeper.
        writeEmptyItem();
        auto code = std::make_unique<ZovCodeElement>(element.textContent(),
                                                     element.attribute(QStringLiteral("language")).value_or(QString()));
        code->indent = blockIndent();
        elements.push_back(std::make_unique<ZovSplitElement>());
        elements.push_back(std::move(code));
        elements.push_back(std::make_unique<ZovSplitElement>());
        return false;
    }
    // Runs before _quotes is raised, so that the item's empty line is not itself a quote: "- > a"
    // gives an empty item, then the quote "a" at indent 1.
    if (type == QLatin1String("table") || type == QLatin1String("thematicBreak") || type == QLatin1String("blockquote"))
        writeEmptyItem();
    if (const std::optional<bool> walk = markdown_detail::readCommonMarkdownNode(element, style, elements)) {
        if (!*walk) {
            // A table stands in the item around it.
            if (type == QLatin1String("table") && elements.size() >= 2)
                elements[elements.size() - 2]->indent = blockIndent();
            return false;
        }
    } else if (type == QLatin1String("atxHeading") || type == QLatin1String("setextHeading")) {
        _headingLevel = element.attribute(QStringLiteral("level")).value_or(QStringLiteral("0")).toInt();
        elements.push_back(std::make_unique<ZovSplitElement>());
    } else if (type == QLatin1String("blockquote")) {
        // A count and not a flag: after an inner quote ends, the text that follows is still in the
        // outer one.
        ++_quotes;
        elements.push_back(std::make_unique<ZovSplitElement>());
    } else if (type == QLatin1String("paragraph") || type == QLatin1String("htmlBlock")) {
        elements.push_back(std::make_unique<ZovSplitElement>());
    }
    // Each path that returns true pushes one style and each that returns false none, to match the
    // single pop in visitElementAfter.
    styles.push_back(std::move(style));
    return true;
}

void ZovElementParseVisitor::visitElementAfter(const MarkdownNode &element) {
    if (!styles.empty())
        styles.pop_back();
    const QString &type = element.type();
    if (type == QLatin1String("listItem")) {
        // An item without a block of its own is an empty item.
        writeEmptyItem();
        if (!_items.empty())
            _items.pop_back();
    } else if (type == QLatin1String("blockquote")) {
        _quotes = qMax(0, _quotes - 1);
    } else if (type == QLatin1String("atxHeading") || type == QLatin1String("setextHeading")) {
        _headingLevel = 0;
    } else if (type != QLatin1String("paragraph") && type != QLatin1String("htmlBlock")) {
        // Inline nodes add no split, so "a **b** c" stays one paragraph of three runs.
        return;
    }
    // Each block is a paragraph of its own: texts of two blocks are not run together.
    elements.push_back(std::make_unique<ZovSplitElement>());
}

void ZovElementParseVisitor::visitText(const MarkdownNode &text) {
    const MarkdownStyle style = styles.empty() ? MarkdownStyle() : styles.back();
    auto element = std::make_unique<ZovTextElement>(text.text());
    element->bold = style.bold;
    element->italic = style.italic;
    element->lineThrough = style.lineThrough;
    element->url = style.url;
    // A run right after a picture, in its paragraph, goes on with the picture's paragraph.
    if (_lastImage && elements.size() >= 2 && elements.back()->kind() == ElementKind::split &&
        elements[elements.size() - 2].get() == _lastImage && _lastImage->markdownStandIn)
        _lastImage->markdownStandIn->joinsAfter = true;
    // Only the run directly after a picture continues its paragraph, so later runs must not find
    // it.
    _lastImage = nullptr;
    // The first run of a paragraph carries the paragraph's block fields.
    if (elements.empty() || elements.back()->kind() != ElementKind::text)
        setBlockFields(*element);
    elements.push_back(std::move(element));
}

ElementList ZovElementParseVisitor::getZovElements() {
    ElementList result;
    std::optional<ZovTextElement> paragraph;
    const auto finish = [&] {
        if (!paragraph)
            return;
        paragraph->calcLength();
        result.push_back(std::make_unique<ZovTextElement>(std::move(*paragraph)));
        // Moving from the optional leaves it engaged; without the reset the next run would join
        // the emptied paragraph.
        paragraph.reset();
    };
    for (std::unique_ptr<ZovElement> &element : elements) {
        if (element->kind() != ElementKind::text)
            finish();
        if (element->kind() == ElementKind::split)
            continue;
        if (element->kind() == ElementKind::text) {
            auto &run = static_cast<ZovTextElement &>(*element);
            if (!paragraph)
                paragraph = markdown_detail::paragraphFor(run);
            // Must come after paragraphFor, which reads the fields cleared here.
            markdown_detail::clearBlockFields(run);
            paragraph->children.push_back(std::move(run));
            continue;
        }
        result.push_back(std::move(element));
    }
    // Closes a last paragraph that no split or block has ended.
    finish();
    // What is left are splits, emptied runs and null pointers, which a second pass would
    // dereference.
    elements.clear();
    return result;
}

} // namespace zorv::editor
