/*
 * Puts notes into a real space through the note service, opens the notes tab on them in a
 * phone-sized window and lets a test read back what is listed and shown. A test adds its notes
 * first and then calls openTab, which fills tab and waits for the first load; settle, listedTitles
 * and reachEnd rely on tab being set. The preview scheduler runs on the shared manual clock, so
 * previews that wait for a still list start when a test advances it.
 */
#pragma once
// The phone notes tab over a real space (the phone documents fixture: database, a 390 x 844
// window with a router, stand-in routes), with builders of notes stored through the service.
#include "../mobile_doc/mobile_doc_fixture.h"
#include "mobile_note_test_clock.h"

#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "features/links_tags/service/tag_service.h"
#include "features/note/mobile/mobile_note_page.h"
#include "features/note/mobile/widgets/mobile_note_card.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"

#include <QScrollArea>
#include <QScrollBar>

namespace zorv::mobilenotetest {

using namespace std::chrono_literals;

class MobileNoteSpaceTest : public mobiledoctest::MobileDocSpaceTest {
protected:
    NoteServiceImpl &notes() { return NoteServiceImpl::getInstance(spaceId); }
    ZorvNote addNote(const QString &title, std::optional<Moment> created = std::nullopt, const QString &tags = {},
                     const QString &type = QStringLiteral("richtext"), const std::optional<QString> &content = std::nullopt,
                     const std::optional<QString> &text = std::nullopt) {
        ZorvNote n;
        n.title = title;
        n.createTime = created;
        if (!tags.isEmpty())
            n.tags = tags;
        n.noteType = type;
        n.noteContent = content;
        n.textContent = text;
        // Hands back the note as the service returns it, so callers take its uuid and times from
        // here and not from the note they described.
        return *test::run(notes().createNote(n));
    }
    std::shared_ptr<SqliteDatabase> database() {
        return test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(spaceId))));
    }

    // The tab in a pushed page, with a manual clock for its preview scheduler.
    MobileNotePage *openTab(MobileNoteController *controller = nullptr, QSize size = QSize(390, 844)) {
        standIn({QStringLiteral("/mobile/note/detail/:noteId"), QStringLiteral("/mobile/search"),
                 QStringLiteral("/mobile/note/share/:noteId")});
        openWindow(Brightness::light, size);
        tab = controller ? controller : new MobileNoteController;
        // Set before the page is built, so the scheduler is on the manual clock when the first
        // cards appear.
        tab->setPreviewClock(clock);
        MobileNoteController *c = tab;
        auto *page = pushPage<MobileNotePage>([c] {
            auto *p = new MobileNotePage(c);
            // The page becomes the controller's parent and deletes it along with itself, also when
            // the test passed the controller in. tab is a QPointer and turns null then.
            c->setParent(p);
            return p;
        });
        settle();
        return page;
    }
    void settle() {
        // Both the list and the total must have arrived, as the page could otherwise be read half
        // filled.
        test::waitUntil([&] { return tab && !tab->loadMoreState.isLoading && tab->allTotalText.has_value(); });
        test::pump(30ms);
        window->settle();
    }
    QStringList shownTitles(MobileNotePage *page) const {
        QStringList out;
        for (MobileNoteCard *c : page->cards())
            out << c->cardController()->note.title.value_or(QString());
        return out;
    }
    QStringList listedTitles() const {
        QStringList out;
        for (const ZorvNote &n : std::as_const(tab->notes))
            out << n.title.value_or(QString());
        return out;
    }
    // Scrolls to the end and waits for the next page to finish.
    void reachEnd(MobileNotePage *page) {
        QScrollBar *bar = page->scrollArea()->verticalScrollBar();
        window->settle();
        bar->setValue(bar->maximum());
        // Called directly, so the next page is asked for even if moving the bar sent no update.
        // When nothing is left to load, the wait below ends at once.
        tab->onScrollUpdate();
        test::waitUntil([&] { return !tab->loadMoreState.isLoading; });
        test::pump(20ms);
        window->settle();
    }

    std::shared_ptr<ManualPreviewClock> clock = std::make_shared<ManualPreviewClock>();
    QPointer<MobileNoteController> tab;
};

} // namespace zorv::mobilenotetest
