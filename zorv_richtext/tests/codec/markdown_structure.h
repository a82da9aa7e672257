/*
 * Turns a document, and cmark-gfm's reading of Markdown, into lists of strings in one shared
 * notation, so that the two can be compared for equality. documentStructure walks the blocks and
 * documentRuns their inline content; cmarkStructures joins Markdown texts, runs them through
 * cmark-gfm and hands the XML to cmarkXmlStructures. Both paths collect MarkedText runs and end in
 * describeRuns, which evens out the differences that do not count. The line prefixes and the table
 * layout are built separately on each side, so a change to one of them has to be made on the other
 * too.
 */
#pragma once
// The structure of a document as a CommonMark reader with the GitHub extensions sees it:
// one line per leaf block (its kind, nesting and runs with their marks), from the
// document itself and from cmark-gfm's XML for the Markdown written from it. Marks on
// white space and the blanks that CommonMark drops (at the ends of a block, around a
// line break) do not count; a bare URL that cmark-gfm links counts as its text, and a
// link whose text is its target as text too, on both sides.
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/markdown_codec.h"

#include "testsupport/cmark_gfm.h"

#include <QXmlStreamReader>

#include <vector>

namespace zorv::richtext::test {

// A stretch of inline content with the marks that hold for all of it. The same type carries the
// raw runs of both sides and the pieces that describeRuns cuts them into.
struct MarkedText {
    QString text;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool underline = false;
    // Empty means no link; describeRuns clears it when the link is to read as plain text.
    QString url;
    bool atom = false; // an image or line break, kept as written

    // Leaves the text out, as this decides whether neighbours may merge into one piece. A new mark
    // has to be added here and to the output of describeRuns, or runs that differ in it alone
    // would merge or look equal.
    bool sameMarks(const MarkedText &o) const {
        return bold == o.bold && italic == o.italic && strike == o.strike && underline == o.underline &&
               url == o.url && atom == o.atom;
    }
};

// Wider than ASCII white space, and the one definition of blank for both sides. Line feed lies in
// the first range, so the text of a line break counts as blank too and describeRuns has to look at
// the atom flag to keep it.
inline bool isStructureBlank(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 9 && u <= 13) || u == 32 || u == 0x85 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) ||
           u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

// Besides an exact match, allows for the prefix that GFM autolinks put before a bare web or mail
// address. The comparison is case-sensitive and takes the whole link text, not one run of it.
inline bool isAutolinkText(const QString &text, const QString &url) {
    return url == text || url == QStringLiteral("http://") + text || url == QStringLiteral("mailto:") + text;
}

// Runs as one line: text{marks} pieces, blanks unmarked, neighbours with the same marks merged.
inline QString describeRuns(std::vector<MarkedText> runs) {
    // A link whose text is its target reads as text.
    for (size_t i = 0; i < runs.size();) {
        // Collects all neighbouring runs with the same target before comparing, since marks can
        // split a link's text: with one half bold, neither half alone equals the target, but the
        // joined text does. An atom ends the group.
        size_t j = i;
        QString text;
        while (j < runs.size() && runs[j].url == runs[i].url && !runs[j].atom) {
            text += runs[j].text;
            ++j;
        }
        if (j > i && !runs[i].url.isEmpty() && isAutolinkText(text, runs[i].url))
            for (size_t k = i; k < j; ++k)
                runs[k].url.clear();
        // On an atom the inner loop takes nothing and j stays at i; the i + 1 is what moves past
        // it, and without it the loop would not end.
        i = std::max(j, i + 1);
    }
    // Each run becomes up to three pieces: leading blanks, core and trailing blanks. Empty ones
    // are not added, so later steps can rely on every piece having text.
    std::vector<MarkedText> pieces;
    auto add = [&](MarkedText piece) {
        if (!piece.text.isEmpty())
            pieces.push_back(std::move(piece));
    };
    for (const MarkedText &run : runs) {
        // Atoms go in whole: trimming would turn a line break, whose text is a blank, into an
        // unmarked blank and lose it.
        if (run.atom) {
            add(run);
            continue;
        }
        QString text = run.text;
        // documentRuns has already split text runs into lines, but the text of embeds and callout
        // titles can still hold line ends of any style.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        qsizetype lead = 0;
        while (lead < text.size() && isStructureBlank(text[lead]))
            ++lead;
        qsizetype tail = text.size();
        while (tail > lead && isStructureBlank(text[tail - 1]))
            --tail;
        // Bold "foo " thus gives "foo" with the bold mark and " " without it, the same pieces as
        // bold "foo" followed by a plain " ".
        MarkedText blank; // marks on white space are not seen
        blank.text = text.left(lead);
        add(blank);
        MarkedText core = run;
        core.text = text.mid(lead, tail - lead);
        add(core);
        blank.text = text.mid(std::max(lead, tail));
        add(blank);
    }
    // Blanks at the ends and around line breaks are not text to a CommonMark reader.
    const auto isBreak = [](const MarkedText &p) { return p.atom && p.text == QLatin1String("\n"); };
    std::vector<MarkedText> kept;
    for (size_t i = 0; i < pieces.size(); ++i) {
        MarkedText p = pieces[i];
        // The atom test keeps line breaks and images from being taken for blanks.
        const bool blank = !p.atom && std::all_of(p.text.begin(), p.text.end(), isStructureBlank);
        // Runs "a ", line break, " b" come out as "a", line break, "b". The tests for the first
        // and last piece come first, so that the neighbours read here and below exist.
        if (blank && (i == 0 || i + 1 == pieces.size() || isBreak(pieces[i - 1]) || isBreak(pieces[i + 1])))
            continue;
        // A blank between text of the same marks belongs to it.
        if (blank && !pieces[i - 1].atom && !pieces[i + 1].atom && pieces[i - 1].sameMarks(pieces[i + 1])) {
            const QString text = p.text;
            p = pieces[i - 1];
            p.text = text;
        }
        // Looks at marks only, so neighbouring atoms merge as well: two line breaks in a row
        // become one piece with two line feeds.
        if (!kept.empty() && kept.back().sameMarks(p))
            kept.back().text += p.text;
        else
            kept.push_back(p);
    }
    QString out;
    for (const MarkedText &p : kept) {
        // Bold italic "foo" reads [foo{bi}] and plain "foo" reads [foo{}]. The order of the
        // letters is fixed, so equal marks give equal strings. The text is not escaped, as the
        // result is only compared and not parsed.
        out += u'[' + p.text + u'{';
        if (p.bold)
            out += u'b';
        if (p.italic)
            out += u'i';
        if (p.strike)
            out += u's';
        if (p.underline)
            out += u'u';
        if (!p.url.isEmpty())
            out += QStringLiteral("->") + p.url;
        out += QStringLiteral("}]");
    }
    return out;
}

inline MarkedText lineBreak() {
    MarkedText t;
    t.text = QStringLiteral("\n");
    t.atom = true;
    return t;
}

inline MarkedText imageAtom(const QString &alt, const QString &source, const QString &title) {
    MarkedText t;
    // The three-argument arg() fills all places in one pass, so a "%1" inside the alt text or
    // title stays as it is.
    t.text = QStringLiteral("![%1](%2 \"%3\")").arg(alt, source, title);
    t.atom = true;
    return t;
}

// The runs of inline content, line feeds as line breaks.
// Formulas are written between "$"s, which other readers keep as text; in table cells they
// are written as their source.
inline std::vector<MarkedText> documentRuns(const InlineList &content, bool lineFeedsAsBlanks = false,
                                            bool formulasInDollars = true) {
    // Each text run is cut at its line feeds: "a\nb" gives "a", a line break and "b", with the
    // marks repeated on both lines. An empty line yields an empty run, which describeRuns drops
    // while the break next to it stays.
    std::vector<MarkedText> runs;
    for (const InlinePtr &node : content) {
        if (const TextRun *run = node->asTextRun()) {
            const TextAttributes &a = run->attributes();
            QString text = run->text();
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
            const QStringList lines = text.split(u'\n');
            for (qsizetype l = 0; l < lines.size(); ++l) {
                if (l > 0) {
                    if (lineFeedsAsBlanks) {
                        MarkedText blank;
                        blank.text = QStringLiteral(" ");
                        runs.push_back(blank);
                    } else {
                        runs.push_back(lineBreak());
                    }
                }
                MarkedText t;
                t.text = lines[l];
                t.bold = a.bold.value_or(false);
                t.italic = a.italic.value_or(false);
                t.strike = a.lineThrough.value_or(false);
                t.underline = a.underline.value_or(false);
                t.url = a.url.value_or(QString());
                runs.push_back(t);
            }
        } else if (const InlineEmbed *embed = node->asEmbed()) {
            const Json &data = embed->data();
            // A key that is missing or does not hold a string reads as empty text.
            auto text = [&](const char *key) {
                return data.contains(key) && data[key].is_string() ? QString::fromStdString(data[key].get<std::string>())
                                                                   : QString();
            };
            if (embed->embedType() == QLatin1String("image")) {
                // The asset id and the caption take the places where cmarkXmlStructures puts the
                // image's destination and title.
                runs.push_back(imageAtom(text("altText"), text("assetId"), text("caption")));
            } else {
                MarkedText t;
                // Embed types not named here fall back to their "text" value. The run carries no
                // marks.
                t.text = embed->embedType() == QLatin1String("mention") ? u'@' + text("label")
                         : embed->embedType() == QLatin1String("emoji") ? text("emoji")
                                                                         : text("text");
                // Trimmed before the dollars go on: " x " reads "$x$". A blank formula gets no
                // dollars, so describeRuns can treat it as any other blank.
                if (formulasInDollars && embed->embedType() == QLatin1String("formula") && !t.text.trimmed().isEmpty())
                    t.text = u'$' + t.text.trimmed() + u'$';
                runs.push_back(t);
            }
        }
    }
    return runs;
}

// Writes the column alignments first and then the rows. Two columns, the second aligned "center",
// and one row with "a" and "b" give: table//center ||[a{}] |[b{}] |
inline QString tableLine(const TableModel &table) {
    QString out = QStringLiteral("table");
    const int n = table.columnCount();
    for (int c = 0; c < n; ++c) {
        auto it = table.columnAlignments.find(c);
        out += u'/' + (it == table.columnAlignments.end() ? QString() : it->second);
    }
    for (const TableRow &row : table.rows) {
        out += QStringLiteral(" ||");
        for (int c = 0; c < n; ++c) {
            std::vector<MarkedText> runs;
            // A cell that is absent from a short row, null or covered by a merged one still writes
            // its closing bar, so every row has as many cells as the table has columns.
            if (c < row.size() && row[c] && !row[c]->covered())
                for (const BlockPtr &block : row[c]->blocks()) {
                    // A Markdown table cell holds a single line, so its blocks are set side by
                    // side with a blank between them; line feeds inside a block become blanks for
                    // the same reason.
                    if (!runs.empty()) {
                        MarkedText blank;
                        blank.text = QStringLiteral(" ");
                        runs.push_back(blank);
                    }
                    if (auto text = blockCast<TextBlockNode>(block)) {
                        const auto more = documentRuns(text->content(), true, false);
                        runs.insert(runs.end(), more.begin(), more.end());
                    }
                }
            out += describeRuns(runs) + QStringLiteral(" |");
        }
    }
    return out;
}

inline QStringList documentStructure(const RichTextDocument &document) {
    QStringList lines;
    document.forEachBlock([&](int, const BlockPtr &block) {
        // Here and below, return leaves only this block out; the walk goes on with the next.
        if (!block)
            return;
        if (auto code = blockCast<CodeBlockNode>(block)) {
            // Passed through the codec's own normalization and trimmed, as the other side trims
            // the info string it is compared with.
            QString language = MarkdownCodec::normalizeMermaidCodeLanguage(code->language).trimmed();
            QString text = code->code;
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
            lines << QStringLiteral("code(%1):").arg(language) + text;
        } else if (auto table = blockCast<TableBlockNode>(block)) {
            if (!table->table().rows.isEmpty() && table->table().columnCount() > 0)
                lines << tableLine(table->table());
        } else if (block->type() == BlockType::divider) {
            lines << QStringLiteral("hr");
        } else if (auto image = blockCast<ImageBlockNode>(block)) {
            // The first of alt text, file name and caption that is not empty serves as alt text,
            // and the word "image" if there is none.
            const QString alt = !image->altText.isEmpty() ? image->altText
                                : !image->file.isEmpty()  ? image->file
                                : !image->caption.isEmpty() ? image->caption
                                                            : QStringLiteral("image");
            lines << QStringLiteral("p:") + describeRuns({imageAtom(alt, image->assetId, image->caption)});
        } else if (auto callout = blockCast<CalloutBlockNode>(block)) {
            MarkedText title;
            title.text = callout->effectiveIcon() + u' ' + callout->effectiveTitle();
            title.bold = true;
            std::vector<MarkedText> runs{title};
            auto body = documentRuns(callout->content());
            // A body of nothing but blanks must not add the line break: describeRuns keeps breaks
            // even at the end, so the title would be followed by one that separates nothing.
            if (!describeRuns(body).isEmpty()) {
                runs.push_back(lineBreak());
                runs.insert(runs.end(), body.begin(), body.end());
            }
            lines << QStringLiteral(">p:") + describeRuns(runs);
        } else if (auto embed = blockCast<BlockEmbedNode>(block)) {
            MarkedText t;
            t.text = u'[' + embed->normalizedEmbedType() + QStringLiteral(" embed: ") + embed->displayText() + u']';
            lines << QStringLiteral("p:") + describeRuns({t});
        } else if (auto text = blockCast<TextBlockNode>(block)) {
            const BlockAttributes &a = text->attributes();
            const bool quoted = text->isQuoted();
            QString kind;
            bool blanks = false;
            if (text->type() == BlockType::heading) {
                // Levels outside 1 to 6 are clamped, as Markdown has no others: 9 reads h6, and a
                // missing level h1.
                kind = QStringLiteral("h%1").arg(qBound(1, a.level.value_or(1), 6));
                // A heading is written on one line, so its line feeds count as blanks and not as
                // breaks.
                blanks = true;
            } else if (text->type() == BlockType::listItem) {
                const QString listType = a.listType.value_or(QString());
                // Indent first, then the marker: an ordered, checked item at indent 1 reads
                // item11[x], the same string that itemKind builds from a list nested in another.
                // An ordered item shows a box only if checked is set, a task always shows one.
                kind = QStringLiteral("item%1").arg(a.indent.value_or(0));
                if (listType == QLatin1String("ordered"))
                    kind += a.checked ? (*a.checked ? QStringLiteral("1[x]") : QStringLiteral("1[ ]")) : QStringLiteral("1");
                else if (listType == QLatin1String("task"))
                    kind += a.checked.value_or(false) ? QStringLiteral("-[x]") : QStringLiteral("-[ ]");
                else
                    kind += u'-';
            } else {
                kind = QStringLiteral("p");
            }
            const QString runs = describeRuns(documentRuns(text->content(), blanks));
            if (runs.isEmpty() && text->type() != BlockType::heading && text->type() != BlockType::listItem)
                return; // an empty paragraph or quote is nothing to read
            lines << (quoted ? QStringLiteral(">") : QString()) + kind + u':' + runs;
        } else if (auto video = blockCast<VideoBlockNode>(block)) {
            Q_UNUSED(video);
            lines << QStringLiteral("video");
        } else if (auto file = blockCast<FileBlockNode>(block)) {
            MarkedText t;
            t.text = file->displayName();
            // If the displayed name is itself the chosen target, describeRuns drops the link and
            // only the name remains.
            t.url = !file->downloadUrl.isEmpty() ? file->downloadUrl : !file->file.isEmpty() ? file->file : file->assetId;
            lines << QStringLiteral("p:") + describeRuns({t});
        }
    });
    return lines;
}

// cmark-gfm's XML of one or more documents separated by the separator's HTML block.
inline const QString &structureSeparator() {
    static const QString separator = QStringLiteral("<!-- next document -->");
    return separator;
}

inline std::vector<QStringList> cmarkXmlStructures(const QString &xml) {
    // Starts with one empty list, so back() is valid before any separator is met; n separators
    // give n + 1 lists.
    std::vector<QStringList> documents(1);
    QXmlStreamReader reader(xml);
    std::vector<MarkedText> runs;
    // The marks in force at the reader's position. An opening strong, emph, strikethrough or link
    // saves them on the stack and its end element brings them back, which handles any nesting.
    MarkedText marks;
    std::vector<MarkedText> stack;
    std::vector<QString> containers; // "list:ordered", "list:bullet", "quote", "item", "task:x"
    QString kind;
    QString tableText;
    int tableColumns = 0;
    bool inCell = false;
    bool inImage = false;
    QString imageAlt, imageSource, imageTitle;
    auto quoted = [&] {
        return std::any_of(containers.begin(), containers.end(), [](const QString &c) { return c == QLatin1String("quote"); });
    };
    // Yields the item prefix if the innermost container is a list item, else an empty string.
    // Depth counts the open lists from 0, and each inner list resets the task state, so an item
    // does not inherit the box of the one around it. A paragraph in a quote inside an item is no
    // item, and a second paragraph of one item gets the same prefix again.
    auto itemKind = [&]() -> QString {
        int depth = -1;
        QString listType, task;
        for (const QString &c : containers) {
            if (c.startsWith(QLatin1String("list:"))) {
                ++depth;
                listType = c.mid(5);
                task.clear();
            } else if (c.startsWith(QLatin1String("task:"))) {
                task = c.mid(5);
            }
        }
        // The depth test has to come first: it ensures that a list is open and back() has
        // something to return.
        if (depth < 0 || (containers.back() != QLatin1String("item") && !containers.back().startsWith(QLatin1String("task:"))))
            return {};
        QString out = QStringLiteral("item%1").arg(depth);
        out += listType == QLatin1String("ordered") ? QStringLiteral("1") : QStringLiteral("-");
        if (!task.isEmpty())
            out += task == QLatin1String("true") ? QStringLiteral("[x]") : QStringLiteral("[ ]");
        return out;
    };
    while (!reader.atEnd()) {
        reader.readNext();
        // A copy, because branches below still compare the name after readElementText has moved
        // the reader on.
        const QString name = reader.name().toString();
        const auto attribute = [&](const char *key) { return reader.attributes().value(QLatin1String(key)).toString(); };
        if (reader.isStartElement()) {
            if (name == QLatin1String("html_block")) {
                // readElementText also consumes the end element, so elements read this way never
                // reach the end branch below; they must not push anything that is popped there.
                const QString text = reader.readElementText();
                if (text.contains(structureSeparator()))
                    documents.emplace_back();
                else
                    documents.back() << QStringLiteral("html:") + text;
            } else if (name == QLatin1String("list")) {
                containers.push_back(QStringLiteral("list:") + attribute("type"));
            } else if (name == QLatin1String("item")) {
                containers.push_back(QStringLiteral("item"));
            } else if (name == QLatin1String("tasklist")) {
                containers.push_back(QStringLiteral("task:") + attribute("completed"));
            } else if (name == QLatin1String("block_quote")) {
                containers.push_back(QStringLiteral("quote"));
            } else if (name == QLatin1String("paragraph") || name == QLatin1String("heading")) {
                const QString item = itemKind();
                kind = name == QLatin1String("heading") ? QStringLiteral("h") + attribute("level")
                       : item.isEmpty()                  ? QStringLiteral("p")
                                                         : item;
                if (quoted())
                    kind.prepend(u'>');
                // One set of runs and marks is enough, since paragraphs, headings and table cells
                // do not contain each other. Resetting the marks also stops a <u> left open in one
                // block from underlining the next.
                runs.clear();
                marks = MarkedText();
            } else if (name == QLatin1String("code_block")) {
                // Has to be read before readElementText, which leaves the start element and its
                // attributes behind.
                const QString info = attribute("info").trimmed();
                QString code = reader.readElementText();
                // cmark ends the code with a line feed that the document's code does not have.
                // Just one is removed, so an empty last line in the code still counts.
                if (code.endsWith(u'\n'))
                    code.chop(1);
                documents.back() << QStringLiteral("code(%1):").arg(info) + code;
            } else if (name == QLatin1String("thematic_break")) {
                documents.back() << QStringLiteral("hr");
            } else if (name == QLatin1String("table")) {
                tableText = QStringLiteral("table");
                tableColumns = 0;
            } else if (name == QLatin1String("table_header") || name == QLatin1String("table_row")) {
                tableText += QStringLiteral(" ||");
            } else if (name == QLatin1String("table_cell")) {
                // One row opener so far means this is the header, whose cells supply the
                // alignments. Each goes in just before that opener: "table ||" becomes "table/left
                // ||", then "table/left/center ||" with the first cell's text already behind it. A
                // cell without an alignment adds a lone slash, as in tableLine.
                if (tableText.count(QStringLiteral(" ||")) == 1) {
                    ++tableColumns;
                    // alignments go before the rows
                    const QString align = attribute("align");
                    const qsizetype at = tableText.indexOf(QStringLiteral(" ||"));
                    tableText.insert(at, u'/' + align);
                }
                runs.clear();
                marks = MarkedText();
                inCell = true;
            } else if (name == QLatin1String("strong") || name == QLatin1String("emph") ||
                       name == QLatin1String("strikethrough") || name == QLatin1String("link")) {
                stack.push_back(marks);
                if (name == QLatin1String("strong"))
                    marks.bold = true;
                else if (name == QLatin1String("emph"))
                    marks.italic = true;
                else if (name == QLatin1String("strikethrough"))
                    marks.strike = true;
                else
                    marks.url = attribute("destination");
            } else if (name == QLatin1String("image")) {
                inImage = true;
                imageAlt.clear();
                imageSource = attribute("destination");
                imageTitle = attribute("title");
            } else if (name == QLatin1String("text") || name == QLatin1String("code")) {
                const QString text = reader.readElementText();
                // Inside an image all text belongs to the alt text, and marks there are ignored.
                if (inImage) {
                    imageAlt += text;
                } else {
                    MarkedText r = marks;
                    // The backticks make a code span differ from the same words as plain text, as
                    // documentRuns has no mark for code.
                    r.text = name == QLatin1String("code") ? u'`' + text + u'`' : text;
                    runs.push_back(r);
                }
            } else if (name == QLatin1String("html_inline")) {
                const QString text = reader.readElementText();
                // Underline has no element of its own and is switched by its tags, outside the
                // stack. One opened inside a strong or link therefore ends with that element, as
                // the saved marks replace the current ones.
                if (text == QLatin1String("<u>")) {
                    marks.underline = true;
                } else if (text == QLatin1String("</u>")) {
                    marks.underline = false;
                } else {
                    MarkedText r = marks;
                    r.text = QStringLiteral("<html:") + text + u'>';
                    runs.push_back(r);
                }
            } else if (name == QLatin1String("linebreak")) {
                runs.push_back(lineBreak());
            } else if (name == QLatin1String("softbreak")) {
                // Written out as visible text, since documentRuns has no counterpart: a line feed
                // that cmark-gfm reads as a soft break shows up as a difference.
                MarkedText r = marks;
                r.text = QStringLiteral("<soft>");
                runs.push_back(r);
            }
        } else if (reader.isEndElement()) {
            if (name == QLatin1String("list") || name == QLatin1String("item") || name == QLatin1String("tasklist") ||
                name == QLatin1String("block_quote")) {
                // Popping here and from the marks stack needs no check for empty, as the XML
                // reader reports mismatched tags as an error and not as an end element.
                containers.pop_back();
            } else if (name == QLatin1String("paragraph") || name == QLatin1String("heading")) {
                documents.back() << kind + u':' + describeRuns(runs);
            } else if (name == QLatin1String("table_cell")) {
                tableText += describeRuns(runs) + QStringLiteral(" |");
                inCell = false;
            } else if (name == QLatin1String("table")) {
                documents.back() << tableText;
            } else if (name == QLatin1String("image")) {
                inImage = false;
                // Added at the end element, when the alt text is complete. The atom takes none of
                // the surrounding marks or link, just as in documentRuns.
                runs.push_back(imageAtom(imageAlt, imageSource, imageTitle));
            } else if (name == QLatin1String("strong") || name == QLatin1String("emph") ||
                       name == QLatin1String("strikethrough") || name == QLatin1String("link")) {
                marks = stack.back();
                stack.pop_back();
            }
        }
    }
    Q_UNUSED(inCell);
    Q_UNUSED(tableColumns);
    // An error also ends the loop above. The extra line makes a comparison fail visibly where the
    // XML was cut short or malformed, and shows the reason.
    if (reader.hasError())
        documents.back() << QStringLiteral("xml error: ") + reader.errorString();
    return documents;
}

inline QString cmarkExecutable() { return zorv::test::cmarkGfmExecutable(); }

// cmark-gfm with the table, strike-through, autolink and task-list extensions, as XML.
inline QString cmarkXml(const QString &markdown) { return zorv::test::cmarkGfm(markdown); }

// Several Markdown texts through one cmark-gfm run, apart by an HTML block between them.
inline std::vector<QStringList> cmarkStructures(const QStringList &markdowns) {
    // The blank lines end an open paragraph or table, and the unindented comment closes lists and
    // quotes, so each text starts at the top level again. Every text has to close its own code
    // fences, as an open fence would take in the separator as code. Lists come back in the order
    // of the texts.
    const QString joined = markdowns.join(QStringLiteral("\n\n") + structureSeparator() + QStringLiteral("\n\n"));
    return cmarkXmlStructures(cmarkXml(joined));
}

inline QStringList cmarkStructure(const QString &markdown) {
    auto documents = cmarkStructures({markdown});
    return documents.empty() ? QStringList() : documents.front();
}

} // namespace zorv::richtext::test
