#pragma once
// The fullscreen preview of a video block: a black surface over the whole window with the
// video's player (or its placeholder in the square dialog form) sized to the window, a close
// button and Escape. Opening takes the object toolbar away first (a handoff) and gives it back
// once the preview is gone; at most one preview opens per window, however quickly it is asked
// for twice.
#include "widgets/media/render_node_widget.h"
#include "zorv_richtext/widgets/block_render_context.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace zorv::richtext {

class EditorOverlayHost;
class RenderNodeWidget;
class VideoBlockNode;

void showVideoPreview(const EditorViewContext &view, const VideoBlockNode &block, const BlockRenderContext &context);

class VideoFullscreenRouteCoordinator {
public:
    // The page fades in and the route's closing waits as long.
    static constexpr int closingTransitionMs = 180;
    static QString routeNameFor(const QString &blockId);
    // Opens the preview on the host's window unless one is opening or open there, or the
    // object toolbar's handoff cannot start.
    static void show(EditorOverlayHost *host, std::shared_ptr<const VideoBlockNode> block, const EditorViewContext &view,
                     const BlockRenderContext &context);
    // Whether a preview is opening or open on the host.
    static bool hasSession(const EditorOverlayHost *host);
    // Previews pushed since the start of the process (tests).
    static int openedCount();
};

// The page of the route.
class FullscreenVideoPreview final : public QWidget {
public:
    FullscreenVideoPreview(std::shared_ptr<const VideoBlockNode> block, const EditorViewContext &view,
                           const BlockRenderContext &context, QWidget *parent = nullptr);
    ~FullscreenVideoPreview() override;
    // Pops the route unless a close is under way; a refused pop lets a later request try again.
    void requestClose();
    bool isClosing() const { return _closing; }
    // The size the player gets: the window's, or nothing when it has no room.
    QSizeF viewportSize() const;
    // The player area; none while the window has no room.
    RenderNodeWidget *frame() const { return _frame; }
    QWidget *closeButton() const { return _close; }
    // Gives the player the window's size now (normally on resize and show).
    void layoutViewport();
    // Pops the route; the coordinator sets it.
    std::function<bool()> popRoute;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::shared_ptr<const VideoBlockNode> _block;
    EditorViewContext _view;
    BlockRenderContext _context;
    QPointer<RenderNodeWidget> _frame;
    QWidget *_close = nullptr;
    bool _closing = false;
    bool _fadedIn = false;
};

} // namespace zorv::richtext
