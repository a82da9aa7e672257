#pragma once
// Embedded app views on the board and the paint-time stand-in for their captured picture.
#include "zorv_draw/elements/canvas_element.h"

#include <QImage>
#include <QSizeF>

namespace zorv::draw {

// A view of the app embedded in the board (a mind-map node, a note card), type "widget".
// Compares by value.
class CanvasWidgetElement final : public CanvasElement {
public:
    struct Fields {
        Rect worldRect;
        QString widgetType;
        std::shared_ptr<const Json> widgetData; // an object; null means empty
        bool isLocked = false;
        bool interactive = true;
        CanvasWidgetScaleMode scaleMode = CanvasWidgetScaleMode::layoutScale;
        CanvasWidgetRenderMode renderMode = CanvasWidgetRenderMode::snapshot;
        std::optional<QSizeF> minScreenSize;
        std::optional<QSizeF> maxScreenSize;
        ClipBehavior clipBehavior = ClipBehavior::hardEdge;
    };
    struct Changes {
        std::optional<Rect> worldRect;
        std::optional<Json> widgetData;
        std::optional<QString> layerId;
        std::optional<bool> visible;
        std::optional<qint64> zIndex;
        Nullable<QString> groupId;
    };

    CanvasWidgetElement(QString id, Fields fields, ElementCommon common = {});
    static std::shared_ptr<const CanvasWidgetElement> create(QString id, Fields fields, ElementCommon common = {}) {
        return std::make_shared<const CanvasWidgetElement>(std::move(id), std::move(fields), std::move(common));
    }

    QString type() const override { return QStringLiteral("widget"); }
    const Fields &fields() const { return _f; }
    const Rect &worldRect() const { return _f.worldRect; }
    const QString &widgetType() const { return _f.widgetType; }
    const Json &widgetData() const { return *_f.widgetData; }

    Rect bounds() const override { return _f.worldRect; }
    bool hitTest(QPointF point, double tolerance = kDefaultTolerance) const override;
    ElementPtr translate(QPointF offset) const override;
    ElementPtr scaleElement(QPointF anchor, double factor) const override;
    Json toJson() const override;
    std::shared_ptr<const CanvasWidgetElement> copyWith(const Changes &changes) const;
    ElementPtr copyWithCommon(const CommonChanges &changes) const override;

    // Every field equal; the data maps equal whatever their key order.
    bool operator==(const CanvasWidgetElement &other) const;
    size_t hash(size_t seed = 0) const;

private:
    Fields _f;
};

inline size_t qHash(const CanvasWidgetElement &e, size_t seed = 0) { return e.hash(seed); }

// Drawn in place of an embedded view from its captured picture, type "widget_snapshot";
// never stored.
class SnapshotWidgetElement final : public CanvasElement {
public:
    SnapshotWidgetElement(Rect rect, QImage image, QString id, ElementCommon common = {});
    static std::shared_ptr<const SnapshotWidgetElement> create(Rect rect, QImage image, QString id,
                                                              ElementCommon common = {}) {
        return std::make_shared<const SnapshotWidgetElement>(rect, std::move(image), std::move(id), std::move(common));
    }

    QString type() const override { return QStringLiteral("widget_snapshot"); }
    const Rect &rect() const { return _rect; }
    const QImage &image() const { return _image; }

    Rect bounds() const override { return _rect; }
    bool hitTest(QPointF point, double tolerance = kDefaultTolerance) const override;
    ElementPtr translate(QPointF offset) const override;
    // The centre scaled; width and height × factor (not its absolute value).
    ElementPtr scaleElement(QPointF anchor, double factor) const override;
    Json toJson() const override { return Json::object(); }
    // A given none keeps the group.
    ElementPtr copyWithCommon(const CommonChanges &changes) const override;
    std::shared_ptr<const SnapshotWidgetElement> copyWith(std::optional<Rect> rect, const CommonChanges &changes) const;

private:
    Rect _rect;
    QImage _image;
};

} // namespace zorv::draw
