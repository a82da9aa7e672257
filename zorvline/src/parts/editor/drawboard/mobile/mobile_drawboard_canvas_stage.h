#pragma once
// The phone's drawboard canvas: the whiteboard view with its mind-map layers, watched touch by
// touch beside it. A second finger cancels what the first one started, a two-finger pan that
// lifts while moving glides on, a tap on an element that was already selected is a selection
// tap, the text tool creates texts through the phone's text dialog, and every in-place text
// editor the canvas opens is taken over by that dialog.
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/viewport/infinite_canvas_config.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTimer;

namespace zorv::draw {
class CanvasController;
class InfiniteCanvasController;
class InfiniteCanvasWidget;
class MindmapCanvasViews;
} // namespace zorv::draw

namespace zorv {

class ZorvDrawContentController;

// The text tool of the phone: a tap (at most 18 pixels of travel) calls onTap with the world
// point of the press; nothing else happens on the board.
class MobileDialogTextTool final : public draw::CanvasTool {
public:
    static constexpr double kTapSlop = 18;
    explicit MobileDialogTextTool(std::function<void(QPointF)> onTap) : _onTap(std::move(onTap)) {}
    QString id() const override { return QStringLiteral("text"); }
    QString name() const override { return QStringLiteral("Mobile text"); }
    draw::ToolResult handleEvent(const draw::CanvasEvent &event, draw::CanvasController &controller) override;
    void onDeactivate(draw::CanvasController &controller) override;
    void cancel(draw::CanvasController &controller) override;

private:
    void reset();
    std::function<void(QPointF)> _onTap;
    std::optional<int> _pointer;
    std::optional<QPointF> _downPosition;
    std::optional<QPointF> _downWorldPosition;
    bool _moved = false;
};

class MobileDrawboardCanvasStage : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTapSlop = 18;
    static constexpr double kFlingStop = 0.5;
    static constexpr int kFrameMs = 16;

    MobileDrawboardCanvasStage(ZorvDrawContentController *controller, const draw::InfiniteCanvasConfig &config,
                               std::function<void()> onSelectionTapConfirmed, QWidget *parent = nullptr);
    ~MobileDrawboardCanvasStage() override;

    draw::InfiniteCanvasWidget *canvasWidget() const { return _canvas; }
    ZorvDrawContentController *controller() const { return _controller; }

    // ---- what the canvas reports, before (downs) or after (the rest) it handled them ----
    void handlePointerDown(int pointer, QPointF local, bool touch);
    void handlePointerMove(int pointer, QPointF local);
    void handlePointerUp(int pointer, QPointF local);
    void handlePointerCancel(int pointer);

    // ---- the gesture state, for hosts and tests ----
    int pointerCount() const { return int(_pointers.size()); }
    int tapCandidateCount() const { return int(_tapCandidates.size()); }
    bool isMultiTouchActive() const { return _multiTouchActive; }
    bool isFlinging() const;
    QPointF flingVelocity() const { return _flingVelocity; }
    QPointF panVelocity() const { return _panVelocity; }
    // One frame of the glide.
    void handleFlingTick();
    bool isTextDialogOpen() const { return _textDialogOpen; }

private:
    struct SelectionTapCandidate {
        QPointF downPosition;
        QString elementId;
        QPointer<draw::CanvasController> canvasController;
        bool wasSelected = false;
    };

    draw::CanvasController *canvas() const;
    draw::InfiniteCanvasController *view() const;
    QPointF centroid() const;
    void beginSelectionTapCandidate(int pointer, QPointF local, bool touch);
    bool isSelectionTapConfirmed(const std::optional<SelectionTapCandidate> &candidate) const;
    void recordViewportMovement();
    void resetPointers(bool keepFling = false);
    void startFling(QPointF velocity);
    void stopFling();

    void installMobileTextTool();
    void restoreDefaultTextTool();
    void replaceTextTool(const draw::CanvasToolPtr &tool);
    void handleCanvasChanged();
    void redirectInlineTextEditorIfNeeded();
    static QCoro::Task<> createTextAt(QPointer<MobileDrawboardCanvasStage> self, QPointF world);
    static QCoro::Task<> editExistingText(QPointer<MobileDrawboardCanvasStage> self, QString id);

    QPointer<ZorvDrawContentController> _controller;
    QPointer<draw::CanvasController> _canvasController;
    draw::InfiniteCanvasConfig _config;
    std::function<void()> _onSelectionTapConfirmed;
    draw::InfiniteCanvasWidget *_canvas = nullptr;
    draw::MindmapCanvasViews *_mindmapViews = nullptr;

    std::map<int, QPointF> _pointers;
    std::map<int, SelectionTapCandidate> _tapCandidates;
    std::optional<QPointF> _lastCentroid;
    std::optional<QPointF> _gestureStartOffset;
    QPointF _panVelocity;
    QPointF _flingVelocity;
    QTimer *_flingTicker = nullptr;
    bool _multiTouchActive = false;
    bool _multiTouchEnded = false;
    bool _viewportMoved = false;

    std::shared_ptr<MobileDialogTextTool> _mobileTextTool;
    bool _textDialogOpen = false;
    bool _redirecting = false;
    std::optional<QString> _redirectedElementId;
};

} // namespace zorv
