#pragma once
// The view of a picture block: the picture by its asset id, drawn at its shown size inside a
// frame of 4, with positions 0 (before) and 1 (after), resized by drags and by the size
// dialog, and a bar of actions while the caret stands in it.
#include "zorv_editor/editor/block/zorv_block.h"
#include "zorv_editor/entity/zov_image_element.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::editor {

class ZorvAssetsFileManager;

// One decoded picture shared by every view of the same asset id.
struct DecodedPicture {
    QImage image;
    // The size read from the file's header (before decoding), or empty.
    QSize headerSize;
    // Why the picture is missing; empty when it loaded.
    QString error;
};

// A picture provider keyed by the asset id alone: two providers of one id share one decoding
// (the loader and scale are not compared). Bytes come from the loader; decoding runs on a worker.
class MultiSourceFileImage {
public:
    using Loader = std::function<QCoro::Task<QByteArray>(QString imageId)>;

    MultiSourceFileImage(QString imageId, Loader loader, double scale = 1.0);

    const QString &imageId() const { return _imageId; }
    double scale() const { return _scale; }
    bool operator==(const MultiSourceFileImage &other) const { return _imageId == other._imageId; }
    std::size_t hash() const;
    QString toString() const;

    // The decoded picture when one is cached; otherwise starts the load (one per id at a time)
    // and calls `ready` on the event loop when it ends, loaded or failed.
    std::shared_ptr<const DecodedPicture> resolve(std::function<void(std::shared_ptr<const DecodedPicture>)> ready) const;
    // Loads and waits.
    QCoro::Task<std::shared_ptr<const DecodedPicture>> load() const;

    // The process-wide cache: its count of decodings so far and a way to empty it.
    static int decodeCount();
    static void clearCache();

private:
    QString _imageId;
    Loader _loader;
    double _scale;
};

// A picture shown with a resize frame and, while the caret stands in it, a bar of actions: a
// picture block or a table's picture cell. The frame's and the bar's views and the actions
// reach the picture through this.
class PictureHolder {
public:
    static inline const QString frameKeyPrefix = QStringLiteral("image-frame:");
    static inline const QString barKeyPrefix = QStringLiteral("image-bar:");

    virtual ~PictureHolder() = default;
    virtual ZorvBlock &pictureBlock() = 0;
    virtual const ZovImageElement &pictureElement() const = 0;
    // The natural size in pixels; empty when unknown.
    virtual QSize pictureSize() const = 0;
    virtual QSizeF shownSize() const = 0;
    // A drag of the frame by (dx, dy): only horizontal moves resize, never below 16 a side.
    virtual void updateImageSize(double dx, double dy) = 0;
    // A size from the size dialog; a missing side follows the aspect ratio.
    virtual void setImageSize(double width, double height) = 0;
    QString frameKey() const { return frameKeyPrefix + QString::number(quintptr(this), 16); }
    QString barKey() const { return barKeyPrefix + QString::number(quintptr(this), 16); }

    // The shown size after a drag by dx from `shown`; none when the drag changes nothing.
    static std::optional<QSizeF> draggedSize(QSizeF shown, double dx, double dy);
    // The shown size the size dialog asks for, a missing side from the natural aspect ratio;
    // none when it is not a size.
    static std::optional<QSizeF> askedSize(QSize natural, double width, double height);
};

class ImageBlock : public ZorvBlock, public PictureHolder {
public:
    static constexpr double frame = 4;
    static constexpr double minimumSide = 16;

    ImageBlock(ZorvEditController *controller, ZovImageElement element);
    ~ImageBlock() override;

    BlockType blockType() const override { return BlockType::image; }
    ZovElement &element() override { return element_; }
    ZovImageElement &imageElement() { return element_; }
    const ZovImageElement &imageElement() const { return element_; }
    bool updateElement(std::unique_ptr<ZovElement> &element) override;

    bool deleted = false;
    double showWidth = 0;
    double showHeight = 0;

    void layout(const QSizeF &size) override;
    void paint(QPainter &painter) const override;
    std::optional<TextPosition> getPositionForOffset(QPointF point) const override;
    std::optional<QRectF> getCursorRect(TextPosition position) const override;
    std::vector<QRectF> getBoxesForSelection(TextPosition base, TextPosition extent) const override;
    void deleteRange(int start, int end) override;
    int length() const override { return deleted ? 0 : 1; }
    bool isEmpty() const override { return deleted; }
    std::unique_ptr<ZovElement> copyElement(TextPosition start, TextPosition end) const override;
    void visitElement(TextPosition start, TextPosition end, const std::function<void(ZorvBlock &, ZovElement &)> &visitor) override;
    std::vector<PopupPositionWidget> buildFloatWidgets() const override;

    // Asks the asset manager for the file of the element's id and keeps its path (any stored
    // path is replaced: documents from other devices carry paths of theirs).
    QCoro::Task<> readImageId();
    double calcIndentWidth() const;
    // Where the frame around the picture starts in the block, indent included.
    QPointF pictureOrigin() const;
    bool isSelected() const;
    // The natural size used: the element's, else the picture header's; empty when neither.
    QSize naturalSize() const;
    void updateImageSize(double dx, double dy) override;
    void setImageSize(double width, double height) override;
    ZorvBlock &pictureBlock() override { return *this; }
    const ZovImageElement &pictureElement() const override { return element_; }
    QSize pictureSize() const override { return naturalSize(); }
    QSizeF shownSize() const override { return QSizeF(showWidth, showHeight); }
    // The provider of the element's picture, reading through the controller's asset manager.
    MultiSourceFileImage imageProvider() const;
    // The provider of an asset id reading through an asset manager (none reads nothing).
    static MultiSourceFileImage providerFor(ZorvAssetsFileManager *assets, const QString &imageId);
    // The picture when decoded, else none (its load started).
    std::shared_ptr<const DecodedPicture> picture() const;

private:
    ZovImageElement element_;
    mutable std::shared_ptr<const DecodedPicture> picture_;
    mutable bool loading_ = false;
    bool readStarted_ = false;
};

} // namespace zorv::editor
