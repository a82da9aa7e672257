/*
 * Shows the composer with one of its trays really opened, and delays the screenshot until that
 * tray is in place. The constructor takes a capture hold, builds the desktop or phone tool row and
 * remembers in _opener the widget whose tray is wanted. The first show event queues the opening
 * for the next turn of the event loop, and the opening queues a report for the turn after that,
 * which logs the tray's position and drops the hold. This order matters, since placement depends
 * on a finished layout.
 */
#include "debug/ai/chat_input_editor_tray_debug_page.h"
#include "moc_chat_input_editor_tray_debug_page.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/ai/ui/chat_input_editor.h"
#include "debug/ai/chat_input_editor_debug_fixtures.h"
#include "kit/theme/debug_brightness.h"
#include "features/ai/ui/file_operations_popup/file_operations_bottom_sheet.h"
#include "features/ai/ui/file_operations_popup/file_operations_loader.h"
#include "features/ai/ui/file_operations_popup/file_operations_trigger_button.h"
#include "features/ai/ui/shared/composer_action_chip.h"
#include "features/ai/ui/spec_popup/spec_bottom_sheet.h"
#include "features/ai/ui/todo_popup/todo_bottom_sheet_content.h"
#include "features/ai/ui/todo_popup/todo_trigger_button.h"
#include "core/screenshot/auto_screenshot.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {
namespace {

// Gives x,y,width,height: a 390 by 560 panel at (12, 200) reads "12,200,390,560".
QString trayDebugRect(const QRect &r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

const QStringList &ChatInputEditorTrayDebugPage::trays() {
    static const QStringList names{QStringLiteral("files"), QStringLiteral("spec-sheet"), QStringLiteral("todo-sheet"),
                                   QStringLiteral("files-sheet")};
    return names;
}

// Both builders read the tray from the path, and the second also reads a brightness. The name is
// passed on unchecked, because the constructor replaces one it does not know.
void ChatInputEditorTrayDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(brightnessRoute);
    Routes::setBuilder(route, [](QWidget *, const RouteState &state) -> QWidget * {
        return new ChatInputEditorTrayDebugPage(state.pathParameters.value(QStringLiteral("tray")));
    });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new ChatInputEditorTrayDebugPage(state.pathParameters.value(QStringLiteral("tray")),
                                                state.pathParameters.value(QStringLiteral("brightness")));
    });
}

// A tray name outside trays() becomes the first entry, so "spec" shows "files". The log lines use
// the corrected name.
ChatInputEditorTrayDebugPage::ChatInputEditorTrayDebugPage(const QString &tray, const QString &brightness, QWidget *parent)
    : QWidget(parent), _tray(trays().contains(tray) ? tray : trays().first()),
      _brightness(std::make_unique<DebugBrightness>(brightness)) {
    setObjectName(QStringLiteral("ChatInputEditorTrayDebugPage"));
    // The capture waits until the tray is open.
    _hold = AutoScreenshotRunner::holdCapture();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *surface = new composer_debug::Surface;
    outer->addWidget(surface);
    auto *column = new QVBoxLayout(surface);
    const bool phone = _tray != u"files";
    column->setContentsMargins(phone ? 12 : 24, 16, phone ? 12 : 24, phone ? 12 : 24);
    column->setSpacing(8);
    // Takes the spare height above the tools and the composer, which keeps them at the bottom of
    // the page.
    column->addStretch(1);

    ModelSelectorController *model = composer_debug::modelController(this);
    ProjectSelectorController *project = composer_debug::projectController(this);
    auto *tools = new QHBoxLayout;
    tools->setSpacing(phone ? 10 : 6);
    if (phone) {
        // The phone tools row: one tray tile each, with the sheet of the named one opened.
        auto *spec = new SpecBottomSheetButton(nullptr, QString());
        // All three tiles get data although one sheet opens, because the whole row is visible in
        // the picture.
        spec->showSpecsForPreview(composer_debug::specs());
        auto *todo = new TodoBottomSheetButton(nullptr, QString());
        todo->showDataForPreview(composer_debug::todo());
        auto *files = new FileOperationsBottomSheetButton(QString());
        files->loader().showForPreview(fileOperationEntries(composer_debug::fileOperations(60)));
        for (QWidget *tile : {static_cast<QWidget *>(spec), static_cast<QWidget *>(todo), static_cast<QWidget *>(files)})
            tools->addWidget(tile, 1);
        // Kept as a plain QWidget pointer; openTray() finds the real type again. The casts give
        // the branches of the conditional a common type.
        _opener = _tray == u"spec-sheet" ? static_cast<QWidget *>(spec) : _tray == u"todo-sheet" ? static_cast<QWidget *>(todo) : files;
    } else {
        // The desktop tool row of the AI team page: the work-plan and to-do chips (their taps are the
        // page's), the real file-operations tray with its popup opened, the send-file chip.
        tools->addWidget(new ComposerActionChip({.icon = QStringLiteral("file-text"), .label = QStringLiteral("规格"),
                                                 .badge = QStringLiteral("8"), .tooltip = QStringLiteral("规格说明")}));
        tools->addWidget(new ComposerActionChip({.icon = QStringLiteral("list-checks"), .label = QStringLiteral("待办"),
                                                 .badge = QStringLiteral("114"), .tooltip = QStringLiteral("待办任务")}));
        auto *files = new FileOperationsTriggerButton(QString());
        // Hands the entries straight to the loader of the real tray button, after converting the
        // fixtures to the form the loader takes.
        files->loader().showForPreview(fileOperationEntries(composer_debug::fileOperations(60)));
        tools->addWidget(files);
        tools->addWidget(new ComposerActionChip({.icon = QStringLiteral("upload"), .badge = QStringLiteral("2"),
                                                 .tooltip = QStringLiteral("已选择 2 个文件，点击查看"), .badgeHighlighted = true}));
        _opener = files;
    }
    // On the desktop the stretch pushes the chips to the left. On the phone its factor is 0, so
    // the tiles, each with factor 1, share the row's width.
    tools->addStretch(phone ? 0 : 1);
    auto *box = new QWidget;
    box->setMaximumWidth(720);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(6);
    boxColumn->addLayout(tools);
    boxColumn->addWidget(composer_debug::composer(model, project));
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    // The factor 100 against 1 on each side gives the box nearly all the width until it reaches
    // 720. A 1024 px page leaves 976 px inside its margins, so the box gets 720 and each side 128.
    centre->addWidget(box, 100);
    centre->addStretch(1);
    column->addLayout(centre);
}

ChatInputEditorTrayDebugPage::~ChatInputEditorTrayDebugPage() = default;

void ChatInputEditorTrayDebugPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again. The flag is set before the timer is
    // queued, so a second event cannot queue another opening.
    if (_opened)
        return;
    _opened = true;
    // Once the window has laid the page out, so the tray opens at its chip's final place.
    QPointer<ChatInputEditorTrayDebugPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->openTray();
    });
}

// _opener holds one of four button types, and qobject_cast gives null for the ones that do not
// match. In each branch the panel is asked for after the show call; if it is null, the report
// below says the tray did not open.
void ChatInputEditorTrayDebugPage::openTray() {
    QWidget *open = nullptr;
    if (auto *files = qobject_cast<FileOperationsTriggerButton *>(_opener)) {
        files->showPopup();
        open = files->popupPanel();
    } else if (auto *spec = qobject_cast<SpecBottomSheetButton *>(_opener)) {
        spec->showBottomSheet();
        open = spec->sheet();
    } else if (auto *todo = qobject_cast<TodoBottomSheetButton *>(_opener)) {
        todo->showBottomSheet();
        open = todo->sheet();
    } else if (auto *sheetButton = qobject_cast<FileOperationsBottomSheetButton *>(_opener)) {
        sheetButton->showBottomSheet();
        open = sheetButton->sheet();
    }
    // Reported after the popup layer has placed the card.
    QPointer<QWidget> shown(open);
    QPointer<ChatInputEditorTrayDebugPage> self(this);
    // Both pointers are guarded because page and panel may be destroyed before the timer fires. A
    // panel that is gone by then is reported like one that never opened.
    QTimer::singleShot(0, this, [self, shown] {
        if (!self)
            return;
        // mapTo() needs the panel to be a descendant of the page's window; the position logged is
        // the panel's top left corner in that window.
        if (shown)
            LogUtil::print(QStringLiteral("[ChatInputEditorTrayDebugPage] open ") + self->_tray + QStringLiteral(" at ") +
                           trayDebugRect(QRect(shown->mapTo(self->window(), QPoint()), shown->size())));
        else
            LogUtil::print(QStringLiteral("[ChatInputEditorTrayDebugPage] ") + self->_tray + QStringLiteral(" did not open"));
        // Reached whether or not the tray opened, so a failed opening still lets the capture go
        // ahead.
        self->_hold.reset();
    });
}

} // namespace zorv
