/*
 * Opens one note's detail page over the note space set up by the base fixture, and takes it down
 * again. openDetail creates the window on first use, pushes a view with its controller and waits
 * until loading ends; the tests then read the page, its controller and the collected toasts.
 * closePage keeps the window, so one test can open several notes in turn. Teardown clears the
 * static hooks first, closes the page next and runs the base teardown last.
 */
#pragma once
// The phone note detail over a real space: notes stored through the service, the page pushed in
// a 390 x 844 window, and stand-ins for the routes it opens.
#include "../mobile_note/mobile_note_fixture.h"

#include "core/lifecycle/pending_writes.h"
#include "features/note/mobile/detail/mobile_note_detail_controller.h"
#include "features/note/mobile/detail/mobile_note_detail_view.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "zorvline_client/records/note_records.h"

#include <QPointer>
#include <QString>

namespace zorv::mobilenotedetailtest {

using namespace std::chrono_literals;

class MobileNoteDetailTest : public mobilenotetest::MobileNoteSpaceTest {
protected:
    void SetUp() override {
        MobileNoteSpaceTest::SetUp();
        MobileNoteDetailController::toast = [this](QWidget *, const QString &text) { toasts << text; };
    }
    void TearDown() override {
        // These hooks are static and would outlive the test: the toast lambda holds this fixture,
        // and the dialog lambdas refer to locals of a test body that has already returned.
        MobileNoteDetailController::toast = nullptr;
        MobileNoteDetailController::saveFileDialog = nullptr;
        closePage();
        test::pump(50ms);
        MobileNoteSpaceTest::TearDown();
    }
    MobileNoteDetailView *openDetail(const QString &id, Brightness brightness = Brightness::light, QSize size = QSize(390, 844)) {
        standIn({QStringLiteral("/mobile/note/share/:noteId"), QStringLiteral("/mobile/note/export/:noteId"),
                 QStringLiteral("/mobile/task/detail/:taskId")});
        if (!window)
            openWindow(brightness, size);
        auto *view = pushPage<MobileNoteDetailView>([id] {
            auto *c = new MobileNoteDetailController(id);
            auto *v = new MobileNoteDetailView(c);
            // The view becomes the controller's parent, so destroying the page also destroys its
            // controller.
            c->setParent(v);
            return v;
        });
        page = view;
        settle(view);
        return view;
    }
    void settle(MobileNoteDetailView *view) {
        test::waitUntil([&] { return view && view->detailController() && !view->detailController()->isLoading(); });
        test::pump(30ms);
        window->settle();
    }
    MobileNoteDetailController *controller() const { return page ? page->detailController() : nullptr; }
    // Pops the page: the controller is gone afterwards.
    void closePage() {
        if (page && router && router->canPop()) {
            router->pop();
            window->settle();
        }
        // Runs pending deleteLater calls now, so the page is destroyed before the caller goes on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::optional<ZorvNote> stored(const QString &id) { return test::run(notes().queryNoteByUuid(id)); }
    // Waits until the page has gone and the writes its exit started have ended.
    void waitForExit() {
        EXPECT_TRUE(test::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !page && PendingWrites::instance().running() == 0;
        })) << "the page's exit did not end";
        test::pump(50ms);
    }

    // Turns null once the view is destroyed, which makes controller() return null instead of a
    // dangling pointer.
    QPointer<MobileNoteDetailView> page;
    QStringList toasts;
};

} // namespace zorv::mobilenotedetailtest
