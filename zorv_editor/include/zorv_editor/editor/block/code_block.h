#pragma once
// The view of a code block: the code highlighted on a rounded background, laid out with
// QTextLayout below a strip for the language chooser and the copy and delete buttons.
#include "zorv_editor/editor/block/zorv_block.h"
#include "zorv_editor/entity/zov_code_element.h"

#include <QColor>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QTextLayout;

namespace zorv::editor {

struct ViewContext;

// The chooser's keys in order, each with the highlighter grammar it uses ("js" and
// "javascript" share one; "c" uses the C-family grammar; a key without a grammar is plain).
const std::vector<std::pair<QString, QString>> &codeLanguages();
bool isCodeLanguage(const QString &key);
// The highlighter grammar of a key, or an empty text for plain code.
QString codeLanguageGrammar(const QString &key);

// The colours of the editor's small controls by name for the app's brightness; a name not in
// the map gives black when dark and white when light.
QColor systemColor(bool dark, const QString &name);
QColor systemColor(const ViewContext &context, const QString &name);

class CodeBlock : public ZorvBlock {
public:
    static constexpr double insetLeft = 10, insetTop = 30, insetRight = 10, insetBottom = 10;
    static inline const QString languageKeyPrefix = QStringLiteral("code-language:");
    static inline const QString actionsKeyPrefix = QStringLiteral("code-actions:");

    CodeBlock(ZorvEditController *controller, ZovCodeElement element);
    ~CodeBlock() override;

    BlockType blockType() const override { return BlockType::code; }
    ZovElement &element() override { return element_; }
    ZovCodeElement &codeElement() { return element_; }
    const ZovCodeElement &codeElement() const { return element_; }
    bool updateElement(std::unique_ptr<ZovElement> &element) override;

    void layout(const QSizeF &size) override;
    void paint(QPainter &painter) const override;
    std::optional<TextPosition> getPositionForOffset(QPointF point) const override;
    std::optional<QRectF> getCursorRect(TextPosition position) const override;
    std::vector<QRectF> getBoxesForSelection(TextPosition base, TextPosition extent) const override;
    std::optional<TextRange> getWordBoundary(TextPosition position) const override;
    std::optional<TextRange> getLineBoundary(TextPosition position) const override;
    void inputText(const QString &text, bool composing) override;
    void deleteRange(int start, int end) override;
    int length() const override { return int(element_.code.size()); }
    QString positionText() const override { return element_.code; }
    std::unique_ptr<ZovElement> copyElement(TextPosition start, TextPosition end) const override;
    void visitElement(TextPosition start, TextPosition end, const std::function<void(ZorvBlock &, ZovElement &)> &visitor) override;
    std::vector<PopupPositionWidget> buildFloatWidgets() const override;

    // The keys of this block's two floating views.
    QString languageKey() const;
    QString actionsKey() const;
    // The width the code was laid out at.
    double painterWidth() const { return painterWidth_; }
    int lineCount() const;
    // Copies the block's code as its own element ("复制成功").
    void copyCode();
    // Removes this block from the document as one undo step.
    void deleteSelf();

private:
    int lineIndexFor(TextPosition position) const;
    std::vector<QRectF> selectionBoxes(int from, int to) const;

    ZovCodeElement element_;
    std::unique_ptr<QTextLayout> layout_;
    double painterWidth_ = 0;
};

} // namespace zorv::editor
