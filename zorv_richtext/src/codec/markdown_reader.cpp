#include "zorv_richtext/codec/markdown_codec.h"

#include "codec/markdown_text.h"
#include "core/text/white_space.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/document_schema.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <map>

namespace zorv::richtext {
namespace {

using RE = QRegularExpression;

QString trimmed(const QString &s) { return detail::trimmedWhiteSpace(s); }
QString trimmedStart(const QString &s) { return detail::trimmedWhiteSpaceStart(s); }

RE pattern(const char *source, RE::PatternOptions options = RE::NoPatternOption) {
    RE re(QString::fromLatin1(source), options | RE::UseUnicodePropertiesOption);
    re.optimize();
    return re;
}

const RE &fenceRegex() {
    static const RE re = pattern("^(`{3,}|~{3,})(.*)$");
    return re;
}
const RE &headingRegex() {
    static const RE re = pattern("^(#{1,6})\\s+(.*)$");
    return re;
}
const RE &thematicBreakRegex() {
    static const RE re = pattern("^(-\\s?){3,}$|^(\\*\\s?){3,}$|^(_\\s?){3,}$");
    return re;
}
const RE &listItemRegex() {
    static const RE re = pattern("^(\\s*)(-|\\*|\\+|\\d+\\.)\\s+(\\[[ xX]\\]\\s+)?(.*)$");
    return re;
}
// Alt text and link text may hold backslash escapes (the writer escapes "]" in them).
#define IMAGE_BODY "!\\[((?:\\\\.|[^\\]\\\\])*)\\]\\(([^)\\s]+)(?:\\s+\"((?:\\\\\"|[^\"])*)\")?\\)"
const RE &imageOnlyRegex() {
    static const RE re = pattern("^" IMAGE_BODY "$");
    return re;
}
// The line under a heading's text: "=" (level 1) or "-" (level 2), at most three blanks in.
const RE &setextUnderlineRegex() {
    static const RE re = pattern("^ {0,3}(=+|-+)[ \\t]*$");
    return re;
}
const RE &quoteMarkerRegex() {
    static const RE re = pattern("^>\\s?");
    return re;
}
const RE &separatorRegex() {
    static const RE re = pattern("^[\\s\\|\\:\\-]+$");
    return re;
}
const RE &videoAltRegex() {
    static const RE re = pattern("^video\\s*:\\s*(.+)$", RE::CaseInsensitiveOption);
    return re;
}
const RE &videoMetaRegex() {
    static const RE re = pattern("^zorv-video\\b", RE::CaseInsensitiveOption);
    return re;
}

using codec::isAsciiPunctuation;

// A backslash before ASCII punctuation escapes it; before anything else it is a
// backslash of the text ("C:\Users" stays as typed).
QString unescapePunctuation(const QString &text) {
    if (!text.contains(u'\\'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size() && isAsciiPunctuation(text[i + 1])) {
            out += text[i + 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// "&amp;" in a link target is "&" (the writer writes an "&" that would start an entity so).
QString withAmpersands(QString url) {
    if (url.contains(u'&'))
        url.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return url;
}

// The links and images of one line of inline text, found by linear scans. A "[" is
// closed by the first "]" after it that no backslash escapes; the target follows "](":
// in angle brackets (blanks and parentheses allowed, backslash escapes) or up to the
// first ")"; an image's source runs to the first ")" or blank, with an optional quoted
// title. What one scan finds is remembered, so a line of many unclosed "[" or "![",
// or of many "](" without ")", costs one pass, not one pass per bracket.
class LinkScanner {
public:
    explicit LinkScanner(const QString &text) : _text(text), _n(text.size()) {}

    struct Link {
        qsizetype end; // after the closing ")"
        QString text;  // as written, escapes included
        QString url;
    };
    struct Image {
        qsizetype end;
        QString alt; // escapes resolved
        QString source;
        QString title;
    };

    // A link at the "[" at p.
    std::optional<Link> linkAt(qsizetype p) {
        const qsizetype close = closingBracket(p + 1);
        if (close < 0 || close + 1 >= _n || _text[close + 1] != u'(')
            return std::nullopt;
        const auto target = linkTarget(close + 2);
        if (!target)
            return std::nullopt;
        return Link{target->end, _text.mid(p + 1, close - p - 1), target->url};
    }

    // An image at the "!" at p ("![alt](source "title")").
    std::optional<Image> imageAt(qsizetype p) {
        if (p + 1 >= _n || _text[p + 1] != u'[')
            return std::nullopt;
        const qsizetype close = closingBracket(p + 2);
        if (close < 0 || close + 1 >= _n || _text[close + 1] != u'(')
            return std::nullopt;
        const qsizetype q = close + 2;
        const qsizetype sourceEnd = firstParenthesisOrBlank(q);
        if (sourceEnd <= q) // none, or an empty source
            return std::nullopt;
        // The alt text is copied only for an image found: images end where the next
        // scan starts, while failed ones may share one long bracket.
        auto alt = [&] { return unescapePunctuation(_text.mid(p + 2, close - p - 2)); };
        if (_text[sourceEnd] == u')')
            return Image{sourceEnd + 1, alt(), _text.mid(q, sourceEnd - q), {}};
        qsizetype t = sourceEnd;
        while (t < _n && isBlank(_text[t]))
            ++t;
        if (t >= _n || _text[t] != u'"')
            return std::nullopt;
        const qsizetype quote = closingTitleQuote(t + 1);
        if (quote < 0)
            return std::nullopt;
        return Image{quote + 2, alt(), _text.mid(q, sourceEnd - q), unescapePunctuation(_text.mid(t + 1, quote - t - 1))};
    }

private:
    struct Target {
        qsizetype end;
        QString url;
    };

    const QString &_text;
    const qsizetype _n;
    // The last bracket scan: started at _bracketFrom, stopped at _bracketAt (the "]",
    // or where it failed), found or not.
    qsizetype _bracketFrom = -1;
    qsizetype _bracketAt = -1;
    bool _bracketFound = false;
    // The last searches for ")" and for ")" or a blank: from, and what was found (-1: none).
    qsizetype _parenthesisFrom = -1;
    qsizetype _parenthesisAt = -1;
    qsizetype _sourceFrom = -1;
    qsizetype _sourceAt = -1;
    // The last target in angle brackets and the last title: where each started, and
    // what was found there. Brackets closed by one "]" share both.
    qsizetype _angleFrom = -1;
    std::optional<Target> _angleTarget;
    qsizetype _titleFrom = -1;
    qsizetype _titleAt = -1;

    // Scans from different brackets step in phase once they meet (a "[" is never half
    // of an escape), so a scan's result holds for every start it passed.
    qsizetype closingBracket(qsizetype from) {
        if (_bracketFrom >= 0 && from >= _bracketFrom && from <= _bracketAt)
            return _bracketFound ? _bracketAt : -1;
        qsizetype i = from;
        bool found = false;
        while (i < _n) {
            const QChar c = _text[i];
            if (c == u'\\') {
                if (i + 1 >= _n)
                    break; // an escape of nothing ends the scan unclosed
                i += 2;
                continue;
            }
            if (c == u']') {
                found = true;
                break;
            }
            ++i;
        }
        _bracketFrom = from;
        _bracketAt = i;
        _bracketFound = found;
        return found ? i : -1;
    }

    template <typename Stop>
    qsizetype firstFrom(qsizetype from, qsizetype &memoFrom, qsizetype &memoAt, Stop stop) {
        if (memoFrom >= 0 && from >= memoFrom && (memoAt < 0 || from <= memoAt))
            return memoAt;
        qsizetype i = from;
        while (i < _n && !stop(_text[i]))
            ++i;
        memoFrom = from;
        memoAt = i < _n ? i : -1;
        return memoAt;
    }

    qsizetype firstParenthesis(qsizetype from) {
        return firstFrom(from, _parenthesisFrom, _parenthesisAt, [](QChar c) { return c == u')'; });
    }
    qsizetype firstParenthesisOrBlank(qsizetype from) {
        return firstFrom(from, _sourceFrom, _sourceAt, [](QChar c) { return c == u')' || isBlank(c); });
    }
    // A blank between an image's source and its title: white space but the zero-width
    // no-break space, which a source may hold.
    static bool isBlank(QChar c) { return c != QChar(0xFEFF) && detail::isWhiteSpace(c); }

    std::optional<Target> linkTarget(qsizetype q) {
        if (q < _n && _text[q] == u'<') {
            if (q != _angleFrom) {
                _angleFrom = q;
                _angleTarget = angleTarget(q);
            }
            if (_angleTarget)
                return _angleTarget;
        }
        const qsizetype close = firstParenthesis(q);
        if (close <= q) // none, or nothing before it
            return std::nullopt;
        return Target{close + 1, withAmpersands(_text.mid(q, close - q))};
    }

    // "<target>)" at the "<" at q. The scan stops at a "<", so scans from different
    // targets never overlap.
    std::optional<Target> angleTarget(qsizetype q) const {
        for (qsizetype i = q + 1; i < _n; ++i) {
            const QChar c = _text[i];
            if (c == u'\\') {
                if (i + 1 >= _n || _text[i + 1] == u'\n')
                    break;
                ++i;
            } else if (c == u'>') {
                if (i + 1 < _n && _text[i + 1] == u')')
                    return Target{i + 2, withAmpersands(unescapePunctuation(_text.mid(q + 1, i - q - 1)))};
                break;
            } else if (c == u'<' || c == u'\n') {
                break;
            }
        }
        return std::nullopt;
    }

    // The quote that closes a title opened before from: the first unescaped one when
    // ")" follows it, else the last escaped one that ")" follows. Each title is
    // scanned once: titles of different images never overlap, and images that share
    // one (their brackets closed by one "]") share the scan.
    qsizetype closingTitleQuote(qsizetype from) {
        if (from != _titleFrom) {
            _titleFrom = from;
            _titleAt = scanTitle(from);
        }
        return _titleAt;
    }
    qsizetype scanTitle(qsizetype from) const {
        qsizetype escaped = -1;
        for (qsizetype i = from; i < _n; ++i) {
            if (_text[i] != u'"')
                continue;
            const bool closes = i + 1 < _n && _text[i + 1] == u')';
            if (i > from && _text[i - 1] == u'\\') {
                if (closes)
                    escaped = i;
                continue;
            }
            return closes ? i : escaped;
        }
        return escaped;
    }
};

// A mark around inline text, found by a scan that stops at the first unescaped marker
// character (no pattern match, which would check the whole line at every marker).
struct Mark {
    QString inner;
    qsizetype end;
};

// delimiter, at least one unit (an escape, a backslash and any character but a line
// feed, or a character other than the marker and a backslash), delimiter again.
std::optional<Mark> markAt(const QString &text, qsizetype p, QStringView delimiter, QChar marker) {
    const QStringView view(text);
    if (!view.mid(p).startsWith(delimiter))
        return std::nullopt;
    const qsizetype start = p + delimiter.size();
    qsizetype i = start;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\\') {
            if (i + 1 >= text.size())
                break;
            i += 2;
            continue;
        }
        if (c == marker)
            break;
        ++i;
    }
    if (i == start || !view.mid(i).startsWith(delimiter))
        return std::nullopt;
    return Mark{text.mid(start, i - start), i + delimiter.size()};
}

// "<u>", any text without an unescaped "<", "</u>".
std::optional<Mark> underlineAt(const QString &text, qsizetype p) {
    const QStringView view(text);
    if (!view.mid(p).startsWith(u"<u>"))
        return std::nullopt;
    const qsizetype start = p + 3;
    qsizetype close = start;
    while (close < text.size() && text[close] != u'<')
        close += text[close] == u'\\' ? 2 : 1;
    if (close >= text.size() || !view.mid(close).startsWith(u"</u>"))
        return std::nullopt;
    return Mark{text.mid(start, close - start), close + 4};
}

// "<scheme:target>": a link whose text is its target, nothing inside read as an escape.
std::optional<Mark> autolinkAt(const QString &text, qsizetype p) {
    auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    qsizetype i = p + 1;
    while (i < text.size() && i - p - 1 < 33 &&
           (letter(text[i]) || (i > p + 1 && (text[i].isDigit() && text[i].unicode() < 128)) ||
            (i > p + 1 && (text[i] == u'+' || text[i] == u'.' || text[i] == u'-'))))
        ++i;
    const qsizetype schemeLength = i - p - 1;
    if (schemeLength < 2 || schemeLength > 32 || i >= text.size() || text[i] != u':')
        return std::nullopt;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'>')
            return Mark{text.mid(p + 1, i - p - 1), i + 1};
        if (c.unicode() <= 32 || c.unicode() == 127 || c == u'<' || detail::isWhiteSpace(c))
            return std::nullopt;
    }
    return std::nullopt;
}

InlineList parseInline(const QString &text);

std::vector<InlinePtr> parseInlineNodes(const QString &text) {
    std::vector<InlinePtr> nodes;
    if (text.isEmpty())
        return nodes;
    QString buffer;
    auto flush = [&] {
        if (!buffer.isEmpty()) {
            nodes.push_back(TextRun::create(buffer));
            buffer.clear();
        }
    };
    auto emitMarked = [&](const QString &inner, auto mark) {
        for (const InlinePtr &node : parseInlineNodes(inner)) {
            if (const TextRun *run = node->asTextRun()) {
                TextAttributes a = run->attributes();
                mark(a);
                nodes.push_back(TextRun::create(run->text(), std::move(a)));
            } else {
                nodes.push_back(node);
            }
        }
    };
    LinkScanner links(text);
    // Code spans: where the runs of backticks of each length start, found in one pass
    // the first time a backtick is met, so that many unclosed runs cost no rescans.
    std::map<qsizetype, std::vector<qsizetype>> backtickRuns;
    bool backticksFound = false;
    qsizetype p = 0;
    while (p < text.size()) {
        // An escaped line feed is a hard line break.
        if (text[p] == u'\\' && p + 1 < text.size() && (isAsciiPunctuation(text[p + 1]) || text[p + 1] == u'\n')) {
            buffer += text[p + 1];
            p += 2;
            continue;
        }
        const QChar c = text[p];
        // A code span: its text as it stands (the note holds no code mark), a line feed as a
        // blank, one blank at each end left out when both are there.
        if (c == u'`') {
            qsizetype run = 1;
            while (p + run < text.size() && text[p + run] == u'`')
                ++run;
            if (!backticksFound) {
                backticksFound = true;
                for (qsizetype i = p; i < text.size();) {
                    if (text[i] != u'`') {
                        ++i;
                        continue;
                    }
                    qsizetype length = 1;
                    while (i + length < text.size() && text[i + length] == u'`')
                        ++length;
                    backtickRuns[length].push_back(i);
                    i += length;
                }
            }
            // The first run of the same length after this one closes it.
            std::optional<qsizetype> close;
            if (const auto runs = backtickRuns.find(run); runs != backtickRuns.end()) {
                const auto next = std::lower_bound(runs->second.begin(), runs->second.end(), p + run);
                if (next != runs->second.end())
                    close = *next;
            }
            if (!close) {
                buffer += text.mid(p, run);
                p += run;
                continue;
            }
            QString code = text.mid(p + run, *close - p - run);
            code.replace(u'\n', u' ');
            if (code.size() >= 2 && code.front() == u' ' && code.back() == u' ' && !code.trimmed().isEmpty())
                code = code.mid(1, code.size() - 2);
            buffer += code;
            p = *close + run;
            continue;
        }
        // The writer's references for blanks at a paragraph's ends.
        if (c == u'&' && QStringView(text).mid(p).startsWith(u"&#32;")) {
            buffer += u' ';
            p += 5;
            continue;
        }
        if (c == u'&' && QStringView(text).mid(p).startsWith(u"&#9;")) {
            buffer += u'\t';
            p += 4;
            continue;
        }
        if (c == u'!') {
            if (auto image = links.imageAt(p)) {
                flush();
                Json data = Json::object();
                data["assetId"] = image->source;
                data["text"] = image->alt;
                data["altText"] = image->alt;
                if (!image->title.isEmpty())
                    data["caption"] = image->title;
                nodes.push_back(InlineEmbed::create(QStringLiteral("image"), std::move(data)));
                p = image->end;
                continue;
            }
            buffer += c;
            ++p;
            continue;
        }
        if (c == u'[') {
            if (auto link = links.linkAt(p)) {
                auto inner = parseInlineNodes(link->text);
                if (!inner.empty())
                    flush();
                for (const InlinePtr &node : inner) {
                    if (const TextRun *run = node->asTextRun()) {
                        TextAttributes a = run->attributes();
                        a.url = link->url;
                        nodes.push_back(TextRun::create(run->text(), std::move(a)));
                    } else {
                        nodes.push_back(node);
                    }
                }
                p = link->end;
                continue;
            }
            buffer += c;
            ++p;
            continue;
        }
        std::optional<Mark> mark;
        if (c == u'*' && (mark = markAt(text, p, u"***", u'*'))) {
            flush();
            emitMarked(mark->inner, [](TextAttributes &a) {
                a.bold = true;
                a.italic = true;
            });
        } else if (c == u'*' && (mark = markAt(text, p, u"**", u'*'))) {
            flush();
            emitMarked(mark->inner, [](TextAttributes &a) { a.bold = true; });
        } else if (c == u'*' && (mark = markAt(text, p, u"*", u'*'))) {
            flush();
            emitMarked(mark->inner, [](TextAttributes &a) { a.italic = true; });
        } else if (c == u'~' && (mark = markAt(text, p, u"~~", u'~'))) {
            flush();
            emitMarked(mark->inner, [](TextAttributes &a) { a.lineThrough = true; });
        } else if (c == u'<' && (mark = autolinkAt(text, p))) {
            flush();
            TextAttributes a;
            a.url = mark->inner;
            nodes.push_back(TextRun::create(mark->inner, std::move(a)));
        } else if (c == u'<' && (mark = underlineAt(text, p))) {
            flush();
            emitMarked(mark->inner, [](TextAttributes &a) { a.underline = true; });
        } else {
            buffer += c;
            ++p;
            continue;
        }
        p = mark->end;
    }
    flush();
    return nodes;
}

InlineList parseInline(const QString &text) { return InlineList(parseInlineNodes(text)); }

bool looksLikeTableRow(const QString &line) {
    const QString t = trimmed(line);
    return !t.isEmpty() && t.contains(u'|') && !t.startsWith(u'#');
}

// A table's alignment row: blanks, pipes, colons and at least one "-".
bool isAlignmentRow(const QString &line) {
    const QString next = trimmed(line);
    return !next.isEmpty() && next.contains(u'-') && separatorRegex().match(next).hasMatch();
}

// A table starts at lines[i]: a row, then an alignment row.
bool startsTable(const QStringList &lines, qsizetype i) {
    return i + 1 < lines.size() && looksLikeTableRow(lines[i]) && isAlignmentRow(lines[i + 1]);
}

// A line holding "|" starts a block only where a table starts; otherwise it goes on
// the paragraph.
bool startsBlock(const QStringList &lines, qsizetype i) {
    const QString &line = lines[i];
    const QString start = trimmedStart(line);
    return fenceRegex().match(start).hasMatch() || headingRegex().match(start).hasMatch() ||
           thematicBreakRegex().match(trimmed(line)).hasMatch() || start.startsWith(u'>') ||
           listItemRegex().match(line).hasMatch() || startsTable(lines, i);
}

// A line ending in an unescaped backslash ends in a hard line break: the next line
// joins it with a line feed, which the backslash escapes.
bool endsInHardBreak(const QString &line) {
    qsizetype n = 0;
    while (n < line.size() && line[line.size() - 1 - n] == u'\\')
        ++n;
    return n % 2 == 1;
}

QStringList splitOnUnescapedPipe(const QString &text) {
    QStringList cells;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'|') {
            current += QStringLiteral("\\|");
            ++i;
        } else if (text[i] == u'|') {
            cells << current;
            current.clear();
        } else {
            current += text[i];
        }
    }
    cells << current;
    return cells;
}

QStringList splitTableRow(const QString &line) {
    QString t = trimmed(line);
    if (t.startsWith(u'|'))
        t.remove(0, 1);
    if (t.endsWith(u'|'))
        t.chop(1);
    QStringList cells = splitOnUnescapedPipe(t);
    for (QString &cell : cells)
        cell = trimmed(cell).replace(QStringLiteral("\\|"), QStringLiteral("|"));
    return cells;
}

std::map<int, QString> parseTableAlignments(const QString &line) {
    std::map<int, QString> result;
    const QStringList cells = splitTableRow(line);
    for (int c = 0; c < cells.size(); ++c) {
        const QString cell = trimmed(cells[c]);
        const bool left = cell.startsWith(u':');
        const bool right = cell.endsWith(u':');
        if (left && right)
            result[c] = QStringLiteral("center");
        else if (right)
            result[c] = QStringLiteral("right");
        else if (left)
            result[c] = QStringLiteral("left");
    }
    return result;
}

std::optional<double> positiveDouble(const QString &text) {
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (ok && d > 0 && std::isfinite(d))
        return d;
    return std::nullopt;
}

QStringList splitEscaped(const QString &text) {
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            current += text[i];
            current += text[i + 1];
            ++i;
        } else if (text[i] == u';') {
            parts << current;
            current.clear();
        } else {
            current += text[i];
        }
    }
    parts << current;
    return parts;
}

std::optional<std::map<QString, QString>> parseVideoMetadata(const QString &title) {
    const QString t = trimmed(title);
    const auto match = videoMetaRegex().match(t);
    if (t.isEmpty() || !match.hasMatch())
        return std::nullopt;
    QString rest = trimmedStart(t.mid(match.capturedEnd(0)));
    if (rest.startsWith(u';'))
        rest = trimmedStart(rest.mid(1));
    std::map<QString, QString> result;
    if (rest.isEmpty())
        return result;
    for (const QString &raw : splitEscaped(rest)) {
        const QString part = trimmed(raw);
        if (part.isEmpty())
            continue;
        qsizetype eq = -1;
        for (qsizetype i = 0; i < part.size(); ++i) {
            if (part[i] == u'\\') {
                ++i;
                continue;
            }
            if (part[i] == u'=') {
                eq = i;
                break;
            }
        }
        if (eq <= 0)
            continue;
        result[trimmed(part.left(eq))] = unescapePunctuation(trimmed(part.mid(eq + 1)));
    }
    return result;
}

BlockPtr videoFromMarkdown(const QString &alt, const QString &id, const QString &source, const QString &title) {
    const auto meta = parseVideoMetadata(title);
    auto value = [&](const char *key) -> std::optional<QString> {
        if (!meta)
            return std::nullopt;
        auto it = meta->find(QString::fromLatin1(key));
        return it == meta->end() ? std::nullopt : std::optional<QString>(it->second);
    };
    VideoBlockFields f;
    if (auto t = value("title")) {
        f.title = *t;
    } else if (!meta && !trimmed(title).isEmpty()) {
        f.title = trimmed(title);
    } else {
        const auto m = videoAltRegex().match(trimmed(alt));
        f.title = m.hasMatch() ? trimmed(m.captured(1)) : QString();
    }
    f.assetId = value("assetId").value_or(QString());
    f.playbackUrl = value("playbackUrl").value_or(QString());
    f.file = value("file").value_or(QString());
    if (!f.assetId.isEmpty() || !f.playbackUrl.isEmpty() || !f.file.isEmpty()) {
        if (f.playbackUrl.isEmpty() && !source.isEmpty() && source != f.assetId && source != f.file)
            f.playbackUrl = source;
    } else {
        f.assetId = source;
    }
    f.coverUrl = value("coverUrl").value_or(QString());
    f.description = value("description").value_or(QString());
    f.uploadError = value("uploadError").value_or(QString());
    if (auto ratio = value("aspectRatio"))
        f.aspectRatio = positiveDouble(*ratio);
    if (auto status = value("uploadStatus"))
        f.uploadStatus = parseFileUploadStatus(Json(status->toStdString()));
    return VideoBlockNode::create(id, std::move(f));
}

// Nested quotes flatten to one level; past this depth the markers are read as text
// so that a line of many ">" cannot exhaust the stack.
constexpr int maxQuoteDepth = 32;

class MarkdownReader {
public:
    explicit MarkdownReader(int depth) : _depth(depth) {}

    std::vector<BlockPtr> read(const QStringList &lines) {
        std::vector<BlockPtr> blocks;
        qsizetype i = 0;
        while (i < lines.size()) {
            const QString &line = lines[i];
            const QString t = trimmed(line);
            const QString start = trimmedStart(line);
            if (t.isEmpty()) {
                ++i;
                continue;
            }
            // A block indented to an open item's text is a further block of that item (the
            // items further in than the line end either way).
            if (const int indentation = int(line.size() - start.size()); indentation > 0 && !_columns.empty()) {
                if (const auto item = _columns.holding(indentation); item && !listItemRegex().match(line).hasMatch()) {
                    i = readItemBlocks(lines, i, item->first + 1, item->second, blocks);
                    continue;
                }
            }
            // Any block but a list item ends the open list items.
            if (auto m = fenceRegex().match(start); m.hasMatch()) {
                _columns.clear();
                i = readCode(lines, i, m, blocks);
                continue;
            }
            if (auto m = headingRegex().match(start); m.hasMatch()) {
                _columns.clear();
                BlockAttributes a;
                a.level = int(m.captured(1).size());
                blocks.push_back(TextBlockNode::create(newId(QStringLiteral("h")), BlockType::heading,
                                                       parseInline(trimmed(m.captured(2))), a));
                ++i;
                continue;
            }
            if (thematicBreakRegex().match(t).hasMatch()) {
                _columns.clear();
                blocks.push_back(DividerBlockNode::create(newId(QStringLiteral("hr"))));
                ++i;
                continue;
            }
            if (start.startsWith(u'>') && _depth < maxQuoteDepth) {
                _columns.clear();
                i = readQuote(lines, i, blocks);
                continue;
            }
            if (auto item = listItemRegex().match(line); item.hasMatch()) {
                i = readListItem(lines, i, item, blocks);
                continue;
            }
            _columns.clear();
            if (startsTable(lines, i)) {
                i = readTable(lines, i, blocks);
                continue;
            }
            i = readParagraph(lines, i, blocks);
        }
        return blocks;
    }

private:
    static int maxIndent() { return DocumentSchema::defaultSchema().clampIndent(std::numeric_limits<int>::max()); }

    QString newId(const QString &kind) { return QStringLiteral("md-%1-%2").arg(_counter++).arg(kind); }

    // The blocks indented to column from lines[i] on, up to a line further out or a list
    // item outside code, read without that indentation and given the indent.
    qsizetype readItemBlocks(const QStringList &lines, qsizetype i, int indent, int column,
                             std::vector<BlockPtr> &blocks) {
        QStringList inner;
        QString fence; // the open fence of code in the region
        qsizetype end = i;
        for (; end < lines.size(); ++end) {
            const QString &line = lines[end];
            const QString start = trimmedStart(line);
            if (start.isEmpty()) {
                inner << QString();
                continue;
            }
            if (line.size() - start.size() < column && fence.isEmpty())
                break;
            if (fence.isEmpty() && listItemRegex().match(line).hasMatch())
                break;
            if (const auto m = fenceRegex().match(start); m.hasMatch()) {
                const QString run = m.captured(1);
                if (fence.isEmpty())
                    fence = run;
                else if (run.at(0) == fence.at(0) && run.size() >= fence.size())
                    fence.clear();
            }
            qsizetype cut = 0;
            while (cut < column && cut < line.size() && (line[cut] == u' ' || line[cut] == u'\t'))
                ++cut;
            inner << line.mid(cut);
        }
        while (!inner.isEmpty() && inner.back().isEmpty()) {
            inner.removeLast();
            --end;
        }
        MarkdownReader nested(_depth);
        for (const BlockPtr &block : nested.read(inner)) {
            BlockAttributes a = block->attributes();
            a.indent = qMin(indent, maxIndent());
            blocks.push_back(block->withAttributes(a));
        }
        return std::max(end, i + 1);
    }

    qsizetype readCode(const QStringList &lines, qsizetype i, const QRegularExpressionMatch &open,
                       std::vector<BlockPtr> &blocks) {
        // Only a run of the opening character at least as long as the opening fence
        // closes, so code that holds a shorter fence stays inside the block.
        const QString fence = open.captured(1);
        const QString info = open.captured(2);
        // A fence indented (inside a list item) takes as much indentation off each line
        // of its code, and no more: the code keeps its own.
        const qsizetype indent = lines[i].size() - trimmedStart(lines[i]).size();
        QStringList code;
        ++i;
        while (i < lines.size()) {
            const auto close = fenceRegex().match(trimmedStart(lines[i]));
            if (close.hasMatch() && close.captured(1).at(0) == fence.at(0) &&
                close.captured(1).size() >= fence.size())
                break;
            qsizetype cut = 0;
            while (cut < indent && cut < lines[i].size() && (lines[i][cut] == u' ' || lines[i][cut] == u'\t'))
                ++cut;
            code << lines[i].mid(cut);
            ++i;
        }
        const QString language = MarkdownCodec::isMermaidCodeLanguage(info) ? QStringLiteral("mermaid") : info;
        blocks.push_back(CodeBlockNode::create(newId(QStringLiteral("code")), {code.join(u'\n'), language}));
        return i + 1;
    }

    qsizetype readQuote(const QStringList &lines, qsizetype i, std::vector<BlockPtr> &blocks) {
        QStringList inner;
        QString fence; // of code open in the quote
        while (i < lines.size()) {
            QString start = trimmedStart(lines[i]);
            if (!start.startsWith(u'>')) {
                // A lazy line: text without ">" goes on the quoted paragraph above it.
                if (inner.isEmpty() || start.isEmpty() || !fence.isEmpty() || trimmed(inner.back()).isEmpty() ||
                    startsBlock(lines, i) || startsBlock(QStringList{inner.back()}, 0))
                    break;
                inner << start;
                ++i;
                continue;
            }
            start.remove(quoteMarkerRegex());
            if (const auto m = fenceRegex().match(trimmedStart(start)); m.hasMatch()) {
                const QString run = m.captured(1);
                if (fence.isEmpty())
                    fence = run;
                else if (run.at(0) == fence.at(0) && run.size() >= fence.size())
                    fence.clear();
            }
            inner << start;
            ++i;
        }
        BlockAttributes quoted;
        quoted.quoted = true;
        const QString joined = inner.join(u'\n');
        if (trimmed(joined).isEmpty()) {
            blocks.push_back(TextBlockNode::paragraph(newId(QStringLiteral("quote")), {}, quoted));
            return i;
        }
        MarkdownReader nested(_depth + 1);
        const std::vector<BlockPtr> decoded = nested.read(joined.split(u'\n'));
        bool any = false;
        for (const BlockPtr &block : decoded) {
            if (auto text = blockCast<TextBlockNode>(block)) {
                const BlockType type = text->type() == BlockType::quote ? BlockType::paragraph : text->type();
                const QString kind = type == BlockType::heading    ? QStringLiteral("h")
                                     : type == BlockType::listItem ? QStringLiteral("li")
                                                                   : QStringLiteral("quote");
                blocks.push_back(TextBlockNode::create(newId(kind), type, text->content(),
                                                       text->attributes().mergeWith(quoted)));
                any = true;
            } else if (auto image = blockCast<ImageBlockNode>(block)) {
                // A quoted paragraph that held only an image: the image stays, inline.
                Json data = Json::object();
                data["assetId"] = image->assetId;
                data["text"] = image->altText;
                data["altText"] = image->altText;
                if (!image->caption.isEmpty())
                    data["caption"] = image->caption;
                blocks.push_back(TextBlockNode::paragraph(
                    newId(QStringLiteral("quote")),
                    InlineList{InlineEmbed::create(QStringLiteral("image"), std::move(data))}, quoted));
                any = true;
            } else {
                const QString plain = trimmed(block->plainText());
                if (plain.isEmpty())
                    continue;
                blocks.push_back(TextBlockNode::paragraph(newId(QStringLiteral("quote")),
                                                          InlineList{TextRun::create(plain)}, quoted));
                any = true;
            }
        }
        if (!any && decoded.empty())
            blocks.push_back(
                TextBlockNode::paragraph(newId(QStringLiteral("quote")), parseInline(inner.join(u' ')), quoted));
        return i;
    }

    // One line, or more while each ends in a hard break (the further lines without the
    // indentation up to the item's text).
    qsizetype readListItem(const QStringList &lines, qsizetype i, const QRegularExpressionMatch &m,
                           std::vector<BlockPtr> &blocks) {
        const int column = int(m.captured(1).size());
        const qsizetype blanks = m.capturedStart(3) >= 0 ? m.capturedStart(3) - m.capturedEnd(2)
                                                         : m.capturedStart(4) - m.capturedEnd(2);
        const int textColumn = column + int(m.captured(2).size()) + int(blanks > 4 ? 1 : blanks);
        QString text = m.captured(4);
        ++i;
        while (endsInHardBreak(text) && i < lines.size() && !trimmed(lines[i]).isEmpty() && !startsBlock(lines, i)) {
            qsizetype cut = 0;
            while (cut < textColumn && cut < lines[i].size() && (lines[i][cut] == u' ' || lines[i][cut] == u'\t'))
                ++cut;
            text += u'\n' + lines[i].mid(cut);
            ++i;
        }
        blocks.push_back(listItem(m, text, _columns.read(column, textColumn, maxIndent())));
        return i;
    }

    BlockPtr listItem(const QRegularExpressionMatch &m, const QString &text, int indent) {
        BlockAttributes a;
        a.indent = indent;
        const QString marker = m.captured(2);
        const QString checkbox = m.captured(3);
        const InlineList content = parseInline(trimmed(text));
        const std::optional<bool> checked =
            checkbox.isEmpty() ? std::nullopt : std::optional<bool>(checkbox.toLower().contains(u'x'));
        QString kind;
        if (marker.at(0).isDigit()) {
            kind = QStringLiteral("oli");
            a.listType = QStringLiteral("ordered");
            a.checked = checked;
        } else if (checkbox.isEmpty()) {
            kind = QStringLiteral("li");
        } else {
            kind = QStringLiteral("task");
            a.listType = QStringLiteral("task");
            a.checked = checked;
        }
        return TextBlockNode::create(newId(kind), BlockType::listItem, content, a);
    }

    qsizetype readTable(const QStringList &lines, qsizetype i, std::vector<BlockPtr> &blocks) {
        std::vector<QStringList> rows;
        rows.push_back(splitTableRow(lines[i]));
        const auto alignments = parseTableAlignments(lines[i + 1]);
        i += 2;
        while (i < lines.size() && looksLikeTableRow(lines[i])) {
            rows.push_back(splitTableRow(lines[i]));
            ++i;
        }
        const QString id = newId(QStringLiteral("table"));
        std::vector<TableRow> tableRows;
        for (size_t r = 0; r < rows.size(); ++r) {
            std::vector<TableCellPtr> cells;
            for (int c = 0; c < rows[r].size(); ++c) {
                TableCellNode::Fields f;
                f.id = QStringLiteral("%1-r%2-c%3").arg(id).arg(r).arg(c);
                f.blocks = BlockVector{TextBlockNode::paragraph(f.id + QStringLiteral("-p"), parseInline(rows[r][c]))};
                f.isHeader = r == 0;
                cells.push_back(TableCellNode::create(std::move(f)));
            }
            tableRows.emplace_back(std::move(cells));
        }
        TableModel table;
        table.rows = SharedList<TableRow>(std::move(tableRows));
        table.columnAlignments = alignments;
        blocks.push_back(TableBlockNode::create(id, std::move(table)));
        return i;
    }

    qsizetype readParagraph(const QStringList &lines, qsizetype i, std::vector<BlockPtr> &blocks) {
        QString joined = lines[i];
        ++i;
        while (i < lines.size() && !trimmed(lines[i]).isEmpty()) {
            // A line of "=" or "-" under the text makes it a heading.
            if (const auto underline = setextUnderlineRegex().match(lines[i]); underline.hasMatch()) {
                BlockAttributes a;
                a.level = underline.captured(1).at(0) == u'=' ? 1 : 2;
                blocks.push_back(TextBlockNode::create(newId(QStringLiteral("h")), BlockType::heading,
                                                       parseInline(trimmed(joined)), a));
                return i + 1;
            }
            if (startsBlock(lines, i))
                break;
            joined += (endsInHardBreak(joined) ? u'\n' : u' ') + lines[i];
            ++i;
        }
        const auto m = imageOnlyRegex().match(trimmed(joined));
        if (!m.hasMatch()) {
            blocks.push_back(TextBlockNode::paragraph(newId(QStringLiteral("p")), parseInline(joined)));
            return i;
        }
        const QString alt = unescapePunctuation(m.captured(1));
        const QString title = unescapePunctuation(m.captured(3));
        const QString source = m.captured(2);
        const QString lowered = trimmed(alt).toLower();
        if (lowered == QLatin1String("video") || lowered.startsWith(QLatin1String("video:"))) {
            blocks.push_back(videoFromMarkdown(alt, newId(QStringLiteral("video")), source, title));
            return i;
        }
        // The alt text is a description, never a local file path.
        ImageBlockFields f;
        f.assetId = source;
        f.altText = alt;
        f.caption = title;
        blocks.push_back(ImageBlockNode::create(newId(QStringLiteral("image")), std::move(f)));
        return i;
    }

    int _depth;
    int _counter = 0;
    codec::ListColumns _columns;
};

} // namespace

DocumentPtr MarkdownCodec::decode(const QString &markdown) {
    QString text = markdown;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    MarkdownReader reader(0);
    return RichTextDocument::create(1, BlockVector(reader.read(text.split(u'\n'))));
}

} // namespace zorv::richtext
