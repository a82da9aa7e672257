/*
 * Builds one sample whiteboard editor for a screenshot: a canvas between the shape panel and the
 * inspector, put into the state the scene's kind asks for. The constructor fills the board and
 * takes a hold on the capture; a queued arrange then selects, searches, edits or opens the picker.
 * After that, settle drops the hold once the content shows, while the two scenes with a real
 * dialog go through a chain of polls that prints places and results and drops it at the end. A
 * change of brightness builds the board anew, so the element ids must be the same in each build.
 */
#include "debug/whiteboard_panels_debug_page.h"

#include "kit/theme/desktop_theme_context.h"
#include "core/screenshot/auto_screenshot.h"
#include "kit/theme/debug_brightness.h"
#include "core/screenshot/screenshot_wait.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/history/history_manager.h"
#include "zorv_draw/infinite_canvas/infinite_canvas_widget.h"
#include "zorv_draw/mindmap/mindmap_actions.h"
#include "zorv_draw/mindmap/mindmap_sync_controller.h"
#include "zorv_draw/ui/color_picker_dialog.h"
#include "zorv_draw/ui/inspector_fields.h"
#include "zorv_draw/ui/left_shape_panel.h"
#include "zorv_draw/ui/mindmap_node_controls.h"
#include "zorv_draw/ui/right_inspector_panel.h"
#include "zorv_draw/ui/search_box.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorv_draw/widgets/mindmap/mindmap_canvas_views.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

namespace zorv {

namespace {

using namespace zorv::draw;

// The ids "plan", "decide" and "note" are how arrange, applyTheme and reportDialogEnd find these
// elements again; renaming one here breaks its scene. The colours are fixed into the elements,
// which is why another brightness needs a new list.
QList<ElementPtr> panelsDebugBoard(bool dark) {
    const Argb ink = dark ? 0xFFE5E7EB : 0xFF1F2937;
    QList<ElementPtr> list;
    RectElement::Fields plan;
    plan.rect = {60, 60, 260, 170};
    plan.strokeStyle = PaintStyle{0xFF2563EB, 2, 1, StrokeJoin::round, PaintingStyle::stroke};
    plan.fillStyle = PaintStyle{dark ? 0xFF1E3A8Au : 0xFFDBEAFEu, 0, 1, StrokeJoin::round, PaintingStyle::fill};
    plan.borderRadius = 8;
    plan.label.label = QStringLiteral("需求分析");
    plan.label.labelStyle.color = ink;
    list << RectElement::create(QStringLiteral("plan"), plan);
    DrawioShapeElement::Fields decide;
    decide.shapeKey = QStringLiteral("flowchart.decision");
    decide.rect = {360, 40, 580, 190};
    decide.strokeStyle = PaintStyle{0xFFF59E0B, 3, 1, StrokeJoin::round, PaintingStyle::stroke};
    decide.fillStyle = PaintStyle{dark ? 0xFF78350Fu : 0xFFFEF3C7u, 0, 1, StrokeJoin::round, PaintingStyle::fill};
    decide.label.label = QStringLiteral("是否上线？");
    decide.label.labelStyle.color = ink;
    decide.label.labelStyle.fontSize = 20;
    list << DrawioShapeElement::create(QStringLiteral("decide"), decide);
    LineElement::Fields line;
    // The ends lie on the shapes' edges: "plan" spans x 60 to 260 and y 60 to 170, so the middle
    // of its right side is (260, 115); "decide" spans y 40 to 190 from x 360, so the middle of its
    // left side is (360, 115).
    line.start = {260, 115};
    line.end = {360, 115};
    line.style = PaintStyle{ink, 2, 1, StrokeJoin::round, PaintingStyle::stroke};
    line.arrowStyle.end = LineArrowType::normal;
    // The bindings name the same two sides that the coordinates touch; move a shape and both have
    // to follow.
    line.startBinding = SnapBinding{QStringLiteral("plan"), QStringLiteral("right")};
    line.endBinding = SnapBinding{QStringLiteral("decide"), QStringLiteral("left")};
    list << LineElement::create(QStringLiteral("flow"), line);
    TextElement::Fields note;
    note.position = {80, 260};
    note.text = QStringLiteral("上线前检查清单：性能、兼容性 ✓");
    note.style = TextStyle::withDefaults(20);
    note.style.color = ink;
    note.maxWidth = 360;
    note.boxSize = QSizeF(360, 60);
    list << TextElement::create(QStringLiteral("note"), note);
    return list;
}

// A small mind map below the shapes, for the node controls of the inspector.
QList<ElementPtr> panelsDebugMindmap() {
    // The root's id "map" is the one the link scene selects, lays out and reads the link from.
    QList<ElementPtr> list;
    MindmapNodeData root;
    root.id = QStringLiteral("map");
    root.text = QStringLiteral("发布计划");
    root.isRoot = true;
    root.color = kMindmapRootColor;
    root.textColor = kMindmapRootTextColor;
    // Centred at (260, 440) with a height of 48, the root covers y 416 to 464, clear of the note,
    // whose box ends at 260 + 60 = 320.
    list << makeMindmapNodeElement(root, Rect::fromCenter({260, 440}, 160, 48));
    const char *texts[] = {"设计评审", "市场推广"};
    for (int i = 0; i < 2; ++i) {
        MindmapNodeData d;
        d.id = QStringLiteral("map-%1").arg(i);
        d.text = QString::fromUtf8(texts[i]);
        d.parentId = root.id;
        d.side = MindmapNodeSide::right;
        d.order = i;
        // Both children get the same 120 by 40 box at the origin; their places are left to the
        // relayout of "map" in applyTheme.
        list << makeMindmapNodeElement(d, Rect::fromLTRB(0, 0, 120, 40));
    }
    return list;
}

// Where a widget's middle is in the main window (also for a widget of another window), as the
// journeys of the real program click it.
QPoint panelsDebugPoint(QWidget *w, QWidget *main, QPoint at) { return w->mapToGlobal(at) - main->mapToGlobal(QPoint()); }
// Gives the text form "x,y", which is both printed and compared by awaitDialog to see whether a
// button has moved. A 40 by 20 button with its corner at (300, 100) gives "319,109", as QRect's
// centre rounds down.
QString panelsDebugPlace(QWidget *w, QWidget *main) {
    const QPoint p = panelsDebugPoint(w, main, w->rect().center());
    return QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
}

class WhiteboardPanelsDebugWidget : public QWidget {
public:
    // Makes the widgets and a first board in the theme of the moment. Whatever depends on the
    // laid-out size, and the scene's own selection or edit, waits for arrange.
    WhiteboardPanelsDebugWidget(const QString &kind, const QString &brightness) : _brightness(brightness), _kind(kind) {
        setObjectName(QStringLiteral("WhiteboardPanelsDebugPage"));
        const bool dark = currentDesktopTheme().isDark();
        _canvas = new CanvasController(this);
        _view = new InfiniteCanvasController(_canvas, this);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        _left = new LeftShapePanel(_canvas, [] {}, this);
        connect(_canvas, &CanvasController::changed, _left, &LeftShapePanel::refresh);
        row->addWidget(_left);
        _board = new InfiniteCanvasWidget(_view, InfiniteCanvasConfig::desktopEditor(dark ? 0xFF1B1D22 : 0xFFFBFCFD, dark), this);
        // The board gives way to the panels in a narrow window.
        _board->setMinimumSize(1, 1);
        // Only the board has a stretch factor, so it takes the width that the visible panels
        // leave.
        row->addWidget(_board, 1);
        _right = new RightInspectorPanel(_canvas, this);
        row->addWidget(_right);
        _canvas->replaceElements(boardFor(dark));
        // Only this kind's board holds mind-map nodes, so only here are the sync controller and
        // the node views made.
        if (_kind == u"link") {
            _sync = new MindmapSyncController(_canvas, this);
            new MindmapCanvasViews(_board);
        }
        // A starting tool; arrange replaces it for the search scene and for the plain one.
        _canvas->setTool(QStringLiteral("select"));
        // The brightness of the scene arrives after the page is made.
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { applyTheme(); });
        // Taken before the constructor ends, so that no capture can come before arrange has run.
        // Each path that finishes a scene resets it, and destroying the page lets go of it too.
        _hold = AutoScreenshotRunner::holdCapture();
        QPointer<WhiteboardPanelsDebugWidget> self(this);
        // Runs from the event loop, after the caller has had the chance to place and show the
        // page; the board's viewport size read in arrange would otherwise be that of an unplaced
        // widget.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->arrange();
        });
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // A window too narrow for both panels keeps the one the scene is about (the inspector
        // for a selection and its dialogs, the shape panel otherwise; none while a text is
        // edited on the board) and gives the rest to the board.
        const bool narrow = width() < 900;
        const bool inspectorScene = _kind == u"inspector" || _kind == u"picker" || _kind == u"pickwindow" || _kind == u"link";
        // From 900 pixels up both panels show for any kind. At 899, "picker" keeps the inspector
        // alone, "search" the shape panel alone and "text" neither; a panel wider than the whole
        // page is hidden as well.
        _right->setVisible(!narrow || (inspectorScene && width() >= RightInspectorPanel::kWidth));
        _left->setVisible(narrow ? !inspectorScene && _kind != u"text" && width() >= LeftShapePanel::kWidth : true);
        // Does nothing until the picker scene has made its frame; afterwards it keeps the dialog
        // centred while the window changes size.
        placePicker();
    }

private:
    // Called by arrange and by each theme change. It throws the current elements away, so edits
    // made on the board are lost when the brightness really changes.
    void applyTheme() {
        const bool dark = currentDesktopTheme().isDark();
        // The stored value starts empty and an empty optional equals neither true nor false, so
        // the first call always goes through. Later calls with the same brightness stop here and
        // leave the board, the selection and a running edit alone.
        if (dark == _dark)
            return;
        _dark = dark;
        _board->setConfig(InfiniteCanvasConfig::desktopEditor(dark ? 0xFF1B1D22 : 0xFFFBFCFD, dark));
        _canvas->replaceElements(boardFor(dark));
        if (MindmapActions *actions = MindmapActions::of(_canvas)) {
            // The new nodes are back at their starting boxes and need placing again. The history
            // is cleared after that, not before, so that no step recorded by the layout can be
            // undone.
            actions->relayout(QStringLiteral("map"));
            _canvas->history().clear();
        }
        // The scene's selection or edit again on the new board.
        if (_kind == u"inspector")
            _canvas->select(QStringLiteral("decide"));
        else if (_kind == u"picker" || _kind == u"pickwindow")
            _canvas->select(QStringLiteral("plan"));
        else if (_kind == u"link")
            _canvas->select(QStringLiteral("map"));
        else if (_kind == u"text")
            _canvas->beginTextEditing(QStringLiteral("note"));
    }

    // Centred over the board, or over the page where the board is narrower than the dialog.
    void placePicker() {
        // The frame must already hold the dialog, since the wanted size is read from it; arrange
        // therefore calls setWidget first.
        if (!_pickerFrame || !_pickerFrame->widget())
            return;
        const QSize want = _pickerFrame->widget()->size();
        // With a board 500 wide and a dialog 560 wide, the whole page is taken as the area to
        // centre in.
        const QRect area = _board->width() >= want.width() ? _board->geometry() : rect();
        // Each side is cut to the page on its own: a 360 by 480 dialog in a 320 by 600 page gets a
        // 320 by 480 frame, and the scroll area makes the rest reachable.
        QRect frame(QPoint(), want.boundedTo(rect().size()));
        frame.moveCenter(area.center());
        // std::clamp needs its lower limit not to exceed the upper one; the inner max with 0 keeps
        // that true.
        frame.moveLeft(std::clamp(frame.left(), 0, std::max(0, width() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), 0, std::max(0, height() - frame.height())));
        _pickerFrame->setGeometry(frame);
    }

    // Shared by the constructor and applyTheme, so that a rebuilt board has the same elements as
    // the first.
    QList<ElementPtr> boardFor(bool dark) const {
        QList<ElementPtr> board = panelsDebugBoard(dark);
        if (_kind == u"link")
            board << panelsDebugMindmap();
        return board;
    }

    // The scenes that a journey of the real program drives: the page says where to click, then
    // what the dialog it opened did, and holds the capture until that dialog has closed.
    // The button is looked for until it stands still (the inspector lays itself out and may
    // rebuild after the selection); then the page says where it is.
    void awaitDialog(const QString &what, std::function<QWidget *()> findButton) {
        // The timer is a child of the page and ends with it.
        auto *poll = new QTimer(this);
        poll->setInterval(100);
        QPointer<WhiteboardPanelsDebugWidget> self(this);
        // The timer's lambda is not mutable and holds copies, so what must last from one tick to
        // the next lives behind shared pointers.
        auto last = std::make_shared<QString>();
        auto tries = std::make_shared<int>(0);
        connect(poll, &QTimer::timeout, this, [self, poll, what, findButton, last, tries] {
            if (!self)
                return;
            QWidget *button = findButton();
            // An empty place stands for a button that is absent or not visible at this tick.
            const QString place = button && button->isVisible() ? panelsDebugPlace(button, self->window()) : QString();
            // Only ticks without a place are counted, as the increment is reached only then. The
            // 101st one gives up, after about ten seconds.
            if (place.isEmpty() && ++*tries > 100) {
                // The timer is still inside its own timeout signal here, so it may only be deleted
                // later.
                poll->deleteLater();
                LogUtil::print(QStringLiteral("[WhiteboardPanels] %1: 按钮不在").arg(what));
                // Letting go of the hold allows the capture to go on although the dialog was never
                // opened.
                self->_hold.reset();
                return;
            }
            // Two ticks in a row must agree. With the places "", "640,210", "640,250", "640,250"
            // the button is reported at the fourth tick; the first sighting never counts, because
            // the text before it is empty or different.
            const bool still = !place.isEmpty() && place == *last;
            *last = place;
            if (!still)
                return;
            poll->deleteLater();
            LogUtil::print(QStringLiteral("[WhiteboardPanels] %1按钮: %2").arg(what, place));
            self->awaitDialogShown(what);
        });
        poll->start();
    }

    // Second link of the chain, entered once the button's place is printed. The number of tries
    // has no limit, as the click that opens the dialog comes from outside the page.
    void awaitDialogShown(const QString &what) {
        auto *poll = new QTimer(this);
        poll->setInterval(50);
        QPointer<WhiteboardPanelsDebugWidget> self(this);
        connect(poll, &QTimer::timeout, this, [self, poll, what] {
            // The panel opens the dialog by itself and hands no pointer to this page, so it is
            // looked up as the application's active modal widget.
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!self || !dialog || !dialog->isVisible())
                return;
            poll->deleteLater();
            // The dialog's top left corner relative to the main window; it is negative when the
            // dialog reaches out to the left or above.
            const QPoint at = panelsDebugPoint(dialog, self->window(), QPoint());
            LogUtil::print(QStringLiteral("[WhiteboardPanels] %1窗口: %2,%3,%4,%5")
                               .arg(what)
                               .arg(at.x())
                               .arg(at.y())
                               .arg(dialog->width())
                               .arg(dialog->height()));
            if (auto *picker = qobject_cast<ColorPickerDialog *>(dialog))
                LogUtil::print(QStringLiteral("[WhiteboardPanels] HEX: %1").arg(panelsDebugPlace(picker->hexField(), self->window())));
            // The dialog counts as closed when it is destroyed. The report is queued, so it runs
            // from the event loop and not in the middle of the dialog's destructor.
            connect(dialog, &QObject::destroyed, self, [self, what] {
                if (self)
                    QTimer::singleShot(0, self, [self, what] { self->reportDialogEnd(what); });
            });
        });
        poll->start();
    }

    // Reads the outcome from the canvas rather than from the dialog, which is gone by now; what is
    // printed is therefore what really reached the element.
    void reportDialogEnd(const QString &what) {
        if (_kind == u"pickwindow") {
            const auto plan = elementCast<RectElement>(_canvas->elementById(QStringLiteral("plan")));
            // No "plan" or no fill gives 0 and prints "#00000000". The untouched light board
            // prints "#ffdbeafe": eight lowercase hex digits with the alpha first.
            const Argb fill = plan && plan->fields().fillStyle ? Argb(plan->fields().fillStyle->color) : 0;
            LogUtil::print(QStringLiteral("[WhiteboardPanels] %1结果: #%2").arg(what).arg(fill, 8, 16, QLatin1Char('0')));
        } else if (MindmapActions *actions = MindmapActions::of(_canvas)) {
            const std::optional<MindmapNodeData> node = actions->nodeData(QStringLiteral("map"));
            LogUtil::print(QStringLiteral("[WhiteboardPanels] %1结果: %2")
                               .arg(what, node && node->linkUrl ? *node->linkUrl : QStringLiteral("无")));
        }
        // The focus moves before the hold is dropped, so that the capture does not depend on where
        // the closed dialog left it.
        _right->setFocus();
        _hold.reset();
    }

    // applyTheme has to come first: it replaces the elements, and the selections and edits below
    // refer to those by id.
    void arrange() {
        applyTheme();
        _view->setViewportSize(_board->viewport()->size());
        _view->applyViewport(DocumentViewport{1.0, 320.0, 180.0});
        if (_kind == u"inspector") {
            _canvas->select(QStringLiteral("decide"));
        } else if (_kind == u"search") {
            // The search fills the result tiles that settle waits for.
            _left->searchBox()->setText(QStringLiteral("箭头"));
            _canvas->setTool(QStringLiteral("shape:arrows.arrowRight"));
        } else if (_kind == u"picker") {
            _canvas->select(QStringLiteral("plan"));
            // The dialog laid into the page over the board, so that the window's capture holds
            // it; in a window smaller than the dialog it scrolls instead of being cut.
            _pickerFrame = new QScrollArea(this);
            _pickerFrame->setFrameShape(QFrame::NoFrame);
            _pickerFrame->setAlignment(Qt::AlignCenter);
            // The dialog has no parent at first; the scroll area takes ownership in setWidget.
            auto *picker = new ColorPickerDialog(0xFFDBEAFE, ColorPickerDialog::presets(), ColorPickerTexts::chinese(), nullptr);
            // A QDialog is a window of its own by default; this flag makes it a plain child that
            // can be laid into the page.
            picker->setWindowFlags(Qt::Widget);
            picker->setAutoFillBackground(true);
            picker->setObjectName(QStringLiteral("PanelsDebugPicker"));
            // The selector names this one object, so the border is not inherited by the fields and
            // buttons inside.
            picker->setStyleSheet(QStringLiteral("#PanelsDebugPicker { border: 1px solid palette(mid); border-radius: 8px; }"));
            picker->adjustSize();
            // A fixed size keeps the scroll area from squeezing the dialog and gives placePicker a
            // firm size to work with.
            picker->setFixedSize(picker->size());
            _pickerFrame->setWidget(picker);
            placePicker();
            // A child added to a page that is already visible stays hidden until it is shown;
            // raising it puts it above the board.
            _pickerFrame->show();
            _pickerFrame->raise();
        } else if (_kind == u"pickwindow") {
            _canvas->select(QStringLiteral("plan"));
            QPointer<WhiteboardPanelsDebugWidget> self(this);
            // The button is asked for anew at each tick, because the inspector may have replaced
            // it since the last one.
            awaitDialog(QStringLiteral("填充"), [self] { return self ? self->_right->fillButton() : nullptr; });
            // settle must not run here: its condition is met as soon as the page is visible, and
            // it would drop the hold before the dialog has opened.
            return;
        } else if (_kind == u"link") {
            _canvas->select(QStringLiteral("map"));
            QPointer<WhiteboardPanelsDebugWidget> self(this);
            awaitDialog(QStringLiteral("链接"), [self]() -> QWidget * {
                // Any step of this search may come up empty while the inspector is still building;
                // the null result then just counts as one more try.
                QWidget *slot = self ? self->_right->mindmapSlot() : nullptr;
                auto *link = slot ? slot->findChild<MindmapLinkControl *>() : nullptr;
                return link ? link->editButton() : nullptr;
            });
            return;
        } else if (_kind == u"text") {
            _canvas->beginTextEditing(QStringLiteral("note"));
        } else {
            // Reached by the empty kind and by any name not listed above.
            _canvas->setTool(QStringLiteral("rect"));
        }
        // The returned task is not kept. A QCoro task starts at once and carries on without it,
        // guarded by the weak pointer it was given.
        settle(this);
    }

    // Holds the capture until what the scene shows is there.
    static QCoro::Task<> settle(QPointer<WhiteboardPanelsDebugWidget> self) {
        std::function<bool()> ready = [self] {
            if (!self || !self->isVisible())
                return false;
            if (self->_kind == u"picker") {
                auto *picker = self->findChild<ColorPickerDialog *>();
                return picker && picker->isVisible();
            }
            if (self->_kind == u"text")
                return self->_board->overlay() && self->_board->overlay()->isVisible();
            // In a window too narrow for it the shape panel is hidden, so its tiles are not waited
            // for.
            if (self->_kind == u"search")
                return !self->_left->resultTiles().isEmpty() || !self->_left->isVisible();
            return true;
        };
        co_await screenshotWaitUntil(self, ready);
        // The page may have been closed during the wait, so the pointer is checked again.
        if (self)
            self->_hold.reset();
    }

    DebugBrightness _brightness;
    QString _kind;
    std::optional<bool> _dark;
    CanvasController *_canvas = nullptr;
    InfiniteCanvasController *_view = nullptr;
    LeftShapePanel *_left = nullptr;
    InfiniteCanvasWidget *_board = nullptr;
    RightInspectorPanel *_right = nullptr;
    MindmapSyncController *_sync = nullptr;
    QScrollArea *_pickerFrame = nullptr;
    std::shared_ptr<void> _hold;
};

} // namespace

// "-inspector-light" splits into "inspector" and "light"; "-dark" leaves no kind, and value(0)
// then gives an empty text instead of reading past the end. The brightness is recognised only as
// the last part and must be taken off before the kind is read. The widget has no parent, so the
// caller has to take it over.
QWidget *WhiteboardPanelsDebugPage::makePage(const QString &scene) {
    QStringList parts = scene.split(u'-', Qt::SkipEmptyParts);
    QString brightness;
    if (!parts.isEmpty() && (parts.last() == u"dark" || parts.last() == u"light"))
        brightness = parts.takeLast();
    return new WhiteboardPanelsDebugWidget(parts.value(0), brightness);
}

} // namespace zorv
