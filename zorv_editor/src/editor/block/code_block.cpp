/*
 * Lays out, paints and edits one block of source code, and keeps the tables of language keys and
 * highlight colours it draws on. The block's code string is the single source: layout turns it
 * into wrapped, coloured lines, and the painting, caret and hit-test methods read those lines
 * back. Offsets are UTF-16 units and mean the same place in the code, the highlight ranges and the
 * laid-out text. An edit changes the string and sets needLayout, so layout has to run before
 * positions are asked for again. Copying and deleting the block go through the controller.
 */
#include "zorv_editor/editor/block/code_block.h"

#include "zorv_editor/copy_service.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/edit_context.h"
#include "zorv_editor/editor/zorv_edit_controller.h"

#include "zorv_richtext/highlight/code_highlighter.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include "zorvline_shared/log_util.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zorv::editor {
namespace {

namespace hl = zorv::richtext::highlight;

// Keys a code block may carry, in the order codeLanguages lists them. A key here does not promise
// a grammar; that is looked up when the table is built.
const char *const kBuiltinLanguages[] = {
    "abnf", "accesslog", "actionscript", "ada", "angelscript", "apache", "applescript", "arcade", "arduino", "armasm",
    "asciidoc", "aspectj", "autohotkey", "autoit", "avrasm", "awk", "axapta", "bash", "basic", "bnf", "brainfuck", "c",
    "cal", "capnproto", "ceylon", "clean", "clojure-repl", "clojure", "cmake", "coffeescript", "coq", "cos", "cpp",
    "crmsh", "crystal", "cs", "csp", "css", "d", "dart", "delphi", "diff", "django", "dns", "dockerfile", "dos",
    "dsconfig", "dts", "dust", "ebnf", "elixir", "elm", "erb", "erlang-repl", "erlang", "excel", "fix", "flix",
    "fortran", "fsharp", "gams", "gauss", "gcode", "gherkin", "glsl", "gml", "go", "golo", "gradle", "groovy", "haml",
    "handlebars", "haskell", "haxe", "hsp", "htmlbars", "http", "hy", "inform7", "ini", "irpf90", "isbl", "java",
    "javascript", "jboss-cli", "js", "json", "julia-repl", "julia", "kotlin", "lasso", "ldif", "leaf", "less", "lisp",
    "livecodeserver", "livescript", "llvm", "lsl", "lua", "makefile", "markdown", "mathematica", "matlab", "maxima",
    "mel", "mercury", "mipsasm", "mizar", "mojolicious", "monkey", "moonscript", "n1ql", "nginx", "nimrod", "nix",
    "nsis", "objectivec", "ocaml", "openscad", "oxygene", "parser3", "perl", "pf", "pgsql", "php", "plaintext", "pony",
    "powershell", "processing", "profile", "prolog", "properties", "protobuf", "puppet", "purebasic", "python", "q",
    "qml", "r", "reasonml", "rib", "roboconf", "routeros", "rsl", "ruby", "ruleslanguage", "rust", "sas", "scala",
    "scheme", "scilab", "scss", "shell", "smali", "smalltalk", "sml", "sqf", "sql", "stan", "stata", "step21", "stylus",
    "subunit", "swift", "taggerscript", "tap", "tcl", "tex", "thrift", "tp", "twig", "typescript", "vala", "vbnet",
    "vbscript-html", "vbscript", "verilog", "vhdl", "vim", "x86asm", "xl", "xml", "xquery", "yaml", "zephir"};
const char *const kCommunityLanguages[] = {"vue", "graphql", "gn", "solidity"};

// Highlight colours by scope part, in the dark and light palettes of the code themes.
struct CodePalette {
    QColor base;
    // Keyed by a single scope part, so a scope of several words has to be split before the lookup.
    QHash<QString, QColor> scopes;
};

// Both palettes are built on the first call and live until the program ends, so the returned
// reference may be kept.
const CodePalette &codePalette(bool dark) {
    auto make = [](QColor base, std::initializer_list<std::pair<const char *, QRgb>> colours) {
        CodePalette p{base, {}};
        // The colours are written without an alpha byte; QColor::fromRgb ignores alpha and makes
        // them opaque.
        for (const auto &[scope, rgb] : colours)
            p.scopes.insert(QString::fromLatin1(scope), QColor::fromRgb(rgb));
        return p;
    };
    static const CodePalette darkPalette = make(QColor(0xab, 0xb2, 0xbf),
        {{"comment", 0x5c6370}, {"quote", 0x5c6370}, {"keyword", 0xc678dd}, {"selector-tag", 0xc678dd},
         {"literal", 0x56b6c2}, {"string", 0x98c379}, {"regexp", 0x98c379}, {"addition", 0x98c379},
         {"number", 0xd19a66}, {"attr", 0xd19a66}, {"variable", 0xd19a66}, {"built_in", 0xe6c07b},
         {"type", 0xe6c07b}, {"class", 0xe6c07b}, {"title", 0x61aeef}, {"function", 0x61aeef}, {"tag", 0xe06c75},
         {"name", 0xe06c75}, {"section", 0xe06c75}, {"deletion", 0xe06c75}, {"meta", 0x61aeef}, {"symbol", 0x61aeef},
         {"bullet", 0x61aeef}, {"link", 0x61aeef}});
    static const CodePalette lightPalette = make(QColor(0x38, 0x3a, 0x42),
        {{"comment", 0xa0a1a7}, {"quote", 0xa0a1a7}, {"keyword", 0xa626a4}, {"selector-tag", 0xa626a4},
         {"literal", 0x0184bb}, {"string", 0x50a14f}, {"regexp", 0x50a14f}, {"addition", 0x50a14f},
         {"number", 0x986801}, {"attr", 0x986801}, {"variable", 0x986801}, {"built_in", 0xc18401},
         {"type", 0xc18401}, {"class", 0xc18401}, {"title", 0x4078f2}, {"function", 0x4078f2}, {"tag", 0xe45649},
         {"name", 0xe45649}, {"section", 0xe45649}, {"deletion", 0xe45649}, {"meta", 0x4078f2}, {"symbol", 0x4078f2},
         {"bullet", 0x4078f2}, {"link", 0x4078f2}});
    return dark ? darkPalette : lightPalette;
}

// The first part with a colour wins, reading from the left: "class title" takes the colour of
// "class". An empty scope or one with no known part gives nothing, and the caller falls back to
// the inherited colour.
std::optional<QColor> colourOfScope(const CodePalette &palette, const QString &scope) {
    if (scope.isEmpty())
        return std::nullopt;
    for (const QString &part : scope.split(u' ')) {
        const auto found = palette.scopes.constFind(part);
        if (found != palette.scopes.constEnd())
            return *found;
    }
    return std::nullopt;
}

// Walks the tree depth first, a node's own text before its children. The offset is shared by
// reference through the whole walk, while the colour goes down by value, so a child's colour does
// not leak to its siblings. A keyword node "int" followed by an uncoloured " x" gives one range,
// start 0 and length 3, and leaves the offset at 5.
void appendFormats(const hl::HighlightNodes &nodes, const CodePalette &palette, std::optional<QColor> inherited, int &offset,
                   QList<QTextLayout::FormatRange> &formats) {
    for (const hl::HighlightNode &node : nodes) {
        std::optional<QColor> colour = colourOfScope(palette, node.scope);
        if (!colour)
            colour = inherited;
        if (!node.text.isEmpty()) {
            if (colour) {
                QTextLayout::FormatRange range;
                range.start = offset;
                range.length = int(node.text.size());
                range.format.setForeground(*colour);
                formats.append(range);
            }
            // Moves on for uncoloured text too; otherwise each later range would sit too far left.
            offset += int(node.text.size());
        }
        appendFormats(node.children, palette, colour, offset, formats);
    }
}

QFont codeFont(double pixelSize) {
    // The first of these that is installed, when it is fixed-pitch; otherwise the program's own.
    QFont font = richtext::asFixedPitch(
        QFont(), {QStringLiteral("Consolas"), QStringLiteral("mononoki"), QStringLiteral("Liberation Mono"),
                  QStringLiteral("微软雅黑"), QStringLiteral("Menlo"), QStringLiteral("Courier"), QStringLiteral("monospace"),
                  QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Apple Color Emoji"), QStringLiteral("Segoe UI Emoji"),
                  QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Symbol"), QStringLiteral("Android Emoji"),
                  QStringLiteral("EmojiSymbols")});
    // Qt takes only pixel sizes above zero, so 13.6 becomes 14 and 0.3, which rounds to 0, becomes
    // 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return font;
}

// The top byte is the alpha: 0x66 is 102 of 255, so about 40 percent of the colour covers the
// background.
constexpr QRgb kSelectionColour = 0x66448AFF;

} // namespace

// Pairs of language key and grammar name, built once on the first call. A grammar registered after
// that call is not seen here.
const std::vector<std::pair<QString, QString>> &codeLanguages() {
    static const std::vector<std::pair<QString, QString>> table = [] {
        const hl::CodeHighlighter &highlighter = hl::CodeHighlighter::shared();
        std::vector<std::pair<QString, QString>> out;
        auto add = [&](const char *name) {
            const QString key = QString::fromLatin1(name);
            QString grammar = key;
            // Two keys borrow the grammar of another name; the key itself stays as the block
            // stores it.
            if (key == QLatin1String("js"))
                grammar = QStringLiteral("javascript");
            else if (key == QLatin1String("c"))
                grammar = QStringLiteral("cpp");
            // A key without a registered grammar stays in the table with an empty one: it is still
            // a valid language, but its code is drawn without highlighting.
            out.emplace_back(key, highlighter.isRegistered(grammar) ? grammar : QString());
        };
        for (const char *name : kBuiltinLanguages)
            add(name);
        for (const char *name : kCommunityLanguages)
            add(name);
        return out;
    }();
    return table;
}

// True also for keys that have no grammar. The comparison is case-sensitive, so "cpp" matches and
// "CPP" does not.
bool isCodeLanguage(const QString &key) {
    const auto &table = codeLanguages();
    return std::any_of(table.begin(), table.end(), [&](const auto &entry) { return entry.first == key; });
}

// Empty for an unknown key and for a known key without a grammar; layout treats both as plain
// text.
QString codeLanguageGrammar(const QString &key) {
    for (const auto &[name, grammar] : codeLanguages())
        if (name == key)
            return grammar;
    return QString();
}

QColor systemColor(bool dark, const QString &name) {
    // Each pair holds the dark theme's colour first and the light theme's second. The QRgb
    // constructor drops alpha, so the translucent entries are given as four components: 26 of 255
    // is about 10 percent black.
    static const QHash<QString, std::pair<QColor, QColor>> colours = {
        {QStringLiteral("winNavColor"), {QColor(0xFFFAFAFAu), QColor(0xFFFAFAFAu)}},
        {QStringLiteral("closeImageButtonColor"), {QColor(0xFF9E9E9Eu), QColor(0xFF9E9E9Eu)}},
        {QStringLiteral("shadowBoxColor"), {QColor(0xFF424242u), QColor(0xFF9E9E9Eu)}},
        {QStringLiteral("dialogBackgroundColor"), {QColor(0, 0, 0, 26), QColor(0, 0, 0, 51)}},
        {QStringLiteral("buttonIconColor"), {QColor(0xFF9E9E9Eu), QColor(0xFF9E9E9Eu)}},
        {QStringLiteral("textLengthColor"), {QColor(0xFF9E9E9Eu), QColor(0xFF9E9E9Eu)}},
        {QStringLiteral("borderColor"), {QColor(0xFF9E9E9Eu), QColor(0xFFEEEEEEu)}},
        {QStringLiteral("textColor"), {QColor(Qt::white), QColor(Qt::black)}},
        {QStringLiteral("hintColor"), {QColor(255, 255, 255, 153), QColor(0, 0, 0, 153)}},
    };
    // An unknown name does not fail: it gives black in the dark theme and white in the light one.
    const auto found = colours.constFind(name);
    if (found == colours.constEnd())
        return dark ? QColor(Qt::black) : QColor(Qt::white);
    return dark ? found->first : found->second;
}

QColor systemColor(const ViewContext &context, const QString &name) { return systemColor(context.theme.isDark, name); }

CodeBlock::CodeBlock(ZorvEditController *controller, ZovCodeElement element) : ZorvBlock(controller), element_(std::move(element)) {}

CodeBlock::~CodeBlock() = default;

// Takes over a new version of the element without replacing the block. A null element or one of
// another kind returns false and leaves the block as it was.
bool CodeBlock::updateElement(std::unique_ptr<ZovElement> &element) {
    if (!element || element->kind() != ElementKind::code)
        return false;
    // The kind test above is what makes this cast valid. The element is copied, and the caller's
    // pointer stays filled.
    element_ = static_cast<ZovCodeElement &>(*element);
    needLayout = true;
    return true;
}

// The object's address in hex keeps the key distinct among living blocks. It holds for this
// object's lifetime, so it must not be stored as a lasting id.
QString CodeBlock::languageKey() const { return languageKeyPrefix + QString::number(quintptr(this), 16); }

QString CodeBlock::actionsKey() const { return actionsKeyPrefix + QString::number(quintptr(this), 16); }

int CodeBlock::lineCount() const { return layout_ ? layout_->lineCount() : 0; }

// Rebuilds the lines only when needLayout is set, the width differs or there is no layout yet. The
// theme and the code are not compared, so whoever changes them has to set needLayout.
void CodeBlock::layout(const QSizeF &size) {
    if (!needLayout && width == size.width() && layout_)
        return;
    needLayout = false;
    const EditTheme &theme = controller->viewContext.theme;
    // Line feeds break lines in QTextLayout as line separators; one unit each, so offsets stay.
    QString text = element_.code;
    text.replace(u'\n', QChar::LineSeparator);
    text.replace(u'\r', QChar::LineSeparator);
    QList<QTextLayout::FormatRange> formats;
    const CodePalette &palette = codePalette(theme.isDark);
    const QString grammar = codeLanguageGrammar(element_.language);
    if (!grammar.isEmpty()) {
        // The highlighter gets the original code with its real line feeds. Its offsets still fit
        // the text drawn, because the replacements above keep the length.
        if (const auto nodes = hl::CodeHighlighter::shared().parse(element_.code, grammar)) {
            int offset = 0;
            appendFormats(*nodes, palette, std::nullopt, offset, formats);
        }
    }
    layout_ = std::make_unique<QTextLayout>(text, codeFont(theme.fontSize));
    layout_->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_->setTextOption(option);
    // Keeps the shaped text after layout ends, since painting and the caret methods read it again
    // and again.
    layout_->setCacheEnabled(true);
    // Of the given width, 20 goes to the two sides: 500 leaves 480 for text, and anything under 20
    // leaves 0 rather than a negative line width.
    painterWidth_ = std::max(0.0, size.width() - 20);
    double y = 0;
    layout_->beginLayout();
    // Each line has to get its width before the next is created, because the width decides where
    // the next one starts. Empty code still yields one line, so an empty block keeps a row's
    // height.
    for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
        line.setLineWidth(painterWidth_);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout_->endLayout();
    width = std::max(size.width(), 20.0);
    height = y + insetTop + insetBottom;
}

// The order is background, selection, then text, so the glyphs stay on top of the selection
// colour.
void CodeBlock::paint(QPainter &painter) const {
    const EditTheme &theme = controller->viewContext.theme;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.codeBgColor);
    painter.drawRoundedRect(QRectF(0, 0, width, height), 4, 4);
    if (layout_) {
        // A collapsed selection is just a caret and paints nothing.
        if (inSelection && selectionStart && selectionEnd && selectionStart->offset != selectionEnd->offset) {
            // A selection dragged backwards has its start after its end, and selectionBoxes
            // expects them in order.
            const int from = std::min(selectionStart->offset, selectionEnd->offset);
            const int to = std::max(selectionStart->offset, selectionEnd->offset);
            for (const QRectF &box : selectionBoxes(from, to))
                painter.fillRect(box, QColor::fromRgba(kSelectionColour));
        }
        painter.setPen(theme.textColor);
        layout_->draw(&painter, QPointF(insetLeft, insetTop));
    }
    painter.restore();
}

std::vector<QRectF> CodeBlock::selectionBoxes(int from, int to) const {
    std::vector<QRectF> boxes;
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QTextLine line = layout_->lineAt(i);
        const int lineEnd = line.textStart() + line.textLength();
        const int a = std::max(from, line.textStart());
        const int b = std::min(to, lineEnd);
        if (a > b || (a == b && !(to > lineEnd)))
            continue;
        const double x1 = line.cursorToX(a);
        // A selection going on past the line's end covers its break as a small box.
        const double x2 = to > lineEnd && b == lineEnd ? line.cursorToX(b) + 6 : line.cursorToX(b);
        // In right-to-left text x falls as the offset grows, hence the smaller x as the left edge
        // and the absolute width.
        boxes.emplace_back(insetLeft + std::min(x1, x2), insetTop + line.y(), std::abs(x2 - x1), line.height());
    }
    return boxes;
}

// Gives -1 when nothing is laid out. An offset on the border of two lines counts to the later one,
// and the end of the text to the last line.
int CodeBlock::lineIndexFor(TextPosition position) const {
    if (!layout_ || layout_->lineCount() == 0)
        return -1;
    const int offset = std::clamp(position.offset, 0, length());
    int index = layout_->lineCount() - 1;
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QTextLine line = layout_->lineAt(i);
        if (offset < line.textStart() + line.textLength()) {
            index = i;
            break;
        }
    }
    if (position.affinity == TextAffinity::upstream && index > 0 && offset == layout_->lineAt(index).textStart() &&
        element_.code.at(offset - 1) != u'\n')
        --index;
    return index;
}

// Takes a point in the block's own coordinates, insets included. A point above the text falls on
// the first line and one below it on the last.
std::optional<TextPosition> CodeBlock::getPositionForOffset(QPointF point) const {
    if (!layout_ || layout_->lineCount() == 0)
        return std::nullopt;
    // An infinite or undefined point has no nearest line, so it stands for the end of the code.
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return TextPosition{length(), TextAffinity::downstream};
    const QPointF p = point - QPointF(insetLeft, insetTop);
    int index = layout_->lineCount() - 1;
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QTextLine line = layout_->lineAt(i);
        if (p.y() < line.y() + line.height()) {
            index = i;
            break;
        }
    }
    const QTextLine line = layout_->lineAt(index);
    int offset = line.xToCursor(p.x());
    const int lineEnd = line.textStart() + line.textLength();
    // The line break belongs to the line it ends: a click past the text stands before it.
    if (offset == lineEnd && offset > line.textStart() && element_.code.at(offset - 1) == u'\n')
        --offset;
    // A click at the right end of a soft-wrapped line yields the next line's start offset.
    // Upstream affinity lets lineIndexFor put the caret back on the line that was clicked.
    const bool wrappedEnd = index + 1 < layout_->lineCount() && offset == lineEnd;
    return TextPosition{offset, wrappedEnd ? TextAffinity::upstream : TextAffinity::downstream};
}

std::optional<QRectF> CodeBlock::getCursorRect(TextPosition position) const {
    const int index = lineIndexFor(position);
    // With no lines yet, the caret is as tall as the block's inner area.
    if (index < 0)
        return QRectF(1 + insetLeft - 1, insetTop, 2, std::max(0.0, height - insetTop - insetBottom));
    const QTextLine line = layout_->lineAt(index);
    const int offset = std::clamp(position.offset, 0, length());
    // The caret is 2 wide and centred on the character edge, hence the 1 taken off x.
    return QRectF(line.cursorToX(offset) + insetLeft - 1, insetTop + line.y(), 2, line.height());
}

// Gives no boxes, since paint draws the selection itself from selectionBoxes.
std::vector<QRectF> CodeBlock::getBoxesForSelection(TextPosition, TextPosition) const { return {}; }

// In "foo bar" offset 5 gives 4 to 7, and offset 3, already on a boundary, gives the space alone,
// 3 to 4.
std::optional<TextRange> CodeBlock::getWordBoundary(TextPosition position) const {
    if (!layout_)
        return std::nullopt;
    const QString &text = element_.code;
    const int offset = std::clamp(position.offset, 0, int(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(offset);
    int start = offset;
    // At the end of the code there is no word to the right, so the word before is taken: offset 7
    // in "foo bar" gives 4 to 7. On empty code the finder returns -1, which is raised to 0.
    if (!finder.isAtBoundary() || offset == text.size())
        start = std::max(0, int(finder.toPreviousBoundary()));
    // Searching backwards moved the finder, so it is set again before searching forwards.
    finder.setPosition(offset);
    int end = offset == text.size() ? offset : int(finder.toNextBoundary());
    if (end < 0)
        end = int(text.size());
    return TextRange{start, end};
}

// Bounds of the line as displayed, so a wrapped code line has several. The line feed is left out:
// in "ab\ncd" position 1 gives 0 to 2.
std::optional<TextRange> CodeBlock::getLineBoundary(TextPosition position) const {
    const int index = lineIndexFor(position);
    if (index < 0)
        return std::nullopt;
    const QTextLine line = layout_->lineAt(index);
    int end = line.textStart() + line.textLength();
    if (end > line.textStart() && end <= length() && element_.code.at(end - 1) == u'\n')
        --end;
    return TextRange{line.textStart(), end};
}

// Inserts at the caret. Without a caret that has a text position the input is dropped.
void CodeBlock::inputText(const QString &value, bool) {
    const auto &caret = controller->cursorState.cursorPosition();
    if (!caret || !caret->textPosition)
        return;
    // A copy, because the caret is a reference into the controller's state, which the calls below
    // may change.
    const TextPosition at = *caret->textPosition;
    QString text = value;
    // Done before the caret is moved on by the text's size: "a\r\nb" counts as 3 units, not 4.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const int offset = std::clamp(at.offset, 0, length());
    needLayout = true;
    element_.code.insert(offset, text);
    // The new lines must exist before getCursorPosition is asked where the caret now stands.
    controller->layoutCurrentBlock(*this);
    CursorPosition moved = getCursorPosition(TextPosition{offset + int(text.size()), at.affinity});
    controller->toPosition(moved, true, false);
}

// Accepts the two ends in either order and clamps them to the code. The old lines remain until
// layout runs, and the caret is left to the caller.
void CodeBlock::deleteRange(int start, int end) {
    needLayout = true;
    const int from = std::clamp(std::min(start, end), 0, length());
    const int to = std::clamp(std::max(start, end), 0, length());
    element_.code.remove(from, to - from);
}

// Part of a code block is again a code element with the same language, not plain text.
std::unique_ptr<ZovElement> CodeBlock::copyElement(TextPosition start, TextPosition end) const {
    const int from = std::clamp(std::min(start.offset, end.offset), 0, length());
    const int to = std::clamp(std::max(start.offset, end.offset), 0, length());
    auto copy = std::make_unique<ZovCodeElement>(element_.code.mid(from, to - from), element_.language);
    copy->copyProperties(element_);
    return copy;
}

// Looks at the start alone: a start at or past the end of the code, as in an empty block, is not
// visited.
void CodeBlock::visitElement(TextPosition start, TextPosition, const std::function<void(ZorvBlock &, ZovElement &)> &visitor) {
    if (start.offset >= 0 && start.offset < length())
        visitor(*this, element_);
}

std::vector<PopupPositionWidget> CodeBlock::buildFloatWidgets() const {
    const QMarginsF padding = controller->padding();
    // Turns the block's place in the document into one in the view: top 500, scrolled by 450, with
    // a padding of 10, gives 60.
    const double y = top - controller->scrollOffset() + padding.top();
    PopupPositionWidget chooser;
    chooser.key = languageKey();
    chooser.left = padding.left();
    chooser.top = y;
    chooser.width = 110;
    PopupPositionWidget actions;
    actions.key = actionsKey();
    // The row's right edge on the block's right edge.
    actions.right = padding.left() + width;
    actions.top = y;
    actions.width = 150;
    return {chooser, actions};
}

void CodeBlock::copyCode() {
    if (!controller->copyService)
        return;
    ElementList list;
    // Copies the element first, so edits made while the copy runs do not reach it.
    list.push_back(element_.clone());
    // The values go in as parameters, which the coroutine keeps in its own frame. Captures would
    // be gone with the temporary lambda once this statement ends.
    [](ZorvEditController *controller, std::weak_ptr<int> alive, ElementList elements) -> QCoro::Task<> {
        co_await controller->copyService->copyZovElements(std::move(elements));
        // The editor may have gone while the copy ran.
        if (alive.expired())
            co_return;
        if (auto *host = controller->viewContext.host)
            host->showToast(QStringLiteral("复制成功"));
    }(controller, controller->aliveToken(), std::move(list));
}

// Works only under a YsEditController; with another controller nothing happens. No member is used
// after the call, which may end this block's life.
void CodeBlock::deleteSelf() {
    auto *ys = dynamic_cast<YsEditController *>(controller);
    if (!ys)
        return;
    ys->deleteCodeBlock(*this);
}

} // namespace zorv::editor
