#pragma once
// The image and file part of the note media debug page: every image and file block of the
// fixture space resolved by the App's media resolver and painted in two columns, each under
// a caption naming the case. Shows what the resolver hands the editor, loaded pictures and
// placeholders alike, whatever the editor's own block views are.
#include "zorv_richtext/widgets/block_render_node.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace zorv {

struct NoteMediaFixtureSpace;
class ZorvLineRichTextMediaResolver;

class NoteMediaDebugSection : public QWidget, public richtext::RenderNodeHost {
    Q_OBJECT
public:
    NoteMediaDebugSection(const NoteMediaFixtureSpace &space, richtext::EditorTheme theme, QWidget *parent = nullptr);
    ~NoteMediaDebugSection() override;

    // The resolved node of a block, by block id; null for none.
    richtext::BlockRenderNode *node(const QString &blockId) const;
    // Where the block's node is painted, in this widget.
    QRectF frameOf(const QString &blockId) const;
    QSize sizeHint() const override;

    void repaintBox(const richtext::RenderBox &box, const QRectF &localRect) override;
    void addPostFrameCallback(std::function<void()> callback) override;
    void requestLayout(richtext::BlockRenderNode &node) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Card {
        QString blockId;
        QString caption;
        std::unique_ptr<richtext::BlockRenderNode> node;
        QRectF frame; // the node's place
        QRectF captionRect;
    };
    void relayout();
    richtext::EditorTheme _theme;
    std::shared_ptr<ZorvLineRichTextMediaResolver> _resolver;
    std::vector<Card> _cards;
    int _contentHeight = 0;
};

} // namespace zorv
