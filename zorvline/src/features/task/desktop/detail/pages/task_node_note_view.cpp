/*
 * Switches a task item's note page between a hint, a busy indicator and the editor, following the
 * controller's state. The constructor creates all three pages and the tool row once; build() then
 * only picks the page, updates the save button and swaps in the controller's current editor
 * widget. Saving, copying, pasting and the outline go straight to the controller, from the tool
 * buttons or from the drop menu. The view doesn't create the editor: it hosts a widget that the
 * controller supplies and may replace.
 */
#include "features/task/desktop/detail/pages/task_node_note_view.h"
#include "moc_task_node_note_view.cpp"
#include "parts/editor/richtext/zorv_rich_content_controller.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/task/ui/detail/pages/task_node_block_editor.h"
#include "features/task/ui/detail/pages/task_node_note_controller.h"
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "parts/editor/widget/outline_tree.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/popup_placement.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Makes one menu entry. The row widget is created by a callback rather than here, so the menu can
// build it when it needs it. An empty onTap leaves the entry without an action, which is how the
// parents of submenus are made.
ui::DropMenu noteMenuEntry(const QString &icon, const QString &label, std::function<void()> onTap,
                           bool enabled = true) {
    ui::DropMenu item;
    item.enabled = enabled;
    item.child = [icon, label, enabled]() -> QWidget * {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // Only a disabled entry names a colour; nullopt leaves the choice for an enabled one to
        // desktopMenuIcon().
        const std::optional<QColor> grey =
            enabled ? std::nullopt : std::optional<QColor>(DesktopLayoutTokens::neutralFaintColor(currentDesktopTheme()));
        if (!icon.isEmpty())
            layout->addWidget(desktopMenuIcon(icon, grey));
        auto *text = new DesktopMenuText(label);
        if (!enabled)
            text->setEnabled(false);
        layout->addWidget(text, 1);
        return row;
    };
    if (onTap)
        item.onTap = [onTap = std::move(onTap)](QWidget *row) {
            // The menu is hidden before the action runs, so an action that opens something of its
            // own, such as the version list, doesn't start under an open menu.
            ui::hideDropMenu(row);
            onTap();
        };
    return item;
}

DesktopButton *noteToolButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed) {
    return new DesktopButton({.icon = icon,
                              .tooltip = tooltip,
                              .style = [](const DesktopTheme &t) {
                                  DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
                                  // Fixed and minimum size agree, and the padding is cleared, so
                                  // the 16 pixel icon sits in a 28 pixel square with 6 pixels on
                                  // each side.
                                  s.fixedSize = QSizeF(28, 28);
                                  s.minimumSize = QSizeF(28, 28);
                                  s.padding = {};
                                  return s;
                              },
                              .onPressed = std::move(onPressed),
                              .iconSize = 16});
}

} // namespace

TaskNodeNoteView::TaskNodeNoteView(TaskNodeNoteController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("TaskNodeNoteView"));
    QPointer<TaskNodeNoteView> self(this);
    // build() casts layout() back to QStackedLayout, so this has to remain the view's own top
    // layout.
    auto *stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackOne);

    _empty = new QWidget;
    _empty->setObjectName(QStringLiteral("TaskNodeNoteEmpty"));
    {
        auto *box = new QVBoxLayout(_empty);
        box->addStretch(1);
        auto *icon = new LucideIcon(QStringLiteral("scroll-text"), 48);
        icon->setColorBuilder([] { return DesktopLayoutTokens::neutralFaintColor(currentDesktopTheme()); });
        box->addWidget(icon, 0, Qt::AlignHCenter);
        auto *text = TaskNodePageSupport::text(QStringLiteral("请先选择一个任务项"), 14, 400, [](const DesktopTheme &t) {
            return DesktopLayoutTokens::neutralFaintColor(t);
        });
        text->setAlignment(Qt::AlignHCenter);
        box->addWidget(text);
        box->addStretch(1);
    }
    stack->addWidget(_empty);
    _loading = TaskNodePageSupport::busyIndicator();
    _loading->setObjectName(QStringLiteral("TaskNodeNoteLoading"));
    stack->addWidget(_loading);

    _editorArea = new QWidget;
    _editorArea->setObjectName(QStringLiteral("TaskNodeNoteEditorArea"));
    auto *area = new QVBoxLayout(_editorArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    auto *tools = new QHBoxLayout;
    tools->setContentsMargins(8, 2, 8, 2);
    tools->setSpacing(4);
    tools->addStretch(1);
    // The same save as the menu's first entry. The guard is tested at press time, since the
    // button's callback holds no claim on the view or its controller.
    _save = noteToolButton(QStringLiteral("save"), QStringLiteral("保存数据"), [self] {
        if (self && self->noteController())
            fireAndForget(runUserSave(self->noteController()->saveNote(), self.data()));
    });
    _save->setObjectName(QStringLiteral("TaskNodeNoteSave"));
    _outline = noteToolButton(QStringLiteral("list-checks"), QStringLiteral("显示大纲"), [self] {
        if (self && self->noteController())
            self->noteController()->toggleOutline();
    });
    _outline->setObjectName(QStringLiteral("TaskNodeNoteOutline"));
    _menu = noteToolButton(QStringLiteral("ellipsis-vertical"), QString(), [self] {
        if (self)
            self->showContextMenu();
    });
    _menu->setObjectName(QStringLiteral("TaskNodeNoteMenu"));
    tools->addWidget(_save);
    tools->addWidget(_outline);
    tools->addWidget(_menu);
    auto *toolRow = new QWidget;
    toolRow->setFixedHeight(32);
    toolRow->setLayout(tools);
    area->addWidget(toolRow);

    _editorHost = new QWidget;
    _editorHost->setObjectName(QStringLiteral("TaskNodeNoteEditorHost"));
    // The host starts empty, but its layout must exist by the first build(), which adds the editor
    // widget through it.
    auto *hostLayout = new QVBoxLayout(_editorHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    ui::SplitLayout::Settings split;
    // The outline is the primary pane, on the right with a start size of 0, and the editor host is
    // the secondary one. The split controller belongs to the page's controller, so the outline can
    // be driven from there without a call into this view.
    split.primary = new OutlineTree(controller->outlineController);
    split.secondary = _editorHost;
    split.primarySize = 0;
    split.primaryMinSize = 300;
    split.secondaryMinSize = 300;
    split.primaryPosition = ui::PrimaryPosition::right;
    split.splitColor = DesktopLayoutTokens::splitLayoutDividerColor(currentDesktopTheme());
    _split = new ui::SplitLayout(controller->splitController, split);
    area->addWidget(_split, 1);
    stack->addWidget(_editorArea);
}

TaskNodeNoteController *TaskNodeNoteView::noteController() const {
    return static_cast<TaskNodeNoteController *>(controller());
}

void TaskNodeNoteView::build() {
    TaskNodeNoteController *c = noteController();
    if (!c)
        return;
    auto *stack = static_cast<QStackedLayout *>(layout());
    // The order of the tests matters: without an item the hint wins even though nothing is loaded,
    // so the busy indicator is shown only when there is an item to wait for.
    if (!c->taskNodeId)
        stack->setCurrentWidget(_empty);
    else if (!c->isLoaded())
        stack->setCurrentWidget(_loading);
    else
        stack->setCurrentWidget(_editorArea);
    _save->setEnabled(c->hasChanges());
    QWidget *editorWidget = c->editor ? c->editor->widget() : nullptr;
    // Builds that find the same editor skip the swap, which leaves the widget undisturbed while
    // the user is typing. Going from editor A to B hides A, then adds and shows B. If A was
    // destroyed the guard is already null and there is nothing to hide.
    if (editorWidget != _shownEditor.data()) {
        // Hidden and not deleted, because the widget came from the controller's editor and isn't
        // this view's to destroy.
        if (_shownEditor)
            _shownEditor->hide();
        _shownEditor = editorWidget;
        if (editorWidget) {
            _editorHost->layout()->addWidget(editorWidget);
            // Needed for an editor that was hidden by an earlier swap, as adding it to the layout
            // doesn't undo an explicit hide().
            editorWidget->show();
        }
    }
}

void TaskNodeNoteView::showContextMenu() {
    // The entries can be tapped long after this call returns, so each one holds this guarded
    // pointer and does nothing once the controller is gone.
    QPointer<TaskNodeNoteController> c(noteController());
    if (!c || !_menu)
        return;
    QList<ui::DropMenu> items;
    QPointer<QWidget> where(this);
    // hasChanges() is read once, as the menu opens. The entry keeps that state while the menu is
    // up, unlike the tool button, which follows every build().
    items << noteMenuEntry(QStringLiteral("upload"), QStringLiteral("保存"), [c, where] {
        if (c)
            fireAndForget(runUserSave(c->saveNote(), where));
    }, c->hasChanges());
    // A parent entry with no action of its own; its children carry the three copy formats, and
    // paste below follows the same pattern. They have no icon, so their rows hold just the text.
    ui::DropMenu copy = noteMenuEntry(QStringLiteral("copy"), QStringLiteral("复制"), {});
    copy.children = QList<ui::DropMenu>{
        noteMenuEntry({}, QStringLiteral("复制纯文本"), [c] { if (c) c->copyAsText(); }),
        noteMenuEntry({}, QStringLiteral("复制富文本"), [c] { if (c) fireAndForget(c->copyAsRichText()); }),
        noteMenuEntry({}, QStringLiteral("复制 Markdown"), [c] { if (c) c->copyAsMarkdown(); }),
    };
    items << copy;
    ui::DropMenu paste = noteMenuEntry(QStringLiteral("clipboard-paste"), QStringLiteral("粘贴"), {});
    paste.children = QList<ui::DropMenu>{
        noteMenuEntry({}, QStringLiteral("粘贴纯文本"), [c] { if (c) c->pasteAsText(); }),
        noteMenuEntry({}, QStringLiteral("粘贴富文本"), [c] { if (c) c->pasteAsRichText(); }),
        noteMenuEntry({}, QStringLiteral("粘贴 Markdown"), [c] { if (c) c->pasteAsMarkdown(); }),
        noteMenuEntry({}, QStringLiteral("粘贴 HTML"), [c] { if (c) c->pasteAsHtml(); }),
    };
    items << paste;
    // The texts other writes replaced, and typing put aside, are reached here.
    items << noteMenuEntry(QStringLiteral("history"), QStringLiteral("历史版本"), [c, where] {
        // The version list is opened on this view, so both the controller and the view must still
        // be alive.
        if (c && where)
            fireAndForget(c->showVersions(where));
    });
    fireAndForget(ui::showDropMenu(_menu, items, editor::Alignment::topRight, 40, 180));
}

} // namespace zorv
