#pragma once
// The frame around an image or video block: the selection surface holding the media, and the
// anchor of the floating object toolbar, a strip 9.6 below the chrome's top aligned like the
// media and as wide as its frame. While the block is selected the anchor asks the overlay
// controller to show the toolbar right above the frame; it measures again after layout, when
// the frame width changes and when the editor scrolls.
#include "widgets/media/media_frame_content.h"
#include "widgets/object/object_block_toolbar.h"
#include "widgets/row/child_forwarding_render_node.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zorv::richtext {

class ObjectBlockToolbarOverlayController;

struct MediaBlockChromeSettings {
    int blockIndex = 0;
    int blockCount = 0;
    QString blockId;
    bool selected = false;
    bool editable = false;
    bool isImage = false;
    bool isVideo = false;
    std::optional<double> frameWidth;
    std::optional<QString> alignment;
    MediaAlignment mediaAlignment = MediaAlignment::center;
    ObjectBlockToolbarOverlayController *overlayController = nullptr;
    std::function<void(const ObjectBlockActionIntent &)> onObjectAction;
    std::function<void(MediaResourceAction)> onMediaResourceAction;
    std::function<void()> onEditImageDescription;
    std::function<void()> onPreviewMedia;
    EditorTheme theme = EditorTheme::light();
    Qt::LayoutDirection direction = Qt::LeftToRight;
    // The editor view: its window is the overlay layer, its viewport the visible band.
    const QWidget *view = nullptr;
    // Videos show the click cursor over the whole chrome.
    bool clickCursor = false;
};

class MediaBlockChrome final : public ChildForwardingRenderNode {
public:
    static constexpr double anchorTop = 9.6;

    MediaBlockChrome(MediaBlockChromeSettings settings, std::unique_ptr<BlockRenderNode> surface);
    ~MediaBlockChrome() override;

    void mount(RenderNodeHost &host, BlockRenderNode *previous) override;
    void unmount() override;
    double layout(double width) override;
    RowHover hover() const override;

    const MediaBlockChromeSettings &settings() const { return _settings; }
    BlockRenderNode *surface() const { return _surface.get(); }
    // The live frame width of a drag, or the committed one: the anchor follows it.
    void setFrameWidth(std::optional<double> width);
    // The anchor strip in the chrome's coordinates.
    QRectF anchorRect() const;
    // The toolbar's width before it is measured: 74 with the more menu, 40 without.
    double estimatedToolbarWidth() const;
    ObjectBlockToolbarSettings toolbarSettings() const;
    // Measures the anchor now and tells the controller (normally after the frame).
    void syncAnchor();

protected:
    BlockRenderNode *forwardTarget() const override { return _surface.get(); }

private:
    struct State;
    void scheduleAnchorSync();

    MediaBlockChromeSettings _settings;
    std::unique_ptr<BlockRenderNode> _surface;
    std::shared_ptr<State> _state;
    std::shared_ptr<RenderBox> _anchorBox;
    std::shared_ptr<const int> _toolbarIdentity;
    double _width = 0;
    quint64 _syncListener = 0;
};

} // namespace zorv::richtext
