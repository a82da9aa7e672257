#pragma once
// A current space with its real database for the version history: notes are saved
// through the note service, every save leaving a version. A gate holds a call of the
// history's source until the test opens it.
#include "../service/service_fixture.h"

#include "core/config/config_service.h"
#include "features/note/service/note_service.h"
#include "core/space/space_config_service.h"
#include "testsupport/test_support.h"
#include "features/note/ui/history/desktop_note_history_controller.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/rich_text_document.h"

#include <QCoro/QCoroTimer>

namespace zorv::historytest {

using namespace std::chrono_literals;

// Opens once; callers waiting on it go on (within a few milliseconds).
struct HistoryGate {
    bool isOpen = false;
    int waiting = 0;
    void open() { isOpen = true; }
    static QCoro::Task<> wait(std::shared_ptr<HistoryGate> gate) {
        ++gate->waiting;
        while (!gate->isOpen)
            co_await QCoro::sleepFor(5ms);
        --gate->waiting;
    }
};

inline QString historyRichJson(const QString &text) {
    using namespace richtext;
    return RichTextJsonCodec::encode(
        *RichTextDocument::create(1, {TextBlockNode::paragraph(QStringLiteral("p"), InlineList({TextRun::create(text)}))}));
}

class NoteHistoryTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        notes = &NoteServiceImpl::getInstance(spaceId);
    }
    // A note saved once per title (the first creates it); the stored note.
    ZorvNote saveVersions(const QStringList &titles, const QString &type = QStringLiteral("richtext"),
                          const std::function<void(ZorvNote &, int)> &fill = {}) {
        ZorvNote n;
        n.noteType = type;
        for (int i = 0; i < titles.size(); ++i) {
            n.title = titles[i];
            if (fill)
                fill(n, i);
            if (i == 0) {
                n = *test::run(notes->createNote(n));
            } else {
                EXPECT_EQ(test::run(notes->updateNote(n)).code, 200);
            }
        }
        return *test::run(notes->queryNoteByUuid(n.uuid));
    }
    DesktopNoteHistoryController::Source source() { return DesktopNoteHistoryController::serviceSource(spaceId); }
    static void waitLoaded(DesktopNoteHistoryController &c) {
        ASSERT_TRUE(test::waitUntil([&] { return c.hasLoaded() && !c.isLoading() && !c.isDetailLoading(); }, 5s));
    }
    NoteServiceImpl *notes = nullptr;
};

} // namespace zorv::historytest
