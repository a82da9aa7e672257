// The current space's database is found damaged as the window asks for its notes: a dialog over
// the window names it and what the user can do, once however often the file is asked for, its
// "打开其他空间" opens the spaces of the settings window, and the file is left as it was.
#include "../import_screens/import_screens_fixture.h"

#include "shell/app/damaged_space_notice.h"
#include "core/space/space_util.h"
#include "features/settings/desktop/settings_controller.h"
#include "features/settings/desktop/settings_view.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorvline_local/local_database.h"

#include <QCryptographicHash>
#include <QFile>

using namespace zorv;
using namespace zorv::test::importscreens;
using zorv::test::run;
using zorv::test::waitUntil;

namespace {

class DamagedSpaceNoticeTest : public ImportScreensTest {
protected:
    void TearDown() override {
        DamagedSpaceNotice::resetForTests();
        ImportScreensTest::TearDown();
    }
    QByteArray digest(const QString &path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    // The notes the window's list would ask for.
    void askForNotes() {
        try {
            run(NoteServiceImpl::getInstance(spaceId).queryNoteList(QString(), {}, QString(), std::nullopt, std::nullopt));
        } catch (...) {
        }
    }
    QList<DesktopConfirmDialog *> dialogs() {
        QList<DesktopConfirmDialog *> out;
        for (DesktopConfirmDialog *d : win.window.findChildren<DesktopConfirmDialog *>())
            if (d->isVisibleTo(&win.window))
                out.append(d);
        return out;
    }
};

} // namespace

TEST_F(DamagedSpaceNoticeTest, ADamagedCurrentSpaceIsNamedInADialogOverTheWindow) {
    seedNotes(spaceId, 30, QStringLiteral("周报"));
    const QString path = run(SpaceUtil::getDatabasePath(spaceId));
    run(LocalDatabase::close());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(f.size() / 2);
    }
    const QByteArray before = digest(path);
    DamagedSpaceNotice::install(&win.window);

    askForNotes();
    ASSERT_TRUE(waitUntil([this] { return !dialogs().isEmpty(); }, 10s));
    settle();
    QStringList t = texts(&win.window);
    EXPECT_TRUE(t.contains(QStringLiteral("空间数据库已损坏")));
    bool named = false;
    for (const QString &line : t)
        named = named || (line.contains(QDir::toNativeSeparators(path)) &&
                          line.contains(QStringLiteral("你可以打开其他空间，或从同步后端或 ZIP 导出恢复此空间")));
    EXPECT_TRUE(named) << t.join(u'\n').toStdString();
    EXPECT_NE(button(&win.window, QStringLiteral("打开其他空间")), nullptr);
    EXPECT_NE(button(&win.window, QStringLiteral("知道了")), nullptr);

    // Asked for again (each list, each tool): no second dialog, and the file is as it was.
    askForNotes();
    askForNotes();
    settle();
    EXPECT_EQ(dialogs().size(), 1);
    EXPECT_EQ(digest(path), before);

    // "打开其他空间" opens the settings window on its spaces.
    press(&win.window, QStringLiteral("打开其他空间"));
    ASSERT_TRUE(waitUntil([] { return SettingsView::current() != nullptr; }, 10s));
    settle();
    auto *settings = qobject_cast<SettingsController *>(SettingsView::current()->controller());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->selectedCategory, QStringLiteral("空间"));
    EXPECT_TRUE(dialogs().isEmpty());
}
