/*
 * Drives two slot singletons the way a window does: a card menu's Markdown export and a note
 * view's send-to-employee dialog. installNoteActionSlots() comes first, before either singleton is
 * used. Both outcomes arrive later through the event loop, so the test polls with waitUntil()
 * before it reads the recorded toasts or looks for the dialog among the window's popups.
 */
#include "note_actions_fixture.h"

#include "features/note/desktop/card/note_card_controller.h"
#include "features/note/desktop/card/note_card_slots.h"
#include "features/note/ui/dialog/send_to_employee_controller.h"
#include "features/note/ui/dialog/send_to_employee_dialog.h"
#include "features/note/desktop/mixin/note_action_slots.h"
#include "kit/desktop/desktop_dialog.h"
#include "parts/editor/widget/note_view_slots.h"

#include <QFile>

using namespace zorv;
using namespace zorv::test::noteactions;
using zorv::test::noteeditor::paragraphsJson;

TEST_F(NoteActionsTest, TheCardMenuAndTheNoteViewsReachTheActionsOnTheStoredNote) {
    installNoteActionSlots();
    kit_test::KitWindow win(QSize(900, 760));
    const ZorvNote stored = storedNote(QStringLiteral("卡片"), paragraphsJson({QStringLiteral("卡片正文")}));
    ZorvNote row = stored;
    // The body text checked in the file below therefore cannot come from the row's own
    // noteContent.
    row.noteContent.reset(); // list rows come without their content
    NoteCardController card(row);
    card.bindSpace(spaceId);
    NoteCardSlots::instance().runAction(&win.window, card, NoteCardAction::exportAsMarkdown);
    // The file is written off the window's thread once a place is chosen: its message ends it.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return !toasts.isEmpty(); }));
    // An entry is the file name, a bar and the allowed extensions, as the fixture's save dialog
    // records it.
    EXPECT_EQ(savedNames, QStringList{QStringLiteral("卡片.md|md")});
    EXPECT_EQ(toasts, QStringList{QStringLiteral("导出成功：") + out.filePath(QStringLiteral("卡片.md"))});
    QFile written(out.filePath(QStringLiteral("卡片.md")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(written.readAll()).contains(QStringLiteral("卡片正文")));

    // The note views' "发送到AI员工" opens the dialog with the title and text.
    NoteViewSlots::instance().showSendToEmployeeDialog(&win.window, QStringLiteral("标题"), QStringLiteral("正文"));
    ASSERT_TRUE(zorv::test::waitUntil([&] { return kit_test::shownInPopups<SendToEmployeeDialog>(win.window) != nullptr; }));
    SendToEmployeeDialog *dialog = kit_test::shownInPopups<SendToEmployeeDialog>(win.window);
    EXPECT_EQ(dialog->sendController()->noteTitle, QStringLiteral("标题"));
    EXPECT_EQ(dialog->sendController()->noteText, QStringLiteral("正文"));
    // Closed while the window still exists; the pump then lets the event loop run before both go
    // out of scope.
    closeDesktopDialog(dialog);
    zorv::test::pump(50ms);
}
