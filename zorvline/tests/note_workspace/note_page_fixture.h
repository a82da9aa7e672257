/*
 * Mounts the note page on a router inside a plain host widget, in a space with its own tab list,
 * and fills the editor slots with fakes. SetUp and TearDown install and clear routes, slots and
 * hooks that are shared by the whole process, so each test starts from the same state. A test
 * stores its notes and tabs first and then calls show(), which builds router and host the first
 * time and only navigates after that. Navigation finishes in the event loop, so results are read
 * after settle() or waitForStage(). The fakes report into the fixture's one log and stay reachable
 * in made.
 */
#pragma once
// The note page over a real space database, behind a real router, with
// stand-in editors that record what the page does with them.
#include "../service/service_fixture.h"
#include "core/config/config_service.h"
#include "core/lifecycle/pending_writes.h"
#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "features/note/service/note_service.h"
#include "features/note/service/note_tab_service.h"
#include "core/space/space_config_service.h"
#include "testsupport/test_support.h"
#include "features/note/desktop/detail/note_detail_controller.h"
#include "features/note/desktop/detail/note_detail_page.h"
#include "features/note/ui/detail/note_editor_host.h"
#include "features/note/desktop/tab/note_tab_controller.h"
#include "features/note/desktop/tab/note_tab_view.h"
#include "features/note/desktop/sidebar/note_sidebar_view.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorvline_local/local_database.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/secret_store.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace zorv::notepage {

// What the page did with the stand-in editors, in order.
struct EditorLog {
    // A rich text note n1 that is opened and closed leaves make:rich:n1, dispose:rich:n1;
    // updateTitle entries carry the uuid and the title but no kind.
    QStringList events;
    void add(const QString &e) { events.append(e); }
};

class FakeNoteEditor : public NoteEditorHandle {
public:
    FakeNoteEditor(NoteKind kind, ZorvNote note, std::optional<ZorvNote> restored, bool fresh, EditorLog *log)
        : _kind(kind), note(std::move(note)), restored(std::move(restored)), freshCanvas(fresh), _log(log) {
        // The parameter of the same name has been moved from by now, so the uuid has to come from
        // the member.
        _log->add(QStringLiteral("make:%1:%2").arg(kindName(), this->note.uuid));
    }
    QString kindName() const {
        return _kind == NoteKind::RichText ? QStringLiteral("rich") : _kind == NoteKind::MindMap ? QStringLiteral("mind") : QStringLiteral("draw");
    }
    NoteKind kind() const override { return _kind; }
    QString noteId() const override { return note.uuid; }
    // A title field that is not blank wins over the stored title. With the field at two spaces and
    // the stored title " A " the result is "A"; with neither it is empty.
    QString noteTitle() const override { return titleField.trimmed().isEmpty() ? note.title.value_or(QString()).trimmed() : titleField.trimmed(); }
    void syncTitleController(const QString &title) override { titleField = title; }
    // Changes only the copy of the note held here, not the database or titleField, so a filled
    // title field still decides what noteTitle() returns. The title is taken by value so that it
    // lives in the coroutine's frame.
    QCoro::Task<> updateTitle(QString title) override {
        note.title = title;
        _log->add(QStringLiteral("updateTitle:%1:%2").arg(note.uuid, title));
        co_return;
    }
    QWidget *makeView(QWidget *parent) override {
        // Tests tell which editor is on screen by this text: the part after the second colon is
        // the note's uuid.
        auto *label = new QLabel(QStringLiteral("editor:%1:%2").arg(kindName(), note.uuid), parent);
        label->setObjectName(QStringLiteral("FakeEditorView"));
        return label;
    }
    void dispose() override {
        // Counted rather than flagged, so that a second dispose of one editor would show as 2.
        ++disposed;
        _log->add(QStringLiteral("dispose:%1:%2").arg(kindName(), note.uuid));
    }
    void disposeForRestore() override {
        ++discarded;
        _log->add(QStringLiteral("discard:%1:%2").arg(kindName(), note.uuid));
    }

    NoteKind _kind;
    ZorvNote note;
    std::optional<ZorvNote> restored;
    bool freshCanvas = false;
    QString titleField;
    int disposed = 0;
    int discarded = 0;
    EditorLog *_log;
};

// A space of its own per test (the current one), with the page behind a router.
class NotePageTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        // Panel state and route history outlive a single test; without these resets a test would
        // start with what the one before it left.
        NoteLeftPanelState::resetForTests();
        GlobalRouteHistoryService::instance().reset();
        NavigationHelper::initialize();
        DesktopPageWrapper::installGlobalStatusBar();
        NoteDetailPage::registerRoutes();
        installNoteSidebarInNotePages();
        // A derived fixture that wants other editors has to fill the slots after this SetUp and
        // before the first show().
        installFakeEditors();
        // Records the notice and finishes at once, so no test waits for someone to close a dialog.
        NoteDetailController::showDeletedNoteNotice = [this](QWidget *) -> QCoro::Task<> {
            notices.append(QStringLiteral("当前笔记已被删除"));
            co_return;
        };
    }
    void TearDown() override {
        // The host goes first because its layout made it the parent of the router's view: the page
        // is destroyed while router, slots and database still exist. Without a show() this deletes
        // null, which does nothing.
        delete host;
        host = nullptr;
        // Objects given to deleteLater() would otherwise wait for an event loop that may not run
        // again in this test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The saves the editors make as they go (a board's, a mind map's, a rich note's) end
        // before the space's database closes, instead of being left half done with the case.
        EXPECT_TRUE(test::waitUntil([] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return PendingWrites::instance().running() == 0;
        })) << "an editor's save outlived the case";
        router.reset();
        Routes::setBuilder(QStringLiteral("/note"), nullptr);
        Routes::setBuilder(QStringLiteral("/note/detail/:noteId"), nullptr);
        // The fakes' makers capture this fixture and the address of its log; left in the slots
        // they would dangle in the next test.
        NoteEditorSlots::instance() = NoteEditorSlots{};
        NoteDetailController::showDeletedNoteNotice = nullptr;
        GlobalRouteHistoryService::instance().reset();
        ServiceTest::TearDown();
    }

    void installFakeEditors() {
        auto make = [this](NoteKind kind) {
            // The kind is captured by value because the outer lambda's parameter is gone by the
            // time the page calls the maker.
            return [this, kind](const ZorvNote &note, const std::optional<ZorvNote> &restored, bool fresh) {
                auto editor = std::make_shared<FakeNoteEditor>(kind, note, restored, fresh, &log);
                // Shares ownership, so a test can still read the counts and the note after the
                // page has dropped the editor.
                made.append(editor);
                return std::static_pointer_cast<NoteEditorHandle>(editor);
            };
        };
        auto &slots = NoteEditorSlots::instance();
        slots.richText = make(NoteKind::RichText);
        slots.mindMap = make(NoteKind::MindMap);
        slots.drawBoard = make(NoteKind::Drawboard);
    }

    NoteServiceImpl &notes() { return NoteService::get(spaceId); }
    NoteTabServiceImpl &tabService() { return NoteTabServiceImpl::getInstance(spaceId); }

    // A stored note of a type; its uuid.
    QString addNote(const QString &title, const std::optional<QString> &type = QStringLiteral("richtext")) {
        ZorvNote n;
        n.title = title;
        n.noteType = type;
        n.noteContent = QStringLiteral("[]");
        const auto created = test::run(notes().createNote(n));
        // An empty string stands for a create that failed.
        return created ? created->uuid : QString();
    }
    // Writes the tabs as an earlier run would have left them, then has the service read them
    // again, so init() must come last. The id n01 gets the title "tab n01"; an empty list with no
    // active id clears the strip between cases.
    void storeTabs(const QStringList &ids, const std::optional<QString> &active) {
        Json list = Json::array();
        for (const QString &id : ids)
            list.push_back(NoteTab{id, QStringLiteral("tab ") + id.left(4), 0, false}.toJson());
        configService().writeConfig(NoteTabServiceImpl::tabListKey(spaceId), QString::fromStdString(list.dump()));
        configService().writeConfig<QString>(NoteTabServiceImpl::activeTabKey(spaceId), active);
        tabService().init();
    }

    // Shows a location on a router of the test inside a 1200 x 760 host.
    void show(const QString &location) {
        // Later calls keep the router and its page, so editors cached for one location are still
        // there at the next.
        if (!router) {
            router = std::make_unique<Router>(location);
            router->setCurrentSpaceIdProvider([this] { return spaceId; });
            host = new QWidget;
            host->resize(1200, 760);
            auto *box = new QVBoxLayout(host);
            box->setContentsMargins(0, 0, 0, 0);
            box->addWidget(router->view(host));
            host->show();
        } else {
            router->go(location);
        }
        settle();
    }
    void settle() {
        // Work done in one round can post events for the next, so a single pump would not be
        // enough.
        for (int i = 0; i < 6; ++i)
            test::pump(std::chrono::milliseconds(5));
    }
    NoteDetailPage *page() const {
        // Null before the first show() and while the router shows some other kind of page.
        return router && router->view() ? qobject_cast<NoteDetailPage *>(router->view()->currentPage()) : nullptr;
    }
    NoteDetailController *controller() const { return page() ? page()->detailController() : nullptr; }
    bool waitForStage(const QString &state) {
        return test::waitUntil([&] {
            settle();
            // The page is looked up again on each poll, since navigation may replace it while
            // waiting.
            return page() && page()->stageState() == state;
        }, std::chrono::seconds(5));
    }
    QString location() const { return router ? router->location() : QString(); }

    QWidget *host = nullptr;
    std::unique_ptr<Router> router;
    // Editors hold a raw pointer to this, so they must not be called once the fixture is gone.
    EditorLog log;
    QList<std::shared_ptr<FakeNoteEditor>> made;
    QStringList notices;
};

} // namespace zorv::notepage
