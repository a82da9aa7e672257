/*
 * Builds the entries of the editor's context menu and the button rows of its touch toolbars.
 * Default entries are made from a fixed table of texts and icons, enabled according to selection
 * and edit rights, and all lead to one run function that receives the chosen action. The toolbars
 * share a base that places buttons in a row scrolled by swiping and finds them by a prefixed
 * object name. A failing toolbar action ends quietly, whereas a menu action hands its task back to
 * the caller.
 */
#include "zorv_richtext/widgets/editor_context_menu.h"

#include "widgets/material_icon_button.h"
#include "widgets/popup/editor_popup_menu_kit.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>

namespace zorv::richtext {

namespace {

// Put before the id in each button's object name. button() adds it to search and buttonIds() cuts
// it off again, so all three places must use the same prefix.
const QString kToolbarKeyPrefix = QStringLiteral("zorv.mobile-selection-toolbar.");

// A task with nothing to do, which lets invoke() return something that can be awaited even if
// there is no action.
QCoro::Task<> nothing() { co_return; }

// Waits for the task and drops its failure, whatever was thrown.
QCoro::Task<> ignoringFailure(QCoro::Task<> task) {
    // The task was taken by value, so it lives in this coroutine's frame until it has finished,
    // even if the caller is long gone.
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

// Checks enabled itself, so a disabled entry does nothing even if it is invoked directly. Failures
// of the action are not caught here and reach whoever awaits the task.
QCoro::Task<> ZorvEditorContextMenuItem::invoke(const ZorvEditorContextMenuContext &context) const {
    if (!enabled || !action)
        return nothing();
    return action(context);
}

// Puts the configured entries after the defaults. Ids are not compared, so an entry that reuses a
// default's id appears in addition to it and does not replace it.
std::vector<ZorvEditorContextMenuEntry>
ZorvEditorContextMenuConfiguration::resolveEntries(const std::vector<ZorvEditorContextMenuEntry> &defaults) const {
    std::vector<ZorvEditorContextMenuEntry> out;
    out.reserve(defaults.size() + entries.size());
    out.insert(out.end(), defaults.begin(), defaults.end());
    out.insert(out.end(), entries.begin(), entries.end());
    return out;
}

ZorvEditorContextMenuDefaultInfo contextMenuDefaultInfo(ZorvEditorContextMenuDefaultAction action) {
    using A = ZorvEditorContextMenuDefaultAction;
    // Builds the shortcut as display text: 'C' gives "Cmd+C".
    auto cmd = [](char key) { return std::optional<QString>(QStringLiteral("Cmd+") + QLatin1Char(key)); };
    switch (action) {
    case A::copy: return {"zorv.default.copy", "复制", "content_copy", cmd('C')};
    case A::cut: return {"zorv.default.cut", "剪切", "content_cut", cmd('X')};
    case A::paste: return {"zorv.default.paste", "粘贴", "content_paste", cmd('V')};
    case A::delete_: return {"zorv.default.delete", "删除", "delete_outline", std::nullopt};
    case A::selectAll: return {"zorv.default.select-all", "全选", "select_all", cmd('A')};
    case A::insertParagraph: return {"zorv.default.insert-paragraph", "插入段落", "notes", std::nullopt};
    case A::insertHeading: return {"zorv.default.insert-heading", "插入标题", "title", std::nullopt};
    case A::insertQuote: return {"zorv.default.insert-quote", "插入引用", "format_quote", std::nullopt};
    case A::insertCodeBlock: return {"zorv.default.insert-code-block", "插入代码块", "code", std::nullopt};
    case A::insertDivider: return {"zorv.default.insert-divider", "插入分割线", "horizontal_rule", std::nullopt};
    case A::insertTable: return {"zorv.default.insert-table", "插入表格", "table_chart_outlined", std::nullopt};
    case A::insertImage: return {"zorv.default.insert-image", "插入图片块", "image_outlined", std::nullopt};
    case A::insertVideo: return {"zorv.default.insert-video", "插入视频块", "smart_display_outlined", std::nullopt};
    case A::insertFile: return {"zorv.default.insert-file", "插入文件块", "attach_file", std::nullopt};
    case A::insertFormula: return {"zorv.default.insert-formula", "插入公式", "functions", std::nullopt};
    case A::insertCallout: return {"zorv.default.insert-callout", "插入提示块", "info_outline", std::nullopt};
    }
    // Reached only for a value without a case above, and gives empty texts.
    return {};
}

std::vector<ZorvEditorContextMenuEntry> buildDefaultContextMenuEntries(
    const ZorvEditorContextMenuContext &context,
    const std::function<QCoro::Task<>(ZorvEditorContextMenuDefaultAction, const ZorvEditorContextMenuContext &)> &run) {
    using A = ZorvEditorContextMenuDefaultAction;
    // Copy, cut and delete need a selection that covers something. With a bare caret in an
    // editable document these three are disabled, while paste, select all and the insert entries
    // are enabled. Entries are disabled and not left out, so the menu keeps its positions.
    const bool ranged = context.selection && !context.selection->isCollapsed();
    auto item = [&](A action, bool enabled) -> ZorvEditorContextMenuEntry {
        ZorvEditorContextMenuDefaultInfo info = contextMenuDefaultInfo(action);
        ZorvEditorContextMenuItem out;
        out.id = info.id;
        out.label = info.label;
        out.icon = info.icon;
        out.shortcut = info.shortcut;
        out.defaultAction = action;
        // Captures run by value, because the entry outlives this call and the reference parameter
        // with it.
        out.action = [run, action](const ZorvEditorContextMenuContext &c) { return run(action, c); };
        out.enabled = enabled;
        out.destructive = action == A::delete_;
        return out;
    };
    std::vector<ZorvEditorContextMenuEntry> out = {
        item(A::copy, ranged),
        item(A::cut, ranged && context.canEdit),
        item(A::paste, context.canEdit),
        item(A::delete_, ranged && context.canEdit),
        item(A::selectAll, true),
        ZorvEditorContextMenuDivider{},
    };
    // This list sets the order of the insert entries in the menu, which is not the order of the
    // table above.
    for (A insert : {A::insertParagraph, A::insertHeading, A::insertQuote, A::insertCodeBlock, A::insertDivider,
                     A::insertTable, A::insertFormula, A::insertImage, A::insertVideo, A::insertFile, A::insertCallout})
        out.push_back(item(insert, context.canEdit));
    return out;
}

// ---- touch toolbars ----

MobileTextToolbar::MobileTextToolbar(EditorTheme theme, QWidget *parent) : QWidget(parent), _theme(std::move(theme)) {
    // The toolbar holds a scroll area and that holds the row widget, to which addButton adds. The
    // row's layout has to exist before the first button comes.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 2);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Touch layouts scroll the row by swiping; no bar takes room from the buttons.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScroller::grabGesture(scroll->viewport(), QScroller::TouchGesture);
    // Lets the row widget grow to the viewport's size when there is more room than its buttons
    // need.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    _row = new QWidget(scroll);
    auto *row = new QHBoxLayout(_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    scroll->setWidget(_row);
    _row->setAutoFillBackground(false); // setWidget turns it on: the surface shows through
    // The row is as high as its buttons (no height is kept for a scroll bar), and the toolbar
    // no wider than they need: narrower, the row scrolls.
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    _scroll = scroll;
    outer->addWidget(scroll);
}

// Fixes the scroll area to the height the row asks for. That height depends on the buttons, so it
// is worked out again after each one is added.
void MobileTextToolbar::fitRowHeight() {
    const int row = _row->sizeHint().height();
    _scroll->setFixedHeight(row);
}

void MobileTextToolbar::addButton(const QString &id, const QString &label, bool enabled, MobileToolbarCallback callback) {
    auto *button = new QPushButton(label, _row);
    // The id "copy" becomes "zorv.mobile-selection-toolbar.copy". Ids must be unique within a
    // toolbar, or button() could find only one of them.
    button->setObjectName(kToolbarKeyPrefix + id);
    button->setAccessibleName(label);
    button->setFlat(true);
    button->setMinimumSize(48, 48);
    button->setFont(popupFont(_theme, 14, 500));
    // A disabled button does not emit clicked, so its callback is not run.
    button->setEnabled(enabled);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 10px; margin: 0 1px; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(_theme.onSurface.name(QColor::HexArgb),
                                   withAlphaOf(_theme.onSurface, 96).name(QColor::HexArgb)));
    // Runs safely: a throwing callback or a failing task leaves the toolbar as it was, silently.
    connect(button, &QAbstractButton::clicked, this, [callback = std::move(callback)] {
        if (!callback)
            return;
        // Two kinds of failure are handled apart: an exception thrown by the call itself is caught
        // here, and one raised later inside the task is dropped by ignoringFailure.
        std::optional<QCoro::Task<>> task;
        try {
            task = callback();
        } catch (...) {
            return;
        }
        if (task)
            ignoringFailure(std::move(*task)); // runs on by itself once started
    });
    // The cast holds because the constructor gave the row a QHBoxLayout; another kind of layout
    // there would need a change here as well.
    static_cast<QHBoxLayout *>(_row->layout())->addWidget(button);
    fitRowHeight();
}

QAbstractButton *MobileTextToolbar::button(const QString &id) const {
    // The search is recursive, which it must be as the buttons sit inside the scroll area and are
    // not direct children. Gives null for an unknown id.
    return findChild<QAbstractButton *>(kToolbarKeyPrefix + id);
}

QStringList MobileTextToolbar::buttonIds() const {
    QStringList ids;
    // Walks the layout, not the child list, so the ids come in the order in which the buttons
    // stand in the row.
    for (int i = 0; i < _row->layout()->count(); ++i)
        if (QWidget *w = _row->layout()->itemAt(i)->widget())
            ids << w->objectName().mid(kToolbarKeyPrefix.size());
    return ids;
}

void MobileTextToolbar::paintEvent(QPaintEvent *) {
    // The toolbar paints the panel itself, which shows because viewport and row do not fill their
    // backgrounds. A theme without the container or variant colour falls back to its plain surface
    // or outline colour.
    paintPanelSurface(this, 10, _theme.surfaceContainer.value_or(_theme.surface), _theme.outlineVariant.value_or(_theme.outline));
}

// Select all and copy stay enabled in a read-only document, cut needs edit rights, and paste needs
// both edit rights and something to paste. The order of the calls is the order in the row.
ZorvMobileSelectionToolbar::ZorvMobileSelectionToolbar(Options o, EditorTheme theme, QWidget *parent)
    : MobileTextToolbar(std::move(theme), parent) {
    addButton(QStringLiteral("select-all"), QStringLiteral("全选"), true, std::move(o.onSelectAll));
    addButton(QStringLiteral("cut"), QStringLiteral("剪切"), o.canEdit, std::move(o.onCut));
    addButton(QStringLiteral("copy"), QStringLiteral("复制"), true, std::move(o.onCopy));
    addButton(QStringLiteral("paste"), QStringLiteral("粘贴"), o.canEdit && o.canPaste, std::move(o.onPaste));
    addButton(QStringLiteral("search"), QStringLiteral("搜索"), o.canSearch, std::move(o.onSearch));
}

// The toolbar for a caret without a range offers no cut or copy. Its ids carry a "caret-" prefix,
// so its paste button is not mistaken for the one in the selection toolbar.
ZorvMobileCaretToolbar::ZorvMobileCaretToolbar(Options o, EditorTheme theme, QWidget *parent)
    : MobileTextToolbar(std::move(theme), parent) {
    addButton(QStringLiteral("caret-select-all"), QStringLiteral("全选"), true, std::move(o.onSelectAll));
    addButton(QStringLiteral("caret-select"), QStringLiteral("选择"), true, std::move(o.onSelect));
    addButton(QStringLiteral("caret-paste"), QStringLiteral("粘贴"), o.canEdit && o.canPaste, std::move(o.onPaste));
}

} // namespace zorv::richtext
