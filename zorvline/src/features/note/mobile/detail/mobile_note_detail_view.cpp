/*
 * Lays out the phone note screen and keeps it in step with its MobileNoteDetailController. build()
 * reads the controller's flags and updates the app bar, the body and the deleted banner, while
 * user actions go back to the controller as calls or started coroutines. The body is replaced only
 * when its state name or its editor controller changes, so an open editor survives ordinary
 * refreshes. A drawboard can also carry an overlay for loading or failure. Callbacks hold guarded
 * pointers, because sheets, timers and coroutines may finish after the view is gone.
 */
#include "features/note/mobile/detail/mobile_note_detail_view.h"
#include "moc_mobile_note_detail_view.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "kit/theme/color_scheme.h"
#include "features/note/mobile/detail/mobile_note_detail_controller.h"
#include "features/doc/mobile/widgets/doc_icons.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/editor/base/note_title_controller.h"
#include "parts/editor/drawboard/mobile/zorv_mobile_draw_content_view.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/richtext/zorv_mobile_rich_content_view.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "parts/editor/mindmap/zorv_mind_content_view.h"
#include "zorv_mindmap/widgets/mind_map.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace zorv {

namespace {

// A widget filled with a colour worked out at each paint.
class MobileNoteDetailFill : public QWidget {
public:
    // fill must not be empty, since every paint calls it. It receives the widget itself, so it can
    // look up the theme that applies there, and a theme change takes effect at the next repaint.
    explicit MobileNoteDetailFill(std::function<QColor(const QWidget *)> fill, QWidget *parent = nullptr)
        : QWidget(parent), _fill(std::move(fill)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), _fill(this));
    }

private:
    std::function<QColor(const QWidget *)> _fill;
};

// Has the widget parameter only to fit MobileNoteDetailFill; the colour comes from the current
// desktop theme.
QColor canvasColour(const QWidget *) { return DesktopLayoutTokens::drawboardCanvasBackgroundColor(currentDesktopTheme()); }

// Equal stretches above and below keep the ring in the middle. With a null parent the caller must
// place the box in a layout, as setBody() does.
QWidget *centredProgress(QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(new ComposerProgressRing(36, 24), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

} // namespace

// Creates the frame that stays for the life of the view: bar, divider, banner and an empty body
// host. The body is left to syncBody().
MobileNoteDetailView::MobileNoteDetailView(MobileNoteDetailController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileNoteDetailView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *page = new QWidget;
    BackgroundContainer::Settings ground;
    ground.child = page;
    outer->addWidget(new BackgroundContainer(ground));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Creates _bar, so it has to run before the bar is added to the column.
    buildAppBar();
    column->addWidget(_bar);
    _divider = new MobileNoteDetailFill([](const QWidget *w) { return MobileKitColors::of(w).outlineVariant; });
    _divider->setFixedHeight(1);
    column->addWidget(_divider);
    // Shown while the note was deleted elsewhere: the editor below keeps its text to copy from.
    _deletedBanner = new QWidget;
    _deletedBanner->setObjectName(QStringLiteral("MobileNoteDeletedBanner"));
    _deletedBanner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *bannerRow = new QHBoxLayout(_deletedBanner);
    bannerRow->setContentsMargins(16, 8, 16, 8);
    bannerRow->setSpacing(8);
    bannerRow->addWidget(new LucideIcon(QStringLiteral("circle-x"), 18, MobileKitColors::of(this).error));
    bannerRow->addWidget(new MobileKitText(QStringLiteral("该笔记已被删除"), MobileTextStyle::bodyMedium, true,
                                           MobileKitText::Role::error, 2),
                         1);
    _deletedBanner->hide();
    column->addWidget(_deletedBanner);
    _bodyHost = new QWidget;
    auto *bodyBox = new QVBoxLayout(_bodyHost);
    bodyBox->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_bodyHost, 1);

    QPointer<MobileNoteDetailView> self(this);
    // Lets the controller have the editor widgets removed without knowing the view's type. The
    // destructor takes the hook back.
    controller->dropEditorViews = [self] {
        if (self)
            self->dropEditorViews();
    };
    // Listens to the whole application, because focus may move to or from widgets outside this
    // view; onFocusChanged() filters out what does not concern the mind map.
    connect(qApp, &QApplication::focusChanged, this, [this] { onFocusChanged(); });
}

MobileNoteDetailView::~MobileNoteDetailView() {
    // The controller's end (its exit handling) runs while this view is whole.
    dispose();
    // Cleared after dispose(), so the exit handling can still reach the hook, and a controller
    // that outlives the view is not left holding it.
    if (MobileNoteDetailController *c = detailController())
        c->dropEditorViews = nullptr;
}

DesktopButton *MobileNoteDetailView::stateButton() const { return _stateButton; }

// Null when there is no controller or it has another type; callbacks that can run late test for
// this.
MobileNoteDetailController *MobileNoteDetailView::detailController() const {
    return qobject_cast<MobileNoteDetailController *>(controller());
}

void MobileNoteDetailView::buildAppBar() {
    QPointer<MobileNoteDetailView> self(this);
    _bar = new MobileNoteDetailFill([](const QWidget *w) { return MobileKitColors::at(MobileKitColors::of(w).surface, 96); });
    _bar->setObjectName(QStringLiteral("MobileNoteDetailAppBar"));
    _bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(_bar);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    row->addWidget(mobileDocBarButton(QStringLiteral("arrow-left"), QStringLiteral("返回"), [self] {
        // With nothing to go back to, the button does nothing.
        if (self && Routes::of(self).canPop())
            Routes::of(self).pop();
    }));
    row->addSpacing(4);
    // The title: plain text, or for a board a button of the text and the "edit" icon.
    auto *titleHost = new MobileDocTappable<QWidget>();
    titleHost->setObjectName(QStringLiteral("MobileNoteDetailTitle"));
    // The Ignored policy takes the text's own width out of the layout. A long title is then
    // squeezed into the space left over and does not push the buttons off the bar.
    titleHost->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *titleRow = new QHBoxLayout(titleHost);
    titleRow->setContentsMargins(4, 0, 4, 0);
    titleRow->setSpacing(4);
    _titleText = new MobileKitText(QString(), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1);
    QFont font = mobileKitFont(MobileTextStyle::titleMedium, true);
    font.setPixelSize(scaledTextPixels(16));
    font.setWeight(QFont::DemiBold);
    _titleText->setTextFont(font);
    _titleText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(_titleText, 1);
    _titleEdit = new LucideIcon(QStringLiteral("edit"), 18, MobileKitColors::of(this).onSurfaceVariant);
    titleRow->addWidget(_titleEdit);
    titleRow->addStretch(0);
    // The handler is installed once for all kinds of note and tests the kind on each tap.
    // syncAppBar() changes only the cursor, icon and tooltip that make it look like a button.
    titleHost->setOnTap([self] {
        if (self && self->detailController() && self->detailController()->isDrawBoard())
            fireAndForget(self->showDrawBoardTitleEditor());
    });
    _titleHost = titleHost;
    row->addWidget(titleHost, 1);
    _undo = mobileDocBarButton(QStringLiteral("undo-2"), QStringLiteral("撤销"), [self] {
        if (self && self->detailController())
            self->detailController()->undo();
    });
    row->addWidget(_undo);
    _redo = mobileDocBarButton(QStringLiteral("redo-2"), QStringLiteral("重做"), [self] {
        if (self && self->detailController())
            self->detailController()->redo();
    });
    row->addWidget(_redo);
    _share = mobileDocBarButton(QStringLiteral("share-2"), QStringLiteral("分享"), [self] {
        if (self && self->detailController())
            self->detailController()->shareNote();
    });
    row->addWidget(_share);
    _more = mobileDocBarButton(QStringLiteral("ellipsis-vertical"), QStringLiteral("更多"), [self] {
        if (self)
            fireAndForget(self->showContentActionSheet());
    });
    row->addWidget(_more);
}

// Gives the title as the user sees it: the label keeps its text while hidden, so the hidden case
// has to return an empty string.
QString MobileNoteDetailView::appBarTitle() const { return _titleText->isHidden() ? QString() : _titleText->text(); }

// Brings the whole screen in line with the controller and can be run repeatedly. Both sync methods
// use the controller without testing it, so the check here must come first.
void MobileNoteDetailView::build() {
    MobileNoteDetailController *c = detailController();
    if (!c)
        return;
    syncAppBar();
    syncBody();
    // Needs a note still in hand. In the loading and not-found states the body already tells the
    // user what is going on, so the banner stays hidden.
    _deletedBanner->setVisible(c->noteDeleted && c->note && !c->noteNotFound && !c->isLoading());
    // A long title reads from its start while the field is not being edited.
    if (auto *rich = qobject_cast<ZorvMobileRichContentView *>(_editor.data())) {
        if (QLineEdit *field = rich->titleField(); field && !field->hasFocus() && field->cursorPosition() != 0)
            field->setCursorPosition(0);
    }
}

// Called from build() only, with a controller known to exist.
void MobileNoteDetailView::syncAppBar() {
    MobileNoteDetailController *c = detailController();
    const bool loaded = c->note.has_value() && !c->noteNotFound && !c->isLoading();
    const bool board = loaded && c->isDrawBoard();
    // Notes that are not rich text show their title here as soon as they are loaded. A rich text
    // note shows it only while showTitleInAppBar is set.
    const bool showTitle = loaded && (!c->isRichText() || c->isMindMap() || c->isDrawBoard() || c->showTitleInAppBar);
    _titleText->setVisible(showTitle);
    _titleText->setText(c->displayTitle());
    _titleEdit->setVisible(board);
    _titleHost->setCursor(board ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _titleHost->setToolTip(board ? QStringLiteral("编辑白板标题") : QString());
    _titleHost->setAccessibleName(board ? QStringLiteral("编辑白板标题") : c->displayTitle());
    const bool history = loaded && c->showHistoryActions();
    _undo->setVisible(history);
    _redo->setVisible(history);
    // Visibility follows the kind of note, while enabling follows whether there is a step to take,
    // so the buttons keep their place when the history is empty.
    _undo->setEnabled(history && c->canUndo());
    _redo->setEnabled(history && c->canRedo());
    // A weaker test than loaded: during a reload with a note still held, share and more stay
    // visible while the title, undo and redo are hidden.
    _share->setVisible(c->note.has_value() && !c->noteNotFound);
    _more->setVisible(c->note.has_value() && !c->noteNotFound);
}

// Replaces the body and records what it shows. The key is the address of the editor's controller;
// it is only compared, so it does not matter if that object has since died. A null body leaves the
// host empty, and the layout takes ownership of a new one.
void MobileNoteDetailView::setBody(QWidget *body, const QString &state, const void *key) {
    if (_body) {
        _body->hide();
        // Deleted at once, not later, so the old editor does not remain attached to its controller
        // beside the new one.
        delete _body.data();
    }
    _body = body;
    _state = state;
    _bodyKey = key;
    if (body)
        _bodyHost->layout()->addWidget(body);
}

// Removes the editor but leaves the bar and banner. The empty state name matches none of those in
// syncBody(), so the next build() creates a body again. Without an editor, a loading or error body
// is left alone.
void MobileNoteDetailView::dropEditorViews() {
    if (!_editor)
        return;
    _overlay = nullptr;
    _editor = nullptr;
    setBody(nullptr, QString(), nullptr);
}

// The first matching state wins, in this order: loading, not found, failed, then the kind of note.
// A held note is therefore not shown while loading, and drawboard is tested before mind map and
// rich text.
void MobileNoteDetailView::syncBody() {
    MobileNoteDetailController *c = detailController();
    QPointer<MobileNoteDetailView> self(this);
    // Shared by the not-found and failed pages; the view and controller are looked up again when
    // the button is pressed.
    auto retry = [self] {
        if (self && self->detailController())
            fireAndForget(self->detailController()->retryLoadNote());
    };
    if (c->isLoading()) {
        if (_state != u"loading")
            setBody(centredProgress(nullptr), QStringLiteral("loading"), nullptr);
        return;
    }
    if (c->noteNotFound) {
        if (_state != u"notFound")
            setBody(buildDetailState(QStringLiteral("重新加载"), QStringLiteral("file"),
                                     QStringLiteral("这条笔记可能已被删除或不再可访问。"), retry, QStringLiteral("笔记不存在")),
                    QStringLiteral("notFound"), nullptr);
        return;
    }
    if (c->loadErrorMessage || !c->note) {
        const QString text = c->loadErrorMessage.value_or(QStringLiteral("无法读取笔记内容，请稍后重试。"));
        // For the failed page _overlayState holds the message on display, so a second failure with
        // another text rebuilds the page and the same text does not.
        if (_state != u"failed" || _overlayState != text) {
            setBody(buildDetailState(QStringLiteral("重试"), QStringLiteral("circle-x"), text, retry, QStringLiteral("加载失败")),
                    QStringLiteral("failed"), nullptr);
            // Stored after the page is built. Moving on to a drawboard clears it in
            // buildDrawBoardView(), so the message is not mistaken for an overlay name.
            _overlayState = text;
        }
        return;
    }
    if (c->isDrawBoard()) {
        const void *key = c->drawContentController();
        // The key is null while the controller does not exist yet, and a progress ring is built.
        // Once the controller appears the key differs and the ring gives way to the board; a
        // replaced controller has the same effect.
        if (_state != u"drawBoard" || _bodyKey != key)
            setBody(buildDrawBoardView(), QStringLiteral("drawBoard"), key);
        // Runs on every pass, since loading and failure can change while the board itself stays.
        syncBoardOverlay();
        return;
    }
    if (c->isMindMap()) {
        const void *key = c->mindMapController();
        if (_state != u"mindMap" || _bodyKey != key)
            setBody(buildMindMapView(), QStringLiteral("mindMap"), key);
        return;
    }
    const void *key = c->richContentController();
    // The new view is built before setBody() deletes the old one, so _editor already points at the
    // new view when the old one goes.
    if (_state != u"richText" || _bodyKey != key)
        setBody(buildRichTextView(), QStringLiteral("richText"), key);
}

// Builds a centred page of icon, heading, text and one button, used both as a whole body and
// inside the board overlay. It scrolls, so a long message stays reachable on a low screen.
QWidget *MobileNoteDetailView::buildDetailState(const QString &button, const QString &icon, const QString &text,
                                                std::function<void()> action, const QString &title) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    makeThinScrollBars(scroll);
    scroll->setWidgetResizable(true);
    // The area and its viewport are left unpainted so that the page background, or the overlay's
    // tint, shows through.
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("MobileNoteDetailState"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    const MobileKitColors colors = MobileKitColors::of(this);
    column->addWidget(new LucideIcon(icon, 42, colors.onSurfaceVariant), 0, Qt::AlignHCenter);
    auto *heading = new MobileKitText(title, MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 2);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    auto *body = new MobileKitText(text, MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurfaceVariant, 0);
    body->setAlignment(Qt::AlignHCenter);
    column->addWidget(body);
    auto *press = new DesktopButton({.icon = QStringLiteral("refresh-cw"),
                                     .label = button,
                                     .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                                     .onPressed = std::move(action)});
    column->addWidget(press, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(box);
    // Remembers the button made last, which is what stateButton() returns.
    _stateButton = press;
    return scroll;
}

QWidget *MobileNoteDetailView::buildRichTextView() {
    MobileNoteDetailController *c = detailController();
    ZorvRichContentController *rich = c->richContentController();
    // No controller yet: a ring is shown and _editor is emptied, so nothing takes the ring for an
    // editor.
    if (!rich) {
        _editor = nullptr;
        return centredProgress(nullptr);
    }
    QPointer<MobileNoteDetailView> self(this);
    QPointer<ZorvRichContentController> from(rich);
    ZorvMobileRichContentView::Options options;
    // The title controller is updated first, because saveNoteTitle() takes no text. The save is
    // started without waiting, and updateView() lets the rest of the screen follow.
    options.onTitleChanged = [self](const QString &text) {
        MobileNoteDetailController *dc = self ? self->detailController() : nullptr;
        if (!dc)
            return;
        dc->titleController()->setText(text);
        fireAndForget(dc->saveNoteTitle());
        dc->updateView();
    };
    options.onTagButtonPressed = [self](QWidget *) {
        if (self)
            fireAndForget(self->showTagSheet());
    };
    // Passes along the content controller this view was built for, so a report can be matched to
    // its editor even after another has been installed.
    options.onScrollOffsetChanged = [self, from](double offset) {
        if (self && self->detailController())
            self->detailController()->onRichTextScrollOffsetChanged(from, offset);
    };
    auto *view = new ZorvMobileRichContentView(rich, std::move(options));
    _editor = view;
    // A long title opens at its start, not scrolled to its end.
    QPointer<ZorvMobileRichContentView> shown(view);
    // Using the view as context ends the connection when the view dies. The zero timer waits until
    // the other handlers of the same change have run, since setting a field's text moves its caret
    // to the end; a field being edited is left alone.
    connect(c->titleController(), &NoteTitleController::changed, view, [shown] {
        QTimer::singleShot(0, shown, [shown] {
            if (shown && shown->titleField() && !shown->titleField()->hasFocus())
                shown->titleField()->setCursorPosition(0);
        });
    });
    return view;
}

// Without a controller this gives a ring on the canvas colour and no editor.
QWidget *MobileNoteDetailView::buildMindMapView() {
    MobileNoteDetailController *c = detailController();
    auto *pane = new MobileNoteDetailFill(canvasColour);
    auto *box = new QVBoxLayout(pane);
    box->setContentsMargins(0, 0, 0, 0);
    mindmap::DMindMapController *mind = c->mindMapController();
    if (!mind) {
        box->addWidget(centredProgress(pane));
        _editor = nullptr;
        return pane;
    }
    auto *map = new mindmap::MindMap(mind, pane);
    map->setObjectName(QStringLiteral("MobileNoteDetailMindMap"));
    // The level style and the theme's surface: without them the canvas stays white in dark.
    styleMindCanvas(map, this);
    box->addWidget(map);
    // The surrounding pane is stored, not the map, so onFocusChanged() finds the map itself as
    // well as its children beneath _editor.
    _editor = pane;
    return pane;
}

// Puts the board in a stack that shows all its layers at once, so syncBoardOverlay() can lay a
// translucent page over it.
QWidget *MobileNoteDetailView::buildDrawBoardView() {
    MobileNoteDetailController *c = detailController();
    auto *pane = new MobileNoteDetailFill(canvasColour);
    auto *stack = new QStackedLayout(pane);
    stack->setStackingMode(QStackedLayout::StackAll);
    ZorvDrawContentController *draw = c->drawContentController();
    // The old overlay belongs to the pane that setBody() is about to delete. Emptying the name
    // along with the pointer makes the next overlay check start afresh.
    _overlay = nullptr;
    _overlayState.clear();
    if (!draw) {
        stack->addWidget(centredProgress(pane));
        _editor = nullptr;
        return pane;
    }
    auto *board = new ZorvMobileDrawContentView(draw, pane);
    stack->addWidget(board);
    _editor = board;
    return pane;
}

// Adds, swaps or removes the layer over the board without rebuilding the board. Loading wins over
// failure, so a retry replaces the error with the ring.
void MobileNoteDetailView::syncBoardOverlay() {
    MobileNoteDetailController *c = detailController();
    ZorvDrawContentController *draw = c->drawContentController();
    if (!_body || !draw)
        return;
    QString wanted;
    if (draw->isDocumentLoading())
        wanted = QStringLiteral("loading");
    else if (c->drawBoardLoadFailed())
        wanted = QStringLiteral("failed");
    // An unchanged name is enough only if the layer still exists or none is wanted. With "loading"
    // recorded but the layer gone, the code goes on and creates it again.
    if (wanted == _overlayState && (_overlay || wanted.isEmpty()))
        return;
    if (_overlay)
        delete _overlay.data();
    _overlayState = wanted;
    if (wanted.isEmpty())
        return;
    // The body at this point is the pane from buildDrawBoardView(), whose layout is the stack.
    auto *stack = qobject_cast<QStackedLayout *>(_body->layout());
    // The loading layer lets a little more of the board show through than the failure layer, whose
    // text has to be readable.
    const double opacity = wanted == u"loading" ? 0.86 : 0.96;
    auto *layer = new MobileNoteDetailFill([opacity](const QWidget *w) {
        QColor surface = MobileKitColors::of(w).surface;
        surface.setAlphaF(opacity);
        return surface;
    });
    layer->setObjectName(QStringLiteral("MobileNoteDetailBoardOverlay"));
    auto *box = new QVBoxLayout(layer);
    box->setContentsMargins(0, 0, 0, 0);
    if (wanted == u"loading") {
        box->addWidget(centredProgress(layer));
    } else {
        QPointer<MobileNoteDetailView> self(this);
        QWidget *state = buildDetailState(
            QStringLiteral("重试"), QStringLiteral("triangle-alert"),
            c->drawBoardLoadFailureReason().value_or(QStringLiteral("画板内容无效或当前版本暂不支持。原始内容未被覆盖。")),
            [self] {
                if (self && self->detailController())
                    fireAndForget(self->detailController()->retryDrawBoardLoad());
            },
            QStringLiteral("画板加载失败"));
        box->addWidget(state);
    }
    stack->addWidget(layer);
    // In StackAll mode every page is visible and the current one lies in front, so the layer must
    // be made current to cover the board.
    stack->setCurrentWidget(layer);
    layer->raise();
    _overlay = layer;
}

// Reports focus for mind maps only; the other kinds of note return here. The disposed check
// matters because focus also moves while the screen is being closed.
void MobileNoteDetailView::onFocusChanged() {
    MobileNoteDetailController *c = detailController();
    if (!c || c->isDisposed() || !c->isMindMap() || !_editor)
        return;
    QWidget *focused = QApplication::focusWidget();
    // No focus widget at all, as when the window loses focus, counts as not focused.
    c->setEditorFocused(focused && _editor->isAncestorOf(focused));
}

QCoro::Task<> MobileNoteDetailView::showContentActionSheet() {
    MobileNoteDetailController *c = detailController();
    if (!c || !c->note)
        co_return;
    c->clearEditorFocus();
    QString title;
    // The rows are worked out once, before the sheet opens, so their enabled flags and subtitles
    // describe the note at that moment.
    QList<MobileActionSheetItem> rows = contentActionItems(title);
    co_await showMobileActionSheet(this, title, rows);
}

// Returns the rows and sets title as a second result. Without a note it returns an empty list and
// leaves title as it was. A board gets six rows, rich text or a mind map seven, and any other kind
// three: save, share and details.
QList<MobileActionSheetItem> MobileNoteDetailView::contentActionItems(QString &title) {
    MobileNoteDetailController *c = detailController();
    QList<MobileActionSheetItem> rows;
    if (!c || !c->note)
        return rows;
    QPointer<MobileNoteDetailView> self(this);
    QPointer<MobileNoteDetailController> controller(c);
    // Makes a tap handler from a command key. The key is copied into the handler, which outlives
    // this method, and the controller is tested when the row is tapped.
    auto run = [controller](const QString &key) {
        return [controller, key] {
            if (controller)
                fireAndForget(controller->onContentMenuSelect(key));
        };
    };
    // A second sheet opens after the next frame, only while the screen is still shown.
    auto nested = [self](QString title, QList<MobileActionSheetItem> items) {
        // title and items are captured by value twice, in the handler and again in the timer,
        // because this method has long returned when the second sheet opens.
        return [self, title, items] {
            QTimer::singleShot(0, [self, title, items] {
                if (self && self->detailController() && self->detailController()->isShown())
                    fireAndForget(showMobileActionSheet(self, title, items));
            });
        };
    };
    const bool board = c->isDrawBoard();
    // Leaves boards out explicitly, so the groups for boards and for text cannot both be added.
    const bool textOrMind = !board && (c->isRichText() || c->isMindMap());
    MobileActionSheetItem save{MobileIcon(QStringLiteral("upload")), QStringLiteral("保存"),
                               c->isCache() ? QStringLiteral("保存当前缓存内容") : QStringLiteral("当前没有待保存内容"), run(QStringLiteral("save"))};
    // The subtitle depends on isCache() and the enabling on canSave(), which are asked separately.
    save.enabled = c->canSave();
    rows << save;
    if (board) {
        rows << MobileActionSheetItem{MobileIcon(QStringLiteral("edit")), QStringLiteral("编辑白板标题"),
                                      QStringLiteral("修改当前绘图白板的标题"), [self] {
                                          // Delayed like the nested sheets, so the title sheet
                                          // opens after the tap on this one has been handled.
                                          QTimer::singleShot(0, [self] {
                                              if (self && self->detailController() && self->detailController()->isShown())
                                                  fireAndForget(self->showDrawBoardTitleEditor());
                                          });
                                      }};
        rows << MobileActionSheetItem{MobileIcon(QStringLiteral("history")), QStringLiteral("历史版本"), std::nullopt,
                                      run(QStringLiteral("history"))};
    }
    if (textOrMind) {
        QList<MobileActionSheetItem> copies{
            {MobileIcon(QStringLiteral("text-cursor-input")), QStringLiteral("复制纯文本"), std::nullopt, run(QStringLiteral("copy_text"))},
            {MobileIcon(QStringLiteral("newspaper")), QStringLiteral("复制富文本"), std::nullopt, run(QStringLiteral("copy_rich"))},
            {MobileIcon(QStringLiteral("code")), QStringLiteral("复制 Markdown"), std::nullopt, run(QStringLiteral("copy_markdown"))},
            {MobileIcon(QStringLiteral("link")), QStringLiteral("复制链接"), std::nullopt, run(QStringLiteral("copy_link"))},
        };
        QList<MobileActionSheetItem> pastes{
            {MobileIcon(QStringLiteral("text-cursor-input")), QStringLiteral("粘贴纯文本"), std::nullopt, run(QStringLiteral("paste_text"))},
            {MobileIcon(QStringLiteral("newspaper")), QStringLiteral("粘贴富文本"), std::nullopt, run(QStringLiteral("paste_rich"))},
            {MobileIcon(QStringLiteral("code")), QStringLiteral("粘贴 Markdown"), std::nullopt, run(QStringLiteral("paste_markdown"))},
            {MobileIcon(QStringLiteral("file-code")), QStringLiteral("粘贴 HTML"), std::nullopt, run(QStringLiteral("paste_html"))},
        };
        rows << MobileActionSheetItem{MobileIcon(QStringLiteral("copy")), QStringLiteral("复制"), QStringLiteral("选择复制格式"),
                                      nested(QStringLiteral("复制"), copies)};
        rows << MobileActionSheetItem{MobileIcon(QStringLiteral("clipboard-paste")), QStringLiteral("粘贴"),
                                      QStringLiteral("选择粘贴格式"), nested(QStringLiteral("粘贴"), pastes)};
        rows << MobileActionSheetItem{MobileIcon(QStringLiteral("list-todo")), QStringLiteral("创建任务"), std::nullopt,
                                      run(QStringLiteral("create_task"))};
    }
    rows << MobileActionSheetItem{MobileIcon(QStringLiteral("share-2")), QStringLiteral("分享笔记"), std::nullopt,
                                  run(QStringLiteral("share"))};
    if (board) {
        MobileActionSheetItem png{MobileIcon(QStringLiteral("image")), QStringLiteral("导出为图片"), QStringLiteral("导出当前画板为 PNG"),
                                  run(QStringLiteral("export_png"))};
        // A board that failed to load has nothing to export, so the row stays visible but
        // disabled.
        png.enabled = !c->drawBoardLoadFailed();
        rows << png;
    }
    if (textOrMind) {
        QList<MobileActionSheetItem> exports{
            {MobileIcon(QStringLiteral("image")), QStringLiteral("导出为图片"), std::nullopt, run(QStringLiteral("export_png"))},
            {MobileIcon(QStringLiteral("code")), QStringLiteral("导出为 Markdown"), std::nullopt, run(QStringLiteral("export_markdown"))},
            {MobileIcon(QStringLiteral("file-text")), QStringLiteral("导出为 PDF"), std::nullopt, run(QStringLiteral("export_pdf"))},
        };
        rows << MobileActionSheetItem{MobileIcon(QStringLiteral("download")), QStringLiteral("导出"),
                                      QStringLiteral("图片、Markdown 或 PDF"), nested(QStringLiteral("导出"), exports)};
    }
    rows << MobileActionSheetItem{MobileIcon(QStringLiteral("info")), QStringLiteral("详情"), std::nullopt,
                                  run(QStringLiteral("details"))};
    title = board ? QStringLiteral("绘图白板操作") : QStringLiteral("笔记操作");
    return rows;
}

} // namespace zorv
