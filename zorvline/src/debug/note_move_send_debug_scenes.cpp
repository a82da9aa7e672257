/*
 * Puts the move-to-document and send-to-employee dialogs side by side on the stage of
 * NoteExportDebugPage, filled from literals in the code. Registration stores one callback per
 * scene name; when the page runs it, noteMoveSendScene builds both controllers, sets their state,
 * and then makes the dialogs around them. The two controller subclasses replace the start-up step,
 * so the lists written by the scene are what the dialogs show. State therefore has to be in the
 * controller before its dialog is created.
 */
#include "debug/note_move_send_debug_scenes.h"

#include "features/note/ui/dialog/move_to_document_controller.h"
#include "features/note/ui/dialog/move_to_document_dialog.h"
#include "features/note/ui/dialog/send_to_employee_controller.h"
#include "features/note/ui/dialog/send_to_employee_dialog.h"
#include "debug/note_export_debug_page.h"
#include "core/screenshot/screenshot_wait.h"
#include "zorvline_client/records/note_records.h"

#include <QBoxLayout>
#include <QPlainTextEdit>

namespace zorv {

namespace {

// The chooser on fixture lists: nothing is read from the space.
class NoteMoveSendDebugMoveController : public MoveToDocumentController {
public:
    using MoveToDocumentController::MoveToDocumentController;
    // The qualified call runs the MvcContextController step directly and leaves out whatever
    // MoveToDocumentController would do at this point. The repositories, groups and step set by
    // the scene are then not touched by a load.
    void onInitState(QWidget *context, ui::MvcView *view) override { ui::MvcContextController::onInitState(context, view); }
};

class NoteMoveSendDebugSendController : public SendToEmployeeController {
public:
    using SendToEmployeeController::SendToEmployeeController;
    // Goes straight to the MvcContextController step for the same reason: the employees come from
    // the scene.
    void onInitState(QWidget *context, ui::MvcView *view) override { ui::MvcContextController::onInitState(context, view); }
};

// An empty description is not assigned at all, so the record keeps its default. "repo-3" takes
// this path and shows a row without a description.
ZorvDocRepository noteMoveSendDebugRepository(const QString &uuid, const QString &title, const QString &description) {
    ZorvDocRepository r;
    r.uuid = uuid;
    r.title = title;
    if (!description.isEmpty())
        r.description = description;
    return r;
}

ZorvDocGroup noteMoveSendDebugGroup(const QString &uuid, const QString &title) {
    ZorvDocGroup g;
    g.uuid = uuid;
    g.title = title;
    return g;
}

// "e-3" passes an empty description and so keeps the field's default, as "repo-3" does among the
// repositories.
pilot::AiEmployeeEntity noteMoveSendDebugEmployee(const QString &uuid, const QString &name, const QString &description) {
    pilot::AiEmployeeEntity e;
    e.uuid = uuid;
    e.name = name;
    if (!description.isEmpty())
        e.description = description;
    return e;
}

// The scene name is taken by value because a coroutine keeps its own copy of such a parameter
// across a suspension. The page is only a reference, and nothing touches it after the wait at the
// end.
QCoro::Task<> noteMoveSendScene(NoteExportDebugPage &page, QString scene) {

    // A name that matches neither flag gives the plain choosers. The flags cannot both be true,
    // which the confirm branch relies on when it takes the first repository.
    const bool confirm = scene == u"move-send-confirm";
    const bool empty = scene == u"move-send-empty";
    // The stage must already have a box layout, since the cast is not checked at run time.
    auto *row = static_cast<QBoxLayout *>(page.stage()->layout());
    row->setSpacing(40);
    // This stretch and the one after the second dialog share the spare width, which centres the
    // pair.
    row->addStretch(1);

    auto *move = new NoteMoveSendDebugMoveController;
    move->setIsLoading(false);
    if (!empty) {
        move->repositories = {
            noteMoveSendDebugRepository(QStringLiteral("repo-1"), QStringLiteral("产品设计文档"),
                                      QStringLiteral("需求、原型与评审记录")),
            noteMoveSendDebugRepository(QStringLiteral("repo-2"), QStringLiteral("Engineering Handbook"),
                                      QStringLiteral("Build, release and on-call notes")),
            noteMoveSendDebugRepository(QStringLiteral("repo-3"),
                                      QStringLiteral("一个名字非常非常长的知识仓库，用来检查标题过长时的省略效果"),
                                      QString()),
            noteMoveSendDebugRepository(QStringLiteral("repo-4"), QStringLiteral("读书笔记 📚"),
                                      QStringLiteral("每周一本")),
        };
    }
    if (confirm) {
        move->currentStep = 2;
        move->selectedRepository = move->repositories.first();
        move->groups = {noteMoveSendDebugGroup(QStringLiteral("g-1"), QStringLiteral("需求文档")),
                        noteMoveSendDebugGroup(QStringLiteral("g-2"), QStringLiteral("会议纪要")),
                        noteMoveSendDebugGroup(QStringLiteral("g-3"), QStringLiteral("设计评审 2024")),
                        noteMoveSendDebugGroup(QStringLiteral("g-4"), QString())};
        // The helper always assigns a title, even an empty one. Resetting it here gives the
        // different case of a group with no title at all.
        move->groups.last().title.reset();
        // Must be the uuid of one of the groups above for a row to show as chosen.
        move->selectedGroupId = QStringLiteral("g-2");
    }
    auto *moveDialog = new MoveToDocumentDialog(move, page.stage());
    row->addWidget(moveDialog, 0, Qt::AlignVCenter);

    ZorvNote note;
    note.title = QStringLiteral("周报：第 18 周进展与下周计划");
    QString text = QStringLiteral("本周完成了笔记导出的全部功能，包括 PDF、Markdown 和图片导出；修复了长笔记截图只截取可见区域的问题。\n"
                                  "下周计划：完成移动到文档与发送到 AI 员工的联调，补齐测试并整理发布说明。");
    // Each added sentence has 24 characters, so the text ends between 260 and 283 characters, long
    // enough to test how the dialog handles a long note.
    while (text.size() < 260)
        text += QStringLiteral(" 补充说明：所有改动都已在浅色与深色主题下检查。");
    note.textContent = text;
    auto *send = new NoteMoveSendDebugSendController(note);
    send->setIsLoading(false);
    if (!empty) {
        send->employees = {
            noteMoveSendDebugEmployee(QStringLiteral("e-1"), QStringLiteral("文档助理"), QStringLiteral("整理笔记、撰写周报与会议纪要")),
            noteMoveSendDebugEmployee(QStringLiteral("e-2"), QStringLiteral("Code Reviewer"), QStringLiteral("Reviews pull requests on the office Mac mini")),
            noteMoveSendDebugEmployee(QStringLiteral("e-3"), QStringLiteral("翻译官"), QString()),
            noteMoveSendDebugEmployee(QStringLiteral("e-4"), QStringLiteral("数据分析师（一个很长很长的员工名字用来检查省略号）"),
                                    QStringLiteral("报表、图表和每周指标的解读，描述也很长以便检查一行省略")),
        };
    }
    // Steps are counted per controller: the confirmation is step 1 here, while the group list of
    // the move dialog is step 2.
    if (confirm) {
        send->currentStep = 1;
        send->selectedEmployeeId = QStringLiteral("e-1");
    }
    // The instruction is typed into the dialog's own field, so it can only be set once the dialog
    // exists.
    auto *sendDialog = new SendToEmployeeDialog(send, page.stage());
    if (confirm)
        sendDialog->instructionField()->setPlainText(QStringLiteral("请根据这份周报整理出三条风险，并给出应对建议。"));
    row->addWidget(sendDialog, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // The task finishes 300 ms after both dialogs are placed, which leaves the event loop time to
    // lay them out and paint them.
    co_await screenshotWait(std::chrono::milliseconds(300));
}

} // namespace

void registerNoteMoveSendDebugScenes() {
    // The name is captured by value because the list it comes from is gone after the loop, while
    // the callback runs later.
    for (const QString &name : {QStringLiteral("move-send"), QStringLiteral("move-send-confirm"), QStringLiteral("move-send-empty")})
        NoteExportDebugPage::addScene(name, [name](NoteExportDebugPage &page) { return noteMoveSendScene(page, name); });
}

} // namespace zorv
