#pragma once
// The document side of a laid-out text: a layout that leaves line breaking to the text
// layout service (which places the lines itself) and the object handler that gives
// inline placeholders their size.
#include <QAbstractTextDocumentLayout>
#include <QObject>
#include <QTextObjectInterface>

namespace zorv::richtext::detail {

inline constexpr int kPlaceholderObjectType = QTextFormat::UserObject + 17;
inline constexpr int kPlaceholderWidthProperty = QTextFormat::UserProperty + 17;
inline constexpr int kPlaceholderHeightProperty = QTextFormat::UserProperty + 18;
inline constexpr int kPlaceholderAlignmentProperty = QTextFormat::UserProperty + 19;

class PlaceholderObjectHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument *document, int positionInDocument, const QTextFormat &format) override;
    // The inline views are drawn by the editor view, not here.
    void drawObject(QPainter *, const QRectF &, QTextDocument *, int, const QTextFormat &) override {}
};

// One block, laid out by the service: this layout only sizes inline objects.
class SingleBlockLayout : public QAbstractTextDocumentLayout {
public:
    using QAbstractTextDocumentLayout::QAbstractTextDocumentLayout;
    void draw(QPainter *, const PaintContext &) override {}
    int hitTest(const QPointF &, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame *) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock &) const override { return {}; }

protected:
    void documentChanged(int, int, int) override {}
    // Places the placeholder against the line by its alignment.
    void resizeInlineObject(QTextInlineObject item, int positionInDocument, const QTextFormat &format) override;
};

} // namespace zorv::richtext::detail
