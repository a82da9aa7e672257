/*
 * Builds the phone page of a document folder: a bar with title and buttons over a split of
 * document tree and editor, with one placeholder for no open document and another for a folder
 * that is gone. The constructor makes the widgets once; build then runs on controller updates,
 * sets texts and visibility, and ends in syncContent, which swaps the editor when the content
 * controller has changed. Taps go to the controller directly or through action sheets, whose rows
 * call onMenu or the folder actions. Callbacks and coroutines hold the view by QPointer, because a
 * sheet, a dialog or a request can outlast it.
 */
#include "features/doc/mobile/group/mobile_doc_group_view.h"
#include "moc_mobile_doc_group_view.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "features/doc/service/doc_service.h"
#include "parts/nav/desktop_menu_bar.h"
#include "features/doc/ui/group/tab/doc_group_tab_controller.h"
#include "features/doc/mobile/group/tree/mobile_doc_tree_controller.h"
#include "features/doc/mobile/group/tree/mobile_doc_tree_view.h"
#include "features/doc/mobile/widgets/doc_icons.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_missing_item.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/dialog/mobile_dialog.h"
#include "parts/editor/mindmap/zorv_mind_content_controller.h"
#include "parts/editor/mindmap/zorv_mind_content_view.h"
#include "parts/editor/richtext/zorv_mobile_rich_content_view.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "kit/progress/composer_progress_ring.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace zorv {

namespace {

// A round button tinted with the primary colour around a document icon.
class MobileDocGroupToggle : public MobileDocTappable<QWidget> {
public:
    // The margins of 12 leave a 24 by 24 icon in the 48 by 48 tap area.
    explicit MobileDocGroupToggle(std::function<void()> onTap) {
        setOnTap(std::move(onTap));
        setFixedSize(48, 48);
        setCursor(Qt::PointingHandCursor);
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(12, 12, 12, 12);
        box->addWidget(new DocSvgIcon(QStringLiteral("assets/icons/doc/panel-left.svg"), MobileKitColors::of(this).primary));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MobileKitColors::at(MobileKitColors::of(this).primary, 14));
        // Inset by 2 on each side, the circle is 44 across, a little smaller than the tap area.
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
};

// A tappable title.
class MobileDocGroupTitle : public MobileDocTappable<MobileKitText> {
public:
    MobileDocGroupTitle(std::function<void()> onTap)
        : MobileDocTappable<MobileKitText>(QString(), MobileTextStyle::titleSmall, false, Role::onSurface, 1) {
        setOnTap(std::move(onTap));
        QFont f = mobileKitFont(MobileTextStyle::titleSmall, false);
        f.setPixelSize(scaledTextPixels(15));
        f.setWeight(QFont::Medium);
        setTextFont(f);
        setCursor(Qt::PointingHandCursor);
        // With the width hint ignored, a long title can't widen the bar; the title takes what the
        // buttons leave.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
};

// A pane filled with a colour (and a right border for the tree pane).
class MobileDocGroupPane : public QWidget {
public:
    // The fill is a function called at each paint, so the colour follows the theme and, for the
    // content pane, the kind of document without being set again.
    MobileDocGroupPane(bool border, std::function<QColor(const QWidget *)> fill) : _border(border), _fill(std::move(fill)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), _fill(this));
        // Drawn over the fill in the last pixel column.
        if (_border)
            p.fillRect(QRect(width() - 1, 0, 1, height()), MobileKitColors::of(this).outlineVariant);
    }

private:
    bool _border;
    std::function<QColor(const QWidget *)> _fill;
};

} // namespace

// Builds the whole widget tree once. Visibility and texts that depend on state are left to build,
// except the missing body, which starts hidden.
MobileDocGroupView::MobileDocGroupView(MobileDocGroupController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileDocGroupView"));
    QPointer<MobileDocGroupView> self(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *page = new QWidget;
    BackgroundContainer::Settings ground;
    ground.child = page;
    outer->addWidget(new BackgroundContainer(ground));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new MobileDocGroupPane(false, [](const QWidget *w) { return MobileKitColors::at(MobileKitColors::of(w).surface, 96); });
    bar->setFixedHeight(52);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    row->addWidget(mobileDocBarButton(QStringLiteral("arrow-left"), QStringLiteral("返回"), [self] {
        if (self && Routes::of(self).canPop())
            Routes::of(self).pop();
    }));
    auto *toggle = new MobileDocGroupToggle([self] {
        if (self && self->groupController())
            self->groupController()->toggleDocTree();
    });
    toggle->setObjectName(QStringLiteral("MobileDocGroupToggle"));
    // The bar's toggle, undo, redo and other parts are kept as members because build shows and
    // hides them as the state changes.
    _toggle = toggle;
    row->addWidget(toggle);
    row->addSpacing(8);
    // The title does the same as the round button, which gives the tree a larger tap area.
    _title = new MobileDocGroupTitle([self] {
        if (self && self->groupController())
            self->groupController()->toggleDocTree();
    });
    _title->setObjectName(QStringLiteral("MobileDocGroupTitle"));
    row->addWidget(_title, 1);
    _search = mobileDocBarButton(QStringLiteral("search"), QStringLiteral("搜索文档"), [self] {
        if (!self || !self->groupController())
            return;
        DocGroupTabController *tab = self->groupController()->groupTabController();
        // Search covers the whole repository, so without a loaded repository the tap does nothing.
        if (tab && tab->repository && !tab->repository->uuid.isEmpty())
            fireAndForget(Routes::of(self).push(QStringLiteral("/mobile/doc/repo/") + tab->repository->uuid + QStringLiteral("/search"),
                                                QVariantMap{{QStringLiteral("replaceRoute"), true}}));
    });
    row->addWidget(_search);
    _undo = mobileDocBarButton(QStringLiteral("undo-2"), QStringLiteral("撤销"), [self] {
        if (self && self->groupController())
            self->groupController()->undo();
    });
    row->addWidget(_undo);
    _redo = mobileDocBarButton(QStringLiteral("redo-2"), QStringLiteral("重做"), [self] {
        if (self && self->groupController())
            self->groupController()->redo();
    });
    row->addWidget(_redo);
    _more = mobileDocBarButton(QStringLiteral("ellipsis-vertical"), QStringLiteral("更多操作"), [self] {
        if (self)
            fireAndForget(self->showDocumentSheet());
    });
    row->addWidget(_more);
    column->addWidget(bar);
    _divider = new MobileDocGroupPane(false, [](const QWidget *w) { return MobileKitColors::of(w).outlineVariant; });
    _divider->setFixedHeight(1);
    column->addWidget(_divider);

    // Tree pane.
    auto *treePane = new MobileDocGroupPane(true, [](const QWidget *w) { return MobileKitColors::of(w).surface; });
    auto *treeBox = new QVBoxLayout(treePane);
    // The right margin of 1 keeps the tree off the border line that the pane paints there.
    treeBox->setContentsMargins(0, 8, 1, 0);
    _treeView = new MobileDocTreeView(controller->docTreeController());
    treeBox->addWidget(_treeView);
    // A tap on a folder switches within this page instead of pushing a new one.
    _treeView->onGroupTap = [self](const ZorvDocGroup &g) {
        if (self && self->groupController())
            fireAndForget(self->groupController()->switchDocGroup(g));
    };
    _treeView->onGroupMore = [self](const ZorvDocGroup &g) {
        if (self)
            fireAndForget(self->showGroupSheet(g));
    };
    // Content pane.
    auto *contentPane = new MobileDocGroupPane(false, [self](const QWidget *w) {
        if (self && self->groupController() && self->groupController()->isMindMapContent())
            return DesktopLayoutTokens::drawboardCanvasBackgroundColor(currentDesktopTheme());
        return MobileKitColors::of(w).surface;
    });
    auto *contentBox = new QVBoxLayout(contentPane);
    contentBox->setContentsMargins(0, 0, 0, 0);
    // An empty host that syncContent fills. Editors come and go inside it while the pane's layout
    // stays the same.
    _contentHost = new QWidget;
    new QVBoxLayout(_contentHost);
    _contentHost->layout()->setContentsMargins(0, 0, 0, 0);
    contentBox->addWidget(_contentHost);
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("MobileDocGroupEmpty"));
    auto *emptyBox = new QVBoxLayout(empty);
    emptyBox->addStretch(1);
    MobileIconBox::Settings tile;
    tile.icon = MobileIcon(QStringLiteral("file-text"));
    tile.size = 58;
    tile.iconSize = 28;
    emptyBox->addWidget(new MobileIconBox(tile), 0, Qt::AlignHCenter);
    emptyBox->addSpacing(12);
    auto *emptyTitle = new MobileKitText(QStringLiteral("请选择文档"), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1);
    emptyTitle->setAlignment(Qt::AlignHCenter);
    emptyBox->addWidget(emptyTitle);
    auto *emptyText = new MobileKitText(QStringLiteral("打开文档树后选择一个节点，或直接新建节点。"), MobileTextStyle::bodySmall, false,
                                        MobileKitText::Role::onSurfaceVariant, 3);
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyBox->addWidget(emptyText);
    emptyBox->addSpacing(12);
    auto *show = new DesktopButton({.icon = QStringLiteral("panel-left"), .label = QStringLiteral("显示文档树"),
                                    .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                    .onPressed = [self] {
                                        if (self && self->groupController())
                                            self->groupController()->toggleDocTree();
                                    }});
    emptyBox->addWidget(show, 0, Qt::AlignHCenter);
    // A stretch of 1 above and 2 below sets the placeholder a third of the way down the spare
    // height, above the middle.
    emptyBox->addStretch(2);
    _empty = empty;
    contentBox->addWidget(empty);

    const std::optional<double> last = MobileDocGroupController::lastDocTreePaneWidth();
    ui::SplitLayout::Settings split;
    split.primary = treePane;
    split.secondary = contentPane;
    // With no remembered width, 100000 is more than a phone page is wide, so the tree asks for the
    // full page at first.
    split.primarySize = last.value_or(100000);
    split.primaryMinSize = 200;
    split.primaryPosition = ui::PrimaryPosition::left;
    // Remembers the tree's width for later pages and lets the controller follow a drag. The test
    // of _splitLayout covers a change reported before the assignment below.
    split.onChanged = [self] {
        if (!self || !self->groupController() || !self->_splitLayout)
            return;
        ui::SplitLayoutController *c = self->groupController()->splitLayoutController();
        const double w = c->position;
        const double page = self->_splitLayout->width();
        // A closed tree has position 0 and isn't remembered, so the next page opens at the last
        // open width. On a page 390 wide, a position of 500 is stored as 390. The inner max keeps
        // the upper bound from falling below the lower one, which std::clamp requires.
        if (w != 0 && std::isfinite(w))
            MobileDocGroupController::lastDocTreePaneWidth() = std::clamp(w, 0.0, std::max(0.0, page));
        self->groupController()->onSplitLayoutChanged();
    };
    _splitLayout = new ui::SplitLayout(controller->splitLayoutController(), split);
    column->addWidget(_splitLayout, 1);
    _missing = mobileMissingItemBody(this, QStringLiteral("folder-x"), QStringLiteral("文件夹不存在"),
                                     QStringLiteral("这个文件夹可能已被删除，或链接已失效。"));
    _missing->hide();
    column->addWidget(_missing, 1);
}

MobileDocGroupController *MobileDocGroupView::groupController() const {
    return qobject_cast<MobileDocGroupController *>(controller());
}

// Brings the widgets in line with the controller. It can run often, so it just sets state and
// creates nothing itself; a new editor is made in syncContent when the document changes.
void MobileDocGroupView::build() {
    MobileDocGroupController *c = groupController();
    if (!c)
        return;
    // The smallest open width is 200, or the page when narrower; the start width no more than the page.
    const double page = std::max(1, width());
    _splitLayout->setPrimaryMinSize(std::min(200.0, page));
    // A folder that does not exist: its state alone, nothing to open, search or edit.
    const bool missing = c->isGroupMissing();
    _missing->setVisible(missing);
    _splitLayout->setVisible(!missing);
    // The casts give the braced list a single element type, which the loop needs. The loop just
    // hides; the code below brings the widgets back once the folder is found.
    for (QWidget *w : {_toggle, _divider, _search, static_cast<QWidget *>(_undo), static_cast<QWidget *>(_redo), _more})
        if (missing)
            w->hide();
    if (missing) {
        _title->setText(c->folderTitle());
        // Returning here leaves the tree rows and the editor as they were.
        return;
    }
    _toggle->show();
    _more->show();
    const bool treeOpen = c->splitLayoutController()->position > 0;
    const bool editing = c->isEditing();
    static_cast<QWidget *>(_toggle)->setToolTip(treeOpen ? QStringLiteral("隐藏文档树") : QStringLiteral("显示文档树"));
    const QString folder = c->folderTitle();
    const QString node = c->currentDocNodeTitle();
    // The document's name joins the folder's just while the tree is closed, as in "folder /
    // document". With the tree open the title names the folder alone.
    if (!treeOpen && !node.isEmpty() && c->contentController())
        _title->setText(folder + QStringLiteral(" / ") + node);
    else
        _title->setText(folder);
    _divider->setVisible(treeOpen);
    // Search and the undo pair share the space in the bar: one or the other shows, depending on
    // focus in the editor.
    _search->setVisible(!editing);
    _undo->setVisible(editing);
    _redo->setVisible(editing);
    _undo->setEnabled(c->canUndo());
    _redo->setEnabled(c->canRedo());
    DocGroupTabController *tab = c->groupTabController();
    // The tree view holds plain copies of the folder data, so they have to be set before
    // refreshRows builds the rows from them.
    _treeView->groups = tab ? tab->groups : QList<ZorvDocGroup>();
    _treeView->activeGroup = c->activeGroup();
    _treeView->docGroupId = c->activeGroupId();
    _treeView->refreshRows();
    syncContent();
}

// Keeps one editor widget for the current content controller. The comparison is by controller, so
// ordinary updates leave the editor with its cursor and scroll position alone.
void MobileDocGroupView::syncContent() {
    MobileDocGroupController *c = groupController();
    ui::MvcController *content = c->contentController();
    const QString type = c->currentDocNodeType().toLower();
    const bool mind = type.contains(u"mind");
    const bool text = type.contains(u"text");
    if (content != _shownContent) {
        if (_contentView) {
            // Hidden at once but deleted later, as this can run from an event of the old editor
            // itself. The old content controller is a child of that widget and goes with it.
            _contentView->hide();
            _contentView->deleteLater();
        }
        _contentView = nullptr;
        _shownContent = content;
        if (content && mind) {
            if (auto *m = qobject_cast<ZorvMindContentController *>(content)) {
                auto *view = new ZorvMobileMindContentView(m);
                // The editor takes ownership of the controller, which openDocNode made without a
                // parent. Without this the controller would stay behind when the document is
                // closed.
                m->setParent(view);
                _contentView = view;
            }
        } else if (content && text) {
            if (auto *r = qobject_cast<ZorvRichContentController *>(content)) {
                auto *view = new ZorvMobileRichContentView(r);
                r->setParent(view);
                _contentView = view;
            }
        }
        if (_contentView) {
            _contentView->setObjectName(QStringLiteral("MobileDocGroupEditor"));
            _contentHost->layout()->addWidget(_contentView);
        }
    }
    // The host and the placeholder are never visible together. A document whose type names neither
    // text nor mind has no editor and shows the placeholder.
    _contentHost->setVisible(_contentView != nullptr);
    _empty->setVisible(_contentView == nullptr);
}

// Carries out a row of the document sheet by its key. The controllers are looked up at the tap,
// not when the sheet opened. The copy, Markdown and PDF keys act on rich text alone, and an
// unmatched key does nothing.
void MobileDocGroupView::onMenu(const QString &key) {
    MobileDocGroupController *c = groupController();
    if (!c)
        return;
    MobileDocTreeController *tree = c->docTreeController();
    ZorvRichContentController *rich = c->richController();
    if (key == u"toggle_tree")
        c->toggleDocTree();
    else if (key == u"create_doc")
        fireAndForget(tree->createDocNode(std::nullopt, std::nullopt));
    else if (key == u"create_mindmap")
        fireAndForget(tree->createDocNode(std::nullopt, QStringLiteral("mindmap")));
    else if (key == u"refresh")
        fireAndForget(tree->refresh());
    else if (key == u"save")
        fireAndForget(runUserSave(c->saveNote(), this));
    else if (key == u"copy_text" && rich)
        fireAndForget(rich->copyAsText(this));
    else if (key == u"copy_rich" && rich)
        fireAndForget(rich->copyAsRichText(this));
    else if (key == u"copy_markdown" && rich)
        fireAndForget(rich->copyAsMarkdown(this));
    else if (key == u"export_png") {
        // The image export is the one export that also takes a mind map.
        if (rich)
            fireAndForget(rich->exportAsPng(this));
        else if (ZorvMindContentController *m = c->mindController())
            fireAndForget(m->exportAsPng(this));
    } else if (key == u"export_markdown" && rich)
        fireAndForget(rich->exportAsMarkdown(this));
    else if (key == u"export_pdf" && rich)
        fireAndForget(rich->exportAsPdf(this));
}

// Offers the page's actions for the state at the moment of opening: the tree, focus and unsaved
// flags are read once and the rows don't change while the sheet is up.
QCoro::Task<> MobileDocGroupView::showDocumentSheet() {
    QPointer<MobileDocGroupView> self(this);
    MobileDocGroupController *c = groupController();
    if (!c)
        co_return;
    const bool treeOpen = c->splitLayoutController()->position > 0;
    const bool editing = c->isEditing();
    // Rows carry a key instead of an action, so all of them end in onMenu, and a row tapped after
    // the page is gone does nothing.
    auto row = [self](const QString &icon, const QString &label, const QString &key) {
        return MobileActionSheetItem{.icon = MobileIcon(icon), .label = label, .onTap = [self, key] {
                                         if (self)
                                             self->onMenu(key);
                                     }};
    };
    QList<MobileActionSheetItem> items;
    items << row(QStringLiteral("panel-left"), treeOpen ? QStringLiteral("隐藏文档树") : QStringLiteral("显示文档树"),
                 QStringLiteral("toggle_tree"));
    if (!editing) {
        items << row(QStringLiteral("file-plus"), QStringLiteral("新建节点"), QStringLiteral("create_doc"));
        items << row(QStringLiteral("git-branch"), QStringLiteral("新建思维导图"), QStringLiteral("create_mindmap"));
    }
    items << row(QStringLiteral("refresh-cw"), QStringLiteral("刷新"), QStringLiteral("refresh"));
    if (c->contentController()) {
        MobileActionSheetItem save = row(QStringLiteral("save"), QStringLiteral("保存"), QStringLiteral("save"));
        const bool cache = c->isCache();
        save.subtitle = cache ? QStringLiteral("保存当前文档") : QStringLiteral("当前没有未保存内容");
        // The save row stays in place but is disabled when nothing is unsaved, and its subtitle
        // says why.
        save.enabled = cache;
        items << save;
        items << row(QStringLiteral("copy"), QStringLiteral("复制纯文本"), QStringLiteral("copy_text"));
        items << row(QStringLiteral("clipboard-copy"), QStringLiteral("复制富文本"), QStringLiteral("copy_rich"));
        items << row(QStringLiteral("file-code"), QStringLiteral("复制 Markdown"), QStringLiteral("copy_markdown"));
        items << row(QStringLiteral("image"), QStringLiteral("导出为图片"), QStringLiteral("export_png"));
        items << row(QStringLiteral("file-down"), QStringLiteral("导出为 Markdown"), QStringLiteral("export_markdown"));
        items << row(QStringLiteral("file-text"), QStringLiteral("导出为 PDF"), QStringLiteral("export_pdf"));
    }
    co_await showMobileActionSheet(this, QStringLiteral("更多操作"), std::move(items));
}

// Actions for one folder, which need not be the active one. The folder is copied into the
// callbacks, since the list it came from may be replaced while the sheet is open.
QCoro::Task<> MobileDocGroupView::showGroupSheet(ZorvDocGroup group) {
    QPointer<MobileDocGroupView> self(this);
    MobileDocGroupController *c = groupController();
    if (!c)
        co_return;
    const bool active = group.uuid == c->activeGroupId();
    QList<MobileActionSheetItem> items;
    // The active folder is already open, so its first row reloads it instead of switching to it.
    if (!active)
        items.append({.icon = MobileIcon(QStringLiteral("folder-open")), .label = QStringLiteral("展开文件夹"), .onTap = [self, group] {
                          if (self && self->groupController())
                              fireAndForget(self->groupController()->switchDocGroup(group));
                      }});
    else
        items.append({.icon = MobileIcon(QStringLiteral("refresh-cw")), .label = QStringLiteral("刷新当前文件夹"), .onTap = [self] {
                          if (self && self->groupController())
                              fireAndForget(self->groupController()->refresh());
                      }});
    items.append({.icon = MobileIcon(QStringLiteral("pencil")), .label = QStringLiteral("重命名文件夹"), .onTap = [self, group] {
                      if (!self)
                          return;
                      // The coroutine takes its values as parameters and captures nothing.
                      // Parameters are copied into the coroutine's frame, while captures would die
                      // with the temporary lambda at the first suspension.
                      fireAndForget([](QPointer<MobileDocGroupView> self, ZorvDocGroup group) -> QCoro::Task<> {
                          MobileDialog::Validator validator = [](const QString &text) -> std::optional<QString> {
                              if (text.trimmed().isEmpty())
                                  return QStringLiteral("请输入文件夹名称");
                              return std::nullopt;
                          };
                          const std::optional<QString> title = co_await MobileDialog::showTextInput(
                              self, QStringLiteral("请输入文件夹名称"), QStringLiteral("重命名文件夹"), std::move(validator),
                              group.title.value_or(QString()));
                          // Ends here when the dialog gives no title or the page was closed while
                          // it was open.
                          if (!title || title->isEmpty() || !self || !self->groupController())
                              co_return;
                          // Only the title, over the folder as stored: a folder deleted elsewhere
                          // while the dialog was open stays deleted.
                          group.title = *title;
                          // The controller gets its own guard, as it is used again after the
                          // request and the view may be gone by then.
                          QPointer<MobileDocGroupController> c = self->groupController();
                          const QStringList fields{QStringLiteral("title")};
                          const std::optional<ZorvDocGroup> stored =
                              co_await c->docService().updateDocGroupFields(group, fields);
                          // No stored folder in the answer means it was deleted in the meantime.
                          // The refresh below runs either way, so the list drops such a folder as
                          // well.
                          if (!stored && self)
                              showShellToast(self, DocServiceImpl::groupDeletedNotice());
                          if (c)
                              co_await c->refresh();
                      }(self, group));
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("trash-2")), .label = QStringLiteral("删除文件夹"), .onTap = [self, group] {
                      if (self)
                          fireAndForget(self->deleteGroup(group));
                  },
                  .destructive = true});
    co_await showMobileActionSheet(this, QStringLiteral("文件夹操作"), std::move(items));
}

// Asks, deletes, then finds the page a place to go if its own folder was the one deleted.
QCoro::Task<> MobileDocGroupView::deleteGroup(ZorvDocGroup group) {
    QPointer<MobileDocGroupView> self(this);
    QPointer<MobileDocGroupController> c = groupController();
    if (!c)
        co_return;
    const QString title = group.title ? *group.title : QStringLiteral("未命名文件夹");
    const std::optional<bool> ok = co_await MobileDialog::showDeleteConfirm(
        this, QStringLiteral("确定要删除文件夹 \"") + title + QStringLiteral("\" 吗？此操作不可撤销。"));
    // Closing the dialog without an answer counts as no.
    if (!ok || !*ok || !self || !c)
        co_return;
    // What the later choice needs is read before the deletion: afterwards the folder list and the
    // active folder may have changed.
    const QString deleted = group.uuid;
    const QString active = c->activeGroupId();
    DocGroupTabController *tab = c->groupTabController();
    const QString repoId = tab && tab->repository ? tab->repository->uuid : group.docRepoId.value_or(QString());
    std::optional<ZorvDocGroup> fallback;
    // The first other folder in the list becomes the fallback. With A, B and C, deleting A falls
    // back to B, and deleting B or C falls back to A.
    if (tab)
        for (const ZorvDocGroup &g : tab->groups)
            if (g.uuid != deleted) {
                fallback = g;
                break;
            }
    co_await c->docService().deleteDocGroup(group);
    // If the user has moved to another page during the request, this one must not navigate on
    // their behalf.
    if (!self || !c || !self->isVisible())
        co_return;
    // Deleting a folder that isn't shown just needs a fresh list.
    if (deleted != active) {
        co_await c->refresh();
    } else if (fallback) {
        // Switches before refreshing, so the refresh reads the fallback and no longer asks for the
        // deleted folder.
        co_await c->switchDocGroup(*fallback);
        if (c)
            co_await c->refresh();
    } else if (!repoId.isEmpty()) {
        // The last folder is gone, so the repository page replaces this one. The router is fetched
        // before the pop because the lookup goes through this view, which the pop takes away.
        Router &router = Routes::of(self);
        router.pop();
        fireAndForget(router.push(QStringLiteral("/mobile/doc/repo/") + repoId));
    } else if (Routes::of(self).canPop()) {
        Routes::of(self).pop();
    }
}

// Registers the page under its route. The folder id comes from the path and the document to open
// is optional.
void installMobileDocGroupRoute() {
    Routes::setBuilder(QStringLiteral("/mobile/doc/group/:docGroupId"), [](QWidget *, const RouteState &state) -> QWidget * {
        std::optional<QString> node;
        // Just a real string is accepted as the document id; a missing argument or another type
        // means none.
        if (const QVariant v = state.arguments.value(QStringLiteral("docNodeId")); v.typeId() == QMetaType::QString)
            node = v.toString();
        auto *controller = new MobileDocGroupController(state.arguments.value(QStringLiteral("docGroupId")).toString(), node);
        auto *page = new MobileDocGroupView(controller);
        // The view needs its controller at construction, so the controller is made first without a
        // parent and then handed to the page, which destroys it along with itself.
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv
