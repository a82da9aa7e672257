#pragma once
#include "zorv_draw/elements/canvas_element.h"
#include "zorv_draw/utils/text_painter.h"

#include <mutex>

namespace zorv::draw {

// Free text on the board, type "text". Its laid-out size is computed on first use.
class TextElement final : public CanvasElement {
public:
    struct Fields {
        QPointF position; // top-left corner of the box before rotation
        QString text;
        TextStyle style = TextStyle::withDefaults(kTextFontSize);
        std::optional<double> maxWidth;
        std::optional<QSizeF> boxSize;
        TextAlign textAlign = TextAlign::left;
        double rotation = 0;
    };
    struct Changes {
        std::optional<QPointF> position;
        std::optional<QString> text;
        std::optional<TextStyle> style;
        Nullable<double> maxWidth;
        Nullable<QSizeF> boxSize;
        std::optional<TextAlign> textAlign;
        std::optional<double> rotation;
        std::optional<QString> layerId;
        std::optional<qint64> zIndex;
        Nullable<QString> groupId;
    };

    TextElement(QString id, Fields fields, ElementCommon common = {});
    static std::shared_ptr<const TextElement> create(QString id, Fields fields, ElementCommon common = {}) {
        return std::make_shared<const TextElement>(std::move(id), std::move(fields), std::move(common));
    }

    QString type() const override { return QStringLiteral("text"); }
    const Fields &fields() const { return _f; }
    QPointF position() const { return _f.position; }
    const QString &text() const { return _f.text; }
    const TextStyle &style() const { return _f.style; }
    const std::optional<double> &maxWidth() const { return _f.maxWidth; }
    const std::optional<QSizeF> &boxSize() const { return _f.boxSize; }
    TextAlign textAlign() const { return _f.textAlign; }
    double rotation() const override { return _f.rotation; }
    double fontSize() const { return _f.style.fontSize.value_or(kTextFontSize); }

    // maxWidth, else the width of boxSize, else none.
    std::optional<double> layoutMaxWidth() const;
    // Colour: the given one, else the style's, else the canvas's ink; alpha = opacity clamped to 0..1.
    TextPainter createTextPainter(double opacity, std::optional<Argb> color = std::nullopt) const;
    // Non-empty text: the painter's size; empty text: the wrap width (1 when none) by the font size.
    QSizeF laidOutSize() const;
    // The unrotated box: boxSize or the laid-out size, at least 1 wide and a font size high.
    Rect localBounds() const;
    bool hasContentSizedBox() const;
    std::shared_ptr<const TextElement> fitToRenderedText() const;

    Rect bounds() const override;
    bool hitTest(QPointF point, double tolerance = kDefaultTolerance) const override;
    ElementPtr translate(QPointF offset) const override;
    ElementPtr scaleElement(QPointF anchor, double factor) const override;
    ElementPtr rotateElement(QPointF center, double angle) const override;
    Json toJson() const override;
    std::shared_ptr<const TextElement> copyWith(const Changes &changes) const;
    ElementPtr copyWithCommon(const CommonChanges &changes) const override;

private:
    Fields _f;
    mutable std::once_flag _layoutOnce;
    mutable QSizeF _laidOutSize;
};

} // namespace zorv::draw
