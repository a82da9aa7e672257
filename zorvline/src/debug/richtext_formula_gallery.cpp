/*
 * Supplies the editor gallery with formulas, both valid and broken, and with a filled formula
 * popup. Both functions make new objects on each call and leave them to the caller.
 */
#include "debug/richtext_formula_gallery.h"

#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/widgets/formula_edit_popup.h"
#include "zorvline_shared/json.h"

#include <QPlainTextEdit>

namespace zorv {

using namespace zorv::richtext;

namespace {

BlockPtr formulaGalleryBlock(const QString &id, const char *latex) {
    return BlockEmbedNode::create(id, QStringLiteral("formula"), Json{{"latex", latex}});
}

} // namespace

// The last inline formula lacks a closing brace on purpose; the text before it calls it wrong.
std::vector<BlockPtr> richTextFormulaGalleryBlocks() {
    std::vector<BlockPtr> blocks;
    blocks.push_back(TextBlockNode::paragraph(
        QStringLiteral("formulas-inline"),
        InlineList({TextRun::create(QStringLiteral("行内公式：质能方程 ")),
                    InlineEmbed::create(QStringLiteral("formula"), Json{{"latex", "E = mc^2"}}),
                    TextRun::create(QStringLiteral("，求根公式 ")),
                    InlineEmbed::create(QStringLiteral("formula"),
                                        Json{{"latex", "x = \\frac{-b \\pm \\sqrt{b^2-4ac}}{2a}"}}),
                    TextRun::create(QStringLiteral("，以及写错的 ")),
                    InlineEmbed::create(QStringLiteral("formula"), Json{{"latex", "\\frac{1"}}),
                    TextRun::create(QStringLiteral("。"))})));
    blocks.push_back(formulaGalleryBlock(QStringLiteral("formula-sum"),
                                         "\\sum_{k=1}^{n} k^2 = \\frac{n(n+1)(2n+1)}{6}, \\quad "
                                         "\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}"));
    // Four backslashes in the literal make two in the LaTeX, which is the row break in the matrix
    // and the cases.
    blocks.push_back(formulaGalleryBlock(QStringLiteral("formula-matrix"),
                                         "A = \\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}, \\quad "
                                         "|x| = \\begin{cases} x & x \\ge 0 \\\\ -x & x < 0 \\end{cases}, \\quad "
                                         "\\text{面积} = \\pi r^2"));
    // The second argument is never closed, the same mistake as in the paragraph but in a block of
    // its own.
    blocks.push_back(formulaGalleryBlock(QStringLiteral("formula-broken"), "\\frac{a}{b"));
    // No data at all, so even the "latex" key is absent, unlike a formula with an empty text.
    blocks.push_back(BlockEmbedNode::create(QStringLiteral("formula-empty"), QStringLiteral("formula")));
    return blocks;
}

QWidget *richTextFormulaGalleryPopup(const EditorTheme &theme, QWidget *parent) {
    // Both callbacks do nothing, as the popup is there to be looked at. With a null parent, the
    // layout it is added to gives it one.
    auto *popup = new FormulaEditPopup(theme, [] {}, [] {}, parent);
    popup->input()->setPlainText(QStringLiteral("\\sqrt{a^2 + b^2}"));
    popup->setFixedWidth(360);
    return popup;
}

} // namespace zorv
