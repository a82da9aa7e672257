#pragma once
// The render nodes the media resolver hands to the editor: the status placeholder of a
// media block, a picture loaded from its source, and a slot that shows one node and
// swaps it when a fetch finishes. Each can say what it shows, for hosts and tests.
#include "parts/editor/richtext/zorv_line_media_image_loader.h"
#include "zorv_richtext/widgets/block_render_node.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QImage>

#include <functional>
#include <memory>

namespace zorv {

// What a media node shows now.
struct ZorvLineMediaNodeState {
    enum class Kind { placeholder, image, imageLoading, video };
    Kind kind = Kind::placeholder;
    QString icon;     // placeholder: the Lucide icon name
    QString text;     // placeholder: the main text
    QString subtitle; // placeholder: the second line, may be empty
    QString source;   // image or video: what is shown
};

struct ZorvLineMediaPlaceholder {
    QString icon;
    QString text;
    QString subtitle;
};

// Height of a media node for a width.
using ZorvLineMediaHeight = std::function<double(double width)>;

class ZorvLineMediaNode : public richtext::BlockRenderNode {
public:
    virtual ZorvLineMediaNodeState state() const = 0;
};

// Fills its box with a tinted surface; centred, the icon at 28, the text (two lines at
// most) and the subtitle (one line), each elided.
class ZorvLineMediaPlaceholderNode : public ZorvLineMediaNode {
public:
    ZorvLineMediaPlaceholderNode(ZorvLineMediaPlaceholder placeholder, richtext::EditorTheme theme,
                                 ZorvLineMediaHeight height);
    ZorvLineMediaNodeState state() const override;
    double layout(double width) override;
    void paint(QPainter &painter, const QRectF &clip) const override;
    static void paintPlaceholder(QPainter &painter, const QRectF &rect, const ZorvLineMediaPlaceholder &placeholder,
                                 const richtext::EditorTheme &theme);

private:
    ZorvLineMediaPlaceholder _placeholder;
    richtext::EditorTheme _theme;
    ZorvLineMediaHeight _height;
};

// A picture, fitted inside the box keeping its aspect ratio; the failure placeholder when it
// cannot be read or decoded.
class ZorvLineMediaImageNode : public ZorvLineMediaNode {
public:
    ZorvLineMediaImageNode(ZorvLineMediaImageLoader::SourceKind kind, QString source,
                           ZorvLineMediaPlaceholder failure, richtext::EditorTheme theme, ZorvLineMediaHeight height);
    ~ZorvLineMediaImageNode() override;
    ZorvLineMediaNodeState state() const override;
    double layout(double width) override;
    void paint(QPainter &painter, const QRectF &clip) const override;
    const QImage &image() const { return _image; }

private:
    void loaded(const QImage &image);
    ZorvLineMediaImageLoader::SourceKind _kind;
    QString _source;
    ZorvLineMediaPlaceholder _failure;
    richtext::EditorTheme _theme;
    ZorvLineMediaHeight _height;
    QImage _image;
    bool _done = false;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

// Shows one child node and swaps it on demand (the view of a fetch that finishes later).
class ZorvLineMediaSlotNode : public ZorvLineMediaNode {
public:
    explicit ZorvLineMediaSlotNode(std::unique_ptr<richtext::BlockRenderNode> child);
    ~ZorvLineMediaSlotNode() override;
    void setChild(std::unique_ptr<richtext::BlockRenderNode> child);
    richtext::BlockRenderNode *child() const { return _child.get(); }
    // Expires with the node: callbacks that outlive it test it first.
    std::weak_ptr<int> aliveToken() const { return _alive; }
    ZorvLineMediaNodeState state() const override;

    void mount(richtext::RenderNodeHost &host, richtext::BlockRenderNode *previous) override;
    void unmount() override;
    double layout(double width) override;
    void paint(QPainter &painter, const QRectF &clip) const override;
    bool pointerEvent(const richtext::RowPointerEvent &event) override;
    void wheelEvent(const richtext::RowWheelEvent &event) override;
    void hoverEvent(const richtext::RowHoverEvent &event) override;
    richtext::RowHover hover() const override;
    bool keyEvent(const richtext::RowKeyEvent &event) override;

private:
    class ChildHost;
    void mountChild();
    std::unique_ptr<richtext::BlockRenderNode> _child;
    std::unique_ptr<ChildHost> _childHost;
    bool _childMounted = false;
    double _width = -1;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace zorv
