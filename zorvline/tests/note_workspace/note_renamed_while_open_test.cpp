// A note renamed by another device (through the real sync receiver) while it is open on the
// note page with its real editor (rich text, mind map, board): the editor, the status bar's title
// and the tab show the new title at once, and the title dialog ("编辑笔记标题") opened before the
// rename does not undo it when it is saved untouched; a title typed in the dialog is the user's
// and is kept.
#include "../task_items/outside_writers.h"
#include "note_page_fixture.h"

#include "core/lifecycle/pending_writes.h"
#include "core/utils/current_user.h"
#include "features/note/desktop/detail/note_page_editors.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text_field.h"
#include "shell/status_bar/global_status_bar.h"

#include <QApplication>

#include <vector>

using namespace zorv;
using namespace zorv::notepage;

namespace {

constexpr std::chrono::milliseconds kRenameWait{10000};

} // namespace

class NoteRenamedWhileOpenTest : public NotePageTest {
protected:
    void SetUp() override {
        NotePageTest::SetUp();
        CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("42")); });
        installNotePageEditors();
    }
    void TearDown() override {
        CurrentUser::setProvider({});
        NotePageTest::TearDown();
    }
    // The open editor's title, none before it is there.
    std::optional<QString> editorTitle() const {
        if (!controller() || !controller()->canEditCurrentNoteTitle())
            return std::nullopt;
        return controller()->currentNoteBreadcrumbTitle();
    }
    GlobalStatusBar *statusBar() const { return page() ? qobject_cast<GlobalStatusBar *>(page()->wrapper()->statusBar()) : nullptr; }
    std::optional<QString> crumbTitle() const {
        GlobalStatusBar *bar = statusBar();
        if (!bar || bar->resolvedBreadcrumbs().size() < 2)
            return std::nullopt;
        return bar->resolvedBreadcrumbs()[1].title;
    }
    QString tabTitle(const QString &uuid) {
        for (const NoteTab &tab : tabService().tabs())
            if (tab.noteId == uuid)
                return tab.title;
        return {};
    }
    std::optional<ZorvNote> stored(const QString &uuid) { return test::run(notes().queryNoteByUuid(uuid)); }
    template <typename W>
    W *shownNamed(const char *name) const {
        for (W *w : host->window()->findChildren<W *>(QString::fromLatin1(name)))
            if (w->isVisible())
                return w;
        for (QWidget *top : QApplication::topLevelWidgets())
            for (W *w : top->findChildren<W *>(QString::fromLatin1(name)))
                if (w->isVisible())
                    return w;
        return nullptr;
    }
    // Another device's rename of the note, merged and announced as a sync pull does.
    void renameOnAnotherDevice(const QString &uuid, const QString &title) {
        std::optional<ZorvNote> row = stored(uuid);
        ASSERT_TRUE(row.has_value());
        row->title = title;
        row->updateTime = Moment::now().addSeconds(30);
        test::outside::mergeFromAnotherDevice(spaceId, QStringLiteral("note"), {row->toJson()});
    }
};

TEST_F(NoteRenamedWhileOpenTest, TheOpenNoteShowsAnotherDevicesTitleAndTheTitleDialogDoesNotUndoIt) {
    struct Case {
        const char *what;
        const char *type;
        QString typed; // typed into the dialog before the rename arrives; empty: left as opened
        QString kept;
    };
    const QString renamed = QStringLiteral("别处改的标题");
    const QString typed = QStringLiteral("我输入的标题");
    const std::vector<Case> cases{
        {"rich text, the dialog saved as it opened", "richtext", QString(), renamed},
        {"rich text, a title typed in the dialog", "richtext", typed, typed},
        {"mind map, the dialog saved as it opened", "mindmap", QString(), renamed},
        {"board, the dialog saved as it opened", "drawboard", QString(), renamed},
        {"board, a title typed in the dialog", "drawboard", typed, typed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZorvNote n;
        n.title = QStringLiteral("旧标题");
        n.noteType = QString::fromLatin1(c.type);
        const auto created = test::run(notes().createNote(n));
        ASSERT_TRUE(created.has_value());
        const QString uuid = created->uuid;
        show(QStringLiteral("/note/detail/") + uuid);
        ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            return editorTitle() == QStringLiteral("旧标题") && crumbTitle() == QStringLiteral("旧标题");
        }, kRenameWait));
        const StatusBarBreadcrumbItem crumb = statusBar()->resolvedBreadcrumbs()[1];
        ASSERT_TRUE(crumb.onTitleChanged);
        auto dialog = GlobalStatusBar::editBreadcrumbTitle(statusBar(), crumb);
        DesktopTextField *field = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (field = shownNamed<DesktopTextField>("CrumbRenameField")) != nullptr; }));
        EXPECT_EQ(field->text(), QStringLiteral("旧标题"));
        if (!c.typed.isEmpty())
            field->setText(c.typed);

        ASSERT_NO_FATAL_FAILURE(renameOnAnotherDevice(uuid, renamed));
        EXPECT_TRUE(test::waitUntil([&] {
            settle();
            return editorTitle() == renamed && crumbTitle() == renamed && tabTitle(uuid) == renamed;
        }, kRenameWait)) << "editor " << editorTitle().value_or(QStringLiteral("none")).toStdString() << ", bar "
                         << crumbTitle().value_or(QStringLiteral("none")).toStdString() << ", tab " << tabTitle(uuid).toStdString();

        DesktopButton *save = shownNamed<DesktopButton>("CrumbRenameSave");
        ASSERT_TRUE(save);
        save->click();
        test::run(std::move(dialog));
        EXPECT_TRUE(test::waitUntil([&] {
            settle();
            return editorTitle() == c.kept && crumbTitle() == c.kept;
        }, kRenameWait)) << "editor " << editorTitle().value_or(QStringLiteral("none")).toStdString();

        // Closing the tab stores what the editor holds.
        test::run(page()->detailController()->closeTab(host, uuid));
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            return PendingWrites::instance().running() == 0 && !tabService().contains(uuid);
        }, kRenameWait));
        ASSERT_TRUE(stored(uuid).has_value());
        EXPECT_EQ(stored(uuid)->title, c.kept);
    }
}
