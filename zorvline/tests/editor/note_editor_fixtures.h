/*
 * Puts editor tests on real services while the test controls autosave time and records edit
 * events. ManualAutosaveClock replaces the timer factory of ZorvRichContentController, so a delay
 * is just a list entry until advance() reaches it. NoteEditorTest copies the space's edit events
 * into editEvents, and its counters split them into editor events and service announcements.
 * Service work is asynchronous, so tests run a task and then pump the event loop before they read
 * rows or counts. The free functions build document JSON and type into a controller.
 */
#pragma once
// Shared pieces of the note editor tests: a real space with its note, document and task
// services, the edit events it raises, and an autosave clock the test moves by hand.
#include "media_fixtures.h"
#include "core/config/config_service.h"
#include "features/doc/service/doc_service.h"
#include "core/event/data_change_notifier.h"
#include "features/note/service/note_service.h"
#include "core/utils/current_user.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorvline_shared/json.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace zorv::test::noteeditor {

// Autosave timers that fire only when the test moves the clock.
class ManualAutosaveClock {
public:
    // Shared by the clock and the Timer it hands out, so the clock can still count an entry after
    // its Timer is gone. due is in milliseconds on the clock's own scale, which starts at 0.
    struct Entry {
        std::int64_t due = 0;
        std::function<void()> fire;
        bool cancelled = false;
        bool fired = false;
    };
    class Timer : public RichTextAutosaveTimer {
    public:
        explicit Timer(std::shared_ptr<Entry> entry) : _entry(std::move(entry)) {}
        // Dropping a timer that has not fired cancels it, so advance() never calls back into an
        // editor that gave it up. One that has fired keeps its flags.
        ~Timer() override { _entry->cancelled = _entry->cancelled || !_entry->fired; }
        void cancel() override { _entry->cancelled = true; }

    private:
        std::shared_ptr<Entry> _entry;
    };

    // The factory is shared by all controllers and the lambda holds this, so create the clock
    // before an editor arms a timer. The destructor installs an empty factory so that no later
    // timer reaches a dead clock.
    ManualAutosaveClock() {
        ZorvRichContentController::setAutosaveTimerFactory(
            [this](std::chrono::milliseconds delay, std::function<void()> fire) -> std::unique_ptr<RichTextAutosaveTimer> {
                auto entry = std::make_shared<Entry>();
                entry->due = now + delay.count();
                entry->fire = std::move(fire);
                entries.push_back(entry);
                return std::make_unique<Timer>(entry);
            });
    }
    ~ManualAutosaveClock() { ZorvRichContentController::setAutosaveTimerFactory({}); }

    // Moves the clock, firing due timers in order and letting their work run.
    void advance(std::int64_t ms) {
        const std::int64_t end = now + ms;
        for (;;) {
            std::shared_ptr<Entry> next;
            // The list is scanned afresh after each firing, because a callback may arm or cancel
            // timers. With equal due times the strict comparison keeps the one armed first.
            for (const auto &e : entries) {
                if (!e->cancelled && !e->fired && e->due <= end && (!next || e->due < next->due))
                    next = e;
            }
            if (!next)
                break;
            // Time stops at the due moment, so a timer re-armed by the callback counts from there.
            // From 0, advance(1000) with a 300 ms timer that re-arms itself fires at 300, 600 and
            // 900 and leaves one pending for 1200.
            now = next->due;
            // Set before the call: if the callback destroys its own Timer, the destructor then
            // sees a fired entry and does not mark it cancelled.
            next->fired = true;
            next->fire();
            pump(std::chrono::milliseconds(5));
        }
        now = end;
    }
    int pendingCount() const {
        return int(std::count_if(entries.begin(), entries.end(), [](const auto &e) { return !e->cancelled && !e->fired; }));
    }
    int firedCount() const {
        return int(std::count_if(entries.begin(), entries.end(), [](const auto &e) { return e->fired; }));
    }

    std::int64_t now = 0;
    std::vector<std::shared_ptr<Entry>> entries;
};

class NoteEditorTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("42")); });
        EditServiceImpl::getInstance(spaceId).addListener(this, [this](const EditEvent &e) -> QCoro::Task<> {
            editEvents.push_back({e.type, e.id, e.extra, e.origin});
            co_return;
        });
    }
    void TearDown() override {
        // The listener captures this, so it must go before the fixture does.
        EditServiceImpl::getInstance(spaceId).removeListener(this);
        CurrentUser::setProvider({});
        ServiceTest::TearDown();
    }

    struct RecordedEdit {
        EditEventType type;
        QString id;
        std::optional<Json> extra;
        const void *origin = nullptr;
    };

    NoteServiceImpl &notes() { return NoteServiceImpl::getInstance(spaceId); }
    DocServiceImpl &docs() { return DocServiceImpl::getInstance(spaceId); }

    ZorvNote storedNote(const QString &title, const QString &content, const QString &type = QStringLiteral("richtext")) {
        ZorvNote n;
        n.title = title;
        n.noteType = type;
        n.noteContent = content;
        const auto created = run(notes().createNote(n));
        EXPECT_TRUE(created.has_value());
        pump(std::chrono::milliseconds(20));
        return *created;
    }
    std::optional<ZorvNote> rowOf(const QString &uuid) { return run(notes().queryNoteByUuid(uuid)); }

    std::optional<Json> configValue(const QString &key) { return configService().readRaw(key); }
    // A key never written and a key holding null both count as cleared, since clearing stores null
    // instead of removing the key.
    bool cacheIsCleared(const QString &key) {
        const std::optional<Json> v = configValue(key);
        return !v || v->is_null();
    }
    // A write announced by the note service (marked "refresh", not a restore).
    static bool isWriteAnnouncement(const RecordedEdit &e) {
        // Missing flags read as false, so an event with no extra counts as an editor event. A
        // restore carries both flags as true and is therefore no announcement either.
        return e.extra && e.extra->is_object() && e.extra->value("refresh", false) && !e.extra->value("restored", false);
    }
    // The note-updated events of the note's editors (cache writes, saves, restores), not the
    // note service's announcements of its writes.
    int noteUpdatedEventsFor(const QString &uuid) const {
        return int(std::count_if(editEvents.begin(), editEvents.end(), [&](const RecordedEdit &e) {
            return e.type == EditEventType::noteUpdated && e.id == uuid && !isWriteAnnouncement(e);
        }));
    }
    int writeAnnouncementsFor(const QString &uuid) const {
        return int(std::count_if(editEvents.begin(), editEvents.end(), [&](const RecordedEdit &e) {
            return e.id == uuid && isWriteAnnouncement(e);
        }));
    }
    void settle() { pump(std::chrono::milliseconds(30)); }

    std::vector<RecordedEdit> editEvents;
};

// Types at the end of the last block, as a key press does.
inline void richContentType(richtext::ZorvRichTextController &editor, const QString &text) {
    const richtext::DocumentPtr document = editor.document();
    const int last = document->blockCount() - 1;
    const richtext::BlockPtr &block = document->block(last);
    // The offset is the length of the block's plain text in UTF-16 units, which puts the caret
    // after the last character. The document needs at least one block, or last would be -1.
    editor.setSelection(richtext::DocumentSelection::collapsed(
        richtext::DocumentPosition::text(block->id(), last, int(block->plainText().size()))));
    editor.insertText(text);
}

// A text block of the given type and attributes.
inline richtext::BlockPtr textBlock(const QString &id, const QString &text,
                                    richtext::BlockType type = richtext::BlockType::paragraph,
                                    richtext::BlockAttributes attributes = {}) {
    std::vector<richtext::InlinePtr> content;
    // Empty text gives a block with no inline nodes, not one with an empty run.
    if (!text.isEmpty())
        content.push_back(richtext::TextRun::create(text));
    return richtext::TextBlockNode::create(id, type, richtext::InlineList(std::move(content)), std::move(attributes));
}

inline QString documentJson(std::vector<richtext::BlockPtr> blocks) {
    return richtext::RichTextJsonCodec::encode(*richtext::RichTextDocument::create(1, std::move(blocks)));
}

// Document JSON of paragraphs with the given texts.
inline QString paragraphsJson(const QStringList &texts) {
    std::vector<richtext::BlockPtr> blocks;
    // Ids follow the position: {"a", "b"} gives blocks p0 and p1, so tests can address a paragraph
    // by its index.
    int i = 0;
    for (const QString &t : texts)
        blocks.push_back(textBlock(QStringLiteral("p%1").arg(i++), t));
    return documentJson(std::move(blocks));
}

} // namespace zorv::test::noteeditor
