/*
 * Lays out the composer, its menus, dialogs and phone sheets side by side in one scrolling grid,
 * each in a captioned frame of fixed size. The constructor does all the work: it creates one model
 * and one project controller from the fixtures, shares them among the widgets that need them, and
 * puts those widgets straight into the grid instead of opening them as popups. States that would
 * normally follow from user input or the disk are set by direct calls. The page is reached through
 * two routes, one of which carries a brightness.
 */
#include "debug/ai/chat_input_editor_debug_page.h"
#include "moc_chat_input_editor_debug_page.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/chat_input_editor.h"
#include "debug/ai/chat_input_editor_debug_fixtures.h"
#include "kit/theme/debug_brightness.h"
#include "debug/ai/chat_input_editor_tray_debug_page.h"
#include "features/ai/ui/file_operations_popup/file_operations_bottom_sheet.h"
#include "features/ai/ui/file_operations_popup/file_operations_trigger_button.h"
#include "features/ai/ui/model_selector/model_selector_controller.h"
#include "features/ai/ui/model_selector/model_selector_view.h"
#include "features/ai/ui/project_selector/project_picker_dialog.h"
#include "features/ai/ui/project_selector/project_selector_controller.h"
#include "features/ai/ui/project_selector/work_path_dialog.h"
#include "features/ai/ui/shared/composer_action_chip.h"
#include "features/ai/ui/spec_popup/spec_bottom_sheet.h"
#include "features/ai/ui/todo_popup/todo_bottom_sheet_content.h"
#include "features/ai/ui/todo_popup/todo_trigger_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {
namespace {

QString debugText(const char *s) { return QString::fromUtf8(s); }

// A titled frame of the gallery.
QWidget *debugSection(const QString &caption, QWidget *content, QSize size) {
    // Has no parent yet; the layout it is added to gives it one.
    auto *wrap = new QWidget;
    auto *column = new QVBoxLayout(wrap);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *label = new QLabel(caption);
    QFont f = label->font();
    f.setPixelSize(11);
    label->setFont(f);
    QPalette pal = label->palette();
    // Read once, when the section is built, unlike the ground of Surface. The page therefore
    // creates _brightness in its initialiser list, before any section exists.
    pal.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()));
    label->setPalette(pal);
    column->addWidget(label);
    // Fixes the content alone; the caption adds its own height on top.
    content->setFixedSize(size);
    column->addWidget(content);
    // Keeps caption and content at the top when the neighbour in the grid row is taller, as with
    // the 380 px create dialog beside the 420 px picker.
    column->addStretch(1);
    return wrap;
}

} // namespace

// Registers the tray page's routes too, so one call covers both pages. Each route is added to the
// table and given a builder; the second builder passes the path's brightness segment on, the first
// leaves it empty.
void ChatInputEditorDebugPage::registerRoutes() {
    ChatInputEditorTrayDebugPage::registerRoutes();
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(brightnessRoute);
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return new ChatInputEditorDebugPage(); });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new ChatInputEditorDebugPage(state.pathParameters.value(QStringLiteral("brightness")));
    });
}

ChatInputEditorDebugPage::ChatInputEditorDebugPage(const QString &brightness, QWidget *parent)
    : QWidget(parent), _brightness(std::make_unique<DebugBrightness>(brightness)) {
    setObjectName(QStringLiteral("ChatInputEditorDebugPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the surface grow to fill a larger viewport, so its background covers the whole area;
    // the last grid row takes the extra height.
    scroll->setWidgetResizable(true);
    auto *surface = new composer_debug::Surface;
    auto *grid = new QGridLayout(surface);
    grid->setContentsMargins(24, 20, 24, 24);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(18);

    // Shared on purpose: the composer and the model menu read one model controller, and the
    // composer, both pickers and the path dialog read one project controller, so they agree on the
    // selection. The page is the owner of both.
    ModelSelectorController *model = composer_debug::modelController(this);
    ProjectSelectorController *project = composer_debug::projectController(this);

    // The composer with its tool row.
    auto *composerBox = new QWidget;
    auto *composerColumn = new QVBoxLayout(composerBox);
    composerColumn->setContentsMargins(0, 0, 0, 0);
    composerColumn->setSpacing(6);
    auto *tools = new QHBoxLayout;
    tools->setSpacing(6);
    // The badges are fixed text, not counted from the fixtures, so a change to the fixture lists
    // does not alter them. The designated initialisers must keep the order in which the chip's
    // fields are declared.
    tools->addWidget(new ComposerActionChip({.icon = QStringLiteral("file-text"), .label = debugText("规格"), .badge = QStringLiteral("12"),
                                             .tooltip = debugText("规格说明")}));
    tools->addWidget(new ComposerActionChip({.icon = QStringLiteral("list-checks"), .label = debugText("待办"), .badge = QStringLiteral("37"),
                                             .tooltip = debugText("待办任务")}));
    tools->addWidget(new ComposerActionChip({.icon = QStringLiteral("file-plus"), .label = debugText("文件"), .badge = QStringLiteral("+3 ~1 -2"),
                                             .tooltip = debugText("文件操作"), .badgeHighlighted = true}));
    tools->addWidget(new ComposerActionChip({.icon = QStringLiteral("upload"), .badge = QStringLiteral("2"),
                                             .tooltip = debugText("已选择 2 个文件，点击查看"), .badgeHighlighted = true}));
    tools->addStretch(1);
    composerColumn->addLayout(tools);
    ChatInputEditor *composer = composer_debug::composer(model, project);
    composerColumn->addWidget(composer);
    // Spans both columns, so its 720 px do not widen the first column alone.
    grid->addWidget(debugSection(debugText("输入框（带附件）"), composerBox, QSize(720, 200)), 0, 0, 1, 2);

    auto *modelView = new ModelSelectorView(model);
    // The card is taken as a plain widget and placed in the grid, so the menu shows without a
    // popup being opened.
    grid->addWidget(debugSection(debugText("模型菜单"), modelView->buildMenuCard(), QSize(260, 330)), 1, 0);
    auto *files = new FileOperationsPopupPanel(composer_debug::fileOperations(60), {}, {});
    grid->addWidget(debugSection(debugText("文件操作弹窗"), files, QSize(480, 330)), 1, 1);

    auto *picker = new ProjectPickerDialog(project);
    grid->addWidget(debugSection(debugText("选择项目"), picker, QSize(560, 420)), 2, 0);
    // A second dialog on the same controller, so that list and create mode can be seen together.
    // The fields are filled after the switch, so nothing the switch does to them can replace the
    // text.
    auto *creating = new ProjectPickerDialog(project);
    creating->enterCreateMode();
    creating->nameField()->edit()->setText(debugText("客服机器人 2.0"));
    creating->workPathField()->edit()->setText(QStringLiteral("/srv/客服/bot"));
    grid->addWidget(debugSection(debugText("新建项目"), creating, QSize(460, 380)), 2, 1);
    auto *path = new WorkPathDialog(project, debugText("季度经营分析报告 📊"), QStringLiteral("/srv/不存在的目录/报告"));
    // Sets the state directly, so the picture does not depend on whether this path exists on the
    // machine.
    path->showPathState(WorkPathDialog::PathState::missing);
    grid->addWidget(debugSection(debugText("配置工作路径（路径不存在）"), path, QSize(450, 300)), 3, 0);

    // The phone sheets at phone size.
    auto *phones = new QWidget;
    auto *phoneRow = new QHBoxLayout(phones);
    phoneRow->setContentsMargins(0, 0, 0, 0);
    phoneRow->setSpacing(16);
    auto *specButton = new SpecBottomSheetButton(nullptr, QStringLiteral("debug"), this);
    // The button only carries data for its sheet and sits in no layout. Without the explicit hide
    // it would appear with the page, at the top left corner.
    specButton->hide();
    specButton->showSpecsForPreview(composer_debug::specs());
    auto *todoButton = new TodoBottomSheetButton(nullptr, QStringLiteral("debug"), this);
    todoButton->hide();
    todoButton->showDataForPreview(composer_debug::todo());
    const QSize phone(390, 560);
    // Each sheet is built on its button after the button has its data. The buttons belong to the
    // page.
    auto *specSheet = new SpecBottomSheet(specButton);
    auto *todoSheet = new TodoBottomSheetContent(todoButton);
    auto *fileSheet = new FileOperationsBottomSheet(composer_debug::fileOperations(60), {}, {});
    // The casts give the braced list one element type; three different pointer types could not be
    // deduced.
    for (QWidget *sheet : {static_cast<QWidget *>(specSheet), static_cast<QWidget *>(todoSheet), static_cast<QWidget *>(fileSheet)}) {
        sheet->setFixedSize(phone);
        phoneRow->addWidget(sheet);
    }
    // Three sheets of 390 px and two gaps of 16 px make 1202 px.
    grid->addWidget(debugSection(debugText("手机端：规格、待办、文件"), phones, QSize(3 * 390 + 32, 560)), 4, 0, 1, 2);
    // Extra height goes below the sections, not between them.
    grid->setRowStretch(grid->rowCount(), 1);
    // Follows the filling of the grid, since a scroll area expects its widget to have a layout by
    // then. The scroll area takes ownership of the surface.
    scroll->setWidget(surface);
    outer->addWidget(scroll);
}

// Defined here because the header only forward-declares DebugBrightness, and the unique_ptr needs
// the complete type to delete it.
ChatInputEditorDebugPage::~ChatInputEditorDebugPage() = default;

} // namespace zorv
