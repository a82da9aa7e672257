#include "zorv_editor/widgets/menu_utils.h"

#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/utils/copy_utils.h"
#include "zorv_editor/widgets/popup/edit_popups.h"
#include "zorv_editor/widgets/zorv_edit_widget.h"

#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <memory>

namespace zorv::editor {
namespace {

// A row's label and, right of it, its key hint; greyed parts take the editor's text colour at
// a low opacity.
class ContextMenuRow : public QWidget {
public:
    ContextMenuRow(const QString &label, const QString &hint, std::optional<QColor> labelColor, std::optional<QColor> hintColor) {
        setObjectName(QStringLiteral("ContextMenuRow_") + label);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(8);
        auto *title = new QLabel(label, this);
        title->setObjectName(QStringLiteral("ContextMenuLabel"));
        if (labelColor)
            title->setStyleSheet(QStringLiteral("color: %1;").arg(labelColor->name(QColor::HexArgb)));
        row->addWidget(title, 1);
        if (!hint.isEmpty()) {
            auto *trailing = new QLabel(hint, this);
            trailing->setObjectName(QStringLiteral("ContextMenuHint"));
            if (hintColor)
                trailing->setStyleSheet(QStringLiteral("color: %1;").arg(hintColor->name(QColor::HexArgb)));
            row->addWidget(trailing);
        }
    }
};

ui::DropMenu contextEntry(const QString &label, const QString &hint, std::optional<QColor> labelColor, std::optional<QColor> hintColor,
                          std::function<void(QWidget *)> onTap, bool enabled = true) {
    ui::DropMenu entry;
    entry.child = [label, hint, labelColor, hintColor] { return new ContextMenuRow(label, hint, labelColor, hintColor); };
    entry.enabled = enabled;
    entry.onTap = std::move(onTap);
    return entry;
}

QColor contextGreyed(const YsEditController &controller, double opacity) {
    QColor c = controller.editTheme().textColor;
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

ui::DropMenu MenuUtils::dropSplit() { return editor::dropSplit(); }

QList<ui::DropMenu> MenuUtils::contextMenuEntries(YsEditController &controller) {
    YsEditController *c = &controller;
    const std::weak_ptr<int> alive = controller.aliveToken();
    const bool hasSelect = controller.selectState.hasSelect();
    const bool isTable = controller.currentIsTable();
    const bool canUndo = controller.canUndo();
    const bool canRedo = controller.canRedo();
    // An action of an entry: runs only while the editor lives; with `needsSelect`, only with a
    // selection (else the menu stays); closes the menu first.
    auto action = [c, alive](std::function<void()> run, bool needsSelect = false) {
        return [c, alive, run = std::move(run), needsSelect](QWidget *row) {
            if (alive.expired() || (needsSelect && !c->selectState.hasSelect()))
                return;
            ui::hideDropMenu(row);
            run();
        };
    };
    QList<ui::DropMenu> copies{
        contextEntry(QStringLiteral("复制纯文本"), {}, {}, {}, action([c] { fireAndForget(CopyUtils::copySelectText(*c)); }, true)),
        contextEntry(QStringLiteral("复制富文本"), {}, {}, {}, action([c] { fireAndForget(CopyUtils::copySelect(*c)); }, true)),
        contextEntry(QStringLiteral("复制 Markdown"), {}, {}, {}, action([c] { fireAndForget(CopyUtils::copySelectMarkdown(*c)); }, true)),
    };
    ui::DropMenu copy = contextEntry(QStringLiteral("复制"), {}, hasSelect ? std::nullopt : std::optional<QColor>(contextGreyed(controller, 0.2)),
                                     {}, action([c] { fireAndForget(CopyUtils::copySelect(*c)); }, true), hasSelect);
    copy.children = copies;
    copy.childrenWidth = kSubMenuWidth;
    QList<ui::DropMenu> entries{copy};
    // A read-only editor changes nothing: only its copies are offered.
    if (!controller.editable)
        return entries;
    entries << contextEntry(QStringLiteral("剪切"), {}, hasSelect ? std::nullopt : std::optional<QColor>(contextGreyed(controller, 0.2)), {},
                            action([c] { c->cut(); }, true));
    auto pasteWith = [action, c](PasteOptions options) { return action([c, options] { c->paste(options); }); };
    PasteOptions asText;
    asText.pasteText = true;
    PasteOptions asMarkdown;
    asMarkdown.pasteMarkdown = true;
    PasteOptions asHtml;
    asHtml.pasteHtml = true;
    ui::DropMenu paste = contextEntry(QStringLiteral("粘贴"), {}, {}, {}, pasteWith(PasteOptions()));
    paste.children = QList<ui::DropMenu>{
        contextEntry(QStringLiteral("粘贴纯文本"), {}, {}, {}, pasteWith(asText)),
        contextEntry(QStringLiteral("粘贴富文本"), {}, {}, {}, pasteWith(PasteOptions())),
        contextEntry(QStringLiteral("粘贴 Markdown"), {}, {}, {}, pasteWith(asMarkdown)),
        contextEntry(QStringLiteral("粘贴 HTML"), {}, {}, {}, pasteWith(asHtml)),
    };
    paste.childrenWidth = kSubMenuWidth;
    entries << paste;
    if (isTable) {
        ui::DropMenu table = contextEntry(QStringLiteral("表格"), {}, {}, {}, {});
        table.children = QList<ui::DropMenu>{
            contextEntry(QStringLiteral("上方添加行"), {}, {}, {}, action([c] { c->addTableRowOnPrevious(); })),
            contextEntry(QStringLiteral("下方添加行"), {}, {}, {}, action([c] { c->addTableRowOnNext(); })),
            dropSplit(),
            contextEntry(QStringLiteral("左侧添加列"), {}, {}, {}, action([c] { c->addTableColOnPrevious(); })),
            contextEntry(QStringLiteral("右侧添加列"), {}, {}, {}, action([c] { c->addTableColOnNext(); })),
            dropSplit(),
            contextEntry(QStringLiteral("删除行"), {}, {}, {}, action([c] { c->deleteTableRow(); })),
            contextEntry(QStringLiteral("删除列"), {}, {}, {}, action([c] { c->deleteTableCol(); })),
            dropSplit(),
            contextEntry(QStringLiteral("删除表格"), {}, {}, {}, action([c] { c->deleteTable(); })),
        };
        entries << table;
    }
    entries << dropSplit();
    auto undo = [c, alive](QWidget *row) {
        if (alive.expired() || !c->canUndo())
            return;
        ui::hideDropMenu(row);
        c->undo();
    };
    auto redo = [c, alive](QWidget *row) {
        if (alive.expired() || !c->canRedo())
            return;
        ui::hideDropMenu(row);
        c->redo();
    };
    const std::optional<QColor> undoGrey = canUndo ? std::nullopt : std::optional<QColor>(contextGreyed(controller, 0.2));
    entries << contextEntry(QStringLiteral("撤销"), QStringLiteral("Ctrl + Z"), undoGrey, undoGrey, undo, canUndo);
    entries << contextEntry(QStringLiteral("重做"), QStringLiteral("Ctrl + Y"),
                            canRedo ? std::nullopt : std::optional<QColor>(contextGreyed(controller, 0.2)),
                            canRedo ? std::nullopt : std::optional<QColor>(contextGreyed(controller, 0.5)), redo, canRedo);
    entries << dropSplit();
    entries << contextEntry(QStringLiteral("上方添加段"), QStringLiteral("Ctrl + Shift + Enter"), {}, {},
                            action([c] { c->addTextBlockBefore(); }));
    entries << contextEntry(QStringLiteral("下方添加段"), QStringLiteral("Ctrl + Enter"), {}, {}, action([c] { c->addTextBlock(); }));
    return entries;
}

void MenuUtils::showContextMenu(YsEditController &controller, QPointF offset, QWidget *editView) {
    if (!editView)
        return;
    fireAndForget(showDropContextMenu(controller, offset, editView));
}

QCoro::Task<> MenuUtils::showDropContextMenu(YsEditController &controller, QPointF offset, QWidget *editView) {
    const std::weak_ptr<int> alive = controller.aliveToken();
    QPointer<QWidget> view(editView);
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(editView);
    if (!overlay)
        co_return;
    controller.isShowContextMenu = true;
    controller.updateWidgetState();
    ui::DropMenuWidget::Settings settings;
    const QPoint inWindow = editView->mapTo(editView->window(), offset.toPoint());
    settings.anchorRect = QRectF(QPointF(overlay->mapFrom(editView->window(), inWindow)), QSizeF(1, 1));
    settings.items = contextMenuEntries(controller);
    settings.width = kMenuWidth;
    settings.itemHeight = kItemHeight;
    ui::PopupWindowWidget *popup = overlay->showPopup(new ui::DropMenuWidget(std::move(settings)), false);
    popup->setObjectName(QStringLiteral("ZorvEditContextMenu"));
    if (auto *owner = qobject_cast<ZorvEditWidget *>(editView))
        owner->keepPopup(popup);
    ui::PopupClosed closed = popup->whenClosed();
    co_await closed;
    if (alive.expired())
        co_return;
    controller.isShowContextMenu = false;
    controller.requestFocus();
    controller.updateWidgetState();
}

} // namespace zorv::editor
