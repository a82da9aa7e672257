/*
 * Makes the fixture's space the current one before a test and sends toasts into a list; afterwards
 * it closes what is still open and puts the earlier toast sink back. A test drives everything
 * through one window: it looks a dialog up on the popup layer, presses buttons by their visible
 * label and lets the event loop run between steps. A coroutine that waits for a dialog's answer is
 * started without blocking, so the same test can go on to click that dialog.
 */
#pragma once
// The import and export dialogs over a real space database (the current space), shown in
// a real window: pickers answer what the test says, toasts are recorded, and the dialogs
// on the window's popup layer are found and driven by clicks and keys.
#include "../desktop_kit/kit_test_window.h"
#include "../service/service_fixture.h"

#include "features/note/service/note_service.h"
#include "core/space/space_config_service.h"
#include "features/task/service/task_service.h"
#include "parts/import/widgets/import_kit.h"
#include "parts/import/widgets/import_widgets.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QDir>
#include <QFile>

namespace zorv::test::importscreens {

using namespace std::chrono_literals;

class ImportScreensTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        // The lambda holds this fixture, so the earlier sink must return in TearDown before the
        // toast list is destroyed.
        previousToast = setImportToastSink([this](QWidget *, const QString &text) { toasts.append(text); });
    }
    void TearDown() override {
        closePopups();
        ImportPickers::reset();
        setImportToastSink(previousToast);
        ServiceTest::TearDown();
    }
    void closePopups() {
        // Goes round until no popup is open, as handling one close may bring up another; five
        // rounds is the limit. With one popup, round 0 closes it and round 1 ends the loop.
        for (int round = 0; round < 5; ++round) {
            bool any = false;
            for (ui::PopupWindowWidget *popup : win.window.findChildren<ui::PopupWindowWidget *>())
                if (popup->isOpen()) {
                    popup->close();
                    any = true;
                }
            pump(30ms);
            if (!any)
                break;
        }
    }
    void settle() {
        win.settle();
        pump(30ms);
    }
    template <typename W>
    W *shown() {
        return kit_test::shownInPopups<W>(win.window);
    }
    bool anyPopupOpen() {
        for (ui::PopupWindowWidget *popup : win.window.findChildren<ui::PopupWindowWidget *>())
            if (popup->isOpen())
                return true;
        return false;
    }
    static DesktopButton *button(QWidget *root, const QString &label) {
        for (DesktopButton *b : root->findChildren<DesktopButton *>())
            if (b->isVisibleTo(root) && b->settings().label == label)
                return b;
        return nullptr;
    }
    // Clicks the button once the rebuilt view shows it laid out.
    void press(QWidget *root, const QString &label) {
        settle();
        waitUntil([root, &label] {
            DesktopButton *b = button(root, label);
            return b && b->isVisible() && b->width() > 0;
        }, 5s);
        // Looked up again because a rebuild may have replaced the button during the wait, whose
        // result is ignored. A failed assertion leaves only press(), and the calling test goes on.
        DesktopButton *b = button(root, label);
        ASSERT_NE(b, nullptr) << label.toStdString();
        win.click(b);
    }
    static QStringList texts(QWidget *root) { return importVisibleTexts(root); }
    void key(QWidget *target, int k) {
        QTest::keyClick(target, Qt::Key(k));
        settle();
    }
    // Starts a coroutine made by a callable that lives as long as the test.
    void start(std::function<QCoro::Task<>()> job) {
        // A lambda coroutine reads its captures from the closure, which must therefore outlive it.
        // The unique_ptr keeps the closure's address fixed when the vector grows.
        _jobs.push_back(std::make_unique<std::function<QCoro::Task<>()>>(std::move(job)));
        fireAndForget((*_jobs.back())());
    }

    void seedNotes(const QString &space, int count, const QString &prefix = QStringLiteral("笔记")) {
        for (int i = 0; i < count; ++i) {
            ZorvNote n;
            n.title = prefix + QStringLiteral(" %1 😀").arg(i);
            n.noteContent = QStringLiteral("[]");
            run(NoteServiceImpl::getInstance(space).createNote(n));
        }
    }
    void seedTasks(const QString &space, int count) {
        for (int i = 0; i < count; ++i) {
            ZorvTask t;
            t.name = QStringLiteral("任务 %1").arg(i);
            run(TaskServiceImpl::getInstance(space).createTask(t));
        }
    }
    // A second configured space.
    QString addSpace(QTemporaryDir &dir) {
        // The space is configured but not made current. Its files lie in the caller's directory,
        // which QTemporaryDir removes when destroyed.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        SpaceConfig c;
        c.uuid = id;
        c.storagePath = dir.path();
        run(SpaceConfigService::instance().addConfig(c));
        return id;
    }

    kit_test::KitWindow win{QSize(1100, 800)};
    QStringList toasts;
    ImportToastSink previousToast;
    QTemporaryDir outDir;

private:
    std::vector<std::unique_ptr<std::function<QCoro::Task<>()>>> _jobs;
};

} // namespace zorv::test::importscreens
