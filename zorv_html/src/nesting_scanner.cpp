#include "nesting_scanner.h"

#include <QHashFunctions>

#include "gumbo_functions.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace zorv::html {

namespace {
namespace nestingscan {

enum class Space : std::uint8_t { Html, Svg, MathMl };
enum class Scope { Default, ListItem, Button, Table };
enum class Content { Markup, RawText, TextToEnd };

class TagSet {
public:
    constexpr TagSet(std::initializer_list<GumboTag> tags)
    {
        for (const GumboTag tag : tags)
            m_has[tag] = true;
    }
    constexpr bool operator()(GumboTag tag) const { return m_has[tag]; }

private:
    std::array<bool, GUMBO_TAG_LAST + 1> m_has{};
};

// Tag sets of the HTML parser's tree construction.
constexpr TagSet specialTags{
    GUMBO_TAG_ADDRESS,  GUMBO_TAG_APPLET,   GUMBO_TAG_AREA,       GUMBO_TAG_ARTICLE,  GUMBO_TAG_ASIDE,
    GUMBO_TAG_BASE,     GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND,    GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,
    GUMBO_TAG_BR,       GUMBO_TAG_BUTTON,   GUMBO_TAG_CAPTION,    GUMBO_TAG_CENTER,   GUMBO_TAG_COL,
    GUMBO_TAG_COLGROUP, GUMBO_TAG_MENUITEM, GUMBO_TAG_DD,         GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,
    GUMBO_TAG_DIV,      GUMBO_TAG_DL,       GUMBO_TAG_DT,         GUMBO_TAG_EMBED,    GUMBO_TAG_FIELDSET,
    GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE, GUMBO_TAG_FOOTER,     GUMBO_TAG_FORM,     GUMBO_TAG_FRAME,
    GUMBO_TAG_FRAMESET, GUMBO_TAG_H1,       GUMBO_TAG_H2,         GUMBO_TAG_H3,       GUMBO_TAG_H4,
    GUMBO_TAG_H5,       GUMBO_TAG_H6,       GUMBO_TAG_HEAD,       GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,
    GUMBO_TAG_HR,       GUMBO_TAG_HTML,     GUMBO_TAG_IFRAME,     GUMBO_TAG_IMG,      GUMBO_TAG_IMAGE,
    GUMBO_TAG_INPUT,    GUMBO_TAG_ISINDEX,  GUMBO_TAG_KEYGEN,     GUMBO_TAG_LI,       GUMBO_TAG_LINK,
    GUMBO_TAG_LISTING,  GUMBO_TAG_MAIN,     GUMBO_TAG_MARQUEE,    GUMBO_TAG_MENU,     GUMBO_TAG_META,
    GUMBO_TAG_NAV,      GUMBO_TAG_NOEMBED,  GUMBO_TAG_NOFRAMES,   GUMBO_TAG_NOSCRIPT, GUMBO_TAG_OBJECT,
    GUMBO_TAG_OL,       GUMBO_TAG_P,        GUMBO_TAG_PARAM,      GUMBO_TAG_PLAINTEXT, GUMBO_TAG_PRE,
    GUMBO_TAG_SCRIPT,   GUMBO_TAG_SECTION,  GUMBO_TAG_SELECT,     GUMBO_TAG_SOURCE,   GUMBO_TAG_STYLE,
    GUMBO_TAG_SUMMARY,  GUMBO_TAG_TABLE,    GUMBO_TAG_TBODY,      GUMBO_TAG_TD,       GUMBO_TAG_TEMPLATE,
    GUMBO_TAG_TEXTAREA, GUMBO_TAG_TFOOT,    GUMBO_TAG_TH,         GUMBO_TAG_THEAD,    GUMBO_TAG_TITLE,
    GUMBO_TAG_TR,       GUMBO_TAG_TRACK,    GUMBO_TAG_UL,         GUMBO_TAG_WBR,      GUMBO_TAG_XMP,
};
constexpr TagSet defaultScopeTags{GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML,     GUMBO_TAG_TABLE,
                                  GUMBO_TAG_TD,     GUMBO_TAG_TH,      GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT,
                                  GUMBO_TAG_TEMPLATE};
constexpr TagSet mathTextIntegrationTags{GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN, GUMBO_TAG_MS, GUMBO_TAG_MTEXT};
constexpr TagSet svgIntegrationTags{GUMBO_TAG_FOREIGNOBJECT, GUMBO_TAG_DESC, GUMBO_TAG_TITLE};
constexpr TagSet formattingTags{GUMBO_TAG_A,    GUMBO_TAG_B,     GUMBO_TAG_BIG,    GUMBO_TAG_CODE,   GUMBO_TAG_EM,
                                GUMBO_TAG_FONT, GUMBO_TAG_I,     GUMBO_TAG_NOBR,   GUMBO_TAG_S,      GUMBO_TAG_SMALL,
                                GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG, GUMBO_TAG_TT, GUMBO_TAG_U};
constexpr TagSet voidTags{GUMBO_TAG_AREA,  GUMBO_TAG_BASE,  GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR,
                          GUMBO_TAG_EMBED, GUMBO_TAG_FRAME, GUMBO_TAG_HR,       GUMBO_TAG_IMAGE,   GUMBO_TAG_IMG,
                          GUMBO_TAG_INPUT, GUMBO_TAG_ISINDEX, GUMBO_TAG_KEYGEN, GUMBO_TAG_LINK,    GUMBO_TAG_META,
                          GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK,   GUMBO_TAG_WBR};
// Start tags that close an open p first (table only does so outside quirks mode: not counted).
constexpr TagSet paragraphClosingTags{
    GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,   GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_CENTER,
    GUMBO_TAG_DETAILS, GUMBO_TAG_DIR,     GUMBO_TAG_DIV,     GUMBO_TAG_DL,         GUMBO_TAG_FIELDSET,
    GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE, GUMBO_TAG_FOOTER, GUMBO_TAG_HEADER,    GUMBO_TAG_HGROUP,
    GUMBO_TAG_MAIN,    GUMBO_TAG_MENU,    GUMBO_TAG_NAV,     GUMBO_TAG_OL,         GUMBO_TAG_P,
    GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY, GUMBO_TAG_UL,      GUMBO_TAG_H1,         GUMBO_TAG_H2,
    GUMBO_TAG_H3,      GUMBO_TAG_H4,      GUMBO_TAG_H5,      GUMBO_TAG_H6,         GUMBO_TAG_PRE,
    GUMBO_TAG_LISTING, GUMBO_TAG_FORM,    GUMBO_TAG_PLAINTEXT, GUMBO_TAG_LI,       GUMBO_TAG_DD,
    GUMBO_TAG_DT,      GUMBO_TAG_HR,      GUMBO_TAG_XMP,
};
// End tags that close the nearest element of their name in scope.
constexpr TagSet blockEndTags{
    GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,  GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BUTTON,
    GUMBO_TAG_CENTER,  GUMBO_TAG_DETAILS, GUMBO_TAG_DIR,    GUMBO_TAG_DIV,        GUMBO_TAG_DL,
    GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE, GUMBO_TAG_FOOTER,  GUMBO_TAG_HEADER,
    GUMBO_TAG_HGROUP,  GUMBO_TAG_LISTING, GUMBO_TAG_MAIN,   GUMBO_TAG_MENU,       GUMBO_TAG_NAV,
    GUMBO_TAG_OL,      GUMBO_TAG_PRE,     GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY,   GUMBO_TAG_UL,
    GUMBO_TAG_DD,      GUMBO_TAG_DT,      GUMBO_TAG_APPLET, GUMBO_TAG_MARQUEE,    GUMBO_TAG_OBJECT,
};
constexpr TagSet headingTags{GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6};
constexpr TagSet impliedEndTags{GUMBO_TAG_DD,       GUMBO_TAG_DT, GUMBO_TAG_LI, GUMBO_TAG_OPTION, GUMBO_TAG_OPTGROUP,
                                GUMBO_TAG_P,        GUMBO_TAG_RB, GUMBO_TAG_RP, GUMBO_TAG_RT,     GUMBO_TAG_RTC};
// Elements that put a marker into the list of active formatting elements.
constexpr TagSet markerTags{GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT,
                            GUMBO_TAG_TD,     GUMBO_TAG_TH,      GUMBO_TAG_TEMPLATE};
constexpr TagSet rawTextTags{GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES, GUMBO_TAG_SCRIPT,
                             GUMBO_TAG_STYLE,  GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE,   GUMBO_TAG_XMP};
constexpr TagSet tablePartTags{GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY, GUMBO_TAG_TD,
                               GUMBO_TAG_TFOOT,   GUMBO_TAG_TH,  GUMBO_TAG_THEAD,    GUMBO_TAG_TR};
// What decides the parser's insertion mode inside tables.
constexpr TagSet tableContextTags{GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP, GUMBO_TAG_TABLE, GUMBO_TAG_TBODY,
                                  GUMBO_TAG_TD,      GUMBO_TAG_TFOOT,    GUMBO_TAG_TH,    GUMBO_TAG_THEAD,
                                  GUMBO_TAG_TR,      GUMBO_TAG_TEMPLATE};
// HTML start tags that end foreign (SVG, MathML) content; font only with colour, face or size.
constexpr TagSet foreignBreakoutTags{
    GUMBO_TAG_B,      GUMBO_TAG_BIG,   GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,    GUMBO_TAG_BR,    GUMBO_TAG_CENTER,
    GUMBO_TAG_CODE,   GUMBO_TAG_DD,    GUMBO_TAG_DIV,        GUMBO_TAG_DL,      GUMBO_TAG_DT,    GUMBO_TAG_EM,
    GUMBO_TAG_EMBED,  GUMBO_TAG_H1,    GUMBO_TAG_H2,         GUMBO_TAG_H3,      GUMBO_TAG_H4,    GUMBO_TAG_H5,
    GUMBO_TAG_H6,     GUMBO_TAG_HEAD,  GUMBO_TAG_HR,         GUMBO_TAG_I,       GUMBO_TAG_IMG,   GUMBO_TAG_LI,
    GUMBO_TAG_LISTING, GUMBO_TAG_MENU, GUMBO_TAG_META,       GUMBO_TAG_NOBR,    GUMBO_TAG_OL,    GUMBO_TAG_P,
    GUMBO_TAG_PRE,    GUMBO_TAG_RUBY,  GUMBO_TAG_S,          GUMBO_TAG_SMALL,   GUMBO_TAG_SPAN,  GUMBO_TAG_STRONG,
    GUMBO_TAG_STRIKE, GUMBO_TAG_SUB,   GUMBO_TAG_SUP,        GUMBO_TAG_TABLE,   GUMBO_TAG_TT,    GUMBO_TAG_U,
    GUMBO_TAG_UL,     GUMBO_TAG_VAR,
};

// HTML start tags after which the parser does not reopen closed formatting elements first.
constexpr TagSet nonReopeningTags{
    GUMBO_TAG_HTML,     GUMBO_TAG_HEAD,     GUMBO_TAG_BODY,     GUMBO_TAG_FRAMESET, GUMBO_TAG_FRAME,
    GUMBO_TAG_BASE,     GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND,  GUMBO_TAG_LINK,     GUMBO_TAG_META,
    GUMBO_TAG_NOFRAMES, GUMBO_TAG_SCRIPT,   GUMBO_TAG_STYLE,    GUMBO_TAG_TEMPLATE, GUMBO_TAG_TITLE,
    GUMBO_TAG_ADDRESS,  GUMBO_TAG_ARTICLE,  GUMBO_TAG_ASIDE,    GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_CENTER,
    GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,      GUMBO_TAG_DIV,      GUMBO_TAG_DL,       GUMBO_TAG_FIELDSET,
    GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE, GUMBO_TAG_FOOTER,   GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,
    GUMBO_TAG_MAIN,     GUMBO_TAG_MENU,     GUMBO_TAG_NAV,      GUMBO_TAG_OL,       GUMBO_TAG_P,
    GUMBO_TAG_SECTION,  GUMBO_TAG_SUMMARY,  GUMBO_TAG_UL,       GUMBO_TAG_H1,       GUMBO_TAG_H2,
    GUMBO_TAG_H3,       GUMBO_TAG_H4,       GUMBO_TAG_H5,       GUMBO_TAG_H6,       GUMBO_TAG_PRE,
    GUMBO_TAG_LISTING,  GUMBO_TAG_FORM,     GUMBO_TAG_LI,       GUMBO_TAG_DD,       GUMBO_TAG_DT,
    GUMBO_TAG_PLAINTEXT, GUMBO_TAG_TABLE,   GUMBO_TAG_HR,       GUMBO_TAG_PARAM,    GUMBO_TAG_SOURCE,
    GUMBO_TAG_TRACK,    GUMBO_TAG_TEXTAREA, GUMBO_TAG_IFRAME,   GUMBO_TAG_NOEMBED,  GUMBO_TAG_RB,
    GUMBO_TAG_RTC,      GUMBO_TAG_RP,       GUMBO_TAG_RT,       GUMBO_TAG_CAPTION,  GUMBO_TAG_COL,
    GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY,    GUMBO_TAG_TD,       GUMBO_TAG_TFOOT,    GUMBO_TAG_TH,
    GUMBO_TAG_THEAD,    GUMBO_TAG_TR,
};

// The parser reopens every formatting element left open in each new block, so paragraphs that
// each leave a different one open would grow by all of them per paragraph. Pages keep far
// fewer open at once; more are left out like too deep elements.
constexpr int maxOpenFormatting = 16;

// Where a formatting element closes around a block with many elements between them, how deep
// this parser then nests things is not always what the standard steps give. Pages do this a few
// times at most; past this many the tags that would do it are left out.
constexpr int maxAdoptions = 256;

// A tag that no element has: what is left of an element the parser took off its stack in place.
constexpr GumboTag noTag = GUMBO_TAG_LAST;

struct OpenElement {
    GumboTag tag;
    Space space;
    bool formatting = false;  // has an entry in the list of active formatting elements
    bool htmlEncoding = false;  // MathML annotation-xml holding HTML
    bool contentStarted = false;  // templates: a start tag was read in it
    bool columnsOnly = false;  // templates: the content began with a col
    bool tableContent = false;  // templates: the content began with a table part
    GumboTag firstPart = GUMBO_TAG_UNKNOWN;  // templates: that table part
    int unsureLevels = 0;  // tags in raw text inside it, in case the parser reads them
    std::uint32_t id = 0;
    qsizetype nameStart = 0;  // foreign elements are told apart by their name in the text
    int nameLength = 0;
};

// One entry of the list of active formatting elements, or a marker (id 0).
struct FormattingEntry {
    std::uint32_t id;
    GumboTag tag;
    size_t key;  // tag and attributes: the parser keeps at most three equal entries
    bool onStack;
};

// A start tag taken out of the text; its end tag goes too.
struct DroppedElement {
    GumboTag tag;
    qsizetype nameStart;
    int nameLength;
    std::uint32_t parentId;  // the open element it stood in (0: the body)
};

// A formatting start tag left out past maxOpenFormatting; ids order it among the kept ones.
struct DroppedFormatting {
    std::uint32_t id;
    GumboTag tag;
};

struct TagToken {
    bool isEnd = false;
    bool selfClosing = false;
    bool fontBreakout = false;  // a colour, face or size attribute
    bool htmlEncoding = false;  // encoding="text/html" or "application/xhtml+xml"
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    qsizetype nameStart = 0;
    int nameLength = 0;
    qsizetype start = 0;
    qsizetype end = 0;
    size_t attributeKey = 0;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool sameLetters(const char* a, const char* b, qsizetype length)
{
    return qstrnicmp(a, b, length) == 0;
}

bool isHtml(const OpenElement& element, GumboTag tag)
{
    return element.space == Space::Html && element.tag == tag;
}

bool isSpecial(const OpenElement& element)
{
    switch (element.space) {
    case Space::Html: return specialTags(element.tag);
    case Space::MathMl: return mathTextIntegrationTags(element.tag) || element.tag == GUMBO_TAG_ANNOTATION_XML;
    case Space::Svg: return svgIntegrationTags(element.tag);
    }
    return false;
}

bool isHtmlIntegrationPoint(const OpenElement& element)
{
    return (element.space == Space::Svg && svgIntegrationTags(element.tag))
        || (element.space == Space::MathMl && element.tag == GUMBO_TAG_ANNOTATION_XML && element.htmlEncoding);
}

bool isMathTextIntegrationPoint(const OpenElement& element)
{
    return element.space == Space::MathMl && mathTextIntegrationTags(element.tag);
}

bool isScopeBoundary(const OpenElement& element, Scope scope)
{
    if (scope == Scope::Table) {
        return element.space == Space::Html
            && (element.tag == GUMBO_TAG_HTML || element.tag == GUMBO_TAG_TABLE || element.tag == GUMBO_TAG_TEMPLATE);
    }
    if (element.space != Space::Html)
        return isSpecial(element);  // the foreign special elements are the foreign scope boundaries
    if (defaultScopeTags(element.tag))
        return true;
    if (scope == Scope::ListItem)
        return element.tag == GUMBO_TAG_OL || element.tag == GUMBO_TAG_UL;
    if (scope == Scope::Button)
        return element.tag == GUMBO_TAG_BUTTON;
    return false;
}

constexpr TagSet headTags{GUMBO_TAG_HTML,     GUMBO_TAG_HEAD,     GUMBO_TAG_BASE,  GUMBO_TAG_BASEFONT,
                          GUMBO_TAG_BGSOUND,  GUMBO_TAG_LINK,     GUMBO_TAG_META,  GUMBO_TAG_NOFRAMES,
                          GUMBO_TAG_NOSCRIPT, GUMBO_TAG_SCRIPT,   GUMBO_TAG_STYLE, GUMBO_TAG_TEMPLATE,
                          GUMBO_TAG_TITLE};

// Start tags that leave room for a frameset to replace the body (the parser allows it after a
// few more; counting fewer only means a frameset is taken for ignored, and nothing nests in one).
bool framesetKeepsOk(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_TITLE: return true;
    default: return false;
    }
}

// Follows how the HTML parser builds its stack of open elements and its list of active
// formatting elements, token by token, and cuts start tags that would go too deep.
class Scanner {
public:
    Scanner(const QByteArray& html, int maxDepth, bool fragment)
        : m_data(html.constData()), m_size(html.size()), m_maxDepth(maxDepth)
    {
        // A fragment is read as the content of a div: there is no head, and a frameset never
        // replaces anything.
        m_framesetOk = !fragment;
        m_headPhase = !fragment;
    }

    void run()
    {
        qsizetype pos = 0;
        qsizetype textStart = 0;
        while (pos < m_size) {
            const auto* lt = static_cast<const char*>(std::memchr(m_data + pos, '<', size_t(m_size - pos)));
            if (!lt)
                break;
            pos = lt - m_data;
            const char next = at(pos + 1);
            const bool endTagStart = next == '/' && isAsciiAlpha(at(pos + 2));
            if (next != '!' && next != '?' && next != '/' && !isAsciiAlpha(next)) {
                ++pos;  // a "<" that starts no markup is text
                continue;
            }
            characters(textStart, pos);
            if (next == '!') {
                pos = skipMarkupDeclaration(pos);
            } else if (next == '?') {
                pos = skipPast('>', pos + 2);
            } else if (next == '/' && !endTagStart) {
                pos = at(pos + 2) == '>' ? pos + 3 : skipPast('>', pos + 2);
            } else {
                TagToken tag;
                if (!readTag(pos, endTagStart, tag))
                    return;  // the parser drops a tag cut off by the end of the text
                pos = tag.end;
                if (endTagStart) {
                    endTag(tag);
                } else {
                    const Content content = startTag(tag);
                    if (content == Content::TextToEnd) {
                        countTagsInText(pos, m_size);
                        return;
                    }
                    if (content == Content::RawText) {
                        // The element's end tag closes just it: the element never counts.
                        const qsizetype rawEnd = skipRawText(pos, tag);
                        countTagsInText(pos, rawEnd);
                        TagToken end;
                        if (rawEnd >= m_size || !readTag(rawEnd, true, end))
                            return;
                        pos = end.end;
                    }
                }
            }
            textStart = pos;
        }
        characters(textStart, m_size);
    }

    const std::vector<std::pair<qsizetype, qsizetype>>& cuts() const { return m_cuts; }

private:
    // The text of a raw-text element. The parser may read it as markup after all, where one of
    // its own quirks makes it ignore the element's start tag; so its start tags count as levels
    // that nothing closes (its end tags are not trusted), which can only count deeper.
    void countTagsInText(qsizetype pos, qsizetype end)
    {
        while (pos < end) {
            const auto* lt = static_cast<const char*>(std::memchr(m_data + pos, '<', size_t(end - pos)));
            if (!lt)
                return;
            pos = lt - m_data;
            if (!isAsciiAlpha(at(pos + 1))) {
                ++pos;
                continue;
            }
            TagToken tag;
            if (!readTag(pos, false, tag) || tag.end > end)
                return;
            pos = tag.end;
            if (levelsOf(tag) > 0 && admit(tag, 1)) {
                // Counted on the element that holds the text, so they close with it and leave
                // what the parser's state depends on (the current element) as it is.
                if (!m_open.empty())
                    ++m_open.back().unsureLevels;
                ++m_unsureLevels;
            }
        }
    }

private:
    char at(qsizetype i) const { return i < m_size ? m_data[i] : '\0'; }

    qsizetype skipPast(char c, qsizetype from) const
    {
        if (from >= m_size)
            return m_size;
        const auto* found = static_cast<const char*>(std::memchr(m_data + from, c, size_t(m_size - from)));
        return found ? found - m_data + 1 : m_size;
    }

    qsizetype find(const char* needle, qsizetype length, qsizetype from) const
    {
        if (from >= m_size)
            return -1;
        const void* found = memmem(m_data + from, size_t(m_size - from), needle, size_t(length));
        return found ? static_cast<const char*>(found) - m_data : -1;
    }

    // Comments, document types, CDATA sections and bogus comments.
    qsizetype skipMarkupDeclaration(qsizetype pos) const
    {
        if (at(pos + 2) == '-' && at(pos + 3) == '-') {
            qsizetype i = pos + 4;
            if (at(i) == '>')
                return i + 1;  // "<!-->"
            if (at(i) == '-' && at(i + 1) == '>')
                return i + 2;  // "<!--->"
            for (;;) {
                const qsizetype dashes = find("--", 2, i);
                if (dashes < 0)
                    return m_size;
                qsizetype j = dashes + 2;
                while (at(j) == '-')
                    ++j;
                if (at(j) == '>')
                    return j + 1;
                if (at(j) == '!' && at(j + 1) == '>')
                    return j + 2;
                i = j;
            }
        }
        if (!m_open.empty() && m_open.back().space != Space::Html && pos + 9 <= m_size
            && std::memcmp(m_data + pos + 2, "[CDATA[", 7) == 0) {
            const qsizetype close = find("]]>", 3, pos + 9);
            return close < 0 ? m_size : close + 3;  // its text goes into foreign content
        }
        return skipPast('>', pos + 2);
    }

    // Past the content of a raw-text element, to its end tag.
    qsizetype skipRawText(qsizetype pos, const TagToken& tag) const
    {
        const qsizetype length = tag.nameLength;
        while (pos < m_size) {
            const auto* lt = static_cast<const char*>(std::memchr(m_data + pos, '<', size_t(m_size - pos)));
            if (!lt)
                return m_size;
            const qsizetype i = lt - m_data;
            if (at(i + 1) == '/' && i + 2 + length <= m_size
                && sameLetters(m_data + i + 2, m_data + tag.nameStart, length)) {
                const char after = at(i + 2 + length);
                if (isSpace(after) || after == '/' || after == '>')
                    return i;
            }
            pos = i + 1;
        }
        return m_size;
    }

    bool attributeIs(qsizetype start, qsizetype length, const char* name) const
    {
        return length == qsizetype(std::strlen(name)) && sameLetters(m_data + start, name, length);
    }

    // A start or end tag from its "<"; false when the text ends inside it.
    bool readTag(qsizetype pos, bool isEnd, TagToken& tag) const
    {
        tag.isEnd = isEnd;
        tag.start = pos;
        qsizetype i = pos + (isEnd ? 2 : 1);
        tag.nameStart = i;
        while (i < m_size && !isSpace(m_data[i]) && m_data[i] != '/' && m_data[i] != '>')
            ++i;
        tag.nameLength = int(std::min<qsizetype>(i - tag.nameStart, INT_MAX));
        tag.tag = gumbo().gumbo_tagn_enum(m_data + tag.nameStart, unsigned(tag.nameLength));
        const qsizetype attributesStart = i;
        for (;;) {
            while (i < m_size && isSpace(m_data[i]))
                ++i;
            if (i >= m_size)
                return false;
            const char c = m_data[i];
            if (c == '>') {
                tag.end = i + 1;
                break;
            }
            if (c == '/') {
                if (at(i + 1) == '>') {
                    tag.selfClosing = true;
                    tag.end = i + 2;
                    break;
                }
                ++i;
                continue;
            }
            // An attribute name (its first character may be "="), then an optional value.
            const qsizetype nameStart = i++;
            while (i < m_size && !isSpace(m_data[i]) && m_data[i] != '/' && m_data[i] != '>' && m_data[i] != '=')
                ++i;
            const qsizetype nameLength = i - nameStart;
            if (attributeIs(nameStart, nameLength, "color") || attributeIs(nameStart, nameLength, "face")
                || attributeIs(nameStart, nameLength, "size"))
                tag.fontBreakout = true;
            while (i < m_size && isSpace(m_data[i]))
                ++i;
            if (at(i) != '=')
                continue;
            ++i;
            while (i < m_size && isSpace(m_data[i]))
                ++i;
            qsizetype valueStart = i;
            qsizetype valueEnd;
            const char quote = at(i);
            if (quote == '"' || quote == '\'') {
                const auto* close = i + 1 < m_size
                    ? static_cast<const char*>(std::memchr(m_data + i + 1, quote, size_t(m_size - i - 1)))
                    : nullptr;
                if (!close)
                    return false;
                valueStart = i + 1;
                valueEnd = close - m_data;
                i = valueEnd + 1;
            } else {
                while (i < m_size && !isSpace(m_data[i]) && m_data[i] != '>')
                    ++i;
                valueEnd = i;
            }
            if (attributeIs(nameStart, nameLength, "encoding")
                && (attributeIs(valueStart, valueEnd - valueStart, "text/html")
                    || attributeIs(valueStart, valueEnd - valueStart, "application/xhtml+xml")))
                tag.htmlEncoding = true;
        }
        tag.attributeKey = qHashBits(m_data + attributesStart, size_t(tag.end - attributesStart), size_t(tag.tag));
        return true;
    }

    // Depth below the body: open elements plus closed formatting elements the parser will reopen.
    qsizetype depth() const { return qsizetype(m_open.size()) + m_closedFormatting + m_unsureLevels; }

    const OpenElement* top() const { return m_open.empty() ? nullptr : &m_open.back(); }
    bool topIs(GumboTag tag) const { return !m_open.empty() && isHtml(m_open.back(), tag); }
    qsizetype topIndex() const { return qsizetype(m_open.size()) - 1; }

    // The select box whose options are being read, or -1: the parser then ignores most tags.
    qsizetype openSelect() const
    {
        if (m_openCount[GUMBO_TAG_SELECT] == 0)
            return -1;
        // Only options and option groups go on a select box.
        for (qsizetype i = topIndex(); i >= 0; --i) {
            const OpenElement& element = m_open[size_t(i)];
            if (isHtml(element, GUMBO_TAG_SELECT))
                return i;
            if (!isHtml(element, GUMBO_TAG_OPTION) && !isHtml(element, GUMBO_TAG_OPTGROUP))
                return -1;
        }
        return -1;
    }

    // Whether a table part stands below the element at `index` (a template starts anew, unless
    // its content began with table parts).
    bool inTable(qsizetype index) const
    {
        for (qsizetype i = index - 1; i >= 0; --i) {
            const OpenElement& element = m_open[size_t(i)];
            if (element.space == Space::Html && tableContextTags(element.tag))
                return element.tag != GUMBO_TAG_TEMPLATE || element.tableContent;
        }
        return false;
    }

    // Whether a start tag follows the rules of foreign content rather than HTML's.
    bool foreignStartTag(const TagToken& tag) const
    {
        const OpenElement* current = top();
        if (!current || current->space == Space::Html || isHtmlIntegrationPoint(*current))
            return false;
        if (isMathTextIntegrationPoint(*current))
            return tag.tag == GUMBO_TAG_MGLYPH || tag.tag == GUMBO_TAG_MALIGNMARK;
        return !(current->space == Space::MathMl && current->tag == GUMBO_TAG_ANNOTATION_XML
                 && tag.tag == GUMBO_TAG_SVG);
    }

    bool foreignText() const
    {
        const OpenElement* current = top();
        return current && current->space != Space::Html && !isHtmlIntegrationPoint(*current)
            && !isMathTextIntegrationPoint(*current);
    }

    template <typename Match>
    qsizetype findInScope(Match match, Scope scope) const
    {
        for (qsizetype i = topIndex(); i >= 0; --i) {
            const OpenElement& element = m_open[size_t(i)];
            if (element.space == Space::Html && match(element.tag))
                return i;
            if (isScopeBoundary(element, scope))
                return -1;
        }
        return -1;
    }

    qsizetype findInScope(GumboTag tag, Scope scope) const
    {
        if (m_openCount[tag] == 0)
            return -1;
        return findInScope([tag](GumboTag t) { return t == tag; }, scope);
    }

    bool inScope(qsizetype index) const
    {
        for (qsizetype i = topIndex(); i > index; --i) {
            if (isScopeBoundary(m_open[size_t(i)], Scope::Default))
                return false;
        }
        return true;
    }

    qsizetype indexOfOpen(std::uint32_t id) const
    {
        for (qsizetype i = topIndex(); i >= 0; --i) {
            if (m_open[size_t(i)].id == id)
                return i;
        }
        return -1;
    }

    qsizetype indexOfFormatting(std::uint32_t id) const
    {
        for (qsizetype i = qsizetype(m_formatting.size()) - 1; i >= 0; --i) {
            if (m_formatting[size_t(i)].id == id)
                return i;
        }
        return -1;
    }

    // The newest entry for this tag after the last marker, or -1.
    qsizetype lastFormatting(GumboTag tag) const
    {
        for (qsizetype i = qsizetype(m_formatting.size()) - 1; i >= 0; --i) {
            const FormattingEntry& entry = m_formatting[size_t(i)];
            if (entry.id == 0)
                return -1;
            if (entry.tag == tag)
                return i;
        }
        return -1;
    }

    // Whether a marker stands after the last entry of this tag (or there is a marker and no entry).
    bool markerBefore(GumboTag tag) const
    {
        for (auto it = m_formatting.rbegin(); it != m_formatting.rend(); ++it) {
            if (it->id == 0)
                return true;
            if (it->tag == tag)
                return false;
        }
        return false;
    }

    void removeFormattingEntry(qsizetype index)
    {
        const FormattingEntry entry = m_formatting[size_t(index)];
        m_formatting.erase(m_formatting.begin() + index);
        if (!entry.onStack) {
            --m_closedFormatting;
        } else if (const qsizetype open = indexOfOpen(entry.id); open >= 0) {
            m_open[size_t(open)].formatting = false;
        }
    }

    void clearFormattingToMarker()
    {
        while (!m_formatting.empty()) {
            if (m_formatting.back().id == 0) {
                m_formatting.pop_back();
                return;
            }
            removeFormattingEntry(qsizetype(m_formatting.size()) - 1);
        }
    }

    void pushElement(OpenElement element)
    {
        element.id = ++m_nextId;
        ++m_openCount[element.tag];
        m_open.push_back(element);
        if (element.space == Space::Html && markerTags(element.tag))
            m_formatting.push_back({0, element.tag, 0, false});
    }

    void push(const TagToken& tag, GumboTag gumboTag, Space space)
    {
        OpenElement element{gumboTag, space};
        element.nameStart = tag.nameStart;
        element.nameLength = tag.nameLength;
        element.htmlEncoding = tag.htmlEncoding;
        pushElement(element);
    }

    // A wrapper the parser adds (tbody, tr, colgroup): it has no tags of its own in the text.
    void pushImplied(GumboTag tag) { pushElement(OpenElement{tag, Space::Html}); }

    // Reopens, innermost last, the formatting elements that were closed without their end tag.
    void reopenFormatting()
    {
        if (m_formatting.empty() || m_formatting.back().id == 0 || m_formatting.back().onStack)
            return;
        size_t i = m_formatting.size() - 1;
        while (i > 0 && m_formatting[i - 1].id != 0 && !m_formatting[i - 1].onStack)
            --i;
        for (; i < m_formatting.size(); ++i) {
            FormattingEntry& entry = m_formatting[i];
            OpenElement element{entry.tag, Space::Html};
            element.formatting = true;
            pushElement(element);
            entry.id = m_open.back().id;
            entry.onStack = true;
            --m_closedFormatting;
        }
    }

    // Whether a formatting start tag would exceed maxOpenFormatting (an equal fourth entry only
    // replaces the first, and a new link closes the open one).
    bool tooMuchFormatting(const TagToken& tag) const
    {
        int entries = 0;
        int equal = 0;
        for (auto it = m_formatting.rbegin(); it != m_formatting.rend() && it->id != 0; ++it) {
            ++entries;
            if (it->tag == tag.tag && it->key == tag.attributeKey)
                ++equal;
            if (tag.tag == GUMBO_TAG_A && it->tag == GUMBO_TAG_A)
                return false;
        }
        return entries >= maxOpenFormatting && equal < 3;
    }

    void pushFormatting(const TagToken& tag)
    {
        int equal = 0;
        qsizetype earliest = -1;
        for (qsizetype i = qsizetype(m_formatting.size()) - 1; i >= 0; --i) {
            const FormattingEntry& entry = m_formatting[size_t(i)];
            if (entry.id == 0)
                break;
            if (entry.tag == tag.tag && entry.key == tag.attributeKey) {
                ++equal;
                earliest = i;
            }
        }
        if (equal >= 3)
            removeFormattingEntry(earliest);
        push(tag, tag.tag, Space::Html);
        m_open.back().formatting = true;
        m_formatting.push_back({m_open.back().id, tag.tag, tag.attributeKey, true});
    }

    void popElement()
    {
        const OpenElement element = m_open.back();
        m_open.pop_back();
        --m_openCount[element.tag];
        m_unsureLevels -= element.unsureLevels;
        if (element.formatting) {
            if (const qsizetype entry = indexOfFormatting(element.id); entry >= 0) {
                m_formatting[size_t(entry)].onStack = false;
                ++m_closedFormatting;
            }
        }
        // A marker stays in the list when its element goes this way: only the steps that close
        // cells, captions, templates and applets clear the list back to it.
    }

    // Pops the element at `index` and everything above it. A level kept for an element the
    // parser took off its stack goes as soon as nothing stands on it.
    void popTo(qsizetype index)
    {
        while (!m_open.empty() && (topIndex() >= index || m_open.back().tag == noTag))
            popElement();
        forgetOrphanedDrops();
    }

    void popTop() { popTo(topIndex()); }

    // An element the parser takes off its stack where it stands, without moving what it holds:
    // its level stays in the tree, so it keeps counting, but nothing matches it any more.
    void keepAsLevel(qsizetype index)
    {
        OpenElement& element = m_open[size_t(index)];
        if (element.formatting) {
            if (const qsizetype entry = indexOfFormatting(element.id); entry >= 0)
                m_formatting.erase(m_formatting.begin() + entry);
        }
        --m_openCount[element.tag];
        ++m_openCount[noTag];
        element.tag = noTag;
        element.space = Space::Html;
        element.formatting = false;
        element.nameLength = 0;
    }

    void eraseOpen(qsizetype index)
    {
        --m_openCount[m_open[size_t(index)].tag];
        m_unsureLevels -= m_open[size_t(index)].unsureLevels;
        m_open.erase(m_open.begin() + index);
    }

    // Dropped elements whose parent closed are closed with it.
    void forgetOrphanedDrops()
    {
        while (m_droppedBegin < m_dropped.size()) {
            const std::uint32_t parent = m_dropped[m_droppedBegin].parentId;
            if (parent == 0 || indexOfOpen(parent) >= 0)
                break;
            --m_droppedCount[m_dropped[m_droppedBegin].tag];
            ++m_droppedBegin;
        }
        if (m_droppedBegin == m_dropped.size()) {
            m_dropped.clear();
            m_droppedBegin = 0;
        }
    }

    bool dropping() const { return m_droppedBegin < m_dropped.size(); }

    // Whether a start tag that opens up to `levels` elements stays; a refused one is cut out,
    // and while anything is cut every further start tag is, until the cut part closes.
    bool admit(const TagToken& tag, int levels)
    {
        if (!dropping() && depth() + levels <= m_maxDepth)
            return true;
        m_cuts.emplace_back(tag.start, tag.end);
        m_dropped.push_back({tag.tag, tag.nameStart, tag.nameLength, m_open.empty() ? 0 : m_open.back().id});
        ++m_droppedCount[tag.tag];
        return false;
    }

    // An end tag that closes a cut element goes too.
    bool closesDropped(const TagToken& tag)
    {
        if (!dropping() || m_droppedCount[tag.tag] == 0)
            return false;
        for (size_t i = m_dropped.size(); i-- > m_droppedBegin;) {
            const DroppedElement& dropped = m_dropped[i];
            if (dropped.tag == tag.tag
                && (tag.tag != GUMBO_TAG_UNKNOWN
                    || (dropped.nameLength == tag.nameLength
                        && sameLetters(m_data + dropped.nameStart, m_data + tag.nameStart, tag.nameLength)))) {
                for (size_t k = i; k < m_dropped.size(); ++k)
                    --m_droppedCount[m_dropped[k].tag];
                m_dropped.resize(i);
                if (m_droppedBegin == m_dropped.size()) {
                    m_dropped.clear();
                    m_droppedBegin = 0;
                }
                m_cuts.emplace_back(tag.start, tag.end);
                return true;
            }
        }
        return false;
    }

    bool closesDroppedFormatting(const TagToken& tag)
    {
        auto dropped = std::find_if(m_droppedFormatting.rbegin(), m_droppedFormatting.rend(),
                                    [&tag](const DroppedFormatting& d) { return d.tag == tag.tag; });
        if (dropped == m_droppedFormatting.rend())
            return false;
        // The end tag belongs to the newest element of its name: kept or left out.
        for (const FormattingEntry& entry : m_formatting) {
            if (entry.id > dropped->id && entry.tag == tag.tag)
                return false;
        }
        for (const OpenElement& element : m_open) {
            if (element.id > dropped->id && isHtml(element, tag.tag))
                return false;
        }
        m_droppedFormatting.erase(std::next(dropped).base());
        m_cuts.emplace_back(tag.start, tag.end);
        return true;
    }

    static int levelsOf(const TagToken& tag)
    {
        switch (tag.tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_PLAINTEXT: return 0;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH: return 3;  // with an implied tbody and tr
        case GUMBO_TAG_TR: return 2;
        case GUMBO_TAG_COL: return 1;  // an implied colgroup
        case GUMBO_TAG_SVG:
        case GUMBO_TAG_MATH: return tag.selfClosing ? 0 : 1;
        default: return voidTags(tag.tag) || rawTextTags(tag.tag) ? 0 : 1;
        }
    }

    // Text between tags: outside tables, select boxes and foreign content the parser first
    // reopens closed formatting elements.
    void characters(qsizetype from, qsizetype to)
    {
        bool any = false;
        bool visible = false;
        for (qsizetype i = from; i < to && !visible; ++i) {
            const char c = m_data[i];
            if (c == '\0')
                continue;
            any = true;
            visible = !isSpace(c);
        }
        if (!any || m_framesetDocument)
            return;
        if (visible) {
            m_framesetOk = false;
            m_headNoscript = false;
            if (m_openCount[GUMBO_TAG_TEMPLATE] == 0)
                m_headPhase = false;
        }
        if (foreignText() || openSelect() >= 0)
            return;
        if (const OpenElement* current = top(); current && current->space == Space::Html) {
            if (current->tag == GUMBO_TAG_TEMPLATE && current->columnsOnly)
                return;
            if (current->tag == GUMBO_TAG_COLGROUP) {
                if (!visible)
                    return;
                popTop();
            }
        }
        if (const OpenElement* current = top(); current && current->space == Space::Html) {
            switch (current->tag) {
            case GUMBO_TAG_TABLE:
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_TFOOT:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TR:
                if (!visible)
                    return;  // white space in a table stays there; other text moves out before it
                break;
            default: break;
            }
        }
        reopenFormatting();
    }

    // Once a frameset replaces the body, the parser reads only framesets, frames and noframes.
    Content framesetStartTag(const TagToken& tag)
    {
        if (tag.tag == GUMBO_TAG_NOFRAMES)
            return Content::RawText;
        if (tag.tag == GUMBO_TAG_FRAMESET && !tag.selfClosing && admit(tag, 1))
            push(tag, tag.tag, Space::Html);
        return Content::Markup;
    }

    // Before the body the parser puts head elements into the head, not on the body's stack;
    // a noscript there holds only a few of them and closes at anything else.
    bool headStartTag(const TagToken& tag)
    {
        const GumboTag t = tag.tag;
        if (m_headNoscript) {
            if (t == GUMBO_TAG_HEAD || t == GUMBO_TAG_NOSCRIPT)
                return true;  // ignored
            if (!(t == GUMBO_TAG_LINK || t == GUMBO_TAG_META || t == GUMBO_TAG_NOFRAMES || t == GUMBO_TAG_STYLE
                  || t == GUMBO_TAG_BASEFONT || t == GUMBO_TAG_BGSOUND))
                m_headNoscript = false;
        }
        if (m_openCount[GUMBO_TAG_TEMPLATE] > 0)
            return false;  // a template's content, whatever it holds
        if (t == GUMBO_TAG_NOSCRIPT && !m_headNoscript) {
            m_headNoscript = true;
            return true;
        }
        if (!headTags(t))
            m_headPhase = false;
        return false;
    }

    Content startTag(const TagToken& tag)
    {
        if (m_framesetDocument)
            return framesetStartTag(tag);
        if (m_headPhase && headStartTag(tag))
            return Content::Markup;
        const bool foreign = foreignStartTag(tag);
        const bool breakout = foreignBreakoutTags(tag.tag) || (tag.tag == GUMBO_TAG_FONT && tag.fontBreakout);
        if (foreign && !breakout) {
            if (!tag.selfClosing && admit(tag, 1))
                push(tag, tag.tag, m_open.back().space);
            return Content::Markup;
        }
        if (tag.tag == GUMBO_TAG_FRAMESET) {
            // A frameset replaces the body only before anything has gone into it. This counts
            // that too late now and then; such framesets are counted apart, in case they nest.
            if (m_framesetOk) {
                popTo(0);
                m_framesetDocument = true;
                return framesetStartTag(tag);
            }
            if (!tag.selfClosing && admit(tag, 1 + m_unsureFramesets))
                ++m_unsureFramesets;
            return Content::Markup;
        }
        if (!framesetKeepsOk(tag.tag))
            m_framesetOk = false;
        const bool adopts = m_adoptions >= maxAdoptions
            && ((tag.tag == GUMBO_TAG_A && lastFormatting(GUMBO_TAG_A) >= 0)
                || (tag.tag == GUMBO_TAG_NOBR && findInScope(GUMBO_TAG_NOBR, Scope::Default) >= 0));
        // (a new link or nobr closes the open one first, which may take the steps above)
        if (!dropping() && formattingTags(tag.tag) && openSelect() < 0 && (adopts || tooMuchFormatting(tag))) {
            m_cuts.emplace_back(tag.start, tag.end);
            m_droppedFormatting.push_back({++m_nextId, tag.tag});
            return Content::Markup;
        }
        const int levels = levelsOf(tag);
        if (levels > 0 && !admit(tag, levels))
            return Content::Markup;
        if (foreign) {
            while (!m_open.empty() && m_open.back().space != Space::Html && !isHtmlIntegrationPoint(m_open.back())
                   && !isMathTextIntegrationPoint(m_open.back()))
                popElement();
            forgetOrphanedDrops();
        }
        return htmlStartTag(tag);
    }

    void closeParagraph()
    {
        const qsizetype p = findInScope(GUMBO_TAG_P, Scope::Button);
        if (p >= 0)
            popTo(p);
    }

    // li closes an open li, dd and dt an open dd or dt, unless a special element stands between.
    template <typename Match>
    void closeListItem(Match match)
    {
        for (qsizetype i = topIndex(); i >= 0; --i) {
            const OpenElement& element = m_open[size_t(i)];
            if (element.space == Space::Html && match(element.tag)) {
                popTo(i);
                return;
            }
            if (isSpecial(element)
                && !(element.space == Space::Html
                     && (element.tag == GUMBO_TAG_ADDRESS || element.tag == GUMBO_TAG_DIV || element.tag == GUMBO_TAG_P)))
                return;
        }
    }

    // Any other end tag closes the nearest element of its name unless a special one is nearer.
    // The parser matches HTML elements by tag alone: an unknown name closes any unknown element.
    void closeNearest(const TagToken& tag)
    {
        for (qsizetype i = topIndex(); i >= 0; --i) {
            const OpenElement& element = m_open[size_t(i)];
            if (element.space == Space::Html && element.tag == tag.tag) {
                popTo(i);
                return;
            }
            if (isSpecial(element))
                return;
        }
    }

    // What the parser does at a formatting element's end tag: the element closes with what
    // stands on it, and blocks inside it move out, taking copies of it along.
    void adoptionAgency(const TagToken& tag)
    {
        const GumboTag subject = tag.tag;
        for (int outer = 0; outer < 8; ++outer) {
            const qsizetype entryIndex = lastFormatting(subject);
            if (entryIndex < 0) {
                // This parser ignores the end tag when a marker comes first, and treats it as any
                // other end tag when the list holds no such element at all.
                if (outer == 0 && !markerBefore(subject))
                    closeNearest(tag);
                return;
            }
            const FormattingEntry entry = m_formatting[size_t(entryIndex)];
            const qsizetype index = entry.onStack ? indexOfOpen(entry.id) : -1;
            if (index < 0) {
                removeFormattingEntry(entryIndex);
                return;
            }
            if (!inScope(index))
                return;
            qsizetype furthest = -1;
            for (qsizetype i = index + 1; i <= topIndex(); ++i) {
                if (isSpecial(m_open[size_t(i)])) {
                    furthest = i;
                    break;
                }
            }
            if (furthest < 0) {
                removeFormattingEntry(entryIndex);
                popTo(index);
                return;
            }
            if (furthest - index - 1 > 3) {
                keepLevelsAroundBlock(tag, entryIndex, index, furthest);
                return;
            }
            // The block moves up beside the formatting element, keeping the formatting elements
            // between them (as copies) and dropping the plain ones; a copy of the formatting
            // element goes into the block, and the next round closes it.
            std::uint32_t bookmarkAfter = 0;  // 0: where the formatting element's entry is
            for (qsizetype node = furthest - 1; node > index; --node) {
                OpenElement& element = m_open[size_t(node)];
                const qsizetype nodeEntry = element.formatting ? indexOfFormatting(element.id) : -1;
                if (nodeEntry < 0) {
                    eraseOpen(node);
                    --furthest;
                    continue;
                }
                element.id = ++m_nextId;
                m_formatting[size_t(nodeEntry)].id = element.id;
                if (bookmarkAfter == 0)
                    bookmarkAfter = element.id;
            }
            OpenElement copy = m_open[size_t(index)];  // takes over its unsure levels too
            copy.id = ++m_nextId;
            copy.formatting = true;
            const qsizetype oldEntry = indexOfFormatting(entry.id);
            m_formatting.erase(m_formatting.begin() + oldEntry);
            const qsizetype insertAt = bookmarkAfter != 0 ? indexOfFormatting(bookmarkAfter) + 1 : oldEntry;
            m_formatting.insert(m_formatting.begin() + insertAt, FormattingEntry{copy.id, subject, entry.key, true});
            m_open.erase(m_open.begin() + index);
            --furthest;
            m_open.insert(m_open.begin() + furthest + 1, copy);
        }
    }

    // Where many elements stand between the formatting element and the block, this parser does
    // not nest things as the standard steps say; no level is given up then. The formatting
    // element and the plain elements around the block stay as levels that nothing matches any
    // more, until what stands on them closes. Past maxAdoptions such tags are left out.
    void keepLevelsAroundBlock(const TagToken& tag, qsizetype entryIndex, qsizetype index, qsizetype furthest)
    {
        if (m_adoptions >= maxAdoptions) {
            if (tag.isEnd)
                m_cuts.emplace_back(tag.start, tag.end);  // the formatting element stays open
            return;
        }
        ++m_adoptions;
        removeFormattingEntry(entryIndex);
        keepAsLevel(index);
        for (qsizetype i = index + 1; i <= topIndex(); ++i) {
            const OpenElement& element = m_open[size_t(i)];
            if (i != furthest && !element.formatting && !(i > furthest && isSpecial(element)))
                keepAsLevel(i);
        }
        popTo(qsizetype(m_open.size()));
    }

    // Finds where table parts go, closing cells, rows and sections as the parser does.
    void tablePartStartTag(const TagToken& tag)
    {
        const GumboTag t = tag.tag;
        const bool cell = t == GUMBO_TAG_TD || t == GUMBO_TAG_TH;
        for (;;) {
            qsizetype i = topIndex();
            while (i >= 0 && !(m_open[size_t(i)].space == Space::Html && tableContextTags(m_open[size_t(i)].tag)))
                --i;
            if (i < 0)
                return;  // outside tables the parser ignores table parts
            switch (m_open[size_t(i)].tag) {
            case GUMBO_TAG_TEMPLATE: {
                // Table parts make a template's content only when they begin it, and then only
                // the parts that fit where the first one stands.
                const OpenElement& templateElement = m_open[size_t(i)];
                if (!templateElement.tableContent)
                    return;
                const GumboTag first = templateElement.firstPart;
                const bool rows = first == GUMBO_TAG_TR;
                const bool cells = first == GUMBO_TAG_TD || first == GUMBO_TAG_TH;
                if (cells) {
                    if (cell)
                        push(tag, t, Space::Html);
                    return;
                }
                if (rows) {
                    if (cell)
                        pushImplied(GUMBO_TAG_TR);
                    if (cell || t == GUMBO_TAG_TR)
                        push(tag, t, Space::Html);
                    return;
                }
                popTo(i + 1);
                if (t == GUMBO_TAG_COL) {
                    pushImplied(GUMBO_TAG_COLGROUP);
                    return;
                }
                if (t == GUMBO_TAG_TR || cell)
                    pushImplied(GUMBO_TAG_TBODY);
                if (cell)
                    pushImplied(GUMBO_TAG_TR);
                push(tag, t, Space::Html);
                return;
            }
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
            case GUMBO_TAG_CAPTION:
                popTo(i);
                clearFormattingToMarker();
                continue;
            case GUMBO_TAG_TR:
                if (cell) {
                    popTo(i + 1);
                    push(tag, t, Space::Html);
                    return;
                }
                popTo(i);
                continue;
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TFOOT:
                if (t == GUMBO_TAG_TR || cell) {
                    popTo(i + 1);
                    if (cell)
                        pushImplied(GUMBO_TAG_TR);
                    push(tag, t, Space::Html);
                    return;
                }
                popTo(i);
                continue;
            case GUMBO_TAG_COLGROUP:
                if (t == GUMBO_TAG_COL)
                    return;
                popTo(i);
                continue;
            default:  // table
                popTo(i + 1);
                if (t == GUMBO_TAG_COL) {
                    pushImplied(GUMBO_TAG_COLGROUP);
                    return;
                }
                if (t == GUMBO_TAG_TR || cell)
                    pushImplied(GUMBO_TAG_TBODY);
                if (cell)
                    pushImplied(GUMBO_TAG_TR);
                push(tag, t, Space::Html);
                return;
            }
        }
    }

    // A table directly in a table (not in a cell or caption) closes the first one.
    void tableStartTag(const TagToken& tag)
    {
        for (;;) {
            qsizetype i = topIndex();
            while (i >= 0 && !(m_open[size_t(i)].space == Space::Html && tableContextTags(m_open[size_t(i)].tag)))
                --i;
            if (i < 0)
                break;
            const GumboTag context = m_open[size_t(i)].tag;
            if (context == GUMBO_TAG_TEMPLATE && m_open[size_t(i)].tableContent)
                return;  // a template read as table parts holds no table
            if (context == GUMBO_TAG_TD || context == GUMBO_TAG_TH || context == GUMBO_TAG_CAPTION
                || context == GUMBO_TAG_TEMPLATE)
                break;
            while (i >= 0 && !isHtml(m_open[size_t(i)], GUMBO_TAG_TABLE) && !isHtml(m_open[size_t(i)], GUMBO_TAG_TEMPLATE))
                --i;
            if (i < 0)
                break;
            if (isHtml(m_open[size_t(i)], GUMBO_TAG_TEMPLATE))
                return;  // among table parts in a template this parser ignores a table
            popTo(i);
        }
        push(tag, GUMBO_TAG_TABLE, Space::Html);
    }

    Content htmlStartTag(const TagToken& tag)
    {
        const GumboTag t = tag.tag;
        if (!m_open.empty() && isHtml(m_open.back(), GUMBO_TAG_TEMPLATE)) {
            // The first start tag in a template decides how its content is read; after a col
            // only further cols and templates count.
            OpenElement& templateElement = m_open.back();
            // Head elements in a template leave that choice to the next tag.
            const bool headElement = t == GUMBO_TAG_BASE || t == GUMBO_TAG_BASEFONT || t == GUMBO_TAG_BGSOUND
                || t == GUMBO_TAG_LINK || t == GUMBO_TAG_META || t == GUMBO_TAG_NOFRAMES || t == GUMBO_TAG_SCRIPT
                || t == GUMBO_TAG_STYLE || t == GUMBO_TAG_TEMPLATE || t == GUMBO_TAG_TITLE;
            if (!templateElement.contentStarted && !headElement) {
                templateElement.contentStarted = true;
                templateElement.columnsOnly = t == GUMBO_TAG_COL;
                templateElement.tableContent = tablePartTags(t);
                templateElement.firstPart = t;
            }
            if (templateElement.columnsOnly && t != GUMBO_TAG_COL && t != GUMBO_TAG_TEMPLATE)
                return Content::Markup;
        }
        if (const qsizetype select = openSelect(); select >= 0) {
            switch (t) {
            case GUMBO_TAG_OPTION:
                if (topIs(GUMBO_TAG_OPTION))
                    popTop();
                push(tag, t, Space::Html);
                return Content::Markup;
            case GUMBO_TAG_OPTGROUP:
                if (topIs(GUMBO_TAG_OPTION))
                    popTop();
                if (topIs(GUMBO_TAG_OPTGROUP))
                    popTop();
                push(tag, t, Space::Html);
                return Content::Markup;
            case GUMBO_TAG_SELECT: popTo(select); return Content::Markup;
            case GUMBO_TAG_INPUT:
            case GUMBO_TAG_KEYGEN:
            case GUMBO_TAG_TEXTAREA: popTo(select); break;
            case GUMBO_TAG_CAPTION:
            case GUMBO_TAG_TABLE:
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_TFOOT:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TR:
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                // Table parts end a select box in a table; elsewhere they are ignored.
                if (!inTable(select))
                    return Content::Markup;
                popTo(select);
                break;
            case GUMBO_TAG_SCRIPT: return Content::RawText;
            case GUMBO_TAG_TEMPLATE: push(tag, t, Space::Html); return Content::Markup;
            default: return Content::Markup;  // ignored in a select box
            }
        }
        if (tablePartTags(t)) {
            tablePartStartTag(tag);
            return Content::Markup;
        }
        switch (t) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_BODY: return Content::Markup;
        case GUMBO_TAG_SVG:
        case GUMBO_TAG_MATH:
            reopenFormatting();
            if (!tag.selfClosing)
                push(tag, t, t == GUMBO_TAG_SVG ? Space::Svg : Space::MathMl);
            return Content::Markup;
        case GUMBO_TAG_TABLE: tableStartTag(tag); return Content::Markup;
        case GUMBO_TAG_A:
            if (const qsizetype open = lastFormatting(GUMBO_TAG_A); open >= 0) {
                // An open link closes first; whatever the adoption leaves of it goes too.
                const std::uint32_t id = m_formatting[size_t(open)].id;
                adoptionAgency(tag);
                if (const qsizetype entry = indexOfFormatting(id); entry >= 0)
                    removeFormattingEntry(entry);
                if (const qsizetype index = indexOfOpen(id); index >= 0) {
                    keepAsLevel(index);
                    popTo(qsizetype(m_open.size()));
                }
            }
            reopenFormatting();
            pushFormatting(tag);
            return Content::Markup;
        case GUMBO_TAG_NOBR:
            reopenFormatting();
            if (findInScope(GUMBO_TAG_NOBR, Scope::Default) >= 0) {
                adoptionAgency(tag);
                reopenFormatting();
            }
            pushFormatting(tag);
            return Content::Markup;
        case GUMBO_TAG_BUTTON:
            if (const qsizetype button = findInScope(GUMBO_TAG_BUTTON, Scope::Default); button >= 0)
                popTo(button);
            reopenFormatting();
            push(tag, t, Space::Html);
            return Content::Markup;
        case GUMBO_TAG_LI:
            closeListItem([](GumboTag open) { return open == GUMBO_TAG_LI; });
            closeParagraph();
            push(tag, t, Space::Html);
            return Content::Markup;
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DT:
            closeListItem([](GumboTag open) { return open == GUMBO_TAG_DD || open == GUMBO_TAG_DT; });
            closeParagraph();
            push(tag, t, Space::Html);
            return Content::Markup;
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_OPTGROUP:
            if (topIs(GUMBO_TAG_OPTION))
                popTop();
            reopenFormatting();
            push(tag, t, Space::Html);
            return Content::Markup;
        case GUMBO_TAG_RB:
        case GUMBO_TAG_RTC:
        case GUMBO_TAG_RP:
        case GUMBO_TAG_RT:
            if (findInScope(GUMBO_TAG_RUBY, Scope::Default) >= 0) {
                const bool keepRtc = t == GUMBO_TAG_RP || t == GUMBO_TAG_RT;
                while (!m_open.empty() && m_open.back().space == Space::Html && impliedEndTags(m_open.back().tag)
                       && !(keepRtc && m_open.back().tag == GUMBO_TAG_RTC))
                    popTop();
            }
            push(tag, t, Space::Html);
            return Content::Markup;
        case GUMBO_TAG_PLAINTEXT: closeParagraph(); return Content::TextToEnd;
        case GUMBO_TAG_FORM: {
            // One form at a time (outside templates): the parser ignores a form in a form.
            const bool inTemplate = m_openCount[GUMBO_TAG_TEMPLATE] > 0;
            if (m_formId != 0 && !inTemplate)
                return Content::Markup;
            const OpenElement* current = top();
            const bool tableMode = current && current->space == Space::Html
                && (current->tag == GUMBO_TAG_TABLE || current->tag == GUMBO_TAG_TBODY || current->tag == GUMBO_TAG_TFOOT
                    || current->tag == GUMBO_TAG_THEAD || current->tag == GUMBO_TAG_TR);
            if (tableMode) {
                if (!inTemplate)
                    m_formId = ++m_nextId;  // in a table a form holds nothing
                return Content::Markup;
            }
            closeParagraph();
            push(tag, t, Space::Html);
            if (!inTemplate)
                m_formId = m_open.back().id;
            return Content::Markup;
        }
        default: break;
        }
        if (paragraphClosingTags(t))
            closeParagraph();
        if (headingTags(t) && !m_open.empty() && m_open.back().space == Space::Html && headingTags(m_open.back().tag))
            popTop();
        if (!nonReopeningTags(t))
            reopenFormatting();
        if (formattingTags(t)) {
            pushFormatting(tag);
            return Content::Markup;
        }
        if (voidTags(t))
            return Content::Markup;
        if (rawTextTags(t))
            return Content::RawText;
        push(tag, t, Space::Html);
        return Content::Markup;
    }

    void endTag(const TagToken& tag)
    {
        if (closesDropped(tag))
            return;
        if (m_framesetDocument) {
            if (tag.tag == GUMBO_TAG_FRAMESET && topIs(GUMBO_TAG_FRAMESET))
                popTop();
            return;
        }
        if (tag.tag == GUMBO_TAG_FRAMESET && m_unsureFramesets > 0)
            --m_unsureFramesets;
        if (m_headPhase) {
            const GumboTag t = tag.tag;
            if (m_headNoscript && t == GUMBO_TAG_NOSCRIPT) {
                m_headNoscript = false;
                return;
            }
            if (t == GUMBO_TAG_BODY || t == GUMBO_TAG_HTML || t == GUMBO_TAG_BR) {
                m_headNoscript = false;
                m_headPhase = false;
            } else if (t != GUMBO_TAG_TEMPLATE && m_openCount[GUMBO_TAG_TEMPLATE] == 0) {
                return;  // the head ignores other end tags
            }
        }
        if (formattingTags(tag.tag) && closesDroppedFormatting(tag))
            return;
        if (!m_open.empty() && m_open.back().space != Space::Html) {
            // A foreign end tag closes the nearest foreign element of its name; an HTML element
            // on the way hands it to the HTML rules.
            qsizetype i = topIndex();
            for (; i >= 0 && m_open[size_t(i)].space != Space::Html; --i) {
                const OpenElement& element = m_open[size_t(i)];
                if (element.nameLength == tag.nameLength
                    && sameLetters(m_data + element.nameStart, m_data + tag.nameStart, tag.nameLength)) {
                    popTo(i);
                    return;
                }
            }
            if (i < 0)
                return;
        }
        htmlEndTag(tag);
    }

    void htmlEndTag(const TagToken& tag)
    {
        const GumboTag t = tag.tag;
        if (const qsizetype select = openSelect(); select >= 0) {
            switch (t) {
            case GUMBO_TAG_OPTGROUP:
                if (topIs(GUMBO_TAG_OPTION) && m_open.size() > 1 && isHtml(m_open[m_open.size() - 2], GUMBO_TAG_OPTGROUP))
                    popTop();
                if (topIs(GUMBO_TAG_OPTGROUP))
                    popTop();
                return;
            case GUMBO_TAG_OPTION:
                if (topIs(GUMBO_TAG_OPTION))
                    popTop();
                return;
            case GUMBO_TAG_SELECT: popTo(select); return;
            case GUMBO_TAG_CAPTION:
            case GUMBO_TAG_TABLE:
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_TFOOT:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TR:
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                if (!inTable(select) || findInScope(t, Scope::Table) < 0)
                    return;
                popTo(select);
                break;
            case GUMBO_TAG_TEMPLATE: break;
            default: return;  // ignored in a select box
            }
        }
        switch (t) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_BODY: return;
        case GUMBO_TAG_BR: reopenFormatting(); return;  // read as <br>
        case GUMBO_TAG_P: closeParagraph(); return;
        case GUMBO_TAG_LI:
            if (const qsizetype li = findInScope(GUMBO_TAG_LI, Scope::ListItem); li >= 0)
                popTo(li);
            return;
        case GUMBO_TAG_FORM:
            // This parser closes only the form that new controls belong to, also in templates.
            if (const std::uint32_t form = std::exchange(m_formId, 0); form != 0) {
                const qsizetype index = indexOfOpen(form);
                if (index >= 0 && inScope(index)) {
                    keepAsLevel(index);
                    popTo(qsizetype(m_open.size()));
                }
            }
            return;
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_CAPTION:
            if (const qsizetype part = findInScope(t, Scope::Table); part >= 0) {
                // Closing the open cell or caption on the way clears the list back to its marker.
                bool closesCell = false;
                for (qsizetype i = part; i <= topIndex(); ++i) {
                    const OpenElement& element = m_open[size_t(i)];
                    closesCell = closesCell
                        || (element.space == Space::Html
                            && (element.tag == GUMBO_TAG_TD || element.tag == GUMBO_TAG_TH
                                || element.tag == GUMBO_TAG_CAPTION));
                }
                popTo(part);
                if (closesCell)
                    clearFormattingToMarker();
            }
            return;
        case GUMBO_TAG_COLGROUP:
            if (topIs(t))
                popTop();
            return;
        case GUMBO_TAG_TEMPLATE:
            for (qsizetype i = topIndex(); i >= 0; --i) {
                if (isHtml(m_open[size_t(i)], t)) {
                    popTo(i);
                    clearFormattingToMarker();
                    return;
                }
            }
            return;
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_MARQUEE:
        case GUMBO_TAG_OBJECT:
            // This parser looks for these in table scope, past other applets, marquees and objects.
            if (const qsizetype block = findInScope(t, Scope::Table); block >= 0) {
                popTo(block);
                clearFormattingToMarker();
            }
            return;
        default: break;
        }
        if (headingTags(t)) {
            if (const qsizetype heading = findInScope(headingTags, Scope::Default); heading >= 0)
                popTo(heading);
            return;
        }
        if (blockEndTags(t)) {
            if (const qsizetype block = findInScope(t, Scope::Default); block >= 0)
                popTo(block);
            return;
        }
        if (formattingTags(t)) {
            adoptionAgency(tag);
            return;
        }
        closeNearest(tag);
    }

    const char* m_data;
    qsizetype m_size;
    int m_maxDepth;
    std::vector<OpenElement> m_open;
    std::array<int, GUMBO_TAG_LAST + 1> m_openCount{};
    std::vector<FormattingEntry> m_formatting;
    qsizetype m_closedFormatting = 0;  // entries whose element is closed: the parser reopens them
    qsizetype m_unsureLevels = 0;
    std::uint32_t m_nextId = 0;
    std::vector<DroppedElement> m_dropped;
    size_t m_droppedBegin = 0;
    std::array<int, GUMBO_TAG_LAST + 1> m_droppedCount{};
    std::vector<DroppedFormatting> m_droppedFormatting;
    std::vector<std::pair<qsizetype, qsizetype>> m_cuts;
    std::uint32_t m_formId = 0;  // the form that new controls belong to
    int m_adoptions = 0;
    bool m_framesetOk = true;  // nothing has gone into the body yet
    bool m_framesetDocument = false;
    int m_unsureFramesets = 0;
    bool m_headPhase = true;  // the body has not begun
    bool m_headNoscript = false;
};

}  // namespace nestingscan
}  // namespace

QByteArray NestingScanner::bound(const QByteArray& html, int maxDepth, bool fragment)
{
    nestingscan::Scanner scanner(html, maxDepth, fragment);
    scanner.run();
    const auto& cuts = scanner.cuts();
    if (cuts.empty())
        return html;
    QByteArray bounded;
    bounded.reserve(html.size());
    qsizetype from = 0;
    for (const auto& [start, end] : cuts) {
        bounded.append(html.constData() + from, start - from);
        from = end;
    }
    bounded.append(html.constData() + from, html.size() - from);
    return bounded;
}

}  // namespace zorv::html
