// The keyboard in the dialogs of the settings, task, document, note and AI screens, over a
// real space: Tab walks round every control of a dialog (a multi-line field passes it on
// instead of typing it; a list of rows is one stop, whose rows the arrows walk), each stop shows
// that it has the keyboard, Enter in a field presses the dialog's accepting button, and Escape
// closes the dialog and nothing else.
#include "../desktop_kit/kit_test_window.h"
#include "../service/service_fixture.h"

#include "features/note/service/note_service.h"
#include "features/doc/desktop/dialog/image_select_dialog.h"
#include "features/doc/desktop/repo/dialog/manage_group_dialog.h"
#include "features/note/desktop/history/desktop_note_history_dialog.h"
#include "features/settings/ui/appearance/appearance_settings_controller.h"
#include "kit/desktop/desktop_day_picker.h"
#include "core/space/space_config_service.h"
#include "features/doc/service/doc_service.h"
#include "features/task/service/task_service.h"
#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/desktop/employee/employee_tab/create_employee_dialog.h"
#include "features/ai/desktop/employee/widget/employee_chat_header.h"
#include "features/doc/ui/dialog/doc_dialog_card.h"
#include "features/settings/desktop/file_manager/file_management_view.h"
#include "features/settings/ui/logs/logs_view.h"
#include "features/settings/ui/space/create/space_create_widgets.h"
#include "kit/settings/settings_controls.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/task/ui/timer/zorv_task_timer_view.h"
#include "parts/editor/widget/note_info_dialog.h"
#include "zorvline_local/small_stores.h"
#include "features/doc/ui/dialog/doc_repository_dialog.h"
#include "features/doc/ui/repo/dialog/create_group_dialog.h"
#include "features/note/ui/dialog/move_to_document_controller.h"
#include "features/note/ui/dialog/move_to_document_dialog.h"
#include "features/note/ui/dialog/note_dialog_parts.h"
#include "features/settings/desktop/ai/ai_config_dialog.h"
#include "features/settings/desktop/mcp/mcp_config_views.h"
#include "features/settings/ui/space/dialogs/key_config_dialog.h"
#include "features/settings/desktop/space/dialogs/server_config_dialog.h"
#include "features/settings/ui/space/dialogs/space_detail_dialog.h"
#include "features/task/ui/detail/task_node_list_dialogs.h"
#include "features/task/desktop/dialog/task_dialogs.h"
#include "features/links_tags/desktop/zorv_link/dialog/create_edit_zorv_link_set_dialog.h"
#include "features/links_tags/desktop/zorv_link/dialog/quick_create_task_dialog.h"
#include "features/ai/ui/chat_message_bubble/custom_permission_rule_dialog.h"
#include "features/ai/ui/project_selector/project_picker_dialog.h"
#include "features/ai/ui/project_selector/project_selector_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "shell/status_bar/global_status_bar.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/ui/employee/employee_tab/info/config/employee_config_controller.h"
#include "features/ai/ui/employee/employee_tab/info/config/employee_config_view.h"
#include "features/ai/ui/employee/employee_tab/info/mcp/employee_mcp_controller.h"
#include "features/ai/desktop/employee/employee_tab/info/mcp/employee_mcp_view.h"
#include "features/ai/ui/employee/employee_tab/info/skill/employee_skill_controller.h"
#include "features/ai/ui/employee/employee_tab/info/skill/employee_skill_view.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_view.h"
#include "features/note/desktop/detail/dialog/share/share_note_dialog.h"
#include "features/settings/desktop/settings_view.h"
#include "features/task/ui/detail/pages/task_node_file_controller.h"
#include "features/task/desktop/detail/pages/task_node_file_view.h"
#include "features/task/ui/detail/pages/task_node_info_controller.h"
#include "features/task/desktop/detail/pages/task_node_info_view.h"
#include "features/task/ui/detail/pages/task_node_issue_controller.h"
#include "features/task/desktop/detail/pages/task_node_issue_view.h"
#include "features/task/ui/detail/pages/task_node_link_controller.h"
#include "features/task/desktop/detail/pages/task_node_link_view.h"
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "features/task/ui/detail/pages/task_node_progress_controller.h"
#include "features/task/desktop/detail/pages/task_node_progress_view.h"
#include "features/ai/ui/employee/project_tab/project_tab_controller.h"
#include "features/ai/desktop/employee/project_tab/project_tab_view.h"
#include "features/ai/desktop/skill_shop/skill_shop_view.h"
#include "features/doc/desktop/import_zorvdoc/import_zorvdoc_view.h"
#include "features/import_export/desktop/import/markdown/import_markdown_view.h"
#include "features/note/ui/dialog/send_to_employee_dialog.h"
#include "features/settings/desktop/space/create/space_create_view.h"
#include "features/links_tags/desktop/zorv_link/dialog/quick_create_note_dialog.h"
#include "features/import_export/desktop/zip/export/zip_export_dialog.h"
#include "features/import_export/desktop/zip/import/zip_import_dialog.h"
#include "parts/update/update_dialog.h"
#include "parts/nav/desktop_menu_bar.h"
#include "features/ai/ui/device/command_approval_dialog.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/todo_views.h"
#include "core/version/app_version.h"
#include "features/ai/ui/chat_message_bubble/bubble_text_content.h"
#include "features/account/desktop/change_avatar_page.h"
#include "features/account/desktop/change_password_page.h"
#include "features/account/desktop/login_dialog.h"
#include "features/account/desktop/modify_user_info_page.h"
#include "features/account/desktop/user_info_dialog.h"
#include "features/account/ui/avatar_crop_dialog.h"
#include "features/account/desktop/camera_capture_dialog.h"
#include "features/ai/desktop/employee/message_tab/list/new_session_dialog.h"
#include "features/ai/ui/session_list/session_list_controller.h"
#include "features/ai/desktop/employee/employee_tab/info/permission/employee_permission_view.h"
#include "features/ai/ui/employee_permission/employee_permission_controller.h"
#include "features/links_tags/desktop/tag_manage/tag_manage_controller.h"
#include "features/links_tags/desktop/tag_manage/tag_manage_page_desktop.h"
#include "features/note/ui/detail/pdf/export_pdf_dialog.h"
#include "features/note/service/pdf_export_utils.h"
#include "features/note/desktop/detail/png/rich_text_export_image_preview.h"
#include "features/settings/ui/device/device_list_controller.h"
#include "features/settings/desktop/device/device_list_view.h"
#include "features/settings/ui/device/file_explorer/remote_file_explorer_view.h"
#include "features/sync/ui/sync_list_popup/sync_list_popup.h"
#include "shell/status_bar/global_status_bar_controller.h"
#include "parts/file_picker/file_picker_dialog.h"
#include "parts/file_picker/file_system_adapter.h"
#include "parts/editor/drawboard/drawboard_note_picker.h"
#include "parts/editor/drawboard/drawboard_note_preview_panel.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/spec_detail_controller.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/spec_detail_view.h"
#include "features/ai/desktop/employee/skill_tab/skill_tab_controller.h"
#include "features/ai/desktop/employee/skill_tab/skill_tab_view.h"
#include "features/ai/service/entity/ai_work_items.h"
#include "features/ai/service/ai_platform_registry.h"
#include "features/settings/desktop/ai/ai_config_dialog_controller.h"
#include "features/doc/desktop/group/tree/zorv_doc_node_tree_node_widget.h"
#include "features/doc/ui/tree/zorv_doc_tree.h"
#include "features/import_export/desktop/import/account/desktop_import_account_page.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "features/note/desktop/card/note_card_menu.h"
#include "features/settings/desktop/space/space_settings_view.h"
#include "core/space/space_config.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_client/records/doc_records.h"
#include "parts/editor/mindmap/zorv_mind_content_controller.h"
#include "parts/editor/mindmap/zorv_mind_content_view.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "core/space/space_util.h"
#include "features/note/desktop/card/note_image_widget.h"
#include "features/note/desktop/share/note_share_controller.h"
#include "features/note/desktop/share/note_share_view.h"
#include "shell/app/damaged_space_notice.h"
#include "features/settings/mobile/theme/mobile_theme_sheet.h"
#include "features/task/mobile/detail/task_item_create_sheet.h"
#include "features/task/mobile/detail/mobile_task_progress_page.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "features/task/mobile/note_task/create_task_sheet.h"
#include "zorvline_local/local_database.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUuid>

#include <algorithm>
#include <functional>

namespace zorv::test {
namespace {

using namespace std::chrono_literals;

// Opens a page of the account screens in a dialog, with its controller owned by the page.
template <class Controller, class Page> void showControlledPage(QWidget *host) {
    fireAndForget(showDesktopDialog(host, [] {
        auto *controller = new Controller;
        auto *page = new Page(controller);
        controller->setParent(page);
        return page;
    }));
}

// A dialog as a screen opens it, over the host widget of the test's window.
struct DialogKeysCase {
    const char *name;
    std::function<void(QWidget *host, const QString &spaceId)> open;
    // Enter in the first field presses the accepting button (a question about deleting has none).
    bool enterAccepts = true;
    // Fills what the dialog needs before it can accept, beyond a name in its first field.
    std::function<void(QWidget *popup)> fill = {};
    // Puts the dialog in the state to check, after it opened (a choice that shows more fields).
    std::function<void(QWidget *popup)> prepare = {};
    // The class of a field that keeps Tab for its text (an editor indents with it): Ctrl+Tab
    // moves on from there.
    const char *keepsTab = nullptr;
    // Only the stops are probed (their presses held back): its buttons reach the system (a file
    // picker, a web page).
    bool stopsOnly = false;
};

bool dialogKeysIsField(const QWidget *w) {
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w);
}

// What a user can operate in the dialog: buttons, fields, choices, sliders, and the painted
// controls that show a pointing hand; a control inside another one counts as part of it.
QList<QWidget *> dialogKeysControls(QWidget *root) {
    QList<QWidget *> out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(root) || !w->isEnabled() || w->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        if (qobject_cast<QScrollBar *>(w))
            continue;
        const auto *edit = qobject_cast<const QLineEdit *>(w);
        const auto *plain = qobject_cast<const QPlainTextEdit *>(w);
        const auto *rich = qobject_cast<const QTextEdit *>(w);
        // A text only shown (a preview) is a view, not a control: it is a stop while it scrolls.
        const bool control = qobject_cast<QAbstractButton *>(w) || (edit && !edit->isReadOnly()) ||
                             qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w) ||
                             (plain && !plain->isReadOnly()) || (rich && !rich->isReadOnly()) ||
                             qobject_cast<QAbstractSlider *>(w) || qobject_cast<QCalendarWidget *>(w) ||
                             (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor);
        if (control)
            out.append(w);
    }
    // Only the outermost: the switch of a flag tile, the line edit of a combo box are theirs.
    QList<QWidget *> outer;
    for (QWidget *w : out) {
        bool nested = false;
        for (QWidget *other : out)
            nested = nested || (other != w && other->isAncestorOf(w));
        if (!nested)
            outer.append(w);
    }
    return outer;
}

// The focus group around a control (a sidebar whose controls Tab takes together), or null.
const QWidget *dialogKeysGroup(const QWidget *w, const QWidget *popup) {
    for (const QWidget *p = w->parentWidget(); p && p != popup; p = p->parentWidget())
        if (p->property("zorvFocusGroup").toBool())
            return p;
    return nullptr;
}

QString dialogKeysDescribe(const QWidget *w) {
    if (!w)
        return QStringLiteral("none");
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        text += u'#' + w->objectName();
    if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && !b->text().isEmpty())
        text += QStringLiteral(" \"") + b->text() + u'"';
    if (!w->toolTip().isEmpty())
        text += QStringLiteral(" (") + w->toolTip() + u')';
    return text;
}

class DialogKeysTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        // The PDF export asks where to save as it opens: here the user picks a file of the test's.
        savedPdfSaver = PdfExportUtils::fileSaver();
        PdfExportUtils::setFileSaver([path = pdfDir.filePath(QStringLiteral("周报.pdf"))](QString, QStringList) -> QCoro::Task<std::optional<QString>> {
            co_return path;
        });
        window = std::make_unique<kit_test::KitWindow>(QSize(1200, 800));
        host = new QWidget(&window->window);
        host->setGeometry(0, 0, 1200, 800);
        host->show();
        QApplication::setActiveWindow(&window->window);
        window->settle();
    }
    void TearDown() override {
        closeAll();
        window.reset();
        pump(20ms);
        PdfExportUtils::setFileSaver(savedPdfSaver);
        ServiceTest::TearDown();
    }
    ui::PopupWindowWidget *topDialog() const {
        ui::PopupOverlay *overlay = ui::PopupOverlay::find(host);
        if (!overlay)
            return nullptr;
        const QList<ui::PopupWindowWidget *> shown = overlay->popups();
        for (auto it = shown.crbegin(); it != shown.crend(); ++it)
            if ((*it)->isModal() && (*it)->isOpen())
                return *it;
        return nullptr;
    }
    ui::PopupWindowWidget *openDialog(const DialogKeysCase &c) {
        c.open(host, spaceId);
        ui::PopupWindowWidget *popup = nullptr;
        // A dialog that never takes the keyboard is none: the cases read the focus inside it.
        if (!waitUntil([&] {
                window->settle();
                popup = topDialog();
                return popup && popup->isVisible() && QApplication::focusWidget() && popup->isAncestorOf(QApplication::focusWidget());
            }, 20s))
            return nullptr;
        window->settle();
        if (popup && c.prepare) {
            c.prepare(popup);
            window->settle();
        }
        return popup;
    }
    void closeAll() {
        for (int i = 0; i < 5; ++i)
            if (ui::PopupWindowWidget *p = topDialog())
                p->close();
        pump(20ms);
    }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *to = QApplication::focusWidget();
        ASSERT_TRUE(to);
        QTest::keyClick(to, key, modifiers);
        test::pump(5ms);
    }
    std::unique_ptr<kit_test::KitWindow> window;
    QWidget *host = nullptr;
    PdfExportUtils::FileSaver savedPdfSaver;
    QTemporaryDir pdfDir;
};

// Opens a dialog of a task item's page with a new controller of that page.
template <typename Controller, typename Dialog, typename... Record>
std::function<void(QWidget *, const QString &)> dialogKeysTaskItemDialog(Record... record) {
    return [record...](QWidget *h, const QString &) {
        auto *c = new Controller(h);
        fireAndForget(TaskNodePageSupport::showDialog(h, [c, record...] { return new Dialog(c, record...); }));
    };
}

// Opens a picker of the appearance settings with a controller of its own.
std::function<void(QWidget *, const QString &)> dialogKeysAppearanceDialog(QCoro::Task<> (AppearanceSettingsController::*show)(QWidget *)) {
    return [show](QWidget *h, const QString &) {
        auto *appearance = new AppearanceSettingsController;
        appearance->setParent(h);
        fireAndForget((appearance->*show)(h));
    };
}

// Makes a new space current whose database file is damaged and opens it, as the window's first
// list does: the notice opens over the host. Once it shows, the test's own space is current
// again (the notice names the file of the space that was current when the damage was met).
void dialogKeysOpenDamagedSpaceNotice(QWidget *h, const QString &space) {
    static int made = 0;
    const std::optional<SpaceConfig> own = run(SpaceConfigService::instance().queryConfig(space));
    ASSERT_TRUE(own);
    SpaceConfig damaged;
    damaged.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    damaged.storagePath = own->storagePathText() + QStringLiteral("/damaged-") + QString::number(++made);
    ASSERT_TRUE(QDir().mkpath(damaged.storagePathText()));
    run(SpaceConfigService::instance().addConfig(damaged));
    const QString path = run(SpaceUtil::getDatabasePath(damaged.uuid.value_or(QString())));
    run(LocalDatabase::getInstance(path));
    run(LocalDatabase::close());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(f.size() / 2);
    }
    DamagedSpaceNotice::install(h);
    run(SpaceConfigService::instance().updateCurrentSpace(damaged.uuid.value_or(QString())));
    try {
        run(LocalDatabase::getInstance(path));
    } catch (...) {
    }
    waitUntil([h] {
        ui::PopupOverlay *overlay = ui::PopupOverlay::find(h);
        if (!overlay)
            return false;
        for (ui::PopupWindowWidget *p : overlay->popups())
            if (p->isModal() && p->isOpen() && p->isVisible())
                return true;
        return false;
    }, 10s);
    run(SpaceConfigService::instance().updateCurrentSpace(space));
}

// The shared note page of a text note (the server's answers given here), its note read.
NoteShareView *dialogKeysSharedNotePage(QWidget *h) {
    NoteShareOperations operations;
    operations.isPublic = [](QString) -> QCoro::Task<bool> { co_return true; };
    operations.checkPassword = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
    operations.queryShareNote = [](QString, QString) -> QCoro::Task<std::optional<ZorvNote>> {
        ZorvNote n;
        n.uuid = QStringLiteral("n-1");
        n.title = QStringLiteral("周报");
        n.noteType = QStringLiteral("text");
        n.noteContent = QStringLiteral("第一行");
        co_return n;
    };
    auto *controller = new NoteShareController(QStringLiteral("s-1"), std::nullopt, operations);
    auto *page = new NoteShareView(controller, h);
    controller->setParent(page);
    page->setGeometry(h->rect());
    page->show();
    waitUntil([controller] { return controller->note().has_value() && !controller->isLoading(); }, 5s);
    return page;
}

std::vector<DialogKeysCase> dialogKeysCases() {
    return {
        // ---- task
        {"task create", [](QWidget *h, const QString &) { fireAndForget(showTaskCreateDialog(h)); }},
        {"task edit",
         [](QWidget *h, const QString &) {
             auto task = std::make_shared<ZorvTask>();
             task->uuid = QStringLiteral("t-1");
             task->name = QStringLiteral("周报");
             fireAndForget(showTaskEditDialog(h, task));
         }},
        {"task item name",
         [](QWidget *h, const QString &) {
             fireAndForget(TaskNodeListDialogs::askTaskNodeName(h, QStringLiteral("新建任务项"), QString(),
                                                                [](const QString &) -> QCoro::Task<> { co_return; }));
         }},
        {"task complete", [](QWidget *h, const QString &) { fireAndForget(TaskNodeListDialogs::askTaskComplete(h)); }, false},
        // The dialogs of a task item's pages, each with its page's controller.
        {"task item file name", dialogKeysTaskItemDialog<TaskNodeFileController, TaskNodeFileRenameDialog>(ZorvTaskNodeFile{})},
        {"task item link", dialogKeysTaskItemDialog<TaskNodeLinkController, TaskNodeLinkEditDialog>(ZorvTaskNodeLink{})},
        {"task item spent time", dialogKeysTaskItemDialog<TaskNodeProgressController, TaskNodeSpentTimeDialog>(ZorvTaskNodeRecord{})},
        {"task item question", dialogKeysTaskItemDialog<TaskNodeIssueController, TaskIssueRenameDialog>(ZorvTaskNodeIssue{})},
        {"task item estimate", dialogKeysTaskItemDialog<TaskNodeInfoController, TaskNodeEstimateDialog>()},
        {"task stop timer", [](QWidget *h, const QString &) { fireAndForget(TaskNodeListDialogs::askStopTimer(h)); }, false},
        {"linked collection task",
         [](QWidget *h, const QString &) { fireAndForget(QuickCreateTaskController::show(h, [](ZorvTask) {})); }},
        {"linked collection set", [](QWidget *h, const QString &) { fireAndForget(CreateEditZorvLinkSetDialog::show(h, std::nullopt)); }},
        {"status bar rename",
         [](QWidget *h, const QString &) {
             StatusBarBreadcrumbItem item;
             item.title = QStringLiteral("标题");
             item.onTitleChanged = [](QString) -> QCoro::Task<> { co_return; };
             fireAndForget(GlobalStatusBar::editBreadcrumbTitle(h, item));
         }},
        {"task countdown",
         [](QWidget *h, const QString &) {
             fireAndForget(showDesktopDialog(h, [] {
                 auto *controller = new ZorvTaskTimerController(QStringLiteral("t-1"));
                 auto shown = std::make_shared<QPointer<QWidget>>();
                 QWidget *card = ZorvTaskTimerView::buildEditDialog(controller, [shown] {
                     if (*shown)
                         closeDesktopDialog(*shown);
                 });
                 *shown = card;
                 controller->setParent(card);
                 return card;
             }));
         }},
        {"question", [](QWidget *h, const QString &) {
             fireAndForget(DesktopConfirmDialog::show(h, QStringLiteral("退出登录"), QStringLiteral("确定要退出登录吗？"),
                                                      QStringLiteral("确定")));
         }},
        // ---- document
        {"create repository", [](QWidget *h, const QString &) { fireAndForget(CreateDocDialog::show(h)); }},
        // Over stored repositories (before a case stores one whose id the list cannot read): the
        // list is one stop between the header and the buttons, and Enter in it chooses a row.
        {"move note to a document, over its repositories",
         [](QWidget *h, const QString &space) {
             for (const QString &title : {QStringLiteral("产品文档"), QStringLiteral("设计")}) {
                 ZorvDocRepository repository;
                 repository.title = title;
                 run(DocServiceImpl::getInstance(space).createDocRepository(repository));
             }
             fireAndForget(MoveToDocumentDialog::show(h));
         },
         false, {},
         [](QWidget *) {
             // The rows read, the keyboard in their list.
             waitUntil([] { return qobject_cast<NoteDialogRowList *>(QApplication::focusWidget()) != nullptr; }, 5s);
         }},
        {"create group",
         [](QWidget *h, const QString &) { fireAndForget(CreateGroupDialog::show(h, new CreateGroupController({}, QStringLiteral("r-1")))); }},
        {"edit repository",
         [](QWidget *h, const QString &spaceId) {
             // A stored repository, as the repository page opens the dialog on: the dialog
             // writes over the repository as stored, and one that is not there fails.
             ZorvDocRepository repository;
             repository.uuid = QStringLiteral("r-1");
             repository.title = QStringLiteral("产品文档");
             run(DocServiceImpl::getInstance(spaceId).createDocRepository(repository));
             fireAndForget(UpdateDocDialog::show(h, repository));
         }},
        {"manage groups", [](QWidget *h, const QString &) { fireAndForget(ManageGroupDialog::show(h, QStringLiteral("r-1"))); }, false},
        {"repository picture", [](QWidget *h, const QString &) { fireAndForget(ImageSelectDialog::show(h)); }},
        {"document Markdown import", [](QWidget *h, const QString &) { fireAndForget(ImportMarkdownDialog::show(h, ImportMarkdownTarget::document)); }, false},
        {"document package import", [](QWidget *h, const QString &) { fireAndForget(ImportZorvdocDialog::show(h)); }, false},
        {"rename group",
         [](QWidget *h, const QString &) {
             auto *tree = new ZorvDocTreeView(new ZorvDocTreeController(h), h);
             ZorvDocGroup group;
             group.uuid = QStringLiteral("g-1");
             group.title = QStringLiteral("设计");
             fireAndForget(tree->showRenameGroupDialog(group));
         }},
        {"document question",
         [](QWidget *h, const QString &) {
             fireAndForget(showDocConfirmDialog(h, QStringLiteral("删除分组"), QStringLiteral("删除后不可恢复")));
         },
         false},
        // ---- note
        {"note history",
         [](QWidget *h, const QString &space) {
             ZorvNote n;
             n.noteType = QStringLiteral("richtext");
             n.title = QStringLiteral("周报");
             n.noteContent = QStringLiteral("[]");
             const std::optional<ZorvNote> stored = test::run(NoteServiceImpl::getInstance(space).createNote(n));
             fireAndForget(showDesktopNoteHistoryDialog(h, stored, stored ? std::optional<QString>(stored->uuid) : std::nullopt));
         },
         false},
        // The note's editor keeps Tab to indent, and Enter and Ctrl+Enter for its blocks: Ctrl+Tab
        // leaves it for the toolbar and "保存".
        {"linked collection note", [](QWidget *h, const QString &) { fireAndForget(QuickCreateNoteView::show(h, [](ZorvNote) {})); },
         false, {}, {}, "zorv::richtext::ZorvRichTextEditor"},
        {"send note to an employee",
         [](QWidget *h, const QString &) {
             ZorvNote n;
             n.uuid = QStringLiteral("n-1");
             n.title = QStringLiteral("周报");
             fireAndForget(SendToEmployeeDialog::show(h, n));
         },
         false},
        {"note Markdown import", [](QWidget *h, const QString &) { fireAndForget(ImportMarkdownDialog::show(h, ImportMarkdownTarget::note)); }, false},
        {"share note",
         [](QWidget *h, const QString &) {
             ZorvNote n;
             n.uuid = QStringLiteral("n-1");
             n.title = QStringLiteral("周报");
             showShareNoteDialog(h, n);
         },
         false},
        // The shared note page's "详情".
        {"shared note details", [](QWidget *h, const QString &) { dialogKeysSharedNotePage(h)->showNoteInfo(); }, false},
        // A note picture's full-window view: its × and Escape close it.
        {"note picture",
         [](QWidget *h, const QString &space) {
             const QString assets = run(SpaceConfigService::instance().queryConfig(space))->storagePathText() + QStringLiteral("/assets");
             QDir().mkpath(assets);
             QImage picture(120, 80, QImage::Format_RGB32);
             picture.fill(Qt::darkCyan);
             picture.save(assets + QStringLiteral("/picture.png"));
             auto *c = new NoteImageController(assets + QStringLiteral("/picture.png"));
             auto *thumbnail = new NoteImageWidget(c, 80, 80, Qt::KeepAspectRatioByExpanding, h);
             c->setParent(thumbnail);
             thumbnail->show();
             waitUntil([thumbnail] { return thumbnail->showsImage(); }, 5s);
             thumbnail->showPreview();
         },
         false},
        {"day",
         [](QWidget *h, const QString &) {
             const QDate today = QDate::currentDate();
             fireAndForget(showDesktopDayPicker(h, today.addYears(-1), today, today));
         }},
        {"note details",
         [](QWidget *h, const QString &) {
             NoteInfoFields fields;
             fields.name = QStringLiteral("周报");
             fireAndForget(showNoteInfoDialog(h, fields));
         },
         false},
        {"move note to a document", [](QWidget *h, const QString &) { fireAndForget(MoveToDocumentDialog::show(h)); }, true,
         [](QWidget *popup) {
             // A group chosen: "确定" takes the note there.
             MoveToDocumentController *c = popup->findChild<MoveToDocumentDialog *>()->moveController();
             c->selectedGroupId = QStringLiteral("g-1");
             c->updateView();
             test::pump(20ms);
         }},
        // ---- settings
        {"settings", [](QWidget *h, const QString &) { fireAndForget(SettingsView::show(h)); }, false},
        {"model configuration", [](QWidget *h, const QString &) { fireAndForget(AIConfigDialog::showCreate(h)); }},
        {"MCP server", [](QWidget *h, const QString &) { fireAndForget(MCPConfigDialog::show(h, std::nullopt)); }},
        // The key and the details are shown, not edited there: nothing to accept.
        {"space key", [](QWidget *h, const QString &space) { fireAndForget(KeyConfigDialog::show(h, space)); }, false},
        {"space details", [](QWidget *h, const QString &space) { fireAndForget(SpaceDetailDialog::show(h, space)); }, false},
        {"space server (WebDAV)", [](QWidget *h, const QString &space) { fireAndForget(ServerConfigDialog::show(h, space)); },
         true,
         [](QWidget *popup) {
             // "下一步" once the connection test went well.
             ServerConfigDialogController *c = popup->findChild<ServerConfigDialog *>()->serverController();
             c->webdavUrlController->setText(QStringLiteral("https://dav.example.org"));
             c->webdavUsernameController->setText(QStringLiteral("ann"));
             c->webdavPasswordController->setText(QStringLiteral("secret"));
             c->connectionTestStatus = ConnectionTestStatus::success;
             c->updateView();
             test::pump(20ms);
         },
         [](QWidget *popup) { popup->findChild<ServerConfigDialog *>()->serverController()->selectServerType(QStringLiteral("webdav")); }},
        // A theme, a pattern or a wallpaper takes effect as it is chosen: nothing to accept.
        {"theme", dialogKeysAppearanceDialog(&AppearanceSettingsController::showDesktopThemePicker), false},
        {"background pattern", dialogKeysAppearanceDialog(&AppearanceSettingsController::showPatternPicker), false},
        {"wallpaper", dialogKeysAppearanceDialog(&AppearanceSettingsController::showBackgroundPicker), false},
        {"file manager", [](QWidget *h, const QString &) { fireAndForget(FileManagementView::show(h)); }, false},
        {"log record",
         [](QWidget *h, const QString &) {
             SystemLog record;
             record.message = QStringLiteral("同步完成");
             fireAndForget(LogDetailDialog::show(h, record));
         },
         false},
        // A record longer than the dialog: its view scrolls by the arrows.
        {"long log record",
         [](QWidget *h, const QString &) {
             SystemLog record;
             QStringList lines;
             for (int i = 0; i < 80; ++i)
                 lines << QStringLiteral("第%1行：同步完成").arg(i);
             record.message = lines.join(u'\n');
             record.stackTrace = lines.join(u'\n');
             fireAndForget(LogDetailDialog::show(h, record));
         },
         false},
        // ---- import, export and update
        {"space export (zip)", [](QWidget *h, const QString &) { fireAndForget(ZipExportDialog::show(h)); }, false, {}, {}, nullptr, true},
        {"space import (zip)", [](QWidget *h, const QString &) { fireAndForget(ZipImportDialog::show(h)); }, false, {}, {}, nullptr, true},
        {"update",
         [](QWidget *h, const QString &) {
             AppVersion version;
             version.title = QStringLiteral("v1.1.0");
             version.versionCode = QStringLiteral("1.1.0");
             version.content = QStringLiteral("修复同步问题");
             fireAndForget(UpdateDialog::show(h, version));
         },
         false, {}, {}, nullptr, true},
        {"create space", [](QWidget *h, const QString &) { fireAndForget(CreateSpaceDialog::show(h)); }},
        {"space key help", [](QWidget *h, const QString &) { fireAndForget(showSpaceKeyHelpDialog(h)); }, false},
        {"import a space key", [](QWidget *h, const QString &) { fireAndForget(showSpaceImportKeyDialog(h)); }},
        {"danger question",
         [](QWidget *h, const QString &) {
             fireAndForget(settingsConfirmDanger(h, QStringLiteral("删除空间"), QStringLiteral("删除后不可恢复"), QStringLiteral("删除")));
         },
         false},
        // The current space's database found damaged: "打开其他空间" is its accepting button.
        {"damaged space", [](QWidget *h, const QString &space) { dialogKeysOpenDamagedSpaceNotice(h, space); }},
        // ---- AI
        {"create employee",
         [](QWidget *h, const QString &) {
             auto *list = new EmployeeListController({}, h);
             fireAndForget(CreateEmployeeDialog::show(h, list, [](const QString &) {}));
         }},
        {"new project",
         [](QWidget *h, const QString &) {
             auto *selector = new ProjectSelectorController({}, h);
             fireAndForget(ProjectPickerDialog::show(h, selector));
         },
         true, {},
         [](QWidget *popup) {
             // The picker of a device without projects: its button opens the creation form.
             if (auto *create = popup->findChild<DesktopButton *>(QStringLiteral("ProjectPickerEmptyCreate")))
                 create->click();
         }},
        {"create project in the project tab",
         [](QWidget *h, const QString &) {
             auto *projects = new ProjectTabController({}, h);
             fireAndForget(ProjectTabDialogs::createProject(h, projects));
         }},
        {"project work path",
         [](QWidget *h, const QString &) {
             auto *selector = new ProjectSelectorController({}, h);
             fireAndForget(selector->showWorkPathDialog(h, QStringLiteral("p-1"), QStringLiteral("工作目录")));
         }},
        {"switch an employee's device",
         [](QWidget *h, const QString &) {
             pilot::AiEmployeeEntity employee;
             employee.uuid = QStringLiteral("e-1");
             fireAndForget(DeviceSwitchDialog::show(h, employee, []() -> QCoro::Task<> { co_return; }));
         },
         false},
        {"bind an employee's device",
         [](QWidget *h, const QString &) {
             pilot::AiEmployeeEntity employee;
             employee.uuid = QStringLiteral("e-1");
             showEmployeeBindDeviceDialog(h, new EmployeeConfigController(QStringLiteral("e-1"), h), employee);
         },
         false},
        {"employee's MCP server",
         [](QWidget *h, const QString &) {
             auto *view = new EmployeeMcpView(new EmployeeMcpController(nullptr, QStringLiteral("e-1"), h), h);
             view->showMcpServerDialog();
         }},
        {"employee's folder skill",
         [](QWidget *h, const QString &) {
             auto *view = new EmployeeSkillView(new EmployeeSkillController(nullptr, QStringLiteral("e-1"), nullptr, h), h);
             view->showFolderSkillDialog(false);
         }},
        {"skill shop", [](QWidget *h, const QString &) { fireAndForget(SkillShopDialog::show(h)); }, false},
        {"full reply",
         [](QWidget *h, const QString &) {
             ChatMessage message;
             message.role = ChatMessageRole::assistant;
             message.content = QStringLiteral("## 回答\n第一行");
             fireAndForget(showFullContentDialog(h, message, Qt::black));
         },
         false},
        // The conversation header's "清空会话" asks first (a question about deleting: no accepting button).
        {"clear the conversation",
         [](QWidget *h, const QString &) {
             auto *header = new EmployeeChatHeader(nullptr, {}, h);
             header->show();
             fireAndForget(header->handleMenuValue(QStringLiteral("clear")));
         },
         false},
        {"message analysis",
         [](QWidget *h, const QString &) { fireAndForget(MessageAnalysisDialog::show(h, true, 7, QStringLiteral("## 问题\n无"))); }},
        {"permission rule",
         [](QWidget *h, const QString &) {
             fireAndForget(CustomPermissionRuleDialog::show(h, std::nullopt, QStringLiteral("command_execute"), QStringLiteral("git status")));
         }},
        // A command another device asks to run here: no field, and Enter where the keyboard
        // starts never lets it run unread.
        {"command approval",
         [](QWidget *h, const QString &) {
             pilot::DeviceCommandApprovalRequest request;
             request.deviceName = QStringLiteral("书房电脑");
             request.commandLine = QStringLiteral("npx -y @modelcontextprotocol/server-filesystem /tmp");
             fireAndForget([](QWidget *on, pilot::DeviceCommandApprovalRequest r) -> QCoro::Task<> {
                 auto asking = askCommandApproval(on, std::move(r));
                 co_await std::move(asking);
             }(h, request));
         },
         false},
        {"to-do topic deletion",
         [](QWidget *h, const QString &) {
             fireAndForget([](QWidget *on) -> QCoro::Task<> {
                 auto asking = confirmTodoTopicDeletion(on, QStringLiteral("登录页改版"));
                 co_await std::move(asking);
             }(h));
         },
         false},
        // The menu bar's "退出登录" asks first; its "确定" would sign the test's process out, so
        // only the stops are probed.
        {"menu bar sign-out",
         [](QWidget *h, const QString &) {
             auto *bar = new DesktopMenuBar(h);
             bar->hide();
             fireAndForget(bar->handleLogout());
         },
         false, {}, {}, nullptr, true},
        // ---- account
        // Enter in the e-mail goes on to the password; there it signs in (no server here).
        {"login", [](QWidget *h, const QString &) { showLoginDialog(h); }, false},
        {"profile", [](QWidget *h, const QString &) { UserInfoDialog::open(h); }, false},
        {"edit profile",
         [](QWidget *h, const QString &) { showControlledPage<ModifyUserInfoController, ModifyUserInfoPage>(h); }},
        {"change password",
         [](QWidget *h, const QString &) { showControlledPage<ChangePasswordController, ChangePasswordPage>(h); }},
        // Its buttons reach the system's picture picker and the camera.
        {"avatar",
         [](QWidget *h, const QString &) { showControlledPage<ChangeAvatarController, ChangeAvatarPage>(h); },
         false, {}, {}, nullptr, true},
        {"avatar crop",
         [](QWidget *h, const QString &) {
             QImage picture(400, 300, QImage::Format_RGB32);
             picture.fill(Qt::darkCyan);
             fireAndForget(AvatarCropDialog::crop(h, picture, QStringLiteral("avatar_cropper_1")));
         },
         false},
        // As it opens where there is a camera (none here: it says so).
        {"camera", [](QWidget *h, const QString &) { fireAndForget(showDesktopDialog(h, [] { return new CameraCaptureDialog; }, false)); },
         false},
        // ---- AI
        {"new conversation",
         [](QWidget *h, const QString &) { NewSessionDialog::open(h, new SessionListController({}, h), [](const QString &) {}); },
         false},
        {"employee permission rule",
         [](QWidget *h, const QString &) {
             auto *view = new EmployeePermissionView(new EmployeePermissionController(QStringLiteral("e-1"), h), h);
             fireAndForget(view->showAddRuleDialog(GlobalPermissionType::fileRead, true));
         }},
        {"employee's skill kinds",
         [](QWidget *h, const QString &) {
             auto *view = new EmployeeSkillView(new EmployeeSkillController(nullptr, QStringLiteral("e-1"), nullptr, h), h);
             view->showAddSkillTypeDialog();
         },
         false},
        {"employee's global skills",
         [](QWidget *h, const QString &) {
             auto *view = new EmployeeSkillView(new EmployeeSkillController(nullptr, QStringLiteral("e-1"), nullptr, h), h);
             view->showGlobalSkillPickerDialog();
         },
         false},
        // ---- tags
        {"tag management", [](QWidget *h, const QString &) { fireAndForget(TagManagePageDesktop::show(h)); }, false},
        {"create tag",
         [](QWidget *h, const QString &) {
             auto *controller = new TagManageController;
             auto *page = new TagManagePageDesktop(controller, h);
             controller->setParent(page);
             page->showCreateDialog();
         }},
        // ---- export previews
        {"PDF export", [](QWidget *h, const QString &) { fireAndForget(showExportPdfDialog(h, {}, QStringLiteral("周报"), QStringLiteral("周报"))); },
         false},
        {"picture export",
         [](QWidget *h, const QString &) {
             fireAndForget(RichTextExportImagePreview::show({}, h, [](QByteArray) {}, {}, QStringLiteral("周报")));
         },
         false},
        // ---- devices
        {"device details",
         [](QWidget *h, const QString &) {
             auto *devices = new DeviceListController;
             devices->setParent(h);
             pilot::LanDeviceInfo device;
             device.id = QStringLiteral("device-0001");
             device.name = QStringLiteral("书房电脑");
             device.status = QStringLiteral("online");
             fireAndForget(DeviceListView::_showDeviceDetailDialog(h, devices, device));
         },
         false},
        {"device name",
         [](QWidget *h, const QString &) {
             auto *devices = new DeviceListController;
             devices->setParent(h);
             pilot::LanDeviceInfo device;
             device.id = QStringLiteral("device-0001");
             device.name = QStringLiteral("书房电脑");
             device.status = QStringLiteral("online");
             fireAndForget(DeviceListView::_showUpdateDeviceInfoDialog(h, devices, device));
         }},
        {"remote files",
         [](QWidget *h, const QString &) { fireAndForget(RemoteFileExplorerView::showDialog(h, QStringLiteral("书房电脑"), QStringLiteral("device-0001"))); },
         false},
        // ---- sync, files, boards
        {"sync list",
         [](QWidget *h, const QString &) {
             auto *status = new GlobalStatusBarController(h);
             SyncListPopup::show(h, status);
         },
         false},
        {"folder picker",
         [](QWidget *h, const QString &) {
             PickerConfig config;
             config.title = QStringLiteral("选择文件夹");
             fireAndForget(FilePickerDialog::show(h, config, {std::make_shared<LocalFileSystemAdapter>()}));
         },
         false},
        {"board note picker",
         [](QWidget *h, const QString &) {
             fireAndForget(showDrawboardNotePicker(h, [](QString) -> QCoro::Task<QList<ZorvNote>> {
                 ZorvNote n;
                 n.uuid = QStringLiteral("n-1");
                 n.title = QStringLiteral("周报");
                 n.noteType = QStringLiteral("richtext");
                 co_return QList<ZorvNote>{n};
             }));
         },
         false},
        {"board note preview",
         [](QWidget *h, const QString &) {
             DrawboardNotePreviewSeed seed;
             seed.noteUuid = QStringLiteral("n-1");
             seed.title = QStringLiteral("周报");
             seed.previewContent = QStringLiteral("第一行");
             fireAndForget(showDrawboardNotePreviewDialog(h, seed, [](QString) -> QCoro::Task<std::optional<ZorvNote>> {
                 ZorvNote n;
                 n.uuid = QStringLiteral("n-1");
                 n.title = QStringLiteral("周报");
                 n.noteType = QStringLiteral("text");
                 n.noteContent = QStringLiteral("第一行");
                 co_return n;
             }));
         },
         false},
        // ---- AI work items and skills
        {"spec item's full content",
         [](QWidget *h, const QString &) {
             SpecItemData spec;
             spec.id = QStringLiteral("s-1");
             spec.title = QStringLiteral("登录页");
             spec.content = QStringLiteral("## 登录页\n第一行");
             auto *view = new SpecDetailView(new SpecDetailController(spec, h), h);
             view->hide();
             fireAndForget(view->showFullContent());
         },
         false},
        {"add a skill",
         [](QWidget *h, const QString &) { fireAndForget(SkillTabDialogs::folderSkillDialog(h, nullptr, std::nullopt)); }, true,
         [](QWidget *popup) {
             // A folder chosen fills the name and the path.
             popup->findChild<DesktopTextField *>(QStringLiteral("skillDialogName"))->setText(QStringLiteral("周报"));
             popup->findChild<DesktopTextField *>(QStringLiteral("skillDialogPath"))->setText(QStringLiteral("/tmp/周报"));
         }},
        {"edit a skill",
         [](QWidget *h, const QString &) {
             pilot::GlobalSkillEntity skill;
             skill.uuid = QStringLiteral("k-1");
             skill.name = QStringLiteral("周报");
             fireAndForget(SkillTabDialogs::folderSkillDialog(h, nullptr, skill));
         },
         true,
         [](QWidget *popup) { popup->findChild<DesktopTextField *>(QStringLiteral("skillDialogPath"))->setText(QStringLiteral("/tmp/周报")); }},
        {"skill delete question",
         [](QWidget *h, const QString &) {
             pilot::GlobalSkillEntity skill;
             skill.uuid = QStringLiteral("k-1");
             skill.name = QStringLiteral("周报");
             fireAndForget(SkillTabDialogs::confirmDelete(h, nullptr, skill));
         },
         false},
        // ---- the note card's menu
        {"note card details",
         [](QWidget *h, const QString &) {
             ZorvNote n;
             n.uuid = QStringLiteral("n-1");
             n.title = QStringLiteral("周报");
             n.noteContent = QStringLiteral("第一行");
             auto *card = new NoteCardController(n, h);
             fireAndForget(showNoteInfoDialog(h, card));
         },
         false},
        {"note card delete question",
         [](QWidget *h, const QString &) {
             ZorvNote n;
             n.uuid = QStringLiteral("n-1");
             n.title = QStringLiteral("周报");
             fireAndForget(showNoteDeleteConfirmation(h, new NoteCardController(n, h)));
         },
         false},
        // ---- the space settings' questions
        {"space switch question",
         [](QWidget *h, const QString &) {
             SpaceConfig space;
             space.name = QStringLiteral("工作");
             space.storagePath = QStringLiteral("/home/ann/空间/工作");
             fireAndForget(SpaceSettingsView::_showSwitchDialog(h, space));
         },
         false},
        {"space delete question",
         [](QWidget *h, const QString &) {
             SpaceConfig space;
             space.name = QStringLiteral("工作");
             space.storagePath = QStringLiteral("/home/ann/空间/工作");
             fireAndForget(SpaceSettingsView::_confirmDelete(h, space));
         },
         false},
        // Enter in the server goes on to the user name, there to the password, where it saves.
        {"account import", [](QWidget *h, const QString &) { fireAndForget(DesktopImportAccountPage::show(h)); }, false},
        // ---- the mind map and the document tree
        {"mind map link",
         [](QWidget *h, const QString &space) {
             ZorvNote n;
             n.uuid = QStringLiteral("n-1");
             n.noteType = QStringLiteral("mind");
             auto *mind = new ZorvMindContentController(std::make_shared<ZorvNoteProvider>(n, std::nullopt, space), std::nullopt, h);
             auto *view = new ZorvMindContentView(mind, h);
             view->hide();
             fireAndForget(view->showAddLinkDialog(h));
         }},
        {"document rename",
         [](QWidget *h, const QString &) {
             ZorvDocNode page;
             page.uuid = QStringLiteral("d-1");
             page.title = QStringLiteral("设计稿");
             auto *row = new ZorvDocNodeTreeNodeWidget(new ZorvDocTreeController(h), ZorvDocTreeNode::make(page), 0, h);
             row->hide();
             fireAndForget(row->showRenameDialog(h));
         }},
        // ---- the phone's sheets (their buttons are no dialog's: Enter stays in the field)
        {"phone task item", [](QWidget *h, const QString &) { fireAndForget(showTaskItemCreateSheet(h)); }, false},
        {"phone new task",
         [](QWidget *h, const QString &space) { fireAndForget(showCreateTaskSheet(h, &TaskServiceImpl::getInstance(space))); }, false},
        {"phone theme", [](QWidget *h, const QString &) { fireAndForget(showMobileThemeSheet(h)); }, false},
        {"phone spent time", [](QWidget *h, const QString &) { fireAndForget(showProgressTimePicker(h, 3'723'000)); }, false},
    };
}

} // namespace

// Tab from the first focused control visits every control, line by line down the dialog, and
// comes round again; no field keeps the Tab key for itself.
TEST_F(DialogKeysTest, TabReachesEveryControlAndNoFieldTypesIt) {
    for (const DialogKeysCase &c : dialogKeysCases()) {
        if (c.stopsOnly)
            continue;
        SCOPED_TRACE(c.name);
        ui::PopupWindowWidget *popup = openDialog(c);
        EXPECT_TRUE(popup) << "no dialog with the focus inside";
        if (!popup)
            continue;
        const QList<QWidget *> controls = dialogKeysControls(popup->child());
        EXPECT_FALSE(controls.isEmpty());
        // A dialog without a field to start in holds the keyboard itself: the first Tab enters it.
        if (QApplication::focusWidget() == popup)
            press(Qt::Key_Tab);
        QWidget *start = QApplication::focusWidget();
        QList<QWidget *> visited{start};
        QStringList upward;
        for (int step = 0; step < 200; ++step) {
            QWidget *from = QApplication::focusWidget();
            const QString before = qobject_cast<QPlainTextEdit *>(from) ? qobject_cast<QPlainTextEdit *>(from)->toPlainText()
                                   : qobject_cast<QLineEdit *>(from)   ? qobject_cast<QLineEdit *>(from)->text()
                                                                         : QString();
            press(Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            if (now == from && c.keepsTab && from->inherits(c.keepsTab)) {
                press(Qt::Key_Tab, Qt::ControlModifier);
                now = QApplication::focusWidget();
                EXPECT_NE(now, from) << dialogKeysDescribe(from).toStdString() << " kept Ctrl+Tab";
            }
            if (dialogKeysIsField(from)) {
                EXPECT_NE(now, from) << dialogKeysDescribe(from).toStdString() << " kept the Tab key";
                const QString after = qobject_cast<QPlainTextEdit *>(from) ? qobject_cast<QPlainTextEdit *>(from)->toPlainText()
                                      : qobject_cast<QLineEdit *>(from)   ? qobject_cast<QLineEdit *>(from)->text()
                                                                            : QString();
                EXPECT_EQ(after, before) << dialogKeysDescribe(from).toStdString() << " typed the Tab key";
            }
            const bool inside = now && popup->isAncestorOf(now);
            EXPECT_TRUE(inside) << "Tab left the dialog for " << dialogKeysDescribe(now).toStdString();
            if (!inside)
                break;
            if (now == start || now == from)
                break;
            // In reading order: the next stop lies on the line of the one before or below it, but
            // once, where the round starts again at the top.
            const QRect a(from->mapTo(popup, QPoint(0, 0)), from->size()), b(now->mapTo(popup, QPoint(0, 0)), now->size());
            if (b.center().y() < a.top() - 2 && dialogKeysGroup(from, popup) == dialogKeysGroup(now, popup))
                upward << dialogKeysDescribe(from) + QStringLiteral(" → ") + dialogKeysDescribe(now);
            visited.append(now);
        }
        // The last step back to the start is the round's end: it may go up too, and so may a
        // step into or out of a focus group.
        EXPECT_LE(upward.size(), 1) << "Tab went up: " << upward.join(QStringLiteral("; ")).toStdString();
        QStringList round;
        for (QWidget *v : visited)
            round << dialogKeysDescribe(v);
        EXPECT_EQ(QApplication::focusWidget(), start)
            << "Tab did not come round: " << round.join(QStringLiteral(" → ")).toStdString() << " → "
            << dialogKeysDescribe(QApplication::focusWidget()).toStdString();
        // Shift+Tab walks the same round backwards.
        if (QApplication::focusWidget() == start && !c.keepsTab)
            for (qsizetype i = visited.size() - 1; i >= 0; --i) {
                press(Qt::Key_Tab, Qt::ShiftModifier);
                if (QApplication::focusWidget() != visited[i]) {
                    ADD_FAILURE() << "Shift+Tab went to " << dialogKeysDescribe(QApplication::focusWidget()).toStdString() << " instead of "
                                  << dialogKeysDescribe(visited[i]).toStdString();
                    break;
                }
            }
        // A focus group's controls come one after the other: the round enters each group once.
        for (qsizetype i = 0; i < visited.size(); ++i) {
            const QWidget *group = dialogKeysGroup(visited[i], popup);
            if (!group || group == dialogKeysGroup(visited[(i + visited.size() - 1) % visited.size()], popup))
                continue;
            for (qsizetype j = i + 1; j < visited.size(); ++j)
                if (dialogKeysGroup(visited[j], popup) == group && dialogKeysGroup(visited[j - 1], popup) != group) {
                    ADD_FAILURE() << "Tab left the group of " << dialogKeysDescribe(visited[i]).toStdString() << " before "
                                  << dialogKeysDescribe(visited[j]).toStdString();
                    break;
                }
        }
        for (QWidget *control : controls) {
            bool reached = false;
            for (QWidget *v : visited)
                // A list's rows are reached with it: the arrows walk them.
                reached = reached || v == control || control->isAncestorOf(v) || v->focusProxy() == control ||
                          (qobject_cast<NoteDialogRowList *>(v) && v->isAncestorOf(control));
            EXPECT_TRUE(reached) << dialogKeysDescribe(control).toStdString() << " is not reached by Tab";
        }
        closeAll();
    }
}

// Every Tab stop of a dialog shows that it has the keyboard (what is drawn around it changes
// when it loses it), and is a control: a field, a button that Space presses, a choice, or a
// view whose content the arrows then scroll. A view around the controls is no stop (the MCP
// dialog's sample text, the space key's page, a history's preview).
TEST_F(DialogKeysTest, EveryTabStopIsAControlThatShowsTheKeyboard) {
    for (const DialogKeysCase &c : dialogKeysCases()) {
        SCOPED_TRACE(c.name);
        ui::PopupWindowWidget *popup = openDialog(c);
        EXPECT_TRUE(popup) << "no dialog with the focus inside";
        if (!popup)
            continue;
        // A dialog that holds the keyboard itself when it opens (no Tab stop): the first Tab enters it.
        if (QWidget *held = QApplication::focusWidget(); !held || held == popup || !(held->focusPolicy() & Qt::TabFocus))
            press(Qt::Key_Tab);
        QWidget *start = QApplication::focusWidget();
        QList<QWidget *> seen;
        for (int step = 0; step < 100; ++step) {
            QWidget *now = QApplication::focusWidget();
            if (!now || !popup->isAncestorOf(now) || seen.contains(now))
                break;
            seen.append(now);
            const std::string name = dialogKeysDescribe(now).toStdString();
            const auto *edit = qobject_cast<const QLineEdit *>(now);
            const auto *plain = qobject_cast<const QPlainTextEdit *>(now);
            const auto *rich = qobject_cast<const QTextEdit *>(now);
            // A field open for typing shows its caret (an editor of the kit's own takes typed
            // text as the input methods do).
            const bool typing = (edit && !edit->isReadOnly()) || (plain && !plain->isReadOnly()) || (rich && !rich->isReadOnly()) ||
                                (c.keepsTab && now->inherits(c.keepsTab));
            if (!typing) {
                const QRect around = QRect(now->mapTo(popup, QPoint(0, 0)), now->size()).adjusted(-3, -3, 3, 3) & popup->rect();
                const QImage held = popup->grab(around).toImage();
                now->clearFocus();
                const QImage left = popup->grab(around).toImage();
                now->setFocus(Qt::TabFocusReason);
                EXPECT_NE(held, left) << name << " shows nothing while it has the keyboard";
                EXPECT_EQ(QApplication::focusWidget(), now);
            }
            if (auto *view = qobject_cast<QAbstractScrollArea *>(now); view && !typing) {
                // A view is a stop only for the keys that scroll it.
                QScrollBar *bar = view->verticalScrollBar();
                if (bar->maximum() > bar->minimum() && !qobject_cast<NoteDialogRowList *>(now)) {
                    bar->setValue(bar->minimum());
                    press(Qt::Key_Down);
                    EXPECT_GT(bar->value(), bar->minimum()) << name << " does not scroll by Down";
                    press(Qt::Key_Up);
                    EXPECT_EQ(bar->value(), bar->minimum()) << name << " does not scroll by Up";
                }
            }
            if (auto *button = qobject_cast<QAbstractButton *>(now)) {
                // Space presses it (what the press does is left out).
                const QSignalBlocker quiet(button);
                QTest::keyPress(button, Qt::Key_Space);
                EXPECT_TRUE(button->isDown()) << name << " is not pressed by Space";
                QTest::keyRelease(button, Qt::Key_Space);
                EXPECT_FALSE(button->isDown());
            }
            press(Qt::Key_Tab);
            if (QApplication::focusWidget() == start)
                break;
        }
        closeAll();
    }
}

// Enter in the dialog's first field (Ctrl+Enter when that is a multi-line one) presses its
// accepting button, and where there is none leaves the window alone; Escape closes the dialog
// and nothing else.
TEST_F(DialogKeysTest, EnterAcceptsAndEscapeCloses) {
    for (const DialogKeysCase &c : dialogKeysCases()) {
        if (c.stopsOnly)
            continue;
        SCOPED_TRACE(c.name);
        if (c.enterAccepts) {
            ui::PopupWindowWidget *popup = openDialog(c);
            EXPECT_TRUE(popup) << "no dialog with the focus inside";
            if (!popup)
                continue;
            QPointer<ui::PopupWindowWidget> guard(popup);
            // From the first field of the dialog, wherever the focus starts, with a name in it.
            for (QWidget *control : dialogKeysControls(popup->child()))
                if (auto *edit = qobject_cast<QLineEdit *>(control)) {
                    edit->setFocus(Qt::TabFocusReason);
                    if (edit->text().isEmpty())
                        kit_test::typeText(edit, QStringLiteral("名称1"));
                    break;
                }
            if (c.fill)
                c.fill(popup);
            auto *dialogHost = qobject_cast<DesktopDialogHost *>(popup->child());
            QAbstractButton *accept = dialogHost ? dialogHost->defaultButton() : nullptr;
            EXPECT_TRUE(accept) << "no accepting button";
            QSignalSpy pressed(accept ? static_cast<QObject *>(accept) : popup, accept ? SIGNAL(clicked(bool)) : SIGNAL(destroyed()));
            const QString from = dialogKeysDescribe(QApplication::focusWidget());
            // A multi-line field keeps Enter for its new lines: Ctrl+Enter accepts from there.
            const bool multiLine = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget()) ||
                                   qobject_cast<QTextEdit *>(QApplication::focusWidget());
            press(Qt::Key_Return, multiLine ? Qt::ControlModifier : Qt::NoModifier);
            // The button ran, or the field ran the same submit itself and the dialog closed.
            EXPECT_TRUE(pressed.count() == 1 || waitUntil([&] { return !guard || guard->isClosed(); }, 3s))
                << "Enter in " << from.toStdString();
            closeAll();
        } else if (openDialog(c)) {
            // Without an accepting button, Enter where the keyboard starts does what is there
            // and leaves the window under the dialog alone.
            press(Qt::Key_Return);
            pump(50ms);
            EXPECT_TRUE(window->window.isVisible()) << "Enter closed the window";
            closeAll();
        }
        ui::PopupWindowWidget *popup = openDialog(c);
        EXPECT_TRUE(popup) << "no dialog with the focus inside";
        if (!popup)
            continue;
        QPointer<ui::PopupWindowWidget> guard(popup);
        press(Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !guard || guard->isClosed(); }, 2s)) << "Escape left it open";
        pump(20ms);
        EXPECT_TRUE(window->window.isVisible() && host->isVisible()) << "Escape closed more than the dialog";
        closeAll();
    }
}

// The part of a widget the window shows: its rectangle cut by every parent's, in the window.
QRect dialogKeysShownRect(const QWidget *w, const QWidget *window) {
    QRect shown(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        shown &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
        if (p == window)
            break;
    }
    return shown;
}

// The first parent that cuts a widget, with its rectangle in the window.
QString dialogKeysCutBy(const QWidget *w, const QWidget *window) {
    const QRect whole(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        const QRect r(p->mapTo(window, QPoint(0, 0)), p->size());
        if (!r.contains(whole)) {
            QString text;
            QDebug(&text) << whole << "by" << r;
            return dialogKeysDescribe(p) + u' ' + text;
        }
        if (p == window)
            break;
    }
    return QString();
}

// In a window of 320 x 320 every control Tab reaches is shown whole when it has the keyboard
// (a view scrolls to it), the accepting button too, no two controls shown lie over each other,
// no text is squeezed to nothing and no line field below its line.
TEST_F(DialogKeysTest, AtThreeHundredTwentySquareEveryStopIsShownWholeAndNoneOverlap) {
    window->window.resize(320, 320);
    host->setGeometry(0, 0, 320, 320);
    window->settle();
    for (const DialogKeysCase &c : dialogKeysCases()) {
        SCOPED_TRACE(c.name);
        ui::PopupWindowWidget *popup = openDialog(c);
        EXPECT_TRUE(popup) << "no dialog with the focus inside";
        if (!popup)
            continue;
        QWidget *top = &window->window;
        if (QWidget *held = QApplication::focusWidget(); !held || held == popup || !(held->focusPolicy() & Qt::TabFocus))
            press(Qt::Key_Tab);
        QWidget *start = QApplication::focusWidget();
        // Held as guards: a dialog whose content comes late builds its controls again.
        QList<QPointer<QWidget>> seen;
        // No text is squeezed to nothing.
        for (QWidget *w : popup->child()->findChildren<QWidget *>()) {
            const auto *label = qobject_cast<const QLabel *>(w);
            const auto *text = qobject_cast<const DesktopText *>(w);
            if ((!label && !text) || !w->isVisibleTo(popup) || (label ? label->text() : text->text()).trimmed().isEmpty())
                continue;
            EXPECT_TRUE(w->width() > 0 && w->height() > 0) << dialogKeysDescribe(w).toStdString() << " \""
                                                            << (label ? label->text() : text->text()).toStdString() << "\" is squeezed to nothing";
        }
        for (int step = 0; step < 100; ++step) {
            QPointer<QWidget> now = QApplication::focusWidget();
            if (!now || !popup->isAncestorOf(now) || seen.contains(now))
                break;
            seen.append(now);
            window->settle();
            if (!now)
                continue; // rebuilt meanwhile: the walk goes on from what holds the keyboard now
            const QRect whole(now->mapTo(top, QPoint(0, 0)), now->size());
            // A view taller than the window shows a part of itself: its keys scroll the rest.
            if (!qobject_cast<QAbstractScrollArea *>(now) || (now->width() <= 320 && now->height() <= 320)) {
                EXPECT_EQ(dialogKeysShownRect(now, top), whole) << dialogKeysDescribe(now).toStdString() << " is cut when it has the keyboard (by "
                                                               << dialogKeysCutBy(now, top).toStdString() << ')';
            }
            // A line field keeps the height of its text's line (or of its own hint, when lower).
            if (qobject_cast<QLineEdit *>(now)) {
                EXPECT_GE(now->height(), std::min(now->sizeHint().height(), now->fontMetrics().height()))
                    << dialogKeysDescribe(now).toStdString() << " is squeezed";
            }
            // Controls shown at this moment lie apart.
            const QList<QWidget *> controls = dialogKeysControls(popup->child());
            for (qsizetype i = 0; i < controls.size(); ++i)
                for (qsizetype j = i + 1; j < controls.size(); ++j) {
                    const QRect a = dialogKeysShownRect(controls[i], top), b = dialogKeysShownRect(controls[j], top);
                    if (a.isEmpty() || b.isEmpty() || !controls[i]->isVisible() || !controls[j]->isVisible())
                        continue;
                    // A button set inside a field (its clear or paste button) lies there at every size.
                    if (controls[i]->parentWidget() == controls[j]->parentWidget() &&
                        (qobject_cast<QLineEdit *>(controls[i]) || qobject_cast<QLineEdit *>(controls[j])))
                        continue;
                    EXPECT_FALSE(a.intersects(b)) << dialogKeysDescribe(controls[i]).toStdString() << " lies over "
                                                  << dialogKeysDescribe(controls[j]).toStdString();
                }
            press(Qt::Key_Tab);
            if (QApplication::focusWidget() == start)
                break;
        }
        if (auto *dialogHost = qobject_cast<DesktopDialogHost *>(popup->child()); dialogHost && dialogHost->defaultButton()) {
            QAbstractButton *accept = dialogHost->defaultButton();
            QStringList round;
            for (const QPointer<QWidget> &v : seen)
                round << dialogKeysDescribe(v);
            EXPECT_TRUE(seen.contains(QPointer<QWidget>(accept)) || !accept->isEnabled())
                << "Tab does not reach " << dialogKeysDescribe(accept).toStdString() << ": " << round.join(QStringLiteral(" → ")).toStdString();
        }
        closeAll();
    }
}

} // namespace zorv::test

namespace zorv::test {
namespace {

// A popup opened from a control of a dialog: a menu of a choice, a second dialog.
struct DialogKeysNestedCase {
    const char *name;
    std::function<void(QWidget *host, const QString &spaceId)> open;
    // The control of the dialog that opens the second popup.
    std::function<QWidget *(QWidget *popup)> opener;
};

std::vector<DialogKeysNestedCase> dialogKeysNestedCases() {
    return {
        {"the model configuration's choice of a model", [](QWidget *h, const QString &) { fireAndForget(AIConfigDialog::showCreate(h)); },
         [](QWidget *popup) -> QWidget * {
             // A platform chosen, its further settings shown: its models are a choice.
             AIConfigDialogController *c = popup->findChild<AIConfigDialog *>()->dialogController();
             c->selectPlatform(AIPlatformRegistry::getRecommended().first());
             if (!c->showAdvanced)
                 c->toggleAdvanced();
             test::pump(20ms);
             return popup->findChild<SettingsDropDown *>();
         }},
        {"the skill's choice of a source over the skill dialog",
         [](QWidget *h, const QString &) { fireAndForget(SkillTabDialogs::folderSkillDialog(h, nullptr, std::nullopt)); },
         [](QWidget *popup) -> QWidget * { return popup->findChild<DesktopButton *>(QStringLiteral("skillDialogBrowse")); }},
    };
}

QList<ui::PopupWindowWidget *> dialogKeysOpenPopups(QWidget *host) {
    QList<ui::PopupWindowWidget *> open;
    if (ui::PopupOverlay *overlay = ui::PopupOverlay::find(host))
        for (ui::PopupWindowWidget *p : overlay->popups())
            if (p->isOpen())
                open.append(p);
    return open;
}

} // namespace

// Space on a control that opens a popup over the dialog opens it with the keyboard inside;
// Escape then closes that popup alone, and the keyboard goes back to the control it came from.
TEST_F(DialogKeysTest, EscapeInAPopupOverADialogClosesItAloneAndGivesTheKeyboardBack) {
    for (const DialogKeysNestedCase &c : dialogKeysNestedCases()) {
        SCOPED_TRACE(c.name);
        ui::PopupWindowWidget *dialog = openDialog({c.name, c.open});
        ASSERT_TRUE(dialog) << "no dialog with the focus inside";
        QWidget *opener = c.opener(dialog);
        ASSERT_TRUE(opener);
        // Reached by Tab, as a user comes to it.
        for (int i = 0; i < 40 && QApplication::focusWidget() != opener; ++i)
            press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), opener) << "Tab does not reach " << dialogKeysDescribe(opener).toStdString();
        press(Qt::Key_Space);
        ui::PopupWindowWidget *over = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            const QList<ui::PopupWindowWidget *> open = dialogKeysOpenPopups(host);
            over = open.size() == 2 && open.first() == dialog ? open.last() : nullptr;
            return over && QApplication::focusWidget() && over->isAncestorOf(QApplication::focusWidget());
        }, 3s)) << "Space opened no popup with the keyboard inside: focus on "
                << dialogKeysDescribe(QApplication::focusWidget()).toStdString();
        if (!over) {
            closeAll();
            continue;
        }
        QPointer<ui::PopupWindowWidget> top(over);
        press(Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !top || top->isClosed(); }, 2s)) << "Escape left the popup open";
        pump(50ms);
        EXPECT_TRUE(dialog->isOpen() && dialog->isVisible()) << "Escape closed the dialog under the popup too";
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == opener; }, 2s))
            << "the keyboard went to " << dialogKeysDescribe(QApplication::focusWidget()).toStdString();
        // A second Escape closes the dialog, and only it.
        QPointer<ui::PopupWindowWidget> guard(dialog);
        press(Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !guard || guard->isClosed(); }, 2s)) << "the second Escape left the dialog open";
        EXPECT_TRUE(window->window.isVisible() && host->isVisible());
        closeAll();
    }
}

} // namespace zorv::test

namespace zorv::test {

// The phone's sheets in the dark theme at 320 x 320: every Tab stop comes into view whole and
// shows that it has the keyboard (a field by its caret).
TEST_F(DialogKeysTest, InTheDarkThePhoneSheetsShowEachStopWholeWithItsFocus) {
    closeAll();
    window.reset();
    window = std::make_unique<kit_test::KitWindow>(QSize(320, 320), Brightness::dark);
    host = new QWidget(&window->window);
    host->setGeometry(0, 0, 320, 320);
    host->show();
    QApplication::setActiveWindow(&window->window);
    window->settle();
    QWidget *top = &window->window;
    for (const DialogKeysCase &c : dialogKeysCases()) {
        if (!QString::fromLatin1(c.name).startsWith(QStringLiteral("phone ")))
            continue;
        SCOPED_TRACE(c.name);
        ui::PopupWindowWidget *popup = openDialog(c);
        EXPECT_TRUE(popup) << "no sheet with the focus inside";
        if (!popup)
            continue;
        if (QWidget *held = QApplication::focusWidget(); !held || held == popup || !(held->focusPolicy() & Qt::TabFocus))
            press(Qt::Key_Tab);
        QWidget *start = QApplication::focusWidget();
        QList<QWidget *> seen;
        for (int step = 0; step < 100; ++step) {
            QWidget *now = QApplication::focusWidget();
            if (!now || !popup->isAncestorOf(now) || seen.contains(now))
                break;
            seen.append(now);
            window->settle();
            const std::string name = dialogKeysDescribe(now).toStdString();
            const QRect whole(now->mapTo(top, QPoint(0, 0)), now->size());
            if (!qobject_cast<QAbstractScrollArea *>(now) || (now->width() <= 320 && now->height() <= 320)) {
                EXPECT_EQ(dialogKeysShownRect(now, top), whole) << name << " is cut when it has the keyboard (by "
                                                               << dialogKeysCutBy(now, top).toStdString() << ')';
            }
            if (!dialogKeysIsField(now)) {
                const QRect around = QRect(now->mapTo(popup, QPoint(0, 0)), now->size()).adjusted(-3, -3, 3, 3) & popup->rect();
                const QImage held = popup->grab(around).toImage();
                now->clearFocus();
                const QImage left = popup->grab(around).toImage();
                now->setFocus(Qt::TabFocusReason);
                EXPECT_NE(held, left) << name << " shows nothing while it has the keyboard";
            }
            press(Qt::Key_Tab);
            if (QApplication::focusWidget() == start)
                break;
        }
        EXPECT_GE(seen.size(), 2) << "Tab found no round in the sheet";
        closeAll();
    }
}

} // namespace zorv::test

namespace zorv::test {

// The phone's spent-time picker by keys alone in a window of 320 x 320: Tab reaches each wheel,
// Up and Down turn the wheel that has the keyboard, every stop comes into view whole, and the
// buttons lie below the wheels.
TEST_F(DialogKeysTest, ThePhoneSpentTimePickerTurnsByKeysAndShowsEachStopWholeAtThreeHundredTwentySquare) {
    window->window.resize(320, 320);
    host->setGeometry(0, 0, 320, 320);
    window->settle();
    ui::PopupWindowWidget *popup =
        openDialog({"spent time", [](QWidget *h, const QString &) { fireAndForget(showProgressTimePicker(h, 3'723'000)); }, false});
    ASSERT_TRUE(popup);
    auto *picker = popup->findChild<ProgressTimePickerSheet *>();
    ASSERT_TRUE(picker);
    QWidget *top = &window->window;
    // The sheet holds the keyboard as it opens: the first Tab enters it.
    if (QWidget *held = QApplication::focusWidget(); !held || held == popup || !(held->focusPolicy() & Qt::TabFocus))
        press(Qt::Key_Tab);
    QList<QWidget *> stops;
    for (int step = 0; step < 20; ++step) {
        QWidget *now = QApplication::focusWidget();
        if (!now || !picker->isAncestorOf(now) || stops.contains(now))
            break;
        stops << now;
        window->settle();
        EXPECT_EQ(dialogKeysShownRect(now, top), QRect(now->mapTo(top, QPoint(0, 0)), now->size()))
            << dialogKeysDescribe(now).toStdString() << " is cut when it has the keyboard (by " << dialogKeysCutBy(now, top).toStdString() << ')';
        press(Qt::Key_Tab);
    }
    QList<QWidget *> buttons;
    for (auto *b : picker->findChildren<TaskPageButton *>())
        if (!b->label().isEmpty())
            buttons << b;
    ASSERT_EQ(buttons.size(), 2);
    for (ProgressWheel *wheel : {picker->hours(), picker->minutes(), picker->seconds()}) {
        EXPECT_TRUE(stops.contains(wheel)) << "Tab does not reach a wheel";
        for (QWidget *b : buttons)
            EXPECT_GE(b->mapTo(picker, QPoint(0, 0)).y(), wheel->mapTo(picker, QPoint(0, wheel->height())).y())
                << dialogKeysDescribe(b).toStdString() << " lies over a wheel";
    }
    for (QWidget *b : buttons)
        EXPECT_TRUE(stops.contains(b)) << dialogKeysDescribe(b).toStdString() << " is not reached by Tab";
    // 1:02:03 turned by the keys to 0:03:03.
    picker->hours()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Up);
    picker->minutes()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Down);
    EXPECT_EQ(picker->hours()->value(), 0);
    EXPECT_EQ(picker->minutes()->value(), 3);
    EXPECT_EQ(picker->seconds()->value(), 3);
    EXPECT_EQ(picker->answer(), 3 * 60'000 + 3'000);
    closeAll();
}

} // namespace zorv::test
