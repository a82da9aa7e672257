/*
 * Builds pages that hold the drawboard editor, its note preview, its text dialog and its phone
 * view in fixed states for a capture. Three of the four widgets draw the same JSON board, made by
 * drawboardDebugDocument, and the two editor pages feed it to a real controller through a provider
 * that stores nothing. A widget takes a capture hold in its constructor, does the rest from a zero
 * timer once the event loop runs, waits for its content by polling or a fixed delay, and then
 * drops the hold. The element ids and the viewport numbers in the board are used again by the
 * widgets, so both sides change together.
 */
#include "debug/drawboard_debug_page.h"
#include "core/screenshot/screenshot_wait.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "core/screenshot/auto_screenshot.h"
#include "kit/theme/debug_brightness.h"
#include "core/screenshot/screenshot_registry.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "parts/editor/drawboard/drawboard_note_preview_panel.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_canvas_stage.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_inspector_sheet.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_text_editor_dialog.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_tool_sheets.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_toolbar.h"
#include "parts/editor/drawboard/mobile/zorv_mobile_draw_content_view.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorvline_shared/fire_and_forget.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/drawboard/zorv_draw_content_view.h"
#include "parts/editor/drawboard/zorv_draw_note_card_builder.h"
#include "parts/editor/drawboard/zorv_draw_note_card_data.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/mindmap/mindmap_actions.h"
#include "zorv_draw/mindmap/mindmap_node_data.h"
#include "zorvline_shared/json.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// A note that lives only in this page: loading reads the record handed in, writes go nowhere.
class DrawboardDebugProvider : public ZorvNoteProvider {
public:
    using ZorvNoteProvider::ZorvNoteProvider;
    // Returns without filling anything in, so whoever makes the provider has to assign `content`
    // itself before a controller reads it, as both editor pages do.
    QCoro::Task<> fetchContent() override { co_return; }
    // The three save hooks finish at once and report nothing, so an edit made while the page is
    // open ends here.
    QCoro::Task<> saveCacheForPersistenceGeneration(std::int64_t, const ZorvNotePersistenceSnapshot *) override { co_return; }
    QCoro::Task<> saveNoteForPersistenceGeneration(std::int64_t, const ZorvNotePersistenceSnapshot *) override { co_return; }
    QCoro::Task<> updateTitleForPersistenceGeneration(QString, std::int64_t, const ZorvNotePersistenceSnapshot *) override {
        co_return;
    }
};

// The QRectF is only a carrier for four edges: its width and height hold the right and bottom
// coordinates, not sizes. {-560, -260, -400, -170} becomes a box from (-560, -260) to (-400,
// -170), which is 160 wide and 90 high. Passing a real width and height would give a wrong box.
draw::ElementPtr drawboardDebugShape(const QString &id, const QString &key, QRectF ltrb, draw::Argb fill, const QString &label) {
    // Left, top, right and bottom.
    const QRectF r(QPointF(ltrb.x(), ltrb.y()), QPointF(ltrb.width(), ltrb.height()));
    // Fields not set below keep the defaults of the element type.
    draw::DrawioShapeElement::Fields f;
    f.shapeKey = key;
    f.rect = draw::Rect::fromLTRB(r.left(), r.top(), r.right(), r.bottom());
    f.strokeStyle.color = 0xFF334155;
    draw::PaintStyle fillStyle;
    fillStyle.color = fill;
    fillStyle.paintingStyle = draw::PaintingStyle::fill;
    f.fillStyle = fillStyle;
    // The properties are an empty JSON object and not a null pointer; being const, the object can
    // be shared without one holder changing it for another.
    f.properties = std::make_shared<const Json>(Json::object());
    f.label.label = label;
    return draw::DrawioShapeElement::create(id, f);
}

// Makes the board from real element objects and turns each one into JSON, so the controller loads
// it along the same path as the content of a stored note. The order of appending is the order in
// the "elements" array. The ids "s1" and "s2" are selected later by the phone page and the desktop
// page, and a renamed shape would leave those scenes without a selection.
QString drawboardDebugDocument() {
    QList<draw::ElementPtr> elements;
    elements << drawboardDebugShape(QStringLiteral("s1"), QStringLiteral("rectangle"), {-560, -260, -400, -170}, 0xFFDBEAFE,
                                    QStringLiteral("需求收集"));
    elements << drawboardDebugShape(QStringLiteral("s2"), QStringLiteral("ellipse"), {-560, -100, -400, -10}, 0xFFDCFCE7,
                                    QStringLiteral("用户访谈 😀"));
    elements << drawboardDebugShape(QStringLiteral("s3"), QStringLiteral("rhombus"), {-330, -180, -190, -80}, 0xFFFEF3C7,
                                    QStringLiteral("评审?"));
    // The sticky note is a plain rectangle element with rounded corners, a fill and a label, 160
    // wide and 120 high, placed under the two shapes of the left column.
    draw::RectElement::Fields sticky;
    sticky.rect = draw::Rect::fromLTRB(-560, 60, -400, 180);
    sticky.borderRadius = 8;
    sticky.strokeStyle.color = 0xFFE2C960;
    sticky.strokeStyle.strokeWidth = 1;
    draw::PaintStyle stickyFill;
    stickyFill.color = 0xFFFFEFA8;
    stickyFill.paintingStyle = draw::PaintingStyle::fill;
    sticky.fillStyle = stickyFill;
    sticky.label.label = QStringLiteral("周五前完成初稿");
    elements << draw::RectElement::create(QStringLiteral("sticky"), sticky);
    draw::ArrowElement::Fields arrow;
    // The arrow is given by bare coordinates and is not tied to the shapes here. Its start is the
    // middle of the right edge of "s1": x is -400 and y is (-260 - 170) / 2 = -215. Its end has
    // the x of the left side of "s3", -330. Moving either shape means moving these points by hand.
    arrow.start = QPointF(-400, -215);
    arrow.end = QPointF(-330, -140);
    elements << draw::ArrowElement::create(QStringLiteral("a1"), arrow);
    draw::TextElement::Fields text;
    text.position = QPointF(-560, 230);
    text.text = QStringLiteral("产品路线图 Roadmap 2027");
    text.style = draw::TextStyle::withDefaults(26);
    elements << draw::TextElement::create(QStringLiteral("t1"), text);

    // Makes a note card and, for a status other than ready, a changed copy of it. The id also
    // gives the card a second string, "debug-c1" for "c1", which names no stored note.
    const auto card = [](const QString &id, QPointF at, const QString &type, const QString &title, const QString &excerpt,
                         ZorvDrawNoteCardStatus status) {
        auto element = createZorvDrawNoteCardElement(at, id, type, QStringLiteral("debug-") + id, excerpt, title,
                                                     Moment::local(2026, 12, 18, 9, 30), 3);
        if (status == ZorvDrawNoteCardStatus::ready)
            return draw::ElementPtr(element);
        // The factory above takes no status, so the widget data is decoded, given the status,
        // encoded again and put into a copy of the element; the first element is left as it was.
        ZorvDrawNoteCardData data = ZorvDrawNoteCardData::fromWidgetData(element->widgetData());
        data.status = status;
        draw::CanvasWidgetElement::Changes changes;
        changes.widgetData = data.toWidgetData();
        return draw::ElementPtr(element->copyWith(changes));
    };
    elements << card(QStringLiteral("c1"), {-60, -190}, QStringLiteral("richtext"), QStringLiteral("季度计划与目标"),
                     QStringLiteral("本季度聚焦三件事：新用户引导、同步稳定性和移动端体验。每周一次复盘。"), ZorvDrawNoteCardStatus::ready);
    elements << card(QStringLiteral("c2"), {-60, 30}, QStringLiteral("mindmap"), QStringLiteral("发布检查清单"),
                     QStringLiteral("测试、文档、公告、回滚预案"), ZorvDrawNoteCardStatus::ready);
    // The deleted card has an empty excerpt, so the board shows that state beside two ready cards.
    elements << card(QStringLiteral("c3"), {300, 30}, QStringLiteral("drawboard"), QStringLiteral("旧版草图"), QString(),
                     ZorvDrawNoteCardStatus::deleted);

    // One call returns several elements for the mind map; they join the same list and are written
    // out like the shapes.
    QList<draw::ElementPtr> nodes = draw::createMindmapNodeElements(QPointF(380, -200));
    for (const draw::ElementPtr &e : nodes)
        elements << e;
    QStringList parts;
    // QString::fromStdString reads the dumped bytes as UTF-8, which keeps the Chinese labels and
    // the emoji whole.
    for (const draw::ElementPtr &e : elements)
        parts << QString::fromStdString(e->toJson().dump());
    // The outer object is put together as text around the joined elements. Its scale of 0.56 and
    // centre (20, -10) are the numbers that DrawboardDebugPageWidget::finish applies again in a
    // window at least 700 wide, so a change here belongs there too.
    return QStringLiteral("{\"schemaVersion\":\"2.0\",\"viewport\":{\"scale\":0.56,\"centerX\":20,\"centerY\":-10},\"elements\":[") +
           parts.join(u',') + QStringLiteral("]}");
}

// Desktop editor page. Control runs from the constructor to arrange, which waits for the document
// and opens the panels, and on to finish, which sets the viewport and the selection and lets the
// capture go.
class DrawboardDebugPageWidget : public QWidget {
public:
    explicit DrawboardDebugPageWidget(const QString &scene) : _brightness(scene) {
        setObjectName(QStringLiteral("DrawboardDebugPage"));
        ZorvNote note;
        note.uuid = QStringLiteral("debug-drawboard");
        note.title = QStringLiteral("产品规划白板");
        note.noteType = QStringLiteral("drawboard");
        note.noteContent = drawboardDebugDocument();
        auto provider = std::make_shared<DrawboardDebugProvider>(note);
        // The provider fetches nothing, so the note is set as its content by hand. With
        // contentAlreadyLoaded below, the controller is told that this record is what it has to
        // show.
        provider->content = note;
        ZorvDrawContentController::Options options;
        options.contentAlreadyLoaded = true;
        // Closing the page asks for no save; the provider would drop one anyway.
        options.saveOnDispose = false;
        _controller = new ZorvDrawContentController(provider, options, this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        _view = new ZorvDrawContentView(_controller, this);
        layout->addWidget(_view);
        // The capture waits as long as this token is held. The path through arrange and finish
        // ends in resetting it, and a page destroyed earlier gives it up with its members.
        _hold = AutoScreenshotRunner::holdCapture();
        // The steps after construction need the page's real width, which it gets when its parent
        // lays it out, so they run from the event loop. The guarded pointer covers a page that is
        // gone by then.
        QPointer<DrawboardDebugPageWidget> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->arrange();
        });
    }

private:
    // Looks again after 10 ms until the controller reports either a loaded document or a failed
    // load. Failure counts as an end as well; otherwise a board that can't be read would keep the
    // capture waiting.
    void arrange() {
        if (!_controller->hasLoadedDocument() && !_controller->loadFailed()) {
            QPointer<DrawboardDebugPageWidget> self(this);
            screenshotLater(std::chrono::milliseconds(10), this, [self] {
                if (self)
                    self->arrange();
            });
            return;
        }
        // Both panels at full size; a narrow window keeps the canvas.
        if (width() >= 900) {
            _controller->setLeftPanelVisible(true);
            _controller->setRightPanelVisible(true);
        }
        finish();
    }

    // Once the panels' new widths reached the view (no centre is pending any more), the board is
    // placed at its stored view and the selection shown.
    void finish() {
        // `_waits` gives this loop a lower and an upper bound. With no centre pending it still
        // goes round ten times, about 100 ms, since a count under 10 keeps it waiting. With a
        // centre that stays pending, the hundredth call makes `++_waits < 100` false, so it goes
        // on after 99 waits, about one second.
        QPointer<DrawboardDebugPageWidget> self(this);
        // (The window may also take its capture size only now.)
        if ((_controller->pendingViewportCenter() || _waits < 10) && ++_waits < 100) {
            screenshotLater(std::chrono::milliseconds(10), this, [self] {
                if (self)
                    self->finish();
            });
            return;
        }
        // Applied after the panels have taken their widths, because a recentring that is still
        // pending could move the board again. A window 1200 wide gets 0.56; one under 700 wide
        // gets 0.3, so that more of the board fits.
        _controller->viewController()->applyViewport(draw::DocumentViewport{width() < 700 ? 0.3 : 0.56, 20.0, -10.0});
        _controller->setCanvasTool(QStringLiteral("select"));
        // "s2" is the ellipse of the document, selected after the tool has been switched to
        // "select".
        _controller->canvasController()->select(QStringLiteral("s2"));
        // Leaves 50 ms for the new viewport and the selection to be painted before the capture may
        // start.
        screenshotLater(std::chrono::milliseconds(50), this, [self] {
            if (self)
                self->_hold.reset();
        });
    }

    // Counts the rounds of finish; arrange does not touch it.
    int _waits = 0;
    DebugBrightness _brightness;
    ZorvDrawContentController *_controller = nullptr;
    ZorvDrawContentView *_view = nullptr;
    // Typed as void because nothing is read from it; holding it and letting it go is its whole
    // use.
    std::shared_ptr<void> _hold;
};

// The note preview of a card whose note is a board, over the dimmed page: the dialog form, or
// the sheet form in a window under 640 wide. The note comes from this page, not a space.
class DrawboardPreviewDebugPageWidget : public QWidget {
public:
    // Registers the note card module before any preview exists, because the previewed board
    // contains note cards too. The frame is made later in build, when the width of the page is
    // known.
    explicit DrawboardPreviewDebugPageWidget(const QString &scene) : _brightness(scene) {
        setObjectName(QStringLiteral("DrawboardPreviewDebugPage"));
        registerZorvDrawNoteCardModule();
        _hold = AutoScreenshotRunner::holdCapture();
        QPointer<DrawboardPreviewDebugPageWidget> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->build();
        });
    }

protected:
    // Stands in for the page behind a dialog: first the canvas colour, then the barrier colour
    // over it. The order matters, since the second fill has to lie on the first.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), DesktopLayoutTokens::drawboardCanvasBackgroundColor(currentDesktopTheme()));
        p.fillRect(rect(), kDialogBarrierColor);
    }
    // A resize can arrive before build has made the frame, which is why place returns early on a
    // null frame.
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void build() {
        // The seed and the queried note differ on purpose in title and time: the seed is from 18
        // December 9:30, the answer from 19 December 16:42 with a longer title. The picture thus
        // tells whether the panel shows the loaded note or still the seed.
        DrawboardNotePreviewSeed seed;
        seed.noteUuid = QStringLiteral("debug-preview-board");
        seed.title = QStringLiteral("产品规划白板");
        seed.previewContent = QStringLiteral("需求收集、用户访谈和评审");
        seed.noteType = QStringLiteral("drawboard");
        seed.updateTime = Moment::local(2026, 12, 18, 9, 30);
        // Answers any uuid with the same board under that uuid. The lambda captures nothing and
        // takes the uuid by value, so the coroutine depends on nothing outside its own frame.
        DrawboardNotePreviewPanel::Query query = [](QString uuid) -> QCoro::Task<std::optional<ZorvNote>> {
            ZorvNote note;
            note.uuid = uuid;
            note.title = QStringLiteral("产品规划白板 · 最新");
            note.noteType = QStringLiteral("drawboard");
            note.noteContent = drawboardDebugDocument();
            note.updateTime = Moment::local(2026, 12, 19, 16, 42);
            co_return note;
        };
        // The form is chosen once, here, and has to be known before the frame is made and placed.
        // A later resize moves the frame but does not switch between sheet and dialog. A width
        // equal to the constant still gives the dialog.
        _sheet = width() < kDrawboardNotePreviewDialogWidth;
        _frame = new DrawboardNotePreviewFrame(seed, QString(), _sheet, query, this);
        place();
        _frame->show();
        waitForLoad();
    }
    void place() {
        if (!_frame)
            return;
        if (_sheet) {
            // The sheet takes 88 % of the height, cut to a whole number, and sits on the bottom
            // edge. In a window 844 high, 742.72 becomes 742 and the top lies at 102.
            const int h = int(height() * 0.88);
            _frame->setGeometry(0, height() - h, width(), h);
            return;
        }
        // The dialog's size follows from the window's size and is centred with whole-number
        // division, so an odd rest leaves the extra pixel on the right or at the bottom.
        const QSize box = drawboardNotePreviewDialogSize(QSizeF(size())).toSize();
        _frame->setGeometry((width() - box.width()) / 2, (height() - box.height()) / 2, box.width(), box.height());
    }
    // Waits while the panel is loading, for at most 199 rounds of 10 ms, about two seconds. Any
    // other state ends the wait, a failed one included, so the hold is released in each case.
    void waitForLoad() {
        QPointer<DrawboardPreviewDebugPageWidget> self(this);
        if (_frame->panel()->loadState() == DrawboardPreviewLoadState::loading && ++_waits < 200) {
            screenshotLater(std::chrono::milliseconds(10), this, [self] {
                if (self)
                    self->waitForLoad();
            });
            return;
        }
        screenshotLater(std::chrono::milliseconds(50), this, [self] {
            if (self)
                self->_hold.reset();
        });
    }

    DebugBrightness _brightness;
    // A guarded pointer, so place sees null both before build and after the frame has been
    // deleted.
    QPointer<DrawboardNotePreviewFrame> _frame;
    bool _sheet = false;
    int _waits = 0;
    std::shared_ptr<void> _hold;
};

// The phone's text dialog filling the page, with a CJK text in a preset colour at 28.
class DrawboardTextDebugPageWidget : public QWidget {
public:
    // Shows the dialog as a child widget of the page. Nothing here reports when the text is laid
    // out, so the hold is dropped after a fixed 100 ms and not after a poll.
    explicit DrawboardTextDebugPageWidget(const QString &scene) : _brightness(scene) {
        setObjectName(QStringLiteral("DrawboardTextDebugPage"));
        _hold = AutoScreenshotRunner::holdCapture();
        QPointer<DrawboardTextDebugPageWidget> self(this);
        // Built once the page's brightness is the theme's.
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            MobileDrawboardTextConfig config;
            config.text = QStringLiteral("周五前完成初稿\nDraft by Friday 😀");
            config.color = 0xFF3B82F6;
            config.fontSize = 28;
            config.fontWeight = 700;
            // The dialog is put into the page's layout and shown, not run modally, so this
            // callback returns and the release below gets scheduled.
            auto *dialog = new MobileDrawboardTextEditorDialog(QStringLiteral("编辑文字"), config,
                                                               {QStringLiteral("Noto Sans CJK SC")}, false, self);
            auto *layout = new QVBoxLayout(self);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(dialog);
            dialog->show();
            screenshotLater(std::chrono::milliseconds(100), self, [self] {
                if (self)
                    self->_hold.reset();
            });
        });
    }

private:
    DebugBrightness _brightness;
    std::shared_ptr<void> _hold;
};

// The phone page over the same board: "color" (the pen with the colour popup open), "inspector"
// (the inspector of a selected shape), "tools" (the tool sheet, the pen marked) or "shapes"
// (the shape library sheet); "-dark" or "-light" after the scene sets the brightness.
class DrawboardMobileDebugPageWidget : public QWidget {
public:
    // Splits the scene at the first dash: "tools-dark" gives the scene "tools" and the brightness
    // "dark", while "tools" alone gives an empty brightness. Both initialisers read the parameter
    // and not `_scene`, so the order of the members doesn't matter to them.
    explicit DrawboardMobileDebugPageWidget(const QString &scene)
        : _scene(scene.section(u'-', 0, 0)), _brightness(scene.section(u'-', 1, 1)) {
        setObjectName(QStringLiteral("DrawboardMobileDebugPage"));
        // The route without a scene passes an empty string and so lands on the colour popup.
        if (_scene.isEmpty())
            _scene = QStringLiteral("color");
        ZorvNote note;
        note.uuid = QStringLiteral("debug-mobile-drawboard");
        note.title = QStringLiteral("产品规划白板");
        note.noteType = QStringLiteral("drawboard");
        note.noteContent = drawboardDebugDocument();
        auto provider = std::make_shared<DrawboardDebugProvider>(note);
        provider->content = note;
        ZorvDrawContentController::Options options;
        options.contentAlreadyLoaded = true;
        options.saveOnDispose = false;
        _controller = new ZorvDrawContentController(provider, options, this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        _view = new ZorvMobileDrawContentView(_controller, this);
        layout->addWidget(_view);
        _hold = AutoScreenshotRunner::holdCapture();
        QPointer<DrawboardMobileDebugPageWidget> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->arrange();
        });
    }

private:
    // Runs a member function of this page after a delay, unless the page has gone in the meantime.
    // QPointer has no `->*` operator, hence the call through data().
    void later(int ms, void (DrawboardMobileDebugPageWidget::*step)()) {
        QPointer<DrawboardMobileDebugPageWidget> self(this);
        screenshotLater(std::chrono::milliseconds(ms), this, [self, step] {
            if (self)
                (self.data()->*step)();
        });
    }
    // Goes round at least ten times and at most 199 times, 10 ms apart, then carries on with
    // whatever is there. A board that never loads therefore still reaches finish and the release
    // of the hold.
    void arrange() {
        // The board loaded and the window at its capture size, the stored view applied.
        if ((!_controller->hasLoadedDocument() || !_view->viewport()->initialViewportApplied() || _waits < 10) &&
            ++_waits < 200) {
            later(10, &DrawboardMobileDebugPageWidget::arrange);
            return;
        }
        // Has to come after the view has applied its own first viewport, which would otherwise
        // replace this one. A phone 390 wide gets 0.33, one under 360 wide gets 0.28.
        _controller->viewController()->applyViewport(draw::DocumentViewport{width() < 360 ? 0.28 : 0.33, 0.0, -20.0});
        MobileDrawboardViewport *viewport = _view->viewport();
        if (_scene == u"inspector") {
            _controller->setCanvasTool(QStringLiteral("select"));
            _controller->canvasController()->select(QStringLiteral("s1"));
            // The selection is made in code, so the signal of a tap on it is raised by hand.
            viewport->selectionTapSignal()->raise();
        } else if (_scene == u"tools") {
            _controller->setCanvasTool(QStringLiteral("pen"));
            // Not awaited: arrange has to reach finish while the sheet is still open.
            fireAndForget(showMobileDrawboardToolSheet(this, _controller));
        } else if (_scene == u"shapes") {
            fireAndForget(showMobileDrawboardShapeSheet(this, _controller));
        } else {
            _controller->setCanvasTool(QStringLiteral("pen"));
            viewport->toolbar()->applyDrawingColor(0xFF3B82F6);
            viewport->toolbar()->showColorPopup();
        }
        // arrange and finish share the counter. Without this reset, a load that used up its 200
        // counts would leave finish no round to wait for the sheet.
        _waits = 0;
        later(50, &DrawboardMobileDebugPageWidget::finish);
    }
    // Scenes other than "color" wait until a sheet reports itself open, for at most 199 rounds;
    // the colour popup was opened directly and needs no such wait. The last 150 ms let the picture
    // settle.
    void finish() {
        const bool sheetScene = _scene != u"color";
        if (sheetScene && !mobileDrawboardSheetIsOpen() && ++_waits < 200) {
            later(10, &DrawboardMobileDebugPageWidget::finish);
            return;
        }
        QPointer<DrawboardMobileDebugPageWidget> self(this);
        screenshotLater(std::chrono::milliseconds(150), this, [self] {
            if (self)
                self->_hold.reset();
        });
    }

    QString _scene;
    int _waits = 0;
    DebugBrightness _brightness;
    ZorvDrawContentController *_controller = nullptr;
    ZorvMobileDrawContentView *_view = nullptr;
    std::shared_ptr<void> _hold;
};

} // namespace

// The four factories return a widget without a parent, so the caller has to give it one or delete
// it.
QWidget *DrawboardDebugPage::makeMobilePage(const QString &scene) { return new DrawboardMobileDebugPageWidget(scene); }

QWidget *DrawboardDebugPage::makeTextPage(const QString &scene) { return new DrawboardTextDebugPageWidget(scene); }

QWidget *DrawboardDebugPage::makePreviewPage(const QString &scene) { return new DrawboardPreviewDebugPageWidget(scene); }

QWidget *DrawboardDebugPage::makePage(const QString &scene) { return new DrawboardDebugPageWidget(scene); }

// A path needs two steps, an entry in the route table and a builder in Routes. The builders ignore
// the parent they are given, and the plain routes pass an empty scene.
void DrawboardDebugPage::registerRoutes() {
    // Before the scene route, which would take "preview" for a scene.
    RouteTable::addExtraRoute(previewRoute);
    RouteTable::addExtraRoute(previewSceneRoute);
    Routes::setBuilder(previewRoute, [](QWidget *, const RouteState &) -> QWidget * { return makePreviewPage(QString()); });
    Routes::setBuilder(previewSceneRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return makePreviewPage(state.pathParameters.value(QStringLiteral("scene")));
    });
    RouteTable::addExtraRoute(textRoute);
    Routes::setBuilder(textRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return makeTextPage(state.pathParameters.value(QStringLiteral("scene")));
    });
    RouteTable::addExtraRoute(mobileRoute);
    RouteTable::addExtraRoute(mobileSceneRoute);
    Routes::setBuilder(mobileRoute, [](QWidget *, const RouteState &) -> QWidget * { return makeMobilePage(QString()); });
    Routes::setBuilder(mobileSceneRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return makeMobilePage(state.pathParameters.value(QStringLiteral("scene")));
    });
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(sceneRoute);
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return makePage(QString()); });
    Routes::setBuilder(sceneRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return makePage(state.pathParameters.value(QStringLiteral("scene")));
    });
    // The component is captured at 1200 by 800, which is over the 900 that opens both side panels
    // and over the 700 that selects the scale of 0.56.
    ScreenshotRegistry::registerComponent(QStringLiteral("drawboard"),
                                          {QStringLiteral("画板编辑器"), 1200, 800, [](QWidget *) { return makePage(QString()); }});
}

} // namespace zorv
