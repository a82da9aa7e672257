/*
 * Turns a Markdown document into a list of short text lines along two independent paths, so that
 * two readings can be compared with a plain list comparison. modelReading walks the decoded
 * document block by block, while cmarkModelReading streams through cmark-gfm's XML with a stack of
 * open containers and collects inline events for each leaf. Both build their lines from the same
 * helpers (readingPrefix, readingImageAtom, describeRuns), so a change to the wording of a line on
 * one side must be made on the other too. readFile runs both on one file, encodes the document,
 * reads the result again and stores the outcome in a FileReading.
 */
#pragma once
// A Markdown file as the rich-text model holds it, one line per block: read by our reader
// (from the document) and by cmark-gfm (from its XML, reduced to what the model can hold).
// What the model cannot hold is reduced the way the reader reduces it: raw HTML is text,
// soft breaks are blanks, code spans are their text, nested quotes are one quote, code,
// tables and dividers in a quote are quoted text (or nothing), an item's first paragraph
// is its text and its further blocks are indented one step below it. Link titles are not
// kept; images keep their alt text, source, title and the link around them.
#include "markdown_structure.h"

#include "zorv_richtext/document_schema.h"

#include <QXmlStreamReader>

#include <limits>
#include <map>
#include <vector>

namespace zorv::richtext::test {

// Clamping the largest int makes the schema name its own limit, so the deepest indent is not
// repeated here as a number. cmarkModelReading caps its list depth with it.
inline int readingMaxIndent() {
    return DocumentSchema::defaultSchema().clampIndent(std::numeric_limits<int>::max());
}

// A block's place: ">" when quoted, the indent when not 0.
inline QString readingPrefix(bool quoted, int indent) {
    QString out = quoted ? QStringLiteral(">") : QString();
    if (indent > 0)
        out += QString::number(indent) + u'|';
    return out;
}

// The link goes into the atom's text, so two pictures that differ only in the link around them
// give different lines. Both readings build their pictures here, which keeps the format the same.
inline MarkedText readingImageAtom(const QString &alt, const QString &source, const QString &title,
                                   const QString &url) {
    MarkedText t = imageAtom(alt, source, title);
    if (!url.isEmpty())
        t.text += QStringLiteral("->") + url;
    return t;
}

// Case and outer blanks do not count, and a longer word needs the colon: " Video: intro" is a
// video, "videos" is not.
inline bool isVideoAlt(const QString &alt) {
    const QString lowered = alt.trimmed().toLower();
    return lowered == QLatin1String("video") || lowered.startsWith(QLatin1String("video:"));
}

// Inline content as runs, line feeds as breaks; images with their link, formulas between
// the dollar signs they were written with.
inline std::vector<MarkedText> readingRuns(const InlineList &content, bool lineFeedsAsBlanks = false) {
    std::vector<MarkedText> runs;
    for (const InlinePtr &node : content) {
        const InlineEmbed *embed = node->asEmbed();
        if (!embed) {
            const auto more = documentRuns(InlineList{node}, lineFeedsAsBlanks);
            runs.insert(runs.end(), more.begin(), more.end());
            continue;
        }
        const Json &data = embed->data();
        // A key that is absent or holds something other than a string reads as empty, so
        // incomplete embed data still gives a run.
        auto text = [&](const char *key) {
            return data.contains(key) && data[key].is_string() ? QString::fromStdString(data[key].get<std::string>())
                                                               : QString();
        };
        if (embed->embedType() == QLatin1String("image")) {
            runs.push_back(readingImageAtom(text("altText"), text("assetId"), text("caption"),
                                            embed->attributes().url.value_or(QString())));
        } else if (embed->isFormula()) {
            // The dollar signs are put back because the cmark side has no case for formulas: there
            // "$x$" arrives as ordinary text and has to match.
            MarkedText t;
            t.text = u'$' + formulaSource(data) + u'$';
            runs.push_back(t);
        } else {
            const auto more = documentRuns(InlineList{node}, lineFeedsAsBlanks);
            runs.insert(runs.end(), more.begin(), more.end());
        }
    }
    return runs;
}

// Two columns, the first aligned left and the second with no alignment, start the line as
// "table/left/"; then each row adds " ||" and each cell its runs and " |". The cmark side
// assembles the same pattern piece by piece.
inline QString readingTableLine(const TableModel &table) {
    QString out = QStringLiteral("table");
    const int n = table.columnCount();
    for (int c = 0; c < n; ++c) {
        // A column without an entry still adds its slash, so the number of slashes gives the
        // number of columns.
        auto it = table.columnAlignments.find(c);
        out += u'/' + (it == table.columnAlignments.end() ? QString() : it->second);
    }
    for (const TableRow &row : table.rows) {
        out += QStringLiteral(" ||");
        for (int c = 0; c < n; ++c) {
            std::vector<MarkedText> runs;
            // Cells beyond the end of a short row, null cells and covered ones add no runs but
            // still get their " |" below, so every row shows n cells.
            if (c < row.size() && row[c] && !row[c]->covered())
                for (const BlockPtr &block : row[c]->blocks())
                    if (auto text = blockCast<TextBlockNode>(block)) {
                        // A table row in Markdown is one source line, so line feeds inside a cell
                        // are read as blanks here.
                        const auto more = readingRuns(text->content(), true);
                        runs.insert(runs.end(), more.begin(), more.end());
                    }
            out += describeRuns(runs) + QStringLiteral(" |");
        }
    }
    return out;
}

// The document read by our reader.
inline QStringList modelReading(const RichTextDocument &document) {
    QStringList lines;
    document.forEachBlock([&](int, const BlockPtr &block) {
        if (!block)
            return;
        const BlockAttributes &a = block->attributes();
        const int indent = qMax(0, a.indent.value_or(0));
        const bool quoted = a.quoted.value_or(false) || block->type() == BlockType::quote;
        // An item's indent is written into its kind further down. Giving it here as well would
        // show it twice.
        const QString place = readingPrefix(quoted, block->type() == BlockType::listItem ? 0 : indent);
        if (auto code = blockCast<CodeBlockNode>(block)) {
            QString text = code->code;
            // The pair has to go before the lone carriage return. In the other order "\r\n" would
            // become two line feeds and the code would gain blank lines.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
            lines << place + QStringLiteral("code(%1):").arg(MarkdownCodec::normalizeMermaidCodeLanguage(code->language).trimmed()) + text;
        } else if (auto table = blockCast<TableBlockNode>(block)) {
            // A table without rows or columns gives no line at all.
            if (!table->table().rows.isEmpty() && table->table().columnCount() > 0)
                lines << place + readingTableLine(table->table());
        } else if (block->type() == BlockType::divider) {
            lines << place + QStringLiteral("hr");
        } else if (auto image = blockCast<ImageBlockNode>(block)) {
            // A picture block takes the same "p:" form as a paragraph holding just that picture,
            // because cmark-gfm reports it as such a paragraph.
            lines << place + QStringLiteral("p:") +
                         describeRuns({readingImageAtom(image->altText, image->assetId, image->caption, {})});
        } else if (block->type() == BlockType::video) {
            lines << place + QStringLiteral("video");
        } else if (auto embed = blockCast<BlockEmbedNode>(block)) {
            MarkedText t;
            t.text = embed->isFormula() ? QStringLiteral("$$") + embed->displayText() + QStringLiteral("$$")
                                        : embed->displayText();
            lines << place + QStringLiteral("p:") + describeRuns({t});
        } else if (auto text = blockCast<TextBlockNode>(block)) {
            QString kind;
            if (text->type() == BlockType::heading) {
                // A missing level counts as 1, and values outside 1 to 6 are pulled to the nearest
                // end, the range cmark-gfm can report.
                kind = QStringLiteral("h%1").arg(qBound(1, a.level.value_or(1), 6));
            } else if (text->type() == BlockType::listItem) {
                const QString listType = a.listType.value_or(QString());
                // The digits after "item" are the indent followed by the marker: an ordered item
                // at indent 1 reads "item11", a bullet at the same indent "item1-".
                kind = readingPrefix(quoted, 0) + QStringLiteral("item%1").arg(indent);
                // An ordered item shows a box if it has a checked value at all. A task item shows
                // one in any case, and a missing value counts as not done.
                if (listType == QLatin1String("ordered"))
                    kind += a.checked ? (*a.checked ? QStringLiteral("1[x]") : QStringLiteral("1[ ]")) : QStringLiteral("1");
                else if (listType == QLatin1String("task"))
                    kind += a.checked.value_or(false) ? QStringLiteral("-[x]") : QStringLiteral("-[ ]");
                else
                    kind += u'-';
                // Item lines are written even when the text is empty, since an empty item still
                // takes a place in its list. The cmark side does the same when an item closes
                // unwritten.
                lines << kind + u':' + describeRuns(readingRuns(text->content()));
                return;
            } else {
                kind = QStringLiteral("p");
            }
            const QString runs = describeRuns(readingRuns(text->content(), text->type() == BlockType::heading));
            if (runs.isEmpty() && text->type() != BlockType::heading)
                return; // an empty paragraph is nothing to read
            lines << place + kind + u':' + runs;
        } else {
            lines << place + QStringLiteral("other");
        }
    });
    return lines;
}

// cmark-gfm's XML of one document, as the model holds it.
inline QStringList cmarkModelReading(const QString &xml) {
    QStringList lines;
    QXmlStreamReader reader(xml);
    const int maxIndent = readingMaxIndent();

    // One open block element around the reading position. The vector below is the path from the
    // document's root to it, innermost last.
    struct Container {
        QString kind; // "quote", "list", "item"
        bool ordered = false;
        QString task; // "", "x" or " "
        bool written = false; // an item's text line is out
    };
    std::vector<Container> containers;
    // Looks at the whole path, so a list inside a quote is quoted too, and two nested quotes still
    // give one ">".
    auto quoted = [&] {
        return std::any_of(containers.begin(), containers.end(), [](const Container &c) { return c.kind == QLatin1String("quote"); });
    };
    auto lists = [&] {
        return int(std::count_if(containers.begin(), containers.end(), [](const Container &c) { return c.kind == QLatin1String("list"); }));
    };
    // Depth is counted from the open lists, so the item must still be on the stack when this is
    // called. The outermost list is indent 0, hence the minus one; quotes in between add nothing.
    auto itemLine = [&](const Container &item) {
        QString kind = readingPrefix(quoted(), 0) + QStringLiteral("item%1").arg(qMin(maxIndent, qMax(0, lists() - 1)));
        kind += item.ordered ? QStringLiteral("1") : QStringLiteral("-");
        if (!item.task.isEmpty())
            kind += QStringLiteral("[%1]").arg(item.task);
        return kind;
    };
    // A block that starts inside an item whose text is not out yet: a paragraph, heading or
    // HTML block is that text, anything else follows an empty item.
    auto startBlock = [&](bool textBlock) -> bool {
        if (containers.empty() || containers.back().kind != QLatin1String("item") || containers.back().written)
            return false;
        containers.back().written = true;
        if (textBlock)
            return true;
        lines << itemLine(containers.back()) + u':';
        return false;
    };
    // Uses the full list count, one more than itemLine does: a second paragraph in a top-level
    // item gets "1|", one step below its "item0".
    auto blockPlace = [&] { return readingPrefix(quoted(), qMin(maxIndent, lists())); };

    // Inline content of the leaf being read, as events resolved into runs at its end.
    struct Event {
        MarkedText run;
        int parent = 0;       // the inline container it stands in
        int underlineTag = 0; // 1 "<u>", 2 "</u>"
    };
    std::vector<Event> events;
    // Ids of the open inline containers, innermost last. parentCount only goes up, so two separate
    // emphases never share an id, and a tag left open in one cannot pair with a closing tag in the
    // next.
    std::vector<int> parents{0};
    int parentCount = 0;
    // The formatting in force at the reading position. Opening an inline element saves a copy on
    // markStack, and closing it puts that copy back.
    MarkedText marks;
    std::vector<MarkedText> markStack;
    bool inImage = false;
    QString imageAlt, imageSource, imageTitle;
    bool inLeaf = false;
    struct LeafImage {
        QString alt;
        bool linked;
    };
    std::vector<LeafImage> leafImages; // the pictures of the leaf with a source
    bool leafIsItemText = false;
    QString leafKind;
    bool inTable = false;
    QString tableText;
    QString cellPlain, tablePlain;
    bool inCell = false;

    // Works in two passes, since an opening tag can be judged only once its closing tag is known.
    // It empties events, so call it once for each leaf or cell.
    auto resolveRuns = [&]() {
        // "<u>" and "</u>" in one container pair as brackets; the runs between are underlined.
        std::vector<int> open(events.size(), -1);
        std::map<int, std::vector<size_t>> openers;
        std::vector<std::pair<size_t, size_t>> pairs;
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].underlineTag == 1) {
                openers[events[i].parent].push_back(i);
            } else if (events[i].underlineTag == 2) {
                // The latest open tag in the same container is taken first. In "<u>*a</u>*" the
                // two tags stand in different containers, so neither is paired and both stay as
                // text.
                auto &stack = openers[events[i].parent];
                if (!stack.empty()) {
                    pairs.emplace_back(stack.back(), i);
                    stack.pop_back();
                }
            }
        }
        std::vector<bool> tag(events.size(), false);
        std::vector<int> underline(events.size(), 0);
        for (const auto &[from, to] : pairs) {
            // Paired tags disappear from the output. With "<u>", "a", "</u>" as events 0 to 2,
            // event 1 is counted as underlined and is the one run left.
            tag[from] = tag[to] = true;
            for (size_t k = from + 1; k < to; ++k)
                ++underline[k];
        }
        std::vector<MarkedText> runs;
        for (size_t i = 0; i < events.size(); ++i) {
            if (tag[i])
                continue;
            MarkedText r = events[i].run;
            if (underline[i] > 0 && !r.atom)
                r.underline = true;
            runs.push_back(r);
        }
        events.clear();
        return runs;
    };
    // Inside an image, text belongs to the alt text and must not become a run of the leaf.
    // Elsewhere it takes the current marks, and a table cell also keeps it unformatted for the
    // quoted form.
    auto addText = [&](const QString &text) {
        if (inImage) {
            imageAlt += text;
            return;
        }
        MarkedText r = marks;
        r.text = text;
        events.push_back({r, parents.back(), 0});
        if (inCell)
            cellPlain += text;
    };
    // One closing line feed is dropped and the others become breaks: "a\nb\n" gives a, a break, b.
    // Without the drop the runs would end in an extra break.
    auto literalLines = [&](QString text) {
        if (text.endsWith(u'\n'))
            text.chop(1);
        std::vector<MarkedText> runs;
        const QStringList parts = text.split(u'\n');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                runs.push_back(lineBreak());
            MarkedText t;
            t.text = parts[i];
            runs.push_back(t);
        }
        return runs;
    };

    // atEnd() also turns true after a parse error, so broken XML ends the loop and is reported
    // after it.
    while (!reader.atEnd()) {
        reader.readNext();
        // Copied into a string because readElementText() below moves the reader to the closing
        // tag. That tag is consumed there, so elements read in this way have no case in the end
        // branch.
        const QString name = reader.name().toString();
        const auto attribute = [&](const char *key) { return reader.attributes().value(QLatin1String(key)).toString(); };
        if (reader.isStartElement()) {
            if (name == QLatin1String("block_quote")) {
                startBlock(false);
                containers.push_back({QStringLiteral("quote")});
            } else if (name == QLatin1String("list")) {
                startBlock(false);
                Container list{QStringLiteral("list")};
                list.ordered = attribute("type") == QLatin1String("ordered");
                containers.push_back(list);
            } else if (name == QLatin1String("item") || name == QLatin1String("tasklist")) {
                Container item{QStringLiteral("item")};
                // The innermost container is still the list at this point, so the item takes its
                // ordering from there. It must be read before the item is pushed.
                item.ordered = !containers.empty() && containers.back().ordered;
                if (name == QLatin1String("tasklist"))
                    item.task = attribute("completed") == QLatin1String("true") ? QStringLiteral("x") : QStringLiteral(" ");
                containers.push_back(item);
            } else if (name == QLatin1String("paragraph") || name == QLatin1String("heading")) {
                if (inTable)
                    continue;
                leafIsItemText = startBlock(true);
                leafKind = name == QLatin1String("heading") ? QStringLiteral("h") + attribute("level") : QStringLiteral("p");
                inLeaf = true;
                leafImages.clear();
                events.clear();
                marks = MarkedText();
                markStack.clear();
                // A fresh id for the leaf's top level, so tags are paired within this leaf.
                parents = {++parentCount};
            } else if (name == QLatin1String("code_block") || name == QLatin1String("html_block")) {
                const bool html = name == QLatin1String("html_block");
                const bool itemText = startBlock(html);
                // Attributes have to be read before readElementText(), which leaves the start tag
                // behind.
                const QString info = MarkdownCodec::normalizeMermaidCodeLanguage(attribute("info")).trimmed();
                QString text = reader.readElementText();
                if (html) {
                    const QString line = describeRuns(literalLines(text));
                    // startBlock has already marked the item as written, so its line goes out here
                    // even when the HTML gives no text. Otherwise the item would be missing from
                    // the reading.
                    if (itemText)
                        lines << itemLine(containers.back()) + u':' + line;
                    else if (!line.isEmpty())
                        lines << blockPlace() + QStringLiteral("p:") + line;
                    continue;
                }
                // cmark-gfm closes the code text with a line feed. Only one is removed, so blank
                // lines at the end of the code still count.
                if (text.endsWith(u'\n'))
                    text.chop(1);
                if (quoted()) {
                    const QString line = describeRuns(literalLines(text.trimmed()));
                    if (!line.isEmpty())
                        lines << blockPlace() + QStringLiteral("p:") + line;
                } else {
                    lines << blockPlace() + QStringLiteral("code(%1):").arg(info) + text;
                }
            } else if (name == QLatin1String("thematic_break")) {
                // Called even when the divider itself is dropped in a quote, because an item that
                // starts with it still needs its own line first.
                startBlock(false);
                if (!quoted())
                    lines << blockPlace() + QStringLiteral("hr");
            } else if (name == QLatin1String("table")) {
                startBlock(false);
                inTable = true;
                tableText = QStringLiteral("table");
                tablePlain.clear();
            } else if (name == QLatin1String("table_header") || name == QLatin1String("table_row")) {
                tableText += QStringLiteral(" ||");
                if (!tablePlain.isEmpty())
                    tablePlain += u'\n';
                // The mark also makes tablePlain non-empty from the first row on, so the line feed
                // before the next row is written even if the first row's cells are empty.
                tablePlain += QStringLiteral("\x01"); // a row starts
            } else if (name == QLatin1String("table_cell")) {
                // A count of one means the first row is being read, which is where the columns are
                // listed. Each insert goes just before " ||" and so after the earlier ones:
                // "/left" and then "/right" give "table/left/right ||".
                if (tableText.count(QStringLiteral(" ||")) == 1) {
                    const qsizetype at = tableText.indexOf(QStringLiteral(" ||"));
                    tableText.insert(at, u'/' + attribute("align"));
                }
                events.clear();
                marks = MarkedText();
                markStack.clear();
                parents = {++parentCount};
                inCell = true;
                cellPlain.clear();
            } else if (name == QLatin1String("strong") || name == QLatin1String("emph") ||
                       name == QLatin1String("strikethrough") || name == QLatin1String("link")) {
                // The save and the new id must stay paired with the two pops in the end branch. A
                // link without a destination still pushes both but leaves the url as it was.
                markStack.push_back(marks);
                parents.push_back(++parentCount);
                if (name == QLatin1String("strong"))
                    marks.bold = true;
                else if (name == QLatin1String("emph"))
                    marks.italic = true;
                else if (name == QLatin1String("strikethrough"))
                    marks.strike = true;
                else if (!attribute("destination").isEmpty())
                    marks.url = attribute("destination");
            } else if (name == QLatin1String("image")) {
                inImage = true;
                imageAlt.clear();
                // Kept until the closing tag, which carries no attributes, because the alt text is
                // complete only there.
                imageSource = attribute("destination");
                imageTitle = attribute("title");
            } else if (name == QLatin1String("text") || name == QLatin1String("code")) {
                addText(reader.readElementText());
            } else if (name == QLatin1String("html_inline")) {
                const QString text = reader.readElementText();
                if (inImage) {
                    imageAlt += text;
                    continue;
                }
                MarkedText r = marks;
                r.text = text;
                // Just these two exact spellings count as underline tags; other inline HTML, "<U>"
                // included, stays as text.
                const int tag = text == QLatin1String("<u>") ? 1 : text == QLatin1String("</u>") ? 2 : 0;
                events.push_back({r, parents.back(), tag});
                if (inCell)
                    cellPlain += text;
            } else if (name == QLatin1String("linebreak")) {
                if (inImage)
                    imageAlt += u' ';
                else
                    events.push_back({lineBreak(), parents.back(), 0});
            } else if (name == QLatin1String("softbreak")) {
                addText(QStringLiteral(" "));
            }
        } else if (reader.isEndElement()) {
            if (name == QLatin1String("block_quote") || name == QLatin1String("list")) {
                containers.pop_back();
            } else if (name == QLatin1String("item") || name == QLatin1String("tasklist")) {
                // An item that closes with nothing written, such as a lone "-", still gives
                // "item0-:". This has to come before the pop, as itemLine counts the open lists.
                if (!containers.back().written)
                    lines << itemLine(containers.back()) + u':';
                containers.pop_back();
            } else if ((name == QLatin1String("paragraph") || name == QLatin1String("heading")) && inLeaf && !inTable) {
                inLeaf = false;
                std::vector<MarkedText> runs = resolveRuns();
                if (leafIsItemText) {
                    // A paragraph or heading opens no container, so the innermost one is still the
                    // item that startBlock marked. The reference matters: a box found below is
                    // stored in the item and then shown by itemLine.
                    Container &item = containers.back();
                    // cmark-gfm takes no task box in a quote ("> - [x] a" is an item whose
                    // text begins "[x] "); GitHub does, and so does our reader.
                    if (quoted() && item.task.isEmpty() && !runs.empty() && !runs.front().atom) {
                        const QString &first = runs.front().text;
                        // The box must end the run or be followed by a blank: "[X] a" gives task
                        // "x" and leaves " a", while "[x]a" stays as text.
                        if (first.size() >= 3 && first[0] == u'[' && first[2] == u']' &&
                            (first[1] == u' ' || first[1] == u'x' || first[1] == u'X') &&
                            (first.size() == 3 || first[3] == u' ')) {
                            item.task = first[1] == u' ' ? QStringLiteral(" ") : QStringLiteral("x");
                            runs.front().text = first.mid(3);
                        }
                    }
                    lines << itemLine(item) + u':' + describeRuns(runs);
                    continue;
                }
                // A paragraph of one image (outside quotes) is a picture or a video.
                std::vector<MarkedText> kept;
                // Runs of blanks around a picture do not count. Atoms are kept whatever their text
                // is.
                for (const MarkedText &r : runs)
                    if (r.atom || !std::all_of(r.text.begin(), r.text.end(), isStructureBlank))
                        kept.push_back(r);
                // A linked picture keeps its "p:" line even if its alt text says video. An image
                // without a source is text by now and is not in leafImages.
                if (leafKind == QLatin1String("p") && !quoted() && kept.size() == 1 && kept[0].atom &&
                    leafImages.size() == 1 && !leafImages[0].linked && isVideoAlt(leafImages[0].alt)) {
                    lines << blockPlace() + QStringLiteral("video");
                    continue;
                }
                const QString text = describeRuns(runs);
                // Empty paragraphs are dropped and empty headings kept, the same choice
                // modelReading makes; the two must change together.
                if (text.isEmpty() && leafKind == QLatin1String("p"))
                    continue;
                lines << blockPlace() + leafKind + u':' + text;
            } else if (name == QLatin1String("table_cell")) {
                tableText += describeRuns(resolveRuns()) + QStringLiteral(" |");
                // A tab separates cells and is not put before a row's first: rows (a, b) and (c,
                // d) become "a\tb\nc\td" once the row marks are removed.
                if (!tablePlain.endsWith(u'\x01'))
                    tablePlain += u'\t';
                tablePlain += cellPlain;
                inCell = false;
            } else if (name == QLatin1String("table")) {
                inTable = false;
                // In a quote the whole table becomes one paragraph with a break between rows. It
                // is built from the plain cell text, so formatting and alignments are left out.
                if (quoted()) {
                    QString plain = tablePlain;
                    plain.remove(u'\x01');
                    const QString line = describeRuns(literalLines(plain.trimmed()));
                    if (!line.isEmpty())
                        lines << blockPlace() + QStringLiteral("p:") + line;
                } else {
                    lines << blockPlace() + tableText;
                }
            } else if (name == QLatin1String("image")) {
                inImage = false;
                // With no source there is no picture, and the Markdown form is put back as text.
                // inImage is already off here; if it were not, addText would append this to
                // imageAlt.
                if (imageSource.isEmpty()) {
                    addText(QStringLiteral("![") + imageAlt + QStringLiteral("]()"));
                } else {
                    events.push_back({readingImageAtom(imageAlt, imageSource, imageTitle, marks.url), parents.back(), 0});
                    leafImages.push_back({imageAlt, !marks.url.isEmpty()});
                    // The object replacement character holds the picture's place in the plain
                    // text, so a cell with just a picture is not empty in a quoted table.
                    if (inCell)
                        cellPlain += QChar(0xFFFC);
                }
            } else if (name == QLatin1String("strong") || name == QLatin1String("emph") ||
                       name == QLatin1String("strikethrough") || name == QLatin1String("link")) {
                marks = markStack.back();
                markStack.pop_back();
                parents.pop_back();
            }
        }
    }
    // modelReading has no line that starts like this, so a parse error makes readsAsCmark false.
    if (reader.hasError())
        lines << QStringLiteral("xml error: ") + reader.errorString();
    return lines;
}

// What one file gives: the model's reading against cmark-gfm's, the structure of the
// Markdown written from it against that of the file, and the Markdown written again.
struct FileReading {
    bool readsAsCmark = false;
    bool keepsStructure = false;
    bool writesAgainTheSame = false;
    // The three readings behind the flags are kept, so a failing file can be shown line by line.
    QStringList model, cmark, written;
    QString writtenText, writtenAgain;
};

inline FileReading readFile(const QString &markdown) {
    FileReading r;
    const DocumentPtr document = MarkdownCodec::decode(markdown);
    r.model = modelReading(*document);
    r.cmark = cmarkModelReading(zorv::test::cmarkGfm(markdown));
    r.readsAsCmark = r.model == r.cmark;
    const QString written = MarkdownCodec::encode(*document);
    // The written Markdown is judged by cmark-gfm, not by our reader, so keepsStructure compares
    // two readings made in the same way.
    r.written = cmarkModelReading(zorv::test::cmarkGfm(written));
    r.keepsStructure = r.written == r.cmark;
    r.writtenText = written;
    // Decoding and encoding a second time must give identical text. The first writing may differ
    // from the file's own spelling; from then on it has to be stable.
    r.writtenAgain = MarkdownCodec::encode(*MarkdownCodec::decode(written));
    r.writesAgainTheSame = r.writtenAgain == written;
    return r;
}

} // namespace zorv::richtext::test
