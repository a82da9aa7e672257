#pragma once
#include "zorv_draw/elements/canvas_element.h"

#include <QImage>

namespace zorv::draw {

// A picture fitted into its rectangle, type "image". The decoded image is filled in at run
// time and never written; "imageData", "url" and "filePath" are kept as read.
class ImageElement final : public CanvasElement {
public:
    struct Fields {
        Rect rect;
        QImage image; // null until decoded
        std::optional<QString> imageData; // Base64 of the encoded file
        std::optional<QString> url;
        std::optional<QString> filePath;
        BoxFit fit = BoxFit::contain;
        double rotation = 0;
    };
    struct Changes {
        std::optional<Rect> rect;
        std::optional<QImage> image;
        std::optional<double> rotation;
        std::optional<QString> layerId;
        std::optional<qint64> zIndex;
        Nullable<QString> groupId;
    };

    ImageElement(QString id, Fields fields, ElementCommon common = {});
    static std::shared_ptr<const ImageElement> create(QString id, Fields fields, ElementCommon common = {}) {
        return std::make_shared<const ImageElement>(std::move(id), std::move(fields), std::move(common));
    }

    QString type() const override { return QStringLiteral("image"); }
    const Fields &fields() const { return _f; }
    const Rect &rect() const { return _f.rect; }
    const QImage &image() const { return _f.image; }
    BoxFit fit() const { return _f.fit; }
    double rotation() const override { return _f.rotation; }

    Rect bounds() const override;
    bool hitTest(QPointF point, double tolerance = kDefaultTolerance) const override;
    ElementPtr translate(QPointF offset) const override;
    ElementPtr scaleElement(QPointF anchor, double factor) const override;
    ElementPtr rotateElement(QPointF center, double angle) const override;
    Json toJson() const override;
    std::shared_ptr<const ImageElement> copyWith(const Changes &changes) const;
    ElementPtr copyWithCommon(const CommonChanges &changes) const override;

private:
    Fields _f;
};

} // namespace zorv::draw
