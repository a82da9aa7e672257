/*
 * Draws one of three faces for a shared note: progress, password entry or the note page, chosen
 * from the controller's state. The view's build hook computes a key from that state and replaces
 * the current face when the key differs. Input flows the other way: the password face stores its
 * text in the controller and starts a fetch, and the menu calls the controller's copies and
 * exports. The editor and mind-map widgets draw objects the controller owns, so a face has to be
 * deleted before those objects go; dropFace does that for the controller's callback, a theme
 * change and the destructor. The static route functions at the end create view and controller
 * together.
 */
#include "features/note/desktop/share/note_share_view.h"
#include "moc_note_share_view.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/note/ui/card/desktop_note_colors.h"
#include "features/note/desktop/share/note_share_controller.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/editor/widget/note_editor_theme.h"
#include "kit/icons/lucide_icon.h"
#include "parts/editor/widget/note_progress_indicator.h"
#include "parts/nav/zorv_app_bar.h"
#include "zorv_mindmap/style/mind_style.h"
#include "zorv_mindmap/widgets/mind_canvas_theme.h"
#include "zorv_mindmap/widgets/mind_map.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

namespace {

// The layout reparents the child to the box, so deleting the returned box deletes the child too.
// The alignment keeps the child at its own size instead of stretching it over the cell.
QWidget *noteShareCentred(QWidget *child) {
    auto *box = new QWidget;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(child, 0, 0, Qt::AlignCenter);
    return box;
}

QWidget *noteShareProgress() {
    auto *progress = new NoteProgressIndicator(36);
    progress->setObjectName(QStringLiteral("NoteShareProgress"));
    return noteShareCentred(progress);
}

// The style is handed over as a function of the theme, not as a finished style. It outlives this
// call, which is why `muted` is captured by value.
DesktopText *noteShareBodyText(const QString &text, bool muted = false) {
    return new DesktopText(text, [muted](const DesktopTheme &t) {
        return muted ? DesktopLayoutTokens::dialogMutedStyle(t) : DesktopLayoutTokens::dialogBodyStyle(t);
    }, 0);
}

DesktopButton *noteShareIconButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed) {
    DesktopButton::Settings s;
    s.icon = icon;
    s.tooltip = tooltip;
    s.iconSize = 18;
    s.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
    s.onPressed = std::move(onPressed);
    return new DesktopButton(std::move(s));
}

// `child` is a factory: each call makes a fresh row, so icon and label are captured by value. An
// empty icon adds no widget, and the label then starts at the row's left edge.
ui::DropMenu noteShareMenuEntry(const QString &icon, const QString &label, std::function<void(QWidget *)> onTap) {
    ui::DropMenu item;
    item.child = [icon, label]() -> QWidget * {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        if (!icon.isEmpty())
            layout->addWidget(desktopMenuIcon(icon));
        layout->addWidget(new DesktopMenuText(label), 1);
        return row;
    };
    // The menu is hidden before the action runs, so an action that opens a dialog does not start
    // under a menu nobody has closed. This handler is set even when `onTap` is empty; an entry
    // with a submenu must clear it again, or a tap on it would close the menu.
    item.onTap = [onTap = std::move(onTap)](QWidget *row) {
        ui::hideDropMenu(row);
        if (onTap)
            onTap(row);
    };
    return item;
}

} // namespace

// Faces come and go inside `_host`, while the title bar sits beside it in the outer layout and so
// survives a change of face.
NoteShareView::NoteShareView(NoteShareController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("NoteShareView"));
    _host = new QWidget;
    _host->setObjectName(QStringLiteral("NoteShareHost"));
    auto *hostLayout = new QVBoxLayout(_host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->setSpacing(0);
    BackgroundContainer::Settings bs;
    bs.child = _host;
    auto *background = new BackgroundContainer(bs, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The window's title bar: its buttons, the way to the workspaces and the drag area, on every face.
    outer->addWidget(new ZorvAppBar({}));
    outer->addWidget(background, 1);
    QPointer<NoteShareView> self(this);
    // The controller calls this while the old editor or map still exists, the last moment at which
    // the widgets drawing it can be deleted. It also clears the key, which matters because the key
    // holds addresses: a new instance at a reused address would otherwise look like the old one
    // and build() would keep a stale face.
    controller->beforeEditorGoes = [self] {
        if (self)
            self->dropFace();
    };
    // The editor and the map take their colours when they are made: a new brightness makes them again.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        if (_faceWidget) {
            dropFace();
            build();
        }
    });
}

// Clearing the callback matters although it checks a QPointer: that pointer stays set until
// QWidget's own destructor runs, when the members dropFace uses are already destroyed. A
// controller going away in between must not call back into this view.
NoteShareView::~NoteShareView() {
    // The editor view goes before the controller disposes the instance it draws.
    if (NoteShareController *c = shareController())
        c->beforeEditorGoes = nullptr;
    dropFace();
}

// Deleting the face empties the QPointers to it and to its parts (column, menu button, password
// field and button), so the null checks elsewhere hold. With no face the delete does nothing.
// `_face` keeps its last name until the next build.
void NoteShareView::dropFace() {
    delete _faceWidget.data();
    _key.clear();
}

NoteShareController *NoteShareView::shareController() const { return static_cast<NoteShareController *>(controller()); }

double NoteShareView::sideMarginFor(double width) { return std::max(20.0, (width - 1400.0) / 2.0); }

// Identifies what the page would show, so that equal keys mean no rebuild. Loading is tested
// before the password flags, since those are still unset while the first answer is awaited. A text
// note without its editor gives "note:0:0::0:" plus the uuid; once the editor is installed the
// first 0 becomes its address and the progress indicator gives way. State that is missing here,
// such as a changed title under the same uuid, does not refresh the page, so anything new the page
// depends on belongs in the key.
QString NoteShareView::faceKey() const {
    NoteShareController *c = shareController();
    if (!c)
        return QStringLiteral("none");
    if (c->isLoading())
        return QStringLiteral("loading");
    if (c->showsPasswordFace())
        return QStringLiteral("password");
    return QStringLiteral("note:%1:%2:%3:%4:%5")
        .arg(quintptr(c->editorInstance()))
        .arg(quintptr(c->mindMapController()))
        .arg(c->loadError().value_or(QString()))
        .arg(c->cannotPreview())
        .arg(c->note() ? c->note()->uuid : QString());
}

// Runs whenever the view is asked to build, so it must be cheap and must not disturb an unchanged
// face: a rebuild would lose the scroll position and the password field's focus.
void NoteShareView::build() {
    const QString key = faceKey();
    // The key alone is not enough: the face may have been deleted, in which case the QPointer is
    // null and a new one is needed.
    if (key == _key && _faceWidget)
        return;
    dropFace();
    _key = key;
    NoteShareController *c = shareController();
    QWidget *face = nullptr;
    if (!c || c->isLoading()) {
        _face = QStringLiteral("loading");
        face = noteShareProgress();
    } else if (c->showsPasswordFace()) {
        _face = QStringLiteral("password");
        face = buildPasswordFace();
    } else {
        // This branch leaves `_face` to buildNoteContent, which picks among the remaining names.
        face = buildNotePage();
    }
    _faceWidget = face;
    _host->layout()->addWidget(face);
}

// The typed text lives in the controller, not in the field. Confirming may replace this face with
// the loading one, and if the password is refused the next password face is filled from the stored
// text.
QWidget *NoteShareView::buildPasswordFace() {
    QPointer<NoteShareController> c(shareController());
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("NoteSharePasswordFace"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    DesktopFieldDecorationOptions options;
    options.hintText = QStringLiteral("请输入访问密码");
    options.filled = false;
    auto *field = new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), options));
    field->setObjectName(QStringLiteral("NoteSharePasswordField"));
    // Set before textChanged is connected, so filling the field does not write back to the
    // controller.
    field->setText(c ? c->passwordText() : QString());
    connect(field, &DesktopTextField::textChanged, this, [c](const QString &text) {
        if (c)
            c->setPasswordText(text);
    });
    connect(field, &DesktopTextField::submitted, this, [c](const QString &text) {
        if (!c)
            return;
        c->setPasswordText(text);
        fireAndForget(c->fetchShareInfo());
    });
    layout->addWidget(field);
    DesktopButton::Settings s;
    s.label = QStringLiteral("确定");
    s.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); };
    QPointer<DesktopTextField> f(field);
    s.onPressed = [c, f] {
        if (!c)
            return;
        // The controller checks its stored text, so the field's current text is stored before the
        // fetch starts.
        if (f)
            c->setPasswordText(f->text());
        fireAndForget(c->fetchShareInfo());
    };
    auto *ok = new DesktopButton(std::move(s));
    ok->setObjectName(QStringLiteral("NoteSharePasswordConfirm"));
    layout->addWidget(ok);
    _passwordField = field;
    _passwordButton = ok;
    // No resize event need follow a rebuild, so the width is computed here as well as in
    // resizeEvent. The button is not laid out yet, hence its size hint instead of its width.
    field->setFixedWidth(passwordFieldWidthFor(width(), ok->sizeHint().width()));
    return noteShareCentred(row);
}

// Also used when no note came back: the title is then empty and the content says that nothing can
// be previewed.
QWidget *NoteShareView::buildNotePage() {
    NoteShareController *c = shareController();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("NoteSharePage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("NoteShareAppBar"));
    bar->setFixedHeight(52);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 6, 12, 6);
    barRow->setSpacing(8);
    QPointer<NoteShareView> self(this);
    auto *back = noteShareIconButton(QStringLiteral("arrow-left"), QStringLiteral("返回"), [self] {
        if (self)
            self->goBack();
    });
    back->setObjectName(QStringLiteral("NoteShareBack"));
    barRow->addWidget(back);
    const QString title = c && c->note() ? c->note()->title.value_or(QString()) : QString();
    auto *titleText = new DesktopText(title, [](const DesktopTheme &t) {
        DesktopTextStyle s = DesktopLayoutTokens::dialogTitleStyle(t);
        return s;
    });
    titleText->setObjectName(QStringLiteral("NoteShareTitle"));
    barRow->addWidget(titleText, 1, Qt::AlignVCenter);
    auto *menu = noteShareIconButton(QStringLiteral("ellipsis-vertical"), QStringLiteral("更多"), [self] {
        if (self)
            self->showMenu();
    });
    menu->setObjectName(QStringLiteral("NoteShareMenuButton"));
    _menuButton = menu;
    barRow->addWidget(menu);
    column->addWidget(bar);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("NoteShareContent"));
    auto *contentLayout = new QVBoxLayout(content);
    // Taken from the view's present width, because a face built after the last resize would
    // otherwise start without its margins. resizeEvent keeps it up to date through `_column`.
    const int margin = int(sideMarginFor(width()));
    contentLayout->setContentsMargins(margin, 0, margin, 0);
    contentLayout->addWidget(buildNoteContent());
    _column = content;
    column->addWidget(content, 1);
    return page;
}

// Sets `_face` along with the widget it returns. The order of the tests matters: what can never be
// shown comes first, then the note's kind, and what is left counts as still on its way and shows
// progress, such as a mind map whose controller is not there yet.
QWidget *NoteShareView::buildNoteContent() {
    NoteShareController *c = shareController();
    if (c && c->cannotPreview()) {
        _face = QStringLiteral("empty");
        auto *text = noteShareBodyText(QStringLiteral("当前分享内容无法预览。"), true);
        text->setObjectName(QStringLiteral("NoteShareUnavailable"));
        text->setAlignment(Qt::AlignHCenter);
        return noteShareCentred(text);
    }
    if (c && c->isTextNote()) {
        // Tested before the editor: a failed load without an editor would otherwise show a
        // progress indicator that never ends.
        if (c->loadError()) {
            _face = QStringLiteral("error");
            auto *text = noteShareBodyText(QStringLiteral("富文本加载失败，当前分享内容无法预览。"), true);
            text->setObjectName(QStringLiteral("NoteShareLoadError"));
            return noteShareCentred(text);
        }
        if (!c->editorInstance()) {
            _face = QStringLiteral("progress");
            return noteShareProgress();
        }
        _face = QStringLiteral("rich");
        // The colours are copied into the options here, so a later theme change reaches the editor
        // only through a rebuild.
        const richtext::EditorTheme theme = noteEditorTheme(this);
        richtext::ZorvEditorBuildOptions options;
        options.readOnly = true;
        options.autofocus = false;
        options.textColor = theme.onSurface;
        options.textStyle = theme.bodyMedium;
        options.textStyle.color = theme.onSurface.rgba();
        options.textStyle.height = 1.55;
        options.padding = QMarginsF(0, 12, 0, 24);
        options.theme = theme;
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("NoteShareRichBody"));
        auto *stack = new QGridLayout(body);
        stack->setContentsMargins(0, 0, 0, 0);
        QWidget *editor = c->editorInstance()->buildEditor(options, body);
        editor->setObjectName(QStringLiteral("NoteShareEditor"));
        editor->setCursor(Qt::IBeamCursor);
        makeThinScrollBarsWithin(editor);
        stack->addWidget(editor, 0, 0);
        // The hint shares the editor's grid cell and lies over it. It is decided once per build,
        // which is enough because the editor is read-only and a replaced editor brings a new face.
        if (c->documentIsEmpty()) {
            auto *hint = new QLabel(QStringLiteral("暂无正文"), body);
            hint->setObjectName(QStringLiteral("NoteShareEmptyHint"));
            // Clicks and wheel events go through the label to the editor below.
            hint->setAttribute(Qt::WA_TransparentForMouseEvents);
            hint->setAlignment(Qt::AlignCenter);
            QPalette palette = hint->palette();
            palette.setColor(QPalette::WindowText, theme.onSurfaceVariant.value_or(theme.onSurface));
            hint->setPalette(palette);
            stack->addWidget(hint, 0, 0);
        }
        return body;
    }
    if (c && c->isMindMapNote() && c->mindMapController()) {
        _face = QStringLiteral("mind");
        // Made without a parent; the content layout in buildNotePage adopts it. It draws the
        // controller's map, so it has to be deleted before that controller is.
        auto *map = new mindmap::MindMap(c->mindMapController());
        map->setObjectName(QStringLiteral("NoteShareMindMap"));
        map->setMindStyle(&mindmap::MindLevelStyle::instance());
        map->setTheme(noteMindCanvasTheme(this));
        makeThinScrollBars(map);
        return map;
    }
    _face = QStringLiteral("progress");
    return noteShareProgress();
}

// Subtracts 20 on each side, the row's spacing of 12 and the button, then clamps to 80 to 400.
// With a 64 wide button, a page of 1000 leaves 884 and gives 400, a page of 400 gives 284, and a
// page of 150 leaves 34 but gives 80, where the side margins can no longer be kept. The 12 must
// match the spacing in buildPasswordFace.
int NoteShareView::passwordFieldWidthFor(int width, int buttonWidth) {
    return std::clamp(width - 2 * 20 - 12 - buttonWidth, 80, 400);
}

// Adjusts the present face in place instead of rebuilding it. The pointers of a face that is not
// showing are null, so at most one of the two parts applies.
void NoteShareView::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    if (_passwordField && _passwordButton)
        _passwordField->setFixedWidth(passwordFieldWidthFor(event->size().width(), _passwordButton->sizeHint().width()));
    if (_column && _column->layout()) {
        const int margin = int(sideMarginFor(event->size().width()));
        _column->layout()->setContentsMargins(margin, 0, margin, 0);
    }
}

// A page opened straight from a link may have nothing to go back to; it then leads to the note
// list's route instead.
void NoteShareView::goBack() {
    Router &router = Routes::of(this);
    if (router.canPop())
        router.pop();
    else
        router.go(QStringLiteral("/note"));
}

// The entries run after this function has returned, so they hold guarded pointers to controller
// and view. A text note gets copy, export and details; a mind map gets no copy entry, and its
// export submenu holds just the picture.
void NoteShareView::showMenu() {
    QPointer<NoteShareController> c(shareController());
    if (!c || !_menuButton)
        return;
    QPointer<NoteShareView> self(this);
    QList<ui::DropMenu> items;
    if (c->isTextNote()) {
        ui::DropMenu copy = noteShareMenuEntry(QStringLiteral("copy"), QStringLiteral("复制"), {});
        // Removes the handler noteShareMenuEntry always sets, which would hide the menu on a tap
        // instead of leaving it open for the submenu. The export entry below needs the same.
        copy.onTap = {};
        copy.children = QList<ui::DropMenu>{
            noteShareMenuEntry({}, QStringLiteral("复制纯文本"), [c](QWidget *) { if (c) c->copyAsText(); }),
            noteShareMenuEntry({}, QStringLiteral("复制富文本"), [c](QWidget *) { if (c) c->copyAsRichText(); }),
            noteShareMenuEntry({}, QStringLiteral("复制 Markdown"), [c](QWidget *) { if (c) c->copyAsMarkdown(); }),
        };
        items << copy;
    }
    ui::DropMenu exports = noteShareMenuEntry(QStringLiteral("download"), QStringLiteral("导出"), {});
    exports.onTap = {};
    QList<ui::DropMenu> exportItems{
        noteShareMenuEntry({}, QStringLiteral("导出为图片"), [c](QWidget *) { if (c) fireAndForget(c->exportAsPng()); })};
    if (c->isTextNote())
        exportItems << noteShareMenuEntry({}, QStringLiteral("导出为 Markdown"),
                                          [c](QWidget *) { if (c) fireAndForget(c->exportAsMarkdown()); })
                    << noteShareMenuEntry({}, QStringLiteral("导出为 PDF"),
                                          [c](QWidget *) { if (c) fireAndForget(c->exportAsPdf()); });
    exports.children = exportItems;
    items << exports;
    items << noteShareMenuEntry(QStringLiteral("info"), QStringLiteral("详情"), [self](QWidget *) {
        if (self)
            self->showNoteInfo();
    });
    fireAndForget(ui::showDropMenu(_menuButton, items, editor::Alignment::bottomRight, 40, 180));
}

void NoteShareView::showNoteInfo() {
    NoteShareController *c = shareController();
    if (!c || !c->note())
        return;
    // Copied out now and captured by value, so the dialog's builder does not depend on the note or
    // the controller still being there.
    const QString name = c->note()->title.value_or(QString());
    const QString size = c->noteSizeText();
    const QString created = c->getCreateTime();
    const QString updated = c->getUpdateTime();
    fireAndForget(showDesktopDialog(this, [name, size, created, updated]() -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("NoteShareInfoContent"));
        content->setFixedWidth(320);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        for (const QString &line : {QStringLiteral("笔记名称：") + name, QStringLiteral("笔记大小：") + size + QStringLiteral("kb"),
                                    QStringLiteral("笔记创建时间：") + created, QStringLiteral("笔记修改时间：") + updated})
            column->addWidget(noteShareBodyText(line));
        DesktopDialogFrameSettings s;
        s.title = QStringLiteral("详情信息");
        s.content = content;
        // The frame is 36 wider than the content's fixed 320; the two numbers have to change
        // together.
        s.width = 320 + 36;
        for (const QString &text : {QStringLiteral("取消"), QStringLiteral("确定")}) {
            DesktopButton::Settings b;
            b.label = text;
            b.style = [text](const DesktopTheme &t) {
                return text == u"确定" ? DesktopLayoutTokens::primaryButtonStyle(t)
                                        : DesktopLayoutTokens::secondaryButtonStyle(t);
            };
            b.onPressed = [] {};
            auto *button = new DesktopButton(std::move(b));
            QPointer<DesktopButton> me(button);
            // The handler needs the button itself to find the dialog it closes, so it can be set
            // only after construction; the empty one above fills the place until then. Both
            // buttons just close, as there is nothing to confirm.
            button->setOnPressed([me] {
                if (me)
                    closeDesktopDialog(me);
            });
            s.actions.push_back(button);
        }
        auto *frame = new DesktopDialogFrame(std::move(s));
        frame->setObjectName(QStringLiteral("NoteShareInfoDialog"));
        return frame;
    }));
}

QWidget *NoteShareView::buildRoute(QWidget *, const RouteState &state) {
    std::optional<QString> password;
    // An absent "p" stays nullopt, while "?p=" gives an empty string that is present; the
    // controller receives the two as different values.
    if (const auto it = state.queryParameters.constFind(QStringLiteral("p")); it != state.queryParameters.cend())
        password = *it;
    auto *controller = new NoteShareController(state.pathParameters.value(QStringLiteral("shareId")), password);
    auto *view = new NoteShareView(controller);
    // The view's constructor needs the controller, so ownership is handed over afterwards. As a
    // child it is deleted by the base class, after the view's destructor has dropped the face that
    // draws its editor.
    controller->setParent(view);
    return view;
}

// The segment name "shareId" is the key buildRoute looks up in the path parameters; renaming one
// without the other would give the controller an empty id.
void NoteShareView::registerRoute() { Routes::setBuilder(QStringLiteral("/note/share/:shareId"), &NoteShareView::buildRoute); }

} // namespace zorv
