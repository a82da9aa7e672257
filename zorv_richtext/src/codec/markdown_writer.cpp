#include "zorv_richtext/codec/markdown_codec.h"

#include "codec/embed_text.h"
#include "core/text/white_space.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/ordered_list_numbers.h"
#include "zorvline_shared/json.h"

#include "codec/markdown_text.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <utility>

namespace zorv::richtext {
namespace {

using codec::isAsciiPunctuation;

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiAlphanumeric(QChar c) { return isAsciiLetter(c) || (c >= u'0' && c <= u'9'); }
// White space that ends a bare URL for other readers.
bool isAsciiSpace(QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// "&name;" or "&#123;": other readers would show the character it names.
bool startsEntity(QStringView text, qsizetype i) {
    qsizetype j = i + 1;
    if (j < text.size() && text[j] == u'#')
        ++j;
    const qsizetype first = j;
    while (j < text.size() && isAsciiAlphanumeric(text[j]))
        ++j;
    return j > first && j < text.size() && text[j] == u';';
}

// Line ends of any kind as line feeds.
QString withLineFeeds(const QString &text) {
    if (!text.contains(u'\r'))
        return text;
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

// Besides the marks this writer makes, "~" (strike-through), a "<" that would open a
// tag ("<u>" is underline here; others are HTML to other readers; inside underline every
// "<"), and "&" before an entity name are escaped, so that such text reads back as text.
// A line feed is written as a hard line break (a backslash at the line's end). With
// escapeDollars, "$" is escaped too: two of them in one block would read as a formula.
// text[from, to) of the whole text, which the escapes look ahead into.
void appendEscaped(QString &out, QStringView text, bool inUnderline = false, qsizetype from = 0, qsizetype to = -1,
                   bool escapeDollars = false) {
    if (to < 0)
        to = text.size();
    qsizetype plain = from; // the start of text not yet appended, which needs no escape
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = text[i].unicode();
        // Only ASCII punctuation and line feeds may need anything.
        if (c > u'~' || (c != u'\n' && !isAsciiPunctuation(c)))
            continue;
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        const bool opensTag =
            c == u'<' && (inUnderline || isAsciiLetter(next) || next == u'/' || next == u'!' || next == u'?');
        const bool escaped = c == u'\\' || c == u'`' || c == u'*' || c == u'_' || c == u'[' || c == u']' ||
                             c == u'~' || opensTag || (c == u'&' && startsEntity(text, i)) ||
                             (c == u'$' && escapeDollars);
        if (c != u'\n' && !escaped)
            continue;
        out.append(text.mid(plain, i - plain));
        out += u'\\';
        out += QChar(c);
        plain = i + 1;
    }
    out.append(text.mid(plain, to - plain));
}

QString escapeInline(QStringView text) {
    QString out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

// Alt text and titles are read back with their escapes resolved; besides "]" and
// double quotes, the characters that would open marks are escaped so that neither a
// mark around the image nor another reader takes them.
QString escapeImageText(const QString &text, bool title) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' || c == u'*' || c == u'~' || c == u'`' || c == u'_' || c == u'<' ||
            (title ? c == u'"' : (c == u'[' || c == u']')) || (c == u'&' && startsEntity(text, i)))
            out += u'\\';
        out += c;
    }
    return out;
}

QString escapeImageAlt(const QString &text) { return escapeImageText(text, false); }
QString escapeImageTitle(const QString &text) { return escapeImageText(text, true); }

QString escapeVideoMetaValue(QString text) {
    return text.replace(QStringLiteral("\\"), QStringLiteral("\\\\"))
        .replace(QStringLiteral(";"), QStringLiteral("\\;"))
        .replace(QStringLiteral("="), QStringLiteral("\\="));
}

// A link target that the line reader and CommonMark both read back whole: in angle
// brackets, with "\\", "<", ">", "*" and "~" escaped, when it holds blanks, parentheses
// or any of those (a plain target is taken as it stands; inside angle brackets escapes
// are resolved, and "*" and "~" would end a mark around the link). An "&" that starts
// an entity is written "&amp;": other readers resolve entities in targets before escapes.
QString linkDestination(const QString &url) {
    bool plain = true;
    for (qsizetype i = 0; i < url.size() && plain; ++i) {
        const QChar c = url[i];
        if (c.isSpace() || c == u'(' || c == u')' || c == u'<' || c == u'>' || c == u'\\' || c == u'*' || c == u'~')
            plain = false;
    }
    QString out = plain ? QString() : QStringLiteral("<");
    for (qsizetype i = 0; i < url.size(); ++i) {
        const QChar c = url[i];
        if (c == u'&' && startsEntity(url, i)) {
            out += QStringLiteral("&amp;");
            continue;
        }
        if (!plain && (c == u'\\' || c == u'<' || c == u'>' || c == u'*' || c == u'~'))
            out += u'\\';
        out += c;
    }
    return plain ? out : out + u'>';
}

using codec::dataText;
using codec::embedDisplayText;

// The options of the encode running on this thread (none: pictures as they are).
thread_local const MarkdownWriteOptions *t_markdownWriteOptions = nullptr;

// The address a picture is written with, as a link destination.
QString writtenPictureSource(const QString &source) {
    const MarkdownWriteOptions *options = t_markdownWriteOptions;
    return linkDestination(options && options->pictureSource ? options->pictureSource(source) : source);
}

// The source a formula is written with between "$"s: its text, trimmed (the reader trims
// it); none for a formula without one, which is written as its text.
std::optional<QString> writtenFormulaSource(const InlineEmbed &embed) {
    if (embed.embedType() != QLatin1String("formula"))
        return std::nullopt;
    const QString source = dataText(embed.data(), {"text", "latex", "value"}).trimmed();
    if (source.isEmpty())
        return std::nullopt;
    return source;
}

// Neither white space nor punctuation: a "_" between two of these neither opens nor closes.
bool formulaWordCharacter(QChar c) { return !c.isNull() && !detail::isWhiteSpace(c) && !c.isPunct() && !isAsciiPunctuation(c.unicode()); }

// A formula's source between "$"s, read back as it stands: the reader takes the text
// between them with escapes resolved, so a "\" before punctuation or at the end is
// doubled, and what would open a mark, code, a link or a tag is escaped. The rest (LaTeX's
// "\frac", "x_1") stays as other tools read formulas. Line feeds are blanks.
QString escapeFormulaSource(const QString &source) {
    QString out;
    out.reserve(source.size() + 8);
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        const QChar next = i + 1 < source.size() ? source[i + 1] : QChar();
        const QChar previous = i > 0 ? source[i - 1] : QChar();
        if (c == u'\n' || c == u'\r') {
            out += u' ';
            continue;
        }
        bool escaped = false;
        if (c == u'\\')
            escaped = next.isNull() || isAsciiPunctuation(next.unicode());
        else if (c == u'_')
            escaped = !(formulaWordCharacter(previous) && formulaWordCharacter(next));
        else if (c == u'<')
            escaped = isAsciiLetter(next) || next == u'/' || next == u'!' || next == u'?';
        else if (c == u'&')
            escaped = startsEntity(source, i);
        else
            escaped = c == u'*' || c == u'`' || c == u'[' || c == u']' || c == u'~' || c == u'$' || c == u'|';
        if (escaped)
            out += u'\\';
        out += c;
    }
    return out;
}

QString markdownEncodeEmbed(const InlineEmbed &embed) {
    if (embed.embedType() == QLatin1String("image")) {
        const Json &data = embed.data();
        const QString source = dataText(data, {"assetId", "id"});
        const QString alt = dataText(data, {"altText", "text"});
        const QString caption = dataText(data, {"caption"});
        if (source.isEmpty()) // no image to any reader: its text
            return escapeInline(QStringLiteral("![") + alt + QStringLiteral("]()"));
        const QString title = caption.isEmpty() ? QString() : QStringLiteral(" \"") + escapeImageTitle(caption) + u'"';
        return QStringLiteral("![") + escapeImageAlt(alt) + QStringLiteral("](") + writtenPictureSource(source) + title +
               u')';
    }
    return escapeInline(embedDisplayText(embed));
}

// A backslash before a line's first character when the line would otherwise start a
// heading, list item, quote, fence, divider, underlined heading or a table's alignment row.
QString escapeLineStarts(const QString &text) {
    // Most text has no line that needs it.
    bool any = false;
    for (qsizetype start = 0; start >= 0 && !any; start = text.indexOf(u'\n', start), start = start < 0 ? -1 : start + 1) {
        qsizetype i = start;
        while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
            ++i;
        if (i < text.size()) {
            const QChar c = text[i];
            any = c == u'#' || c == u'-' || c == u'+' || c == u'>' || c == u'=' || c == u'~' || c == u':' ||
                  c == u'|' || (c >= u'0' && c <= u'9');
        }
    }
    if (!any)
        return text;
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        qsizetype i = 0;
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        if (i >= line.size())
            continue;
        const QChar c = line[i];
        if (c == u'#' || c == u'-' || c == u'+' || c == u'>' || c == u'=' ||
            (c == u'~' && QStringView(line).mid(i).startsWith(u"~~~"))) {
            line.insert(i, u'\\');
        } else if (c >= u'0' && c <= u'9') {
            qsizetype j = i;
            while (j < line.size() && line[j] >= u'0' && line[j] <= u'9')
                ++j;
            if (j < line.size() && (line[j] == u'.' || line[j] == u')'))
                line.insert(j, u'\\');
        } else if (c == u':' || c == u'|') {
            bool alignmentRow = true;
            bool dash = false;
            for (qsizetype j = i; j < line.size() && alignmentRow; ++j) {
                dash = dash || line[j] == u'-';
                alignmentRow = line[j] == u'-' || line[j] == u':' || line[j] == u'|' || detail::isWhiteSpace(line[j]);
            }
            if (alignmentRow && dash)
                line.insert(i, u'\\');
        }
    }
    return lines.join(u'\n');
}

// ---- Inline text ----
//
// Runs are cut into pieces: the white space at each end of a run apart from its middle,
// so that no strike-through or emphasis begins or ends on a blank (other readers do not
// take "*text *" as emphasis). Marks are then written as spans over neighbouring pieces,
// a longer span outside a shorter one ("*see [docs](u)*"); bold and italic are one mark
// ("*", "**", "***") so that no emphasis ever holds another, and a link never sits
// inside underline (its target could hold "<"). Bare URLs are written as they stand,
// since other readers link them without reading escapes; when another reader would not
// see the same URL (a mark's "**" against its end, a hard break after it), the URL is
// written escaped with "\:" or "www\." so that nobody links it.

struct InlinePiece {
    QString text;
    const InlineEmbed *embed = nullptr;
    QString url;
    bool underline = false;
    int star = 0; // 1 italic, 2 bold, 3 both
    bool strike = false;
    bool blank = false; // white space only
};

enum class LineFeeds { hardBreaks, blanks };
enum class EndTrim { blanks, whiteSpace };

bool isTrimmedBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

template <typename Nodes>
std::vector<InlinePiece> inlinePieces(const Nodes &nodes, LineFeeds lineFeeds, EndTrim trim, bool dollarFormulas) {
    // Runs of the same marks as one, and embeds other than images as the text they
    // write (they read back as that text), so that the Markdown depends only on the
    // text and its marks, not on how the runs are cut.
    std::vector<InlinePiece> runs;
    runs.reserve(size_t(nodes.size()));
    for (const InlinePtr &node : nodes) {
        InlinePiece piece;
        if (const TextRun *run = node->asTextRun()) {
            piece.text = withLineFeeds(run->text());
            const TextAttributes &a = run->attributes();
            piece.url = a.url.value_or(QString());
            piece.underline = a.underline.value_or(false);
            piece.star = (a.italic.value_or(false) ? 1 : 0) + (a.bold.value_or(false) ? 2 : 0);
            piece.strike = a.lineThrough.value_or(false);
        } else if (const InlineEmbed *embed = node->asEmbed()) {
            // Formulas between "$"s, except in table cells, where the reader takes "$"s
            // as text.
            if (embed->embedType() == QLatin1String("image") || (dollarFormulas && writtenFormulaSource(*embed))) {
                piece.embed = embed;
                runs.push_back(std::move(piece));
                continue;
            }
            piece.text = withLineFeeds(embedDisplayText(*embed));
        } else {
            continue;
        }
        if (lineFeeds == LineFeeds::blanks)
            piece.text.replace(u'\n', u' ');
        if (piece.text.isEmpty())
            continue;
        InlinePiece *last = runs.empty() ? nullptr : &runs.back();
        if (last && !last->embed && last->url == piece.url && last->underline == piece.underline &&
            last->star == piece.star && last->strike == piece.strike)
            last->text += piece.text;
        else
            runs.push_back(std::move(piece));
    }
    std::vector<InlinePiece> pieces;
    pieces.reserve(runs.size() * 2);
    for (InlinePiece &run : runs) {
        if (run.embed) {
            pieces.push_back(std::move(run));
            continue;
        }
        const QString &text = run.text;
        qsizetype lead = 0;
        while (lead < text.size() && detail::isWhiteSpace(text[lead]))
            ++lead;
        qsizetype tail = text.size();
        while (tail > lead && detail::isWhiteSpace(text[tail - 1]))
            --tail;
        auto add = [&](qsizetype from, qsizetype to, bool blank) {
            if (to <= from)
                return;
            InlinePiece p = run;
            if (from > 0 || to < text.size())
                p.text = text.mid(from, to - from);
            p.blank = blank;
            pieces.push_back(std::move(p));
        };
        add(0, lead, true);
        add(lead, tail, false);
        add(std::max(lead, tail), text.size(), true);
    }
    auto trimmable = [trim](QChar c) {
        return trim == EndTrim::whiteSpace ? detail::isWhiteSpace(c) : isTrimmedBlank(c);
    };
    while (!pieces.empty() && !pieces.front().embed) {
        QString &t = pieces.front().text;
        qsizetype n = 0;
        while (n < t.size() && trimmable(t[n]))
            ++n;
        t.remove(0, n);
        if (!t.isEmpty())
            break;
        pieces.erase(pieces.begin());
    }
    while (!pieces.empty() && !pieces.back().embed) {
        QString &t = pieces.back().text;
        qsizetype n = t.size();
        while (n > 0 && trimmable(t[n - 1]))
            --n;
        t.truncate(n);
        if (!t.isEmpty())
            break;
        pieces.pop_back();
    }
    // A blank keeps emphasis and strike-through only between pieces that have them.
    const qsizetype count = qsizetype(pieces.size());
    std::vector<qsizetype> previous(size_t(count), -1), following(size_t(count), -1);
    for (qsizetype i = 0, last = -1; i < count; ++i) {
        previous[size_t(i)] = last;
        if (!pieces[size_t(i)].blank)
            last = i;
    }
    for (qsizetype i = count - 1, last = -1; i >= 0; --i) {
        following[size_t(i)] = last;
        if (!pieces[size_t(i)].blank)
            last = i;
    }
    for (qsizetype i = 0; i < count; ++i) {
        InlinePiece &p = pieces[size_t(i)];
        if (!p.blank)
            continue;
        const InlinePiece *before = previous[size_t(i)] < 0 ? nullptr : &pieces[size_t(previous[size_t(i)])];
        const InlinePiece *after = following[size_t(i)] < 0 ? nullptr : &pieces[size_t(following[size_t(i)])];
        if (!before || !after || before->star != p.star || after->star != p.star)
            p.star = 0;
        if (!before || !after || !before->strike || !after->strike)
            p.strike = false;
    }
    return pieces;
}

// A target that "<" + target + ">" writes as a link whose text is the target, for
// every reader: a scheme, ":", then no blank, "<", ">", control character, nor a
// character that would end a mark or a table cell around it.
bool isAutolinkTarget(const QString &url) {
    qsizetype i = 0;
    while (i < url.size() && i < 33 && (isAsciiAlphanumeric(url[i]) || (i > 0 && (url[i] == u'+' || url[i] == u'.' || url[i] == u'-'))))
        ++i;
    if (i < 2 || i > 32 || i >= url.size() || url[i] != u':' || !isAsciiLetter(url[0]))
        return false;
    for (QChar c : url)
        if (c.unicode() < 32 || c.unicode() == 127 || detail::isWhiteSpace(c) || c == u'<' || c == u'>' || c == u'*' ||
            c == u'~' || c == u'\\' || c == u'|' || c == u'`' || c == u'&')
            return false;
    return true;
}

// Whether text holds "://" or "www." (where a bare URL could start), in one pass.
bool mayHoldUrl(QStringView text) {
    for (qsizetype i = 3; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'/') {
            if (text[i - 1] == u'/' && text[i - 2] == u':')
                return true;
        } else if (c == u'.' && text[i - 1] == u'w' && text[i - 2] == u'w' && text[i - 3] == u'w') {
            return true;
        }
    }
    return false;
}

// cmark's end of a bare URL whose text from data[0] runs to linkEnd: "<" ends it, and
// trailing punctuation, an entity's ";" and unbalanced ")" are not part of it.
qsizetype autolinkEnd(QStringView data, qsizetype linkEnd) {
    for (qsizetype i = 0; i < linkEnd; ++i)
        if (data[i] == u'<') {
            linkEnd = i;
            break;
        }
    qsizetype open = 0, close = 0; // parentheses in data[0, linkEnd)
    for (qsizetype i = 0; i < linkEnd; ++i) {
        if (data[i] == u'(')
            ++open;
        else if (data[i] == u')')
            ++close;
    }
    while (linkEnd > 0) {
        const QChar c = data[linkEnd - 1];
        if (QStringView(u"?!.,:*_~'\"").contains(c)) {
            --linkEnd;
        } else if (c == u';') {
            qsizetype newEnd = linkEnd - 2;
            while (newEnd > 0 && isAsciiLetter(data[newEnd]))
                --newEnd;
            linkEnd = newEnd < linkEnd - 2 && data[newEnd] == u'&' ? newEnd : linkEnd - 1;
        } else if (c == u')') {
            if (close <= open)
                break;
            --linkEnd;
            --close;
        } else {
            break;
        }
    }
    return linkEnd;
}

// cmark's length of the domain at data[0] (0: not a domain); a short one needs no dot.
qsizetype autolinkDomain(QStringView data, bool allowShort) {
    const qsizetype size = data.size();
    if (size == 0)
        return 0;
    qsizetype i = 1, dots = 0, underscores1 = 0, underscores2 = 0;
    for (; i < size - 1; ++i) {
        if (data[i] == u'\\' && i < size - 2)
            ++i;
        const QChar c = data[i];
        if (c == u'_') {
            ++underscores2;
        } else if (c == u'.') {
            underscores1 = underscores2;
            underscores2 = 0;
            ++dots;
        } else if ((detail::isWhiteSpace(c) || c.isPunct() || isAsciiPunctuation(c) || c.isSpace()) && c != u'-') {
            break;
        }
    }
    if (underscores1 > 0 || underscores2 > 0)
        return 0;
    return allowShort || dots ? std::max<qsizetype>(i, 0) : 0;
}

// Where a bare URL starts in text at i, given the character written before it: the
// length of its scheme's "scheme://" (3 for "www."), or 0.
int bareUrlStart(QStringView text, qsizetype i, QChar before) {
    if (text.mid(i).startsWith(u"www.") &&
        (before.isNull() || isAsciiSpace(before) || before == u'*' || before == u'_' || before == u'~' ||
         before == u'('))
        return 3;
    if (!isAsciiLetter(text[i]) || isAsciiLetter(before))
        return 0;
    for (QStringView scheme : {QStringView(u"https://"), QStringView(u"http://"), QStringView(u"ftp://")})
        if (text.mid(i).startsWith(scheme, Qt::CaseInsensitive))
            return int(scheme.size());
    return 0;
}

// CommonMark's flanking rules, by which a run of "*" or "~" opens or closes: the
// characters around a delimiter run (none: white space) are white space, punctuation
// or other.
enum class Around { space, punctuation, other };

Around aroundAt(const QString &out, qsizetype i) {
    if (i < 0 || i >= out.size())
        return Around::space;
    const QChar c = out[i];
    if (detail::isWhiteSpace(c))
        return Around::space;
    if (isAsciiPunctuation(c) || c.isPunct())
        return Around::punctuation;
    return Around::other;
}

// The whole delimiter run that out[at, at + length) is part of: delimiters written next
// to each other (one span's close and the next one's open, as in "***a*****,") are one
// run to other readers, and the run's neighbours decide whether it opens or closes. An
// escaped "*" is no part of it.
void widenToDelimiterRun(const QString &out, qsizetype &at, qsizetype &length) {
    if (length <= 0 || at < 0 || at + length > out.size())
        return;
    const QChar c = out[at];
    while (at > 0 && out[at - 1] == c && !(at > 1 && out[at - 2] == u'\\')) {
        --at;
        ++length;
    }
    while (at + length < out.size() && out[at + length] == c)
        ++length;
}

// out[at, at + length) opens: it is followed by no white space, and by punctuation
// only after white space or punctuation.
bool opensThere(const QString &out, qsizetype at, qsizetype length) {
    widenToDelimiterRun(out, at, length);
    const Around before = aroundAt(out, at - 1), after = aroundAt(out, at + length);
    return after != Around::space && (after != Around::punctuation || before != Around::other);
}
// The mirror image: it closes.
bool closesThere(const QString &out, qsizetype at, qsizetype length) {
    widenToDelimiterRun(out, at, length);
    const Around before = aroundAt(out, at - 1), after = aroundAt(out, at + length);
    return before != Around::space && (before != Around::punctuation || after != Around::other);
}

class InlineWriter {
public:
    InlineWriter(std::vector<InlinePiece> pieces, bool escapePipes)
        : _pieces(std::move(pieces)), _escapePipes(escapePipes) {
        qsizetype dollars = 0;
        for (const InlinePiece &p : _pieces)
            dollars += p.embed && writtenFormulaSource(*p.embed) ? 2 : p.text.count(u'$');
        _escapeDollars = dollars >= 2;
    }

    QString write() {
        if (_pieces.size() == 1 && !_pieces[0].embed && _pieces[0].url.isEmpty() && !_pieces[0].underline &&
            !_pieces[0].star && !_pieces[0].strike && !mayHoldUrl(_pieces[0].text)) {
            // Plain text without a URL: its escapes are all there is to write.
            QString out;
            out.reserve(_pieces[0].text.size() + 16);
            appendEscaped(out, _pieces[0].text, false, 0, -1, _escapeDollars);
            if (_escapePipes)
                escapePipes(out, 0);
            return out;
        }
        _autolink.assign(_pieces.size(), false);
        for (size_t i = 0; i < _pieces.size(); ++i) {
            const InlinePiece &p = _pieces[i];
            _autolink[i] = !p.embed && !p.blank && !p.underline && p.text == p.url && isAutolinkTarget(p.url) &&
                           (i == 0 || _pieces[i - 1].url != p.url) &&
                           (i + 1 == _pieces.size() || _pieces[i + 1].url != p.url);
        }
        for (int attempt = 0;; ++attempt) {
            _urls.clear();
            _spans.clear();
            _formulas.clear();
            QString out = writeOnce();
            // Emphasis or strike-through that other readers would not see (a "*" against
            // punctuation on one side and a letter on the other) is written as plain
            // text, and so is a formula whose "$"s would not read as its own. Each round
            // unmarks at least one span or formula.
            const bool unreadFormulas = unformulaUnreadFormulas(out);
            if (unmarkUnreadSpans(out) || unreadFormulas) {
                --attempt;
                continue;
            }
            bool allRead = true;
            for (const Url &url : _urls)
                if (!readAsWritten(out, url)) {
                    _defused.insert({url.piece, url.offset});
                    allRead = false;
                }
            // Each round escapes at least one more URL; the last takes them all.
            if (allRead)
                return out;
            if (attempt == 3)
                _defuseAll = true;
        }
    }

private:
    enum Kind { link, underline, star, strike };
    struct Open {
        Kind kind;
        size_t from; // the piece it opened at
        size_t span; // its entry in _spans when it is emphasis or strike-through
    };
    // Where the last write put the delimiters of an emphasis or strike-through span
    // over the pieces [from, to).
    struct Span {
        Kind kind;
        size_t from;
        size_t to;
        qsizetype openAt;
        qsizetype openLength;
        qsizetype closeAt;
        qsizetype closeLength;
    };
    struct Url {
        size_t piece;
        qsizetype offset;
        qsizetype start;   // in the output
        qsizetype colon;   // the ":" of "://", or -1 for "www."
        qsizetype end;     // the end of the URL as written
    };
    std::vector<InlinePiece> _pieces;
    const bool _escapePipes;
    bool _escapeDollars = false;
    std::vector<Span> _spans;
    // Where the last write put the "$"s of each formula.
    struct Formula {
        size_t piece;
        qsizetype openAt;
        qsizetype closeAt;
    };
    std::vector<Formula> _formulas;
    std::vector<bool> _autolink; // a piece written "<url>": a link whose text is its target
    std::set<std::pair<size_t, qsizetype>> _defused;
    bool _defuseAll = false;
    std::vector<Url> _urls;

    static bool has(const InlinePiece &p, Kind kind) {
        switch (kind) {
        case link: return !p.url.isEmpty();
        case underline: return p.underline;
        case star: return p.star != 0;
        case strike: return p.strike;
        }
        return false;
    }
    static bool same(const InlinePiece &a, const InlinePiece &b, Kind kind) {
        if (a.embed || b.embed)
            return false;
        switch (kind) {
        case link: return a.url == b.url;
        case underline: return a.underline == b.underline;
        case star: return a.star == b.star;
        case strike: return a.strike == b.strike;
        }
        return false;
    }


    static QLatin1StringView stars(int star) {
        return QLatin1StringView("***", star == 3 ? 3 : star);
    }
    void open(Kind kind, size_t piece, QString &out) const {
        const InlinePiece &p = _pieces[piece];
        switch (kind) {
        case link:
            if (_autolink[piece]) {
                out += u'<';
                return;
            }
            // "!" before "[" would make the link an image.
            if (out.endsWith(u'!'))
                out.insert(out.size() - 1, u'\\');
            out += u'[';
            return;
        case underline: out += QLatin1StringView("<u>"); return;
        case star: out += stars(p.star); return;
        case strike: out += QLatin1StringView("~~"); return;
        }
    }
    void close(Kind kind, size_t piece, QString &out) const {
        const InlinePiece &p = _pieces[piece];
        switch (kind) {
        case link:
            if (_autolink[piece]) {
                out += u'>';
                return;
            }
            out += QLatin1StringView("](");
            out += linkDestination(p.url);
            out += u')';
            return;
        case underline: out += QLatin1StringView("</u>"); return;
        case star: out += stars(p.star); return;
        case strike: out += QLatin1StringView("~~"); return;
        }
    }

    // How many open marks, from the outermost, the piece continues; a link never opens
    // inside underline, so underline closes before one.
    size_t keepCount(const std::vector<Open> &stack, const InlinePiece &p) const {
        size_t keep = 0;
        while (keep < stack.size() && !p.embed && same(_pieces[stack[keep].from], p, stack[keep].kind))
            ++keep;
        const bool linkOpen = std::any_of(stack.begin(), stack.begin() + qsizetype(keep),
                                          [](const Open &o) { return o.kind == link; });
        if (has(p, link) && !linkOpen)
            for (size_t d = 0; d < keep; ++d)
                if (stack[d].kind == underline)
                    return d;
        return keep;
    }

    QString writeOnce() {
        const size_t count = _pieces.size();
        // How many pieces from each one on keep a mark unchanged, counting only pieces
        // that are not blank (a blank holds emphasis or strike-through only where the
        // span goes on past it), so that the order of marks opened together depends on
        // the text and its marks alone.
        std::vector<std::array<size_t, 4>> extent(count);
        size_t next = count; // the next piece that is not blank
        for (size_t i = count; i-- > 0;) {
            for (int k = 0; k < 4; ++k) {
                bool goesOn = next < count && same(_pieces[i], _pieces[next], Kind(k));
                for (size_t b = i + 1; goesOn && b < next; ++b)
                    goesOn = Kind(k) == star || Kind(k) == strike || same(_pieces[i], _pieces[b], Kind(k));
                extent[i][size_t(k)] = goesOn ? extent[next][size_t(k)] + 1 : 1;
            }
            if (!_pieces[i].blank)
                next = i;
        }
        QString out;
        out.reserve(256);
        std::vector<Open> stack;
        stack.reserve(4);
        auto closeFrom = [&](size_t depth, size_t to) {
            while (stack.size() > depth) {
                const Open &o = stack.back();
                const qsizetype at = out.size();
                close(o.kind, o.from, out);
                if (o.kind == star || o.kind == strike) {
                    Span &span = _spans[o.span];
                    span.to = to;
                    span.closeAt = at;
                    span.closeLength = out.size() - at;
                }
                stack.pop_back();
            }
        };
        for (size_t i = 0; i < count; ++i) {
            InlinePiece blank;
            if (_pieces[i].blank) {
                // Emphasis and strike-through neither open nor close on a blank: a blank
                // keeps them only inside a span that goes on past it.
                blank = _pieces[i];
                size_t next = i + 1;
                while (next < count && _pieces[next].blank)
                    ++next;
                const size_t goesOn = next < count ? keepCount(stack, _pieces[next]) : 0;
                for (size_t d = 0; d < stack.size(); ++d) {
                    if (stack[d].kind == star && d >= goesOn)
                        blank.star = 0;
                    if (stack[d].kind == strike && d >= goesOn)
                        blank.strike = false;
                }
                if (std::none_of(stack.begin(), stack.end(), [](const Open &o) { return o.kind == star; }))
                    blank.star = 0;
                if (std::none_of(stack.begin(), stack.end(), [](const Open &o) { return o.kind == strike; }))
                    blank.strike = false;
            }
            const InlinePiece &p = _pieces[i].blank ? blank : _pieces[i];
            closeFrom(keepCount(stack, p), i);
            if (!p.embed) {
                std::array<Kind, 4> missing;
                size_t missingCount = 0;
                for (int k = 0; k < 4; ++k)
                    if (has(p, Kind(k)) && std::none_of(stack.begin(), stack.end(),
                                                        [k](const Open &o) { return o.kind == Kind(k); }))
                        missing[missingCount++] = Kind(k);
                // The longest first (outermost); "<url>" inside every other mark; a link
                // outside underline.
                auto before = [&](Kind a, Kind b) {
                    if (_autolink[i] && (a == link || b == link))
                        return b == link;
                    if ((a == link && b == underline) || (a == underline && b == link))
                        return a == link;
                    return extent[i][size_t(a)] > extent[i][size_t(b)];
                };
                for (size_t m = 1; m < missingCount; ++m)
                    for (size_t n = m; n > 0 && before(missing[n], missing[n - 1]); --n)
                        std::swap(missing[n], missing[n - 1]);
                for (size_t m = 0; m < missingCount; ++m) {
                    const qsizetype at = out.size();
                    open(missing[m], i, out);
                    size_t span = 0;
                    if (missing[m] == star || missing[m] == strike) {
                        span = _spans.size();
                        _spans.push_back({missing[m], i, count, at, out.size() - at, -1, 0});
                    }
                    stack.push_back({missing[m], i, span});
                }
                const bool inUnderline =
                    std::any_of(stack.begin(), stack.end(), [](const Open &o) { return o.kind == underline; });
                if (_autolink[i])
                    out += p.text; // nothing inside "<...>" is an escape
                else
                    appendText(out, i, inUnderline);
            } else if (const std::optional<QString> source = writtenFormulaSource(*p.embed)) {
                // "$source$", in the link around it.
                const QString url = p.embed->attributes().url.value_or(QString());
                if (!url.isEmpty()) {
                    if (out.endsWith(u'!'))
                        out.insert(out.size() - 1, u'\\');
                    out += u'[';
                }
                const qsizetype at = out.size();
                out += u'$' + escapeFormulaSource(*source) + u'$';
                _formulas.push_back({i, at, out.size() - 1});
                if (!url.isEmpty())
                    out += QStringLiteral("](") + linkDestination(url) + u')';
            } else if (const QString url = p.embed->attributes().url.value_or(QString());
                       !url.isEmpty() && p.embed->embedType() == QLatin1String("image")) {
                // A picture inside a link (a badge) keeps its link.
                if (out.endsWith(u'!'))
                    out.insert(out.size() - 1, u'\\');
                out += u'[' + markdownEncodeEmbed(*p.embed) + QStringLiteral("](") + linkDestination(url) + u')';
            } else {
                out += markdownEncodeEmbed(*p.embed);
            }
        }
        closeFrom(0, count);
        return out;
    }

    // Writes as its text every formula whose "$"s would not open and close it alone (against
    // another "$", or punctuation on one side and a letter on the other); whether there was one.
    bool unformulaUnreadFormulas(const QString &out) {
        auto alone = [&out](qsizetype at) {
            qsizetype from = at, length = 1;
            widenToDelimiterRun(out, from, length);
            return length == 1;
        };
        bool any = false;
        qsizetype unmarkedCloseAt = -2;
        for (const Formula &formula : _formulas) {
            if (alone(formula.openAt) && alone(formula.closeAt) && opensThere(out, formula.openAt, 1) &&
                closesThere(out, formula.closeAt, 1))
                continue;
            // Right after one written as text this round: it may read once that one is text.
            if (unmarkedCloseAt + 1 == formula.openAt)
                continue;
            unmarkedCloseAt = formula.closeAt;
            InlinePiece &piece = _pieces[formula.piece];
            const InlineEmbed *embed = piece.embed;
            piece = InlinePiece{};
            piece.text = writtenFormulaSource(*embed).value_or(QString());
            piece.url = embed->attributes().url.value_or(QString());
            any = true;
        }
        return any;
    }

    // Takes the mark off the pieces of every span whose delimiters would not open or
    // close for other readers; whether there was one.
    bool unmarkUnreadSpans(const QString &out) {
        bool any = false;
        for (const Span &span : _spans) {
            if (opensThere(out, span.openAt, span.openLength) && closesThere(out, span.closeAt, span.closeLength))
                continue;
            for (size_t i = span.from; i < span.to; ++i) {
                if (span.kind == star)
                    _pieces[i].star = 0;
                else
                    _pieces[i].strike = false;
            }
            any = true;
        }
        return any;
    }

    void appendText(QString &out, size_t piece, bool inUnderline) {
        const QString &text = _pieces[piece].text;
        // Other readers link no URL inside a link; and most text holds none.
        const bool inLink = !_pieces[piece].url.isEmpty() ||
                            !mayHoldUrl(text);
        qsizetype from = 0;
        qsizetype defusedUntil = 0; // inside a URL written escaped: every URL start in it is escaped too
        auto flush = [&](qsizetype to) {
            const qsizetype at = out.size();
            appendEscaped(out, text, inUnderline, from, to, _escapeDollars);
            if (_escapePipes)
                escapePipes(out, at);
            from = to;
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (inLink)
                break;
            const QChar c = text[i];
            if (c != u'w' && c != u'h' && c != u'H' && c != u'f' && c != u'F')
                continue;
            const QChar before = i > 0 ? text[i - 1] : (out.isEmpty() ? QChar() : out.back());
            const int prefix = bareUrlStart(text, i, before);
            if (!prefix)
                continue;
            const qsizetype mark = prefix == 3 ? i + 3 : i + prefix - 3; // "." of "www." or ":" of "://"
            if (i < defusedUntil) {
                flush(mark);
                out += u'\\';
                continue;
            }
            qsizetype end = i;
            bool plain = true;
            // Up to a blank or "<"; a ">" ends it here, so that another reader, which
            // would take the ">" into the URL, sees a different URL and none is written.
            while (end < text.size() && !isAsciiSpace(text[end]) && text[end] != u'<' && text[end] != u'>') {
                const QChar c = text[end];
                // Other readers cut a URL by bytes: one holding more than ASCII may end
                // inside a character.
                if (c == u'\\' || c == u'*' || c == u'~' || c == u'[' || c == u']' || c == u'|' ||
                    c.unicode() >= 128 || (c == u'&' && startsEntity(text, end)))
                    plain = false;
                ++end;
            }
            flush(i);
            if (!plain || _defuseAll || _defused.count({piece, i})) {
                // Escaped where other readers look for a URL, so that none is seen.
                flush(mark);
                out += u'\\';
                defusedUntil = end;
                continue; // the rest is escaped as usual
            }
            _urls.push_back({piece, i, out.size(), prefix == 3 ? -1 : out.size() + (mark - i), 0});
            out += QStringView(text).mid(i, end - i);
            _urls.back().end = out.size();
            from = end;
            i = end - 1;
        }
        flush(text.size());
    }

    static void escapePipes(QString &out, qsizetype from) {
        for (qsizetype i = from; i < out.size(); ++i)
            if (out[i] == u'|') {
                out.insert(i, u'\\');
                ++i;
            }
    }

    // Another reader links the URL written at url.start exactly to where it ends here.
    static bool readAsWritten(const QString &out, const Url &url) {
        const QStringView all(out);
        const qsizetype intended = url.start + autolinkEnd(all.mid(url.start), url.end - url.start);
        qsizetype origin, linkEnd;
        if (url.colon < 0) {
            origin = url.start;
            linkEnd = autolinkDomain(all.mid(origin), false);
        } else {
            origin = url.colon;
            const qsizetype domain = autolinkDomain(all.mid(origin + 3), true);
            linkEnd = domain ? 3 + domain : 0;
        }
        if (linkEnd == 0)
            return false;
        linkEnd = std::min(linkEnd, out.size() - origin);
        // Only trailing punctuation can be taken off again, and never much of it: a
        // scan that runs far past the URL's end fails here rather than cost a pass
        // over the rest of the line for every URL in it.
        const qsizetype limit = url.end + 64;
        while (origin + linkEnd < out.size() && !isAsciiSpace(out[origin + linkEnd]) && out[origin + linkEnd] != u'<') {
            if (origin + linkEnd > limit)
                return false;
            ++linkEnd;
        }
        const qsizetype end = origin + autolinkEnd(all.mid(origin), linkEnd);
        return end == intended && end > (url.colon < 0 ? url.start + 4 : url.colon + 3);
    }
};

template <typename Nodes>
QString encodeInline(const Nodes &nodes, LineFeeds lineFeeds, EndTrim trim, bool escapePipes = false) {
    // One run of plain text (most paragraphs) needs no pieces: its ends trimmed and its
    // escapes, unless it holds a URL.
    if (nodes.size() == 1 && (*nodes.begin())->asTextRun()) {
        const TextRun &run = *(*nodes.begin())->asTextRun();
        const TextAttributes &a = run.attributes();
        const QString &text = run.text();
        if (!a.bold.value_or(false) && !a.italic.value_or(false) && !a.lineThrough.value_or(false) &&
            !a.underline.value_or(false) && (!a.url || a.url->isEmpty()) && !text.contains(u'\r') &&
            (lineFeeds == LineFeeds::hardBreaks || !text.contains(u'\n')) && !mayHoldUrl(text)) {
            auto trimmable = [trim](QChar c) {
                return trim == EndTrim::whiteSpace ? detail::isWhiteSpace(c) : isTrimmedBlank(c);
            };
            qsizetype from = 0, to = text.size();
            while (from < to && trimmable(text[from]))
                ++from;
            while (to > from && trimmable(text[to - 1]))
                --to;
            QString out;
            out.reserve(to - from + 16);
            appendEscaped(out, text, false, from, to, text.count(u'$') >= 2);
            if (escapePipes)
                for (qsizetype i = 0; i < out.size(); ++i)
                    if (out[i] == u'|')
                        out.insert(i++, u'\\');
            return out;
        }
    }
    std::vector<InlinePiece> pieces = inlinePieces(nodes, lineFeeds, trim, !escapePipes);
    return InlineWriter(std::move(pieces), escapePipes).write();
}

// The spaces and tabs at the start and at the end of the content's text, each left out
// when a line feed follows (or precedes) it, which ends the line they would begin (or end).
std::pair<QString, QString> endBlanks(const InlineList &content) {
    QString text;
    for (const InlinePtr &node : content)
        text += node->asTextRun() ? node->asTextRun()->text() : QStringLiteral("x");
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype lead = 0;
    while (lead < text.size() && isBlank(text[lead]))
        ++lead;
    qsizetype tail = text.size();
    while (tail > lead && isBlank(text[tail - 1]))
        --tail;
    if (tail == lead)
        return {};
    const bool leadKept = text[lead] != u'\n' && text[lead] != u'\r';
    const bool tailKept = text[tail - 1] != u'\n' && text[tail - 1] != u'\r';
    return {leadKept ? text.left(lead) : QString(), tailKept ? text.mid(tail) : QString()};
}

QString blankReference(QChar blank) { return blank == u'\t' ? QStringLiteral("&#9;") : QStringLiteral("&#32;"); }

// Other readers drop the blanks at the start of a line after a hard break: the first of
// them is written as a character reference, which they read as that blank.
QString withLineStartBlanksKept(QString text) {
    for (qsizetype i = text.indexOf(u'\n'); i >= 0 && i + 1 < text.size(); i = text.indexOf(u'\n', i + 1)) {
        const QChar next = text[i + 1];
        if (i > 0 && text[i - 1] == u'\\' && (next == u' ' || next == u'\t'))
            text.replace(i + 1, 1, blankReference(next));
    }
    return text;
}

// Paragraph text: line feeds as hard breaks, lines that would start a block escaped.
// Other readers drop blanks at a paragraph's ends: the outermost blank at each end is
// written as a character reference, which they read as that blank, keeping the rest.
QString markdownEncodeInline(const InlineList &content) {
    QString text = withLineStartBlanksKept(escapeLineStarts(encodeInline(content, LineFeeds::hardBreaks, EndTrim::blanks)));
    if (text.isEmpty())
        return text;
    const auto [lead, tail] = endBlanks(content);
    if (!lead.isEmpty())
        text.prepend(blankReference(lead[0]) + lead.mid(1));
    if (!tail.isEmpty())
        text += tail.chopped(1) + blankReference(tail.back());
    return text;
}

QString markdownQuoteIfNeeded(const BlockNode &block, const QString &text) {
    const auto *textBlock = block.as<TextBlockNode>();
    if (!textBlock || !textBlock->isQuoted())
        return text;
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        line = line.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + line;
    return lines.join(u'\n');
}

// The item's marker at the column that keeps it nested under the items before it; its
// text trimmed as the reader trims it, further lines indented to the text's column. An
// ordered item shows its number in the document.
QString markdownEncodeListItem(const TextBlockNode &block, codec::ListColumns &columns, int number) {
    const BlockAttributes &a = block.attributes();
    const QString listType = a.listType.value_or(QString());
    QString marker;
    QString checkbox;
    if (listType == QLatin1String("ordered")) {
        marker = QString::number(qMax(1, number)) + QStringLiteral(". ");
        if (a.checked)
            checkbox = *a.checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
    } else if (listType == QLatin1String("task")) {
        marker = QStringLiteral("- ");
        checkbox = a.checked.value_or(false) ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
    } else {
        marker = QStringLiteral("- ");
    }
    const int column = columns.write(qMax(0, a.indent.value_or(0)), int(marker.size()));
    const QString text =
        withLineStartBlanksKept(escapeLineStarts(encodeInline(block.content(), LineFeeds::hardBreaks, EndTrim::whiteSpace)));
    QString out;
    out.reserve(column + marker.size() + checkbox.size() + text.size() + 16);
    out.fill(u' ', column);
    out += marker;
    out += checkbox;
    if (!text.contains(u'\n'))
        return out + text;
    QStringList lines = text.split(u'\n');
    const QString continuation(column + marker.size(), u' ');
    for (qsizetype i = 1; i < lines.size(); ++i)
        lines[i].prepend(continuation);
    return out + lines.join(u'\n');
}

// A cell's blocks as one line of inline Markdown (blocks and line feeds become blanks),
// with "|" escaped.
QString cellText(const TableRow &row, int column) {
    if (column >= row.size())
        return {};
    const TableCellPtr &cell = row[column];
    if (!cell || cell->covered())
        return {};
    std::vector<InlinePtr> nodes;
    for (const BlockPtr &block : cell->blocks()) {
        if (!block)
            continue;
        if (!nodes.empty())
            nodes.push_back(TextRun::create(QStringLiteral(" ")));
        if (auto text = block->as<TextBlockNode>())
            nodes.insert(nodes.end(), text->content().begin(), text->content().end());
        else
            nodes.push_back(TextRun::create(block->plainText()));
    }
    return encodeInline(nodes, LineFeeds::blanks, EndTrim::whiteSpace, true);
}

// Every row with pipes at both ends, so that empty first cells stay in place and a
// one-column table is a table.
QString encodeTable(const TableModel &table) {
    const int n = table.columnCount();
    if (table.rows.isEmpty() || n == 0)
        return {};
    auto line = [](const QStringList &cells) {
        QString out = QStringLiteral("|");
        for (const QString &cell : cells)
            out += u' ' + cell + QStringLiteral(" |");
        return out;
    };
    auto rowLine = [&](const TableRow &row) {
        QStringList cells;
        for (int c = 0; c < n; ++c)
            cells << cellText(row, c);
        return line(cells);
    };
    QStringList lines;
    lines << rowLine(table.rows[0]);
    QStringList alignments;
    for (int c = 0; c < n; ++c) {
        auto it = table.columnAlignments.find(c);
        const QString a = it == table.columnAlignments.end() ? QString() : it->second;
        alignments << (a == QLatin1String("center") ? QStringLiteral(":---:")
                       : a == QLatin1String("right") ? QStringLiteral("---:")
                       : a == QLatin1String("left")  ? QStringLiteral(":---")
                                                     : QStringLiteral("---"));
    }
    lines << line(alignments);
    for (int r = 1; r < table.rows.size(); ++r)
        lines << rowLine(table.rows[r]);
    return lines.join(u'\n');
}

QString markdownEncodeImage(const ImageBlockNode &image) {
    const QString source = codec::imageSource(image);
    const QString title =
        image.caption.isEmpty() ? QString() : QStringLiteral(" \"") + escapeImageTitle(image.caption) + u'"';
    if (source.isEmpty()) // reads back as text, so written as text
        return escapeInline(QStringLiteral("![") + codec::imageAlt(image) + QStringLiteral("]()"));
    return QStringLiteral("![") + escapeImageAlt(codec::imageAlt(image)) + QStringLiteral("](") +
           writtenPictureSource(source) + title + u')';
}

QString videoTitle(const VideoBlockNode &video, const QString &source) {
    QStringList pairs;
    auto add = [&](const char *key, const QString &value) {
        if (!value.isEmpty())
            pairs << QString::fromLatin1(key) + u'=' + escapeVideoMetaValue(value);
    };
    if (video.assetId != source || !video.playbackUrl.isEmpty() || !video.file.isEmpty())
        add("assetId", video.assetId);
    add("playbackUrl", video.playbackUrl);
    add("file", video.file);
    add("coverUrl", video.coverUrl);
    add("title", video.title);
    add("description", video.description);
    if (video.aspectRatio && *video.aspectRatio > 0)
        add("aspectRatio", QString::fromStdString(Json(*video.aspectRatio).dump()));
    if (video.uploadStatus != FileUploadStatus::none)
        add("uploadStatus", name(video.uploadStatus));
    add("uploadError", video.uploadError);
    return pairs.isEmpty() ? QString() : QStringLiteral("zorv-video; ") + pairs.join(QStringLiteral("; "));
}

QString markdownEncodeVideo(const VideoBlockNode &video) {
    const QString source = codec::videoSource(video);
    const QString title = videoTitle(video, source);
    if (source.isEmpty())
        return escapeInline(QStringLiteral("![video]()"));
    if (title.isEmpty())
        return QStringLiteral("![video](") + source + u')';
    return QStringLiteral("![video](") + source + QStringLiteral(" \"") + escapeImageTitle(title) + QStringLiteral("\")");
}

// A fence longer than any run of its character in the code, so that code holding a
// fence stays one block; tildes when the language holds a backtick (other readers take
// no backtick fence whose info text has one).
QString codeFence(const QString &code, const QString &language) {
    const QChar c = language.contains(u'`') ? u'~' : u'`';
    int longest = 0;
    int run = 0;
    for (QChar x : code) {
        run = x == c ? run + 1 : 0;
        longest = qMax(longest, run);
    }
    return QString(qMax(3, longest + 1), c);
}

QString markdownEncodeCode(const CodeBlockNode &code) {
    QString language = MarkdownCodec::normalizeMermaidCodeLanguage(code.language);
    language.replace(u'\n', u' ').replace(u'\r', u' ');
    const QString fence = codeFence(code.code, language);
    // An empty block is the two fences alone: an empty line between them would be a line of code.
    if (code.code.isEmpty())
        return fence + language + u'\n' + fence;
    return fence + language + u'\n' + withLineFeeds(code.code) + u'\n' + fence;
}

// The title line ends in a hard break, so that the body reads back on its own lines.
QString markdownEncodeCallout(const CalloutBlockNode &callout) {
    QStringList lines;
    lines << QStringLiteral("**") + escapeInline(callout.effectiveIcon() + u' ' + callout.effectiveTitle()) +
                 QStringLiteral("**");
    const QString body = markdownEncodeInline(callout.content());
    if (!body.isEmpty()) {
        lines.last() += u'\\';
        lines << body.split(u'\n');
    }
    for (QString &line : lines)
        line = QStringLiteral("> ") + line;
    return lines.join(u'\n');
}

// A closing run of "#" is escaped: other readers drop it from the heading.
QString markdownEncodeHeadingText(const InlineList &content) {
    QString text = encodeInline(content, LineFeeds::blanks, EndTrim::whiteSpace);
    qsizetype run = text.size();
    while (run > 0 && text[run - 1] == u'#')
        --run;
    if (run < text.size() && (run == 0 || text[run - 1] == u' ' || text[run - 1] == u'\t'))
        text.insert(run, u'\\');
    return text;
}

bool isQuotedListItem(const BlockNode &block) {
    const auto *text = block.as<TextBlockNode>();
    return block.type() == BlockType::listItem && text && text->isQuoted();
}

bool isQuotedBlock(const BlockNode &block) {
    const auto *text = block.as<TextBlockNode>();
    return text && text->isQuoted();
}

// Each line but the empty ones moved right by column blanks.
QString indentLines(const QString &text, int column) {
    if (column <= 0)
        return text;
    const QString blanks(column, u' ');
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        if (!line.isEmpty())
            line.prepend(blanks);
    return lines.join(u'\n');
}

// Where the previous blocks leave the lists: the open items of the list outside quotes,
// those of the list in the quote the previous block wrote (when it was a quoted item or a
// quoted block inside one), and whether the next quoted part joins that quote.
struct ListState {
    codec::ListColumns columns;
    codec::ListColumns quotedColumns;
    bool inQuotedList = false;
    // The indent of the block before when it was an empty item outside quotes, else -1;
    // the block that the item holds (a further block, or an item one level below) goes
    // on its next line: after a blank line the item would end empty.
    int emptyItemIndent = -1;
    bool holdsNextBlock = false;
};

std::optional<QString> markdownEncodeOwnBlock(const BlockNode &block, ListState &lists, int number);

// A block that is no item but indented below the open item above it is a further block
// of that item, written at the item's text column (inside the item's quote when both
// are quoted): other readers keep it in the item, and the item's list goes on after it.
std::optional<QString> markdownEncodeBlock(const BlockNode &block, ListState &lists, int number) {
    const int indent = block.attributes().indent.value_or(0);
    lists.holdsNextBlock = lists.emptyItemIndent >= 0 && indent == lists.emptyItemIndent + 1;
    if (block.type() != BlockType::listItem && indent > 0) {
        if (isQuotedBlock(block) && lists.inQuotedList) {
            const int column = lists.quotedColumns.continuation(indent);
            if (column >= 0) {
                lists.columns.clear();
                BlockAttributes unquoted = block.attributes();
                unquoted.quoted = false;
                ListState inner;
                std::optional<QString> text;
                if (const auto *textBlock = block.as<TextBlockNode>()) {
                    const BlockType type = block.type() == BlockType::quote ? BlockType::paragraph : block.type();
                    text = markdownEncodeOwnBlock(
                        *TextBlockNode::create(block.id(), type, textBlock->content(), unquoted), inner, number);
                }
                if (!text)
                    return std::nullopt;
                QStringList lines = indentLines(*text, column).split(u'\n');
                for (QString &line : lines)
                    line = line.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + line;
                return lines.join(u'\n');
            }
        }
        if (!lists.columns.empty()) {
            const int column = lists.columns.continuation(indent);
            if (column >= 0) {
                lists.quotedColumns.clear();
                lists.inQuotedList = false;
                ListState inner;
                const std::optional<QString> text = markdownEncodeOwnBlock(block, inner, number);
                return text ? std::optional<QString>(indentLines(*text, column)) : std::nullopt;
            }
        }
    }
    return markdownEncodeOwnBlock(block, lists, number);
}

std::optional<QString> markdownEncodeOwnBlock(const BlockNode &block, ListState &lists, int number) {
    codec::ListColumns &columns = lists.columns;
    codec::ListColumns &quotedColumns = lists.quotedColumns;
    if (block.type() != BlockType::listItem || isQuotedListItem(block))
        columns.clear();
    if (!isQuotedListItem(block))
        quotedColumns.clear();
    switch (block.type()) {
    case BlockType::paragraph:
        if (auto text = block.as<TextBlockNode>()) {
            const QString inlineText = markdownEncodeInline(text->content());
            if (inlineText.isEmpty()) {
                if (block.attributes().quoted.value_or(false))
                    return QStringLiteral(">");
                return std::nullopt;
            }
            return markdownQuoteIfNeeded(block, inlineText);
        }
        return std::nullopt;
    case BlockType::heading:
        if (auto text = block.as<TextBlockNode>()) {
            const int level = qBound(1, block.attributes().level.value_or(1), 6);
            return markdownQuoteIfNeeded(block, QString(level, u'#') + u' ' + markdownEncodeHeadingText(text->content()));
        }
        return std::nullopt;
    case BlockType::quote:
        if (auto text = block.as<TextBlockNode>())
            return markdownQuoteIfNeeded(block, markdownEncodeInline(text->content()));
        return std::nullopt;
    case BlockType::listItem:
        if (auto text = block.as<TextBlockNode>()) {
            if (text->isQuoted())
                return markdownQuoteIfNeeded(block, markdownEncodeListItem(*text, quotedColumns, number));
            return markdownEncodeListItem(*text, columns, number);
        }
        return std::nullopt;
    case BlockType::code:
        if (auto code = block.as<CodeBlockNode>())
            return markdownEncodeCode(*code);
        return std::nullopt;
    case BlockType::image:
        if (auto image = block.as<ImageBlockNode>())
            return markdownEncodeImage(*image);
        return std::nullopt;
    case BlockType::table:
        if (auto table = block.as<TableBlockNode>())
            return encodeTable(table->table());
        return std::nullopt;
    case BlockType::divider:
        return QStringLiteral("---");
    case BlockType::video:
        if (auto video = block.as<VideoBlockNode>())
            return markdownEncodeVideo(*video);
        return std::nullopt;
    case BlockType::embed:
        // Brackets escaped: the text reads back as the same text.
        if (auto embed = block.as<BlockEmbedNode>())
            return escapeInline(u'[' + embed->normalizedEmbedType() + QStringLiteral(" embed: ") +
                                embed->displayText() + u']');
        return std::nullopt;
    case BlockType::callout:
        if (auto callout = block.as<CalloutBlockNode>())
            return markdownEncodeCallout(*callout);
        return std::nullopt;
    case BlockType::file:
        if (auto file = block.as<FileBlockNode>()) {
            const QString href = codec::fileHref(*file);
            if (href.isEmpty())
                return escapeInline(file->displayName());
            return u'[' + escapeInline(file->displayName()) + QStringLiteral("](") + linkDestination(href) + u')';
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QString MarkdownCodec::encode(const RichTextDocument &document) {
    QString out;
    ListState lists;
    const std::vector<std::optional<int>> numbers = orderedListNumbersFor(document);
    document.forEachBlock([&](int index, const BlockPtr &block) {
        if (!block)
            return;
        const bool afterQuotedList = lists.inQuotedList;
        const int number = size_t(index) < numbers.size() ? numbers[size_t(index)].value_or(1) : 1;
        const std::optional<QString> text = markdownEncodeBlock(*block, lists, number);
        const auto *textBlock = block->as<TextBlockNode>();
        const bool emptyItem = block->type() == BlockType::listItem && textBlock && !textBlock->isQuoted() &&
                               textBlock->plainText().trimmed().isEmpty() &&
                               encodeInline(textBlock->content(), LineFeeds::hardBreaks, EndTrim::whiteSpace).isEmpty();
        lists.emptyItemIndent = emptyItem ? block->attributes().indent.value_or(0) : -1;
        // A quoted item, or a quoted block that the quoted item above holds, goes on the
        // quote of the items before it, so that their list keeps its nesting.
        const bool quotedListPart =
            isQuotedListItem(*block) || (isQuotedBlock(*block) && afterQuotedList && !lists.quotedColumns.empty() &&
                                         block->attributes().indent.value_or(0) > 0);
        lists.inQuotedList = quotedListPart;
        if (text && !text->isEmpty()) {
            // A block that writes nothing would read back as nothing.
            if (!out.isEmpty())
                out += quotedListPart && afterQuotedList ? QStringLiteral("\n>\n")
                       : lists.holdsNextBlock            ? QStringLiteral("\n")
                                                         : QStringLiteral("\n\n");
            out += *text;
        }
    });
    return out;
}

QString MarkdownCodec::encode(const RichTextDocument &document, const MarkdownWriteOptions &options) {
    const MarkdownWriteOptions *outer = t_markdownWriteOptions;
    t_markdownWriteOptions = &options;
    struct Restore {
        const MarkdownWriteOptions *outer;
        ~Restore() { t_markdownWriteOptions = outer; }
    } restore{outer};
    return encode(document);
}

QString MarkdownCodec::firstInfoStringToken(const QString &info) {
    return detail::firstWord(detail::trimmedWhiteSpace(info));
}

QString MarkdownCodec::normalizeInfoStringToken(const QString &token) {
    QString t = detail::trimmedWhiteSpace(token).toLower();
    if (t.isEmpty())
        return {};
    static const QRegularExpression leadingBraces(QStringLiteral("^\\{+"));
    static const QRegularExpression trailingBraces(QStringLiteral("\\}+$"));
    static const QRegularExpression leadingDots(QStringLiteral("^\\.+"));
    t.remove(leadingBraces);
    t.remove(trailingBraces);
    t.remove(leadingDots);
    if (t.startsWith(QLatin1String("language-")))
        t = t.mid(9);
    return t;
}

bool MarkdownCodec::isMermaidCodeLanguage(const QString &language) {
    return normalizeInfoStringToken(firstInfoStringToken(language)) == QLatin1String("mermaid");
}

QString MarkdownCodec::normalizeMermaidCodeLanguage(const QString &language) {
    return isMermaidCodeLanguage(language) ? QStringLiteral("mermaid") : language;
}

} // namespace zorv::richtext
