// The program's file dialogs open in the user's home, then where the last pick was; never in
// the process's working folder. Checked on the real dialogs behind the screens' pickers.
#include "testsupport/test_support.h"
#include "features/settings/ui/device/file_explorer/remote_file_explorer_view.h"
#include "features/settings/ui/lan/lan_settings_controller.h"
#include "features/settings/ui/space/create/space_create_controller.h"
#include "features/task/ui/detail/pages/task_node_file_controller.h"
#include "zorv_ui/file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace zorv {
namespace {

struct SeenDialog {
    QString folder;      // where it opened
    QStringList selected; // what it had selected when it opened
};

// Runs `open`, which shows a modal file dialog and returns once it is closed; the dialog is
// looked at as soon as it shows and then accepted with `answer`, or cancelled when that is empty.
// The answer is typed into the file name field, as a user types a path: selectFile leaves that
// field as it is while it has the keyboard focus (once the dialog is the active window), and
// selects nothing until the dialog has read the file's folder, so the accept found no file, did
// nothing, and the dialog stayed open for good. It is given again on every poll until the
// dialog has closed.
SeenDialog answerFileDialog(const std::function<void()> &open, const QString &answer) {
    SeenDialog seen;
    bool looked = false;
    QTimer poll;
    poll.setInterval(5);
    // Answered only from inside the dialog's own event loop: a dialog closed while it is still
    // being shown (events handled during its show) would leave that loop running with nothing
    // left to end it.
    const int outside = QThread::currentThread()->loopLevel();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QThread::currentThread()->loopLevel() <= outside)
            return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            if (!looked) {
                looked = true;
                seen.folder = dialog->directory().absolutePath();
                seen.selected = dialog->selectedFiles();
            }
            if (answer.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(answer);
                if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    name->setText(answer);
                // QFileDialog's own accept is protected; through QDialog it is the same call.
                static_cast<QDialog *>(dialog)->accept();
            }
            return;
        }
    });
    poll.start();
    open();
    return seen;
}

class FileDialogFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work.isValid() && elsewhere.isValid());
        ui::resetFileDialogFolderForTests();
        saved = QDir::currentPath();
        // The process runs in a folder that is neither home nor any pick.
        ASSERT_TRUE(QDir::setCurrent(work.path()));
        ASSERT_NE(QDir(work.path()).canonicalPath(), QDir(QDir::homePath()).canonicalPath());
    }
    void TearDown() override {
        QDir::setCurrent(saved);
        ui::resetFileDialogFolderForTests();
    }
    QTemporaryDir work, elsewhere;
    QString saved;
};

// The pickers of the screens, as a user reaches them: the space wizard's "选择", the LAN
// page's storage folder, a task item's files and their saving, the remote explorer's upload and
// download.
TEST_F(FileDialogFolder, EveryPickerOpensInTheHomeFolderAndThenWhereTheLastPickWas) {
    struct Picker {
        const char *name;
        std::function<void()> open;
        QString suggested; // the file name a save dialog offers, empty for the others
    };
    const Picker pickers[] = {
        {"space folder", [] { SpaceCreateController::folderPicker()(nullptr); }, QString()},
        {"LAN storage folder", [] { LanSettingsController::directoryPicker()(nullptr); }, QString()},
        {"task item files", [] { TaskNodeFileController::pickFiles(nullptr); }, QString()},
        {"task item file saved", [] { TaskNodeFileController::pickSaveTarget(nullptr, QStringLiteral("周报 😀.pdf")); },
         QStringLiteral("周报 😀.pdf")},
        {"explorer upload", [] { RemoteFileExplorerView::openFileDialog()(nullptr); }, QString()},
        {"explorer download",
         [] { RemoteFileExplorerView::saveFileDialog()(nullptr, QStringLiteral("下载"), QStringLiteral("日志.txt")); },
         QStringLiteral("日志.txt")},
    };
    const QString home = QDir(QDir::homePath()).canonicalPath();
    for (const Picker &p : pickers) {
        SCOPED_TRACE(p.name);
        ui::resetFileDialogFolderForTests();
        const SeenDialog first = answerFileDialog(p.open, QString());
        EXPECT_EQ(QDir(first.folder).canonicalPath(), home);
        if (!p.suggested.isEmpty()) {
            ASSERT_EQ(first.selected.size(), 1);
            EXPECT_EQ(first.selected.first(), QDir(QDir::homePath()).filePath(p.suggested));
        }
    }

    // A pick in one dialog is where the next one opens, whichever screen it belongs to.
    const QString picked = QDir(elsewhere.path()).filePath(QStringLiteral("选中的文件.txt"));
    QFile file(picked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ui::resetFileDialogFolderForTests();
    answerFileDialog([] { TaskNodeFileController::pickFiles(nullptr); }, picked);
    const QString there = QDir(elsewhere.path()).canonicalPath();
    EXPECT_EQ(QDir(answerFileDialog(pickers[0].open, QString()).folder).canonicalPath(), there);
    const SeenDialog save = answerFileDialog(pickers[5].open, QString());
    EXPECT_EQ(QDir(save.folder).canonicalPath(), there);
    // A folder removed since: home again.
    ASSERT_TRUE(elsewhere.remove());
    EXPECT_EQ(QDir(answerFileDialog(pickers[4].open, QString()).folder).canonicalPath(), home);
}

} // namespace
} // namespace zorv
