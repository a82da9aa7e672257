#pragma once
// The desktop page of the drawboard editor: the whiteboard filling the page with a floating
// toolbar along its top, the zoom pill and the minimap in the bottom corners, and the two
// optional side panels (shape library, inspector) with draggable edges. A board that could
// not be read shows its message over a canvas that takes no input.
#include "zorv_draw/viewport/infinite_canvas_config.h"
#include "zorv_ui/mvc_view.h"

#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>

class QLabel;

namespace zorv::draw {
class EditorTheme;
class InfiniteCanvasController;
class InfiniteCanvasWidget;
class MindmapCanvasViews;
} // namespace zorv::draw

namespace zorv {

class DesktopButton;
class ZorvDrawContentController;

enum class DrawboardFormFactor { desktop, mobile };

struct DrawboardTokens {
    static std::shared_ptr<const draw::EditorTheme> editorTheme();
    static draw::InfiniteCanvasConfig canvasConfig(DrawboardFormFactor formFactor = DrawboardFormFactor::desktop);
};

// Sizes of the page and where the minimap and the zoom pill go on a stage.
struct DrawboardLayoutSpec {
    static constexpr double floatingToolbarButtonSize = 32;
    static constexpr double floatingToolbarHeight = 36;
    static constexpr double floatingToolbarFrameHeight = 44;
    static double canvasControlInsetFor(QSizeF stage);
    static QSizeF minimapSizeFor(QSizeF stage);
};

struct DrawboardStagePlacement {
    double inset = 0;
    bool widePill = false;
    double pillWidth = 0; // the estimate placement works with
    bool pillCentred = false;
    bool minimapShown = false;
    QSizeF minimapSize;
    QRectF minimapRect;
    // The pill's band: c from the left, right and bottom, the pill at its centre or right end.
    QRectF pillArea;

    static DrawboardStagePlacement compute(QSizeF stage, double textScaleFactor);
};

class ZorvDrawContentView : public ui::MvcView {
    Q_OBJECT
public:
    explicit ZorvDrawContentView(ZorvDrawContentController *controller, QWidget *parent = nullptr);
    ~ZorvDrawContentView() override;
    ZorvDrawContentController *drawController() const;

    // Parts, for hosts and tests.
    draw::InfiniteCanvasWidget *canvasWidget() const { return _canvas; }
    QWidget *canvasArea() const { return _area; }
    QWidget *toolbar() const { return _toolbar; }
    QWidget *leftPanel() const { return _leftPanel; }
    QWidget *rightPanel() const { return _rightPanel; }
    QWidget *leftHandle() const { return _leftHandle; }
    QWidget *rightHandle() const { return _rightHandle; }
    QWidget *minimap() const { return _minimapFrame; }
    QWidget *zoomPill() const { return _pill; }
    QLabel *loadErrorLabel() const { return _errorLabel; }
    // The toolbar button with this tooltip (the panel toggles by their current one).
    DesktopButton *toolbarButton(const QString &tooltip) const;
    const DrawboardStagePlacement &placement() const { return _placement; }

    // The actions of the "更多" menu and the note information.
    void showNoteInfo();
    QCoro::Task<> exportPng();
    void showHistoryDialog();
    bool canOpenHistory() const;
    // "笔记大小：" text of the information dialog: the serialised size in kb with two decimals.
    static QString contentSizeText(int characters);

    static void setTextScaleFactor(double factor);
    static double textScaleFactor();

protected:
    void build() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The page's own focus (a click on the toolbar or the panels' chrome) goes on to the
    // canvas, which holds the board's shortcuts.
    void focusInEvent(QFocusEvent *event) override;

private:
    void buildStage();
    void buildToolbar();
    void refreshToolbar();
    void refreshPill();
    void placeStageParts();
    void layoutArea();
    void showMoreMenu();
    void syncPanels();

    QWidget *_workspace = nullptr;
    QWidget *_area = nullptr;
    QWidget *_stage = nullptr;
    draw::InfiniteCanvasWidget *_canvas = nullptr;
    draw::MindmapCanvasViews *_mindmapViews = nullptr;
    QPointer<QObject> _stageCanvasKey;
    QWidget *_toolbar = nullptr;
    QWidget *_toolbarRow = nullptr;
    QWidget *_leftPanel = nullptr;
    QWidget *_rightPanel = nullptr;
    QWidget *_leftHandle = nullptr;
    QWidget *_rightHandle = nullptr;
    QWidget *_minimapFrame = nullptr;
    QWidget *_pill = nullptr;
    QLabel *_pillScale = nullptr;
    QWidget *_pillReset = nullptr;
    QLabel *_errorLabel = nullptr;
    QList<DesktopButton *> _toolbarButtons;
    DrawboardStagePlacement _placement;
    bool _pillWide = true;
};

} // namespace zorv
