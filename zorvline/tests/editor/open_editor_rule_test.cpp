// An open editor and the other writers of its note or page on a real space: a sync merge
// (the real merge path), another writer through the note service (a card's tags, a tool),
// a deletion, a crash that left a cache behind, a restore from the history. Nothing typed
// or written by the other side is lost.
#include "note_editor_fixtures.h"

#include "core/lifecycle/pending_writes.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/links_tags/service/tag_service.h"
#include "../desktop_kit/kit_test_window.h"
#include "features/ai/service/functions/doc/doc_functions.h"
#include "features/doc/desktop/history/doc_page_history.h"
#include "features/note/ui/history/desktop_note_history_controller.h"
#include "features/note/desktop/history/desktop_note_history_dialog.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "parts/editor/richtext/zorv_rich_content_view.h"
#include "parts/editor/widget/note_more_menu.h"
#include "parts/editor/widget/note_view_slots.h"
#include "parts/editor/richtext/rich_content_support.h"
#include "parts/editor/provider/note_provider_support.h"
#include "parts/editor/provider/zorv_doc_note_provider.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/outside_json.h"

#include <QScopeGuard>
#include <QDir>
#include <QFileInfo>

using namespace zorv;
using namespace zorv::test::noteeditor;

namespace {

const QString kKeptAside = QStringLiteral("笔记已在别处修改，另一版本已保存在历史版本中");

// A note provider whose reading of the newer row for a following editor can be held.
class HeldFollowProvider : public ZorvNoteProvider {
public:
    using ZorvNoteProvider::ZorvNoteProvider;
    QCoro::Task<bool> fetchStoredIfIdle(std::function<bool()> stillIdle) override {
        std::shared_ptr<RichContentFlush> gate = hold;
        if (gate) {
            waiting = true;
            RichContentFlush::Awaiter wait{gate.get()};
            co_await wait;
        }
        const bool taken = co_await ZorvNoteProvider::fetchStoredIfIdle(std::move(stillIdle));
        co_return taken;
    }
    std::shared_ptr<RichContentFlush> hold;
    bool waiting = false;
};

class OpenEditorRuleTest : public NoteEditorTest {
protected:
    void SetUp() override {
        NoteEditorTest::SetUp();
        setNoteProviderNotice([this](const QString &text) { notices << text; });
    }
    void TearDown() override {
        controllers.clear();
        setNoteProviderNotice({});
        setRichContentControllerUi({});
        test::run(ZorvkeepRowMergeHelper::getInstance(spaceId).flush());
        NoteEditorTest::TearDown();
    }

    std::shared_ptr<ZorvNoteProvider> openedProvider(const QString &uuid) {
        auto provider = std::make_shared<ZorvNoteProvider>(*rowOf(uuid), std::nullopt, spaceId);
        test::run(provider->fetchContent());
        return provider;
    }
    // Typing that reached the editor's cache.
    static void typeIntoCache(ZorvNoteProvider &provider, const QString &content) {
        provider.content->noteContent = content;
        provider.content->textContent = content;
        test::run(provider.saveCache());
    }
    // The row as another device sends it: the stored row with changes and a later update time.
    Json peerRow(const QString &uuid, const std::function<void(ZorvNote &)> &change) {
        ZorvNote row = *rowOf(uuid);
        change(row);
        row.updateTime = row.updateTime->addMicroseconds(5'000'000);
        return row.toJson();
    }
    void mergePeer(const QString &uuid, const std::function<void(ZorvNote &)> &change) {
        test::run(notes().mergeRows({peerRow(uuid, change)}));
        settle();
    }
    QStringList historyContents(const QString &uuid) {
        QStringList out;
        for (const ZorvNoteRecord &listed : test::run(notes().queryNoteRecords(uuid)))
            out << test::run(notes().queryNoteRecord(listed.uuid))->noteContent.value_or(QString());
        return out;
    }
    // A column of the space database, deleted rows included.
    QStringList column(const QString &sql, const QString &arg) {
        auto db = test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(spaceId))));
        QStringList out;
        for (const SqlRow &r : test::run(db->query(sql, sqlArgs(arg))))
            out << (r.at(0).isInt() ? QString::number(r.at(0).toInt()) : r.at(0).toText());
        return out;
    }
    // Rows of the kind handed to sync for the uuid, in order.
    QList<Json> sentRows(const QString &kind, const QString &uuid) const {
        QList<Json> out;
        for (const SyncDataMessage &m : sent)
            if (m.dataType == kind)
                for (const Json &row : m.rows)
                    if (row.value("uuid", std::string()) == uuid.toStdString() ||
                        row.value("docNodeId", std::string()) == uuid.toStdString())
                        out << row;
        return out;
    }

    ZorvRichContentController *open(std::shared_ptr<NoteItemProvider> provider) {
        auto controller = std::make_unique<ZorvRichContentController>(std::move(provider));
        ZorvRichContentController *raw = controller.get();
        raw->onInit(nullptr, nullptr);
        EXPECT_TRUE(test::waitUntil([raw] { return raw->richTextBootstrap() != nullptr; }));
        controllers.push_back(std::move(controller));
        return raw;
    }
    static QString shown(ZorvRichContentController *controller) {
        return controller->richTextController() ? controller->richTextController()->toPlainText() : QString();
    }
    static void typeAtEnd(ZorvRichContentController *controller, const QString &text) {
        richContentType(*controller->richTextController(), text);
    }

    QStringList notices;
    ManualAutosaveClock clock;
    std::vector<std::unique_ptr<ZorvRichContentController>> controllers;
};

} // namespace

// The save of an editor with unsaved typing meets a row another writer changed since the
// editor opened it: what only the other writer changed is kept, what both changed keeps the
// editor's version with the other in the history, and the user is told.
TEST_F(OpenEditorRuleTest, ASaveOverAChangedRowKeepsTheOtherWritersWork) {
    struct Case {
        const char *name;
        std::function<void(const QString &uuid)> write; // the other writer
        QString content, tags, title;
        bool told;
    };
    const std::vector<Case> cases = {
        {"another device's tags and title, merged by sync",
         [&](const QString &uuid) {
             mergePeer(uuid, [](ZorvNote &n) {
                 n.tags = QStringLiteral("a,peer");
                 n.title = QStringLiteral("peer title");
             });
         },
         QStringLiteral("mine"), QStringLiteral("a,peer"), QStringLiteral("peer title"), false},
        {"tags changed on the note's card",
         [&](const QString &uuid) {
             ZorvNote card = *rowOf(uuid);
             card.tags = QStringLiteral("card");
             EXPECT_EQ(test::run(notes().updateNote(card)).code, 200);
         },
         QStringLiteral("mine"), QStringLiteral("card"), QStringLiteral("t"), false},
        {"another device's content, merged by sync",
         [&](const QString &uuid) {
             mergePeer(uuid, [](ZorvNote &n) {
                 n.noteContent = QStringLiteral("peer line");
                 n.tags = QStringLiteral("a,b");
             });
         },
         QStringLiteral("mine"), QStringLiteral("a,b"), QStringLiteral("t"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        const ZorvNote note = storedNote(QStringLiteral("t"), QStringLiteral("base"));
        ZorvNote tagged = note;
        tagged.tags = QStringLiteral("a");
        ASSERT_EQ(test::run(notes().updateNote(tagged)).code, 200);
        auto provider = openedProvider(note.uuid);
        typeIntoCache(*provider, QStringLiteral("mine"));
        c.write(note.uuid);
        test::run(provider->saveNote());
        settle();
        const ZorvNote row = *rowOf(note.uuid);
        EXPECT_EQ(row.noteContent, c.content);
        EXPECT_EQ(row.tags, c.tags);
        EXPECT_EQ(row.title, c.title);
        EXPECT_FALSE(provider->isCache);
        EXPECT_TRUE(cacheIsCleared(ZorvNoteProvider::cacheKey(note.uuid)));
        EXPECT_EQ(notices.contains(kKeptAside), c.told) << notices.join(u'|').toStdString();
        // Nothing either side wrote is gone: the other version stays in the history.
        if (c.told) {
            EXPECT_TRUE(historyContents(note.uuid).contains(QStringLiteral("peer line")));
        }
    }
}

// A note deleted while it is open, here or on another device, stays deleted when its editor
// saves, and no live copy of it travels to other devices.
TEST_F(OpenEditorRuleTest, ANoteDeletedWhileOpenStaysDeleted) {
    struct Case {
        const char *name;
        bool typed;
        bool remote;
        bool inRichTextEditor;
    };
    for (const Case c : {Case{"deleted here, with typing", true, false, false},
                         Case{"deleted here, without typing", false, false, false},
                         Case{"deleted on another device, with typing", true, true, false},
                         Case{"deleted here, with typing in the rich-text editor", true, false, true}}) {
        SCOPED_TRACE(c.name);
        notices.clear();
        const ZorvNote note = storedNote(QStringLiteral("doomed"), paragraphsJson({QStringLiteral("base")}));
        std::shared_ptr<ZorvNoteProvider> provider = openedProvider(note.uuid);
        ZorvRichContentController *editor = c.inRichTextEditor ? open(provider) : nullptr;
        if (editor)
            typeAtEnd(editor, QStringLiteral(" typed after")); // not yet in the cache: the close writes it first
        else if (c.typed)
            typeIntoCache(*provider, QStringLiteral("typed after"));
        else
            test::run(provider->saveCache()); // an editor that writes its state on closing (a mind map)
        if (c.remote)
            mergePeer(note.uuid, [](ZorvNote &n) {
                n.deleted = true;
                n.deleteTime = n.updateTime->addMicroseconds(5'000'000);
            });
        else
            test::run(notes().deleteNote({note.uuid}));
        const qsizetype sentBefore = sentRows(QStringLiteral("note"), note.uuid).size();
        if (editor)
            test::run(editor->saveNote());
        else
            test::run(provider->saveNote());
        settle();
        EXPECT_EQ(column(QStringLiteral("SELECT deleted FROM zorv_note WHERE uuid = ?"), note.uuid), QStringList{"1"});
        EXPECT_FALSE(rowOf(note.uuid));
        const QList<Json> later = sentRows(QStringLiteral("note"), note.uuid).mid(sentBefore);
        EXPECT_TRUE(later.isEmpty()) << later.first().dump();
        EXPECT_FALSE(provider->isCache);
        EXPECT_TRUE(cacheIsCleared(ZorvNoteProvider::cacheKey(note.uuid)));
        EXPECT_EQ(notices.contains(QStringLiteral("笔记已被删除，未保存的修改没有写入")), c.typed);
    }
}

// A cache names the row version it was based on. One that a crash left behind, based on an
// older row than a later merge stored, does not shadow that row: opening joins the two, and
// the start-up save writes the typing with the later row's changes (so it reaches search).
TEST_F(OpenEditorRuleTest, ACacheLeftByACrashDoesNotShadowALaterRow) {
    const ZorvNote opened = storedNote(QStringLiteral("before"), QStringLiteral("base"));
    const ZorvNote started = storedNote(QStringLiteral("before"), QStringLiteral("base"));
    for (const ZorvNote &note : {opened, started}) {
        auto crashed = openedProvider(note.uuid);
        typeIntoCache(*crashed, QStringLiteral("typed before the crash"));
        const std::optional<Json> value = configValue(ZorvNoteProvider::cacheKey(note.uuid));
        ASSERT_TRUE(value && value->is_string());
        EXPECT_EQ(Moment::tryParse(parseOutsideJson(value->get<QString>())["baseUpdateTime"].get<QString>())
                      ->millisecondsSinceEpoch(),
                  rowOf(note.uuid)->updateTime->millisecondsSinceEpoch());
        mergePeer(note.uuid, [](ZorvNote &n) {
            n.title = QStringLiteral("after");
            n.tags = QStringLiteral("merged");
        });
    }

    auto reopened = openedProvider(opened.uuid);
    EXPECT_TRUE(reopened->isCache);
    EXPECT_EQ(reopened->content->noteContent, QStringLiteral("typed before the crash"));
    EXPECT_EQ(reopened->content->title, QStringLiteral("after"));
    EXPECT_EQ(reopened->content->tags, QStringLiteral("merged"));
    test::run(reopened->saveNote());
    EXPECT_EQ(rowOf(opened.uuid)->noteContent, QStringLiteral("typed before the crash"));
    EXPECT_EQ(rowOf(opened.uuid)->title, QStringLiteral("after"));

    test::run(saveLeftoverEditorCaches(spaceId));
    const ZorvNote row = *rowOf(started.uuid);
    EXPECT_EQ(row.noteContent, QStringLiteral("typed before the crash"));
    EXPECT_EQ(row.tags, QStringLiteral("merged"));
    EXPECT_TRUE(cacheIsCleared(ZorvNoteProvider::cacheKey(started.uuid)));
    const QList<ZorvNote> found = test::run(notes().queryNoteList(QStringLiteral("crash"), {}, QString(), std::nullopt));
    EXPECT_EQ(found.size(), 2);
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'|').toStdString();

    // A cache of an earlier version of the program names no base: it is taken as based on the
    // row it shadows, and its typing is kept.
    const ZorvNote old = storedNote(QStringLiteral("old"), QStringLiteral("base"));
    ZorvNote cached = *rowOf(old.uuid);
    cached.noteContent = QStringLiteral("old program's typing");
    configService().writeRaw(ZorvNoteProvider::cacheKey(old.uuid), Json(cached.toJson().dump()));
    mergePeer(old.uuid, [](ZorvNote &n) { n.noteContent = QStringLiteral("later row"); });
    test::run(saveLeftoverEditorCaches(spaceId));
    EXPECT_EQ(rowOf(old.uuid)->noteContent, QStringLiteral("old program's typing"));
    EXPECT_TRUE(historyContents(old.uuid).contains(QStringLiteral("later row")));
}

// The start-up's save of what a crash left in the caches is a write like any other: a program
// quit while it runs (a short start, a capture) waits for it, so the typing is in the rows and
// the caches are cleared once the exit has closed the space, for a note and for a page alike.
TEST_F(OpenEditorRuleTest, AQuitDuringTheStartUpSaveOfLeftCachesWaitsForIt) {
    const ZorvNote note = storedNote(QStringLiteral("quit"), QStringLiteral("base"));
    {
        auto crashed = openedProvider(note.uuid);
        typeIntoCache(*crashed, QStringLiteral("笔记里崩溃前打的字"));
    }
    ZorvDocNode node;
    node.title = QStringLiteral("页");
    node.docRepoId = QStringLiteral("repo");
    node.docGroupId = QStringLiteral("group");
    node.docNodeType = QStringLiteral("richtext");
    test::run(docs().createDocNode(node));
    ZorvDocNodeContent content;
    content.docNodeId = node.uuid;
    content.title = node.title;
    content.docNodeContent = QStringLiteral("base");
    ASSERT_EQ(test::run(docs().updateDocNodeContent(content)).code, 200);
    {
        auto crashed = std::make_shared<ZorvDocNoteProvider>(*test::run(docs().queryNode(node.uuid)), spaceId);
        test::run(crashed->fetchContent());
        crashed->content->docNodeContent = QStringLiteral("页里崩溃前打的字");
        test::run(crashed->saveCache());
    }
    settle();

    const int held = PendingWrites::instance().running();
    fireAndForget(saveLeftoverEditorCaches(spaceId)); // as the start-up starts it
    EXPECT_GT(PendingWrites::instance().running(), held) << "the save does not hold the exit";
    test::run(finishWritesBeforeQuit());
    // Before the loop turns again (the program's loop ends here): both saves are done.
    EXPECT_TRUE(cacheIsCleared(ZorvNoteProvider::cacheKey(note.uuid)));
    EXPECT_TRUE(cacheIsCleared(ZorvDocNoteProvider::cacheKey(node.uuid)));

    EXPECT_EQ(rowOf(note.uuid)->noteContent, QStringLiteral("笔记里崩溃前打的字"));
    EXPECT_EQ(test::run(docs().queryNodeContent(node.uuid))->docNodeContent, QStringLiteral("页里崩溃前打的字"));
}

// A cache keeps the editor's fields of the row it was based on. After a crash, the start-up
// save of a note or page that another device renamed meanwhile keeps that title beside the
// typing, also when the row the cache was based on was last written by a tag rename, which
// leaves no version in the history.
TEST_F(OpenEditorRuleTest, TheStartUpSaveKeepsATitleRenamedElsewhereAfterACrash) {
    const QString typed = QStringLiteral("崩溃前打的字 😀");
    const QString renamed = QStringLiteral("别处改的标题");
    struct Case {
        const char *name;
        // Stores the item, leaves a cache of typing behind, merges another device's rename;
        // gives the item's uuid.
        std::function<QString()> crash;
        // The title and the body stored after the start-up save.
        std::function<std::pair<QString, QString>(const QString &uuid)> stored;
        QString keptAside;
    };
    const std::vector<Case> cases = {
        {"a note whose row a tag rename wrote last",
         [&] {
             ZorvNote n;
             n.title = QStringLiteral("旧标题");
             n.noteType = QStringLiteral("richtext");
             n.noteContent = QStringLiteral("base");
             n.tags = QStringLiteral("旧标签");
             const QString uuid = test::run(notes().createNote(n))->uuid;
             test::run(TagServiceImpl::getInstance(spaceId).renameTag(QStringLiteral("旧标签"), QStringLiteral("新标签")));
             settle();
             EXPECT_EQ(rowOf(uuid)->tags, QStringLiteral("新标签"));
             {
                 auto crashed = openedProvider(uuid);
                 typeIntoCache(*crashed, typed);
             }
             mergePeer(uuid, [&](ZorvNote &row) { row.title = renamed; });
             return uuid;
         },
         [&](const QString &uuid) {
             const ZorvNote row = *rowOf(uuid);
             EXPECT_EQ(row.tags, QStringLiteral("新标签"));
             return std::pair{row.title.value_or(QString()), row.noteContent.value_or(QString())};
         },
         kKeptAside},
        {"a page",
         [&] {
             ZorvDocNode node;
             node.title = QStringLiteral("旧页名");
             node.docRepoId = QStringLiteral("repo");
             node.docGroupId = QStringLiteral("group");
             node.docNodeType = QStringLiteral("richtext");
             test::run(docs().createDocNode(node));
             ZorvDocNodeContent content;
             content.docNodeId = node.uuid;
             content.title = node.title;
             content.docNodeContent = QStringLiteral("base");
             EXPECT_EQ(test::run(docs().updateDocNodeContent(content)).code, 200);
             {
                 auto crashed = std::make_shared<ZorvDocNoteProvider>(*test::run(docs().queryNode(node.uuid)), spaceId);
                 test::run(crashed->fetchContent());
                 crashed->content->docNodeContent = typed;
                 test::run(crashed->saveCache());
             }
             // The other device renames the page: its node and its content travel.
             ZorvDocNode peerNode = *test::run(docs().queryNode(node.uuid));
             peerNode.title = renamed;
             peerNode.updateTime = peerNode.updateTime->addMicroseconds(5'000'000);
             ZorvDocNodeContent peerContent = *test::run(docs().queryNodeContent(node.uuid));
             peerContent.title = renamed;
             peerContent.updateTime = peerContent.updateTime->addMicroseconds(5'000'000);
             test::run(docs().mergeRows(ZorvkeepDataType::docNode, {peerNode.toJson()}));
             test::run(docs().mergeRows(ZorvkeepDataType::docNodeContent, {peerContent.toJson()}));
             settle();
             return node.uuid;
         },
         [&](const QString &uuid) {
             EXPECT_EQ(test::run(docs().queryNode(uuid))->title, renamed);
             const ZorvDocNodeContent row = *test::run(docs().queryNodeContent(uuid));
             return std::pair{row.title.value_or(QString()), row.docNodeContent.value_or(QString())};
         },
         QStringLiteral("文档已在别处修改，另一版本已保存在历史版本中")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        const QString uuid = c.crash();
        test::run(saveLeftoverEditorCaches(spaceId));
        settle();
        const auto [title, body] = c.stored(uuid);
        EXPECT_EQ(title, renamed);
        EXPECT_EQ(body, typed);
        // Only the title changed elsewhere, only the body here: nothing to keep aside.
        EXPECT_FALSE(notices.contains(c.keptAside)) << notices.join(u'|').toStdString();
    }

    // A cache of the earlier form (a base time, no base fields) is still read and saved.
    const ZorvNote old = storedNote(QStringLiteral("旧的形式"), QStringLiteral("base"));
    ZorvNote cached = *rowOf(old.uuid);
    cached.noteContent = QStringLiteral("earlier form's typing");
    Json value = cached.toJson();
    value["baseUpdateTime"] = cached.updateTime->toRecordString();
    configService().writeRaw(ZorvNoteProvider::cacheKey(old.uuid), Json(value.dump()));
    mergePeer(old.uuid, [&](ZorvNote &row) { row.title = renamed; });
    test::run(saveLeftoverEditorCaches(spaceId));
    EXPECT_EQ(rowOf(old.uuid)->noteContent, QStringLiteral("earlier form's typing"));
    EXPECT_EQ(rowOf(old.uuid)->title, renamed);
    EXPECT_TRUE(cacheIsCleared(ZorvNoteProvider::cacheKey(old.uuid)));
}

// An open rich-text editor follows another writer: without unsaved typing it shows the newer
// row at once; with typing it keeps it, and closing keeps both.
TEST_F(OpenEditorRuleTest, AnOpenEditorFollowsAnotherWritersChange) {
    const ZorvNote note = storedNote(QStringLiteral("t"), paragraphsJson({QStringLiteral("first")}));
    ZorvRichContentController *controller = open(std::make_shared<ZorvNoteProvider>(note, std::nullopt, spaceId));
    const std::shared_ptr<NoteItemProvider> provider = controller->sharedNoteProvider();

    mergePeer(note.uuid, [](ZorvNote &n) {
        n.noteContent = paragraphsJson({QStringLiteral("first"), QStringLiteral("a peer's line")});
    });
    ASSERT_TRUE(test::waitUntil([&] { return shown(controller).contains(QStringLiteral("a peer's line")); }))
        << shown(controller).toStdString();

    // Tags set on the card reach the editor's tag picker: its close does not put the old ones back.
    ZorvNote card = *rowOf(note.uuid);
    card.tags = QStringLiteral("from the card");
    ASSERT_EQ(test::run(notes().updateNote(card)).code, 200);
    ASSERT_TRUE(test::waitUntil([&] { return controller->selectedTags() == QStringList{QStringLiteral("from the card")}; }));

    typeAtEnd(controller, QStringLiteral(" mine"));
    clock.advance(800);
    ASSERT_TRUE(test::waitUntil([&] { return provider->isCache; }));
    mergePeer(note.uuid, [](ZorvNote &n) {
        n.noteContent = paragraphsJson({QStringLiteral("first"), QStringLiteral("a second peer line")});
        n.title = QStringLiteral("peer title");
    });
    EXPECT_TRUE(shown(controller).contains(QStringLiteral(" mine"))) << shown(controller).toStdString();
    EXPECT_FALSE(shown(controller).contains(QStringLiteral("second peer")));

    test::run(controller->saveNote());
    settle();
    const ZorvNote row = *rowOf(note.uuid);
    EXPECT_TRUE(row.textContent.value_or(QString()).contains(QStringLiteral(" mine")));
    EXPECT_EQ(row.tags, QStringLiteral("from the card"));
    EXPECT_EQ(row.title, QStringLiteral("peer title"));
    EXPECT_TRUE(notices.contains(kKeptAside));
    bool peerKept = false;
    for (const QString &version : historyContents(note.uuid))
        peerKept |= version.contains(QStringLiteral("a second peer line"));
    EXPECT_TRUE(peerKept);
    // The editor shows what was saved, the peer's title included.
    ASSERT_TRUE(test::waitUntil([&] { return controller->noteTitle() == QStringLiteral("peer title"); }));
    EXPECT_TRUE(shown(controller).contains(QStringLiteral(" mine")));
}

// An open page follows the other writers of its content, a sync merge, the assistant's
// set_doc_node_content and the page's editor in another window: without unsaved typing it shows
// their text at once, based from then on on the row they wrote; with typing it keeps the typing,
// and its save over the newer row keeps both versions.
TEST_F(OpenEditorRuleTest, AnOpenPageFollowsItsOtherWriters) {
    const QString keptAside = QStringLiteral("文档已在别处修改，另一版本已保存在历史版本中");
    struct Writer {
        const char *name;
        std::function<void(const QString &uuid, const QString &line)> write;
    };
    std::vector<Writer> writers{
        {"a sync merge",
         [&](const QString &uuid, const QString &line) {
             ZorvDocNodeContent peer = *test::run(docs().queryNodeContent(uuid));
             peer.docNodeContent = paragraphsJson({QStringLiteral("first"), line});
             peer.textContent = QStringLiteral("first\n") + line;
             peer.updateTime = peer.updateTime->addMicroseconds(5'000'000);
             test::run(docs().mergeRows(ZorvkeepDataType::docNodeContent, {peer.toJson()}));
         }},
        {"the assistant's set_doc_node_content",
         [&](const QString &uuid, const QString &line) {
             Json args = Json::object();
             args["nodeId"] = uuid;
             args["content"] = QStringLiteral("first\n\n") + line;
             const FunctionResult r = test::run(DocFunctions::_executeInternal(QStringLiteral("set_doc_node_content"), args, spaceId, std::nullopt));
             EXPECT_TRUE(r.isSuccess) << r.error.value_or(QString()).toStdString();
         }},
    };
    // Another window's editor of the page: opened at the first write, typing and saving.
    ZorvRichContentController *other = nullptr;
    writers.push_back({"another window's editor", [&](const QString &uuid, const QString &line) {
                           if (!other) {
                               other = open(std::make_shared<ZorvDocNoteProvider>(*test::run(docs().queryNode(uuid)), spaceId));
                               ASSERT_TRUE(test::waitUntil([&] { return shown(other).contains(QStringLiteral("first")); }));
                           }
                           typeAtEnd(other, QStringLiteral(" ") + line);
                           clock.advance(800);
                           ASSERT_TRUE(test::waitUntil([&] { return other->sharedNoteProvider()->isCache; }));
                           test::run(other->saveNote());
                       }});
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.name);
        notices.clear();
        ZorvDocNode node;
        node.title = QStringLiteral("页面");
        node.docRepoId = QStringLiteral("repo");
        node.docGroupId = QStringLiteral("group");
        node.docNodeType = QStringLiteral("richtext");
        test::run(docs().createDocNode(node));
        ZorvDocNodeContent first;
        first.docNodeId = node.uuid;
        first.title = node.title;
        first.docNodeContent = paragraphsJson({QStringLiteral("first")});
        first.textContent = QStringLiteral("first");
        ASSERT_EQ(test::run(docs().updateDocNodeContent(first)).code, 200);
        ZorvRichContentController *controller =
            open(std::make_shared<ZorvDocNoteProvider>(*test::run(docs().queryNode(node.uuid)), spaceId));
        const std::shared_ptr<NoteItemProvider> provider = controller->sharedNoteProvider();
        ASSERT_TRUE(test::waitUntil([&] { return shown(controller).contains(QStringLiteral("first")); }));

        w.write(node.uuid, QStringLiteral("别处的一行"));
        ASSERT_TRUE(test::waitUntil([&] { return shown(controller).contains(QStringLiteral("别处的一行")); }))
            << shown(controller).toStdString();
        const ZorvDocNodeContent followed = *test::run(docs().queryNodeContent(node.uuid));
        EXPECT_EQ(provider->baseVersion(), providerVersionOf(followed.updateTime));

        // Typing, cached: the cache names the row the editor is based on.
        typeAtEnd(controller, QStringLiteral(" 我的字"));
        clock.advance(800);
        ASSERT_TRUE(test::waitUntil([&] { return provider->isCache; }));
        const std::optional<ProviderCacheEntry> cached = readProviderCache(ZorvDocNoteProvider::cacheKey(node.uuid));
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->base, providerVersionOf(followed.updateTime));

        w.write(node.uuid, QStringLiteral("别处的第二行"));
        settle();
        EXPECT_TRUE(shown(controller).contains(QStringLiteral(" 我的字"))) << shown(controller).toStdString();
        EXPECT_FALSE(shown(controller).contains(QStringLiteral("第二行")));
        const ZorvDocNodeContent newer = *test::run(docs().queryNodeContent(node.uuid));

        test::run(controller->saveNote());
        settle();
        const ZorvDocNodeContent saved = *test::run(docs().queryNodeContent(node.uuid));
        EXPECT_TRUE(saved.textContent.value_or(QString()).contains(QStringLiteral("我的字")))
            << saved.textContent.value_or(QString()).toStdString();
        EXPECT_GT(providerVersionOf(saved.updateTime).value_or(0), providerVersionOf(newer.updateTime).value_or(0))
            << "the newer row was written over with an older time";
        EXPECT_TRUE(notices.contains(keptAside)) << notices.join(u'|').toStdString();
        bool otherKept = false;
        for (const QString &text :
             column(QStringLiteral("SELECT textContent FROM zorv_doc_node_content_record WHERE docNodeId = ?"), node.uuid))
            otherKept |= text.contains(QStringLiteral("别处的第二行"));
        EXPECT_TRUE(otherKept);
        EXPECT_TRUE(cacheIsCleared(ZorvDocNoteProvider::cacheKey(node.uuid)));
    }
}

// Typing while the editor reads the newer row it follows keeps the editor as it is; its save
// then keeps both versions.
TEST_F(OpenEditorRuleTest, TypingWhileTheNewerRowIsReadIsKept) {
    const ZorvNote note = storedNote(QStringLiteral("t"), paragraphsJson({QStringLiteral("first")}));
    auto provider = std::make_shared<HeldFollowProvider>(note, std::nullopt, spaceId);
    ZorvRichContentController *controller = open(provider);
    provider->hold = std::make_shared<RichContentFlush>();
    mergePeer(note.uuid, [](ZorvNote &n) { n.noteContent = paragraphsJson({QStringLiteral("first"), QStringLiteral("peer")}); });
    ASSERT_TRUE(test::waitUntil([&] { return provider->waiting; }));
    typeAtEnd(controller, QStringLiteral(" typed meanwhile"));
    provider->hold->finish(nullptr);
    settle();
    EXPECT_TRUE(shown(controller).contains(QStringLiteral("typed meanwhile"))) << shown(controller).toStdString();
    EXPECT_FALSE(shown(controller).contains(QStringLiteral("peer")));
    test::run(controller->saveNote());
    settle();
    EXPECT_TRUE(rowOf(note.uuid)->textContent.value_or(QString()).contains(QStringLiteral("typed meanwhile")));
    EXPECT_TRUE(notices.contains(kKeptAside));
}

// Another device's change of a note merged while the note's editor saves its typing: the merge
// commits after the save read the stored row and before it wrote. The save wrote over the merged
// row as it had read it, so what only the other device changed (its title) was gone here, and,
// the save's row going out as the newer one, on the other device too. The save writes over the
// row as it is when it writes; nothing typed before or after is lost, and neither side waits on
// the other for good.
TEST_F(OpenEditorRuleTest, AMergeCommittedWhileTheEditorSavesIsKeptBesideTheTyping) {
    const QString renamed = QStringLiteral("别处改的标题");
    struct Case {
        const char *name;
        std::function<void(ZorvNote &)> change; // the other device's
        QString title;                          // stored and shown at the end
        bool told;                              // both changed the body: the other version is kept aside
    };
    const std::vector<Case> cases = {
        {"the title changed elsewhere", [&](ZorvNote &n) { n.title = renamed; }, renamed, false},
        {"the body changed elsewhere",
         [](ZorvNote &n) { n.noteContent = paragraphsJson({QStringLiteral("first"), QStringLiteral("别处的一行")}); },
         QStringLiteral("原标题"), true},
    };
    // The space's merger is set up first, as it is once a sync has run: its set-up would let the
    // save finish before the merge starts.
    const ZorvNote other = storedNote(QStringLiteral("另一条"), paragraphsJson({QStringLiteral("x")}));
    mergePeer(other.uuid, [](ZorvNote &n) { n.title = QStringLiteral("另一条改了"); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        const ZorvNote note = storedNote(QStringLiteral("原标题"), paragraphsJson({QStringLiteral("first")}));
        ZorvRichContentController *controller = open(std::make_shared<ZorvNoteProvider>(note, std::nullopt, spaceId));
        const std::shared_ptr<NoteItemProvider> provider = controller->sharedNoteProvider();
        typeAtEnd(controller, QStringLiteral(" 先打的"));
        clock.advance(800);
        ASSERT_TRUE(test::waitUntil([&] { return provider->isCache; }));
        const QList<Json> peer{peerRow(note.uuid, c.change)};
        // The save asks for the stored row first; the merge, started in the same turn, waits for
        // that read and then commits before the save's write.
        bool saved = false;
        bool merged = false;
        QCoro::Task<> saving = test::spawnTask([&]() -> QCoro::Task<> {
            co_await controller->saveNote();
            saved = true;
        });
        QCoro::Task<> merging = test::spawnTask([&]() -> QCoro::Task<> {
            co_await notes().mergeRows(peer);
            merged = true;
        });
        ASSERT_TRUE(test::waitUntil([&] { return saved && merged; })) << "saved " << saved << ", merged " << merged;
        test::run(std::move(saving));
        test::run(std::move(merging));
        settle();
        typeAtEnd(controller, QStringLiteral(" 后打的"));
        test::run(controller->saveNote());
        settle();

        const ZorvNote row = *rowOf(note.uuid);
        EXPECT_EQ(row.title, c.title);
        for (const QString &typed : {QStringLiteral(" 先打的"), QStringLiteral(" 后打的")}) {
            EXPECT_TRUE(row.textContent.value_or(QString()).contains(typed)) << row.textContent.value_or(QString()).toStdString();
            EXPECT_TRUE(shown(controller).contains(typed)) << shown(controller).toStdString();
        }
        EXPECT_TRUE(test::waitUntil([&] { return controller->noteTitle() == c.title; }))
            << controller->noteTitle().toStdString();
        EXPECT_EQ(notices.contains(kKeptAside), c.told) << notices.join(u'|').toStdString();
        if (c.told) {
            EXPECT_TRUE(historyContents(note.uuid).join(u'\n').contains(QStringLiteral("别处的一行")));
        }
    }
}

// Another device's change of a page merged while the page's editor saves its typing: the merge
// commits after the save read the stored page and before it writes. The save wrote over the
// merged content as it had read it, so a title renamed elsewhere was gone (here and, the save's
// row going out as the newer one, on the other device too), a body changed on both was written
// over without the notice, and a page deleted elsewhere took the typing as if it were live. The
// save writes over the page as it is when it writes.
TEST_F(OpenEditorRuleTest, AMergeCommittedWhileThePageSavesIsKeptBesideTheTyping) {
    const QString keptAside = QStringLiteral("文档已在别处修改，另一版本已保存在历史版本中");
    const QString deletedNotice = QStringLiteral("文档已被删除，未保存的修改没有写入");
    const QString renamed = QStringLiteral("别处改的页名");
    struct Case {
        const char *name;
        bool rename;     // the other device renamed the page (its node and content rows)
        bool body;       // the other device added a line to the body
        bool remove;     // the other device deleted the page
    };
    const Case cases[] = {
        {"the title changed elsewhere", true, false, false},
        {"the body changed elsewhere", false, true, false},
        {"both changed elsewhere", true, true, false},
        {"the page deleted elsewhere", false, false, true},
    };
    auto later = [](std::optional<Moment> t) { return t->addMicroseconds(5'000'000); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        ZorvDocNode node;
        node.title = QStringLiteral("原页名");
        node.docRepoId = QStringLiteral("repo");
        node.docGroupId = QStringLiteral("group");
        node.docNodeType = QStringLiteral("richtext");
        test::run(docs().createDocNode(node));
        ZorvDocNodeContent first;
        first.docNodeId = node.uuid;
        first.title = node.title;
        first.docNodeContent = paragraphsJson({QStringLiteral("first")});
        first.textContent = QStringLiteral("first");
        ASSERT_EQ(test::run(docs().updateDocNodeContent(first)).code, 200);
        ZorvRichContentController *controller =
            open(std::make_shared<ZorvDocNoteProvider>(*test::run(docs().queryNode(node.uuid)), spaceId));
        const std::shared_ptr<NoteItemProvider> provider = controller->sharedNoteProvider();
        ASSERT_TRUE(test::waitUntil([&] { return shown(controller).contains(QStringLiteral("first")); }));
        typeAtEnd(controller, QStringLiteral(" 先打的"));
        clock.advance(800);
        ASSERT_TRUE(test::waitUntil([&] { return provider->isCache; }));

        // The other device's rows, as it sends them: its node and content with later times.
        ZorvDocNode peerNode = *test::run(docs().queryNode(node.uuid));
        ZorvDocNodeContent peerContent = *test::run(docs().queryNodeContent(node.uuid));
        peerNode.updateTime = later(peerNode.updateTime);
        peerContent.updateTime = later(peerContent.updateTime);
        if (c.rename)
            peerNode.title = peerContent.title = renamed;
        if (c.body) {
            peerContent.docNodeContent = paragraphsJson({QStringLiteral("first"), QStringLiteral("别处的一行")});
            peerContent.textContent = QStringLiteral("first\n别处的一行");
        }
        if (c.remove) {
            peerNode.deleted = peerContent.deleted = true;
            peerNode.deleteTime = peerContent.deleteTime = peerNode.updateTime;
        }
        // The merge commits once the save has read the page, before its write.
        int gateCalls = 0;
        DocServiceImpl::setContentWriteGateForTests([&](QString page) -> QCoro::Task<> {
            if (page != node.uuid || ++gateCalls > 1)
                co_return;
            const QList<Json> nodeRows{peerNode.toJson()};
            const QList<Json> contentRows{peerContent.toJson()};
            co_await docs().mergeRows(ZorvkeepDataType::docNode, nodeRows);
            co_await docs().mergeRows(ZorvkeepDataType::docNodeContent, contentRows);
        });
        const auto ungate = qScopeGuard([] { DocServiceImpl::setContentWriteGateForTests({}); });
        const qsizetype sentBefore = sentRows(QStringLiteral("docNodeContent"), node.uuid).size();
        test::run(controller->saveNote());
        settle();
        EXPECT_GE(gateCalls, 1);
        DocServiceImpl::setContentWriteGateForTests({});

        if (c.remove) {
            // It stays deleted: nothing is written or sent, and the user is told.
            EXPECT_FALSE(test::run(docs().queryNode(node.uuid)));
            EXPECT_FALSE(test::run(docs().queryNodeContent(node.uuid)));
            EXPECT_TRUE(sentRows(QStringLiteral("docNodeContent"), node.uuid).mid(sentBefore).isEmpty());
            EXPECT_TRUE(notices.contains(deletedNotice)) << notices.join(u'|').toStdString();
            EXPECT_FALSE(provider->isCache);
            continue;
        }
        typeAtEnd(controller, QStringLiteral(" 后打的"));
        clock.advance(800);
        ASSERT_TRUE(test::waitUntil([&] { return provider->isCache; }));
        test::run(controller->saveNote());
        settle();

        const QString title = c.rename ? renamed : QStringLiteral("原页名");
        const ZorvDocNodeContent row = *test::run(docs().queryNodeContent(node.uuid));
        EXPECT_EQ(row.title, title);
        const QString text = row.textContent.value_or(QString());
        for (const QString &typed : {QStringLiteral(" 先打的"), QStringLiteral(" 后打的")}) {
            EXPECT_TRUE(text.contains(typed)) << text.toStdString();
            EXPECT_TRUE(shown(controller).contains(typed)) << shown(controller).toStdString();
        }
        EXPECT_EQ(text.contains(QStringLiteral("别处的一行")), false) << "both changed the body: the editor's is kept";
        EXPECT_TRUE(test::waitUntil([&] { return controller->noteTitle() == title; }))
            << controller->noteTitle().toStdString();
        EXPECT_EQ(notices.contains(keptAside), c.body) << notices.join(u'|').toStdString();
        if (c.body) {
            bool otherKept = false;
            for (const QString &kept :
                 column(QStringLiteral("SELECT textContent FROM zorv_doc_node_content_record WHERE docNodeId = ?"), node.uuid))
                otherKept |= kept.contains(QStringLiteral("别处的一行"));
            EXPECT_TRUE(otherKept);
        }
        // What goes out last is what is stored: the other device ends with the same page.
        const QList<Json> out = sentRows(QStringLiteral("docNodeContent"), node.uuid);
        ASSERT_FALSE(out.isEmpty());
        EXPECT_EQ(out.last().value("title", std::string()), title.toStdString());
        EXPECT_TRUE(cacheIsCleared(ZorvDocNoteProvider::cacheKey(node.uuid)));
    }
}

// Restoring a version first saves what the open editor holds: the typing stays in the history.
TEST_F(OpenEditorRuleTest, ARestoreKeepsTheTypingOnScreenInTheHistory) {
    const ZorvNote note = storedNote(QStringLiteral("v1"), paragraphsJson({QStringLiteral("version one")}));
    ZorvNote second = *rowOf(note.uuid);
    second.title = QStringLiteral("v2");
    ASSERT_EQ(test::run(notes().updateNote(second)).code, 200);
    ZorvRichContentController *controller = open(std::make_shared<ZorvNoteProvider>(*rowOf(note.uuid), std::nullopt, spaceId));
    typeAtEnd(controller, QStringLiteral(" unsaved words"));
    clock.advance(100); // typed, not yet in the cache

    DesktopNoteHistoryController history(*rowOf(note.uuid), note.uuid, spaceId);
    test::run(history.loadHistory());
    ASSERT_TRUE(test::waitUntil([&] { return history.hasLoaded() && !history.isLoading() && !history.isDetailLoading(); }));
    const ZorvNoteRecord oldest = history.historyList().last();
    history.selectRecord(oldest);
    ASSERT_TRUE(test::run(history.restoreSelectedRecord()));
    settle();

    EXPECT_EQ(rowOf(note.uuid)->title, QStringLiteral("v1"));
    bool kept = false;
    for (const ZorvNoteRecord &listed : test::run(notes().queryNoteRecords(note.uuid)))
        kept |= listed.textContent.value_or(QString()).contains(QStringLiteral("unsaved words"));
    EXPECT_TRUE(kept);
}

// A page's other version, kept when its editor's save met another writer's change, is reached
// in the page's "历史版本": the dialog lists the page's own versions, previews them and restores
// one. An open editor of the page follows the restore, and what it had typed and not yet saved
// stays in the history.
TEST_F(OpenEditorRuleTest, APagesHistoryListsAndRestoresItsOwnVersions) {
    // The note views' slots are the process's: put back as they were, since what filled them once
    // in the process (the note actions' installer) does not fill them again.
    const NoteViewSlots keptNoteViewSlots = NoteViewSlots::instance();
    const auto putBackNoteViewSlots = qScopeGuard([&] { NoteViewSlots::instance() = keptNoteViewSlots; });
    installDesktopNoteHistoryDialog();
    test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId)); // the page's space is the one shown
    ZorvDocNode node;
    node.title = QStringLiteral("页面");
    node.docRepoId = QStringLiteral("repo");
    node.docGroupId = QStringLiteral("group");
    node.docNodeType = QStringLiteral("richtext");
    test::run(docs().createDocNode(node));
    auto storeBody = [&](const QString &text) {
        ZorvDocNodeContent content = test::run(docs().queryNodeContent(node.uuid)).value_or(ZorvDocNodeContent{});
        content.docNodeId = node.uuid;
        content.docNodeContent = paragraphsJson({text});
        content.textContent = text;
        EXPECT_EQ(test::run(docs().updateDocNodeContent(content)).code, 200);
    };
    storeBody(QStringLiteral("第一版"));
    storeBody(QStringLiteral("第二版"));
    // An editor's save meets another device's body: the other version is kept aside.
    auto first = std::make_shared<ZorvDocNoteProvider>(node, spaceId);
    test::run(first->fetchContent());
    first->content->docNodeContent = paragraphsJson({QStringLiteral("我的版本")});
    first->content->textContent = QStringLiteral("我的版本");
    test::run(first->saveCache());
    ZorvDocNodeContent peer = *test::run(docs().queryNodeContent(node.uuid));
    peer.docNodeContent = paragraphsJson({QStringLiteral("别处的版本 😀")});
    peer.textContent = QStringLiteral("别处的版本 😀");
    peer.updateTime = peer.updateTime->addMicroseconds(5'000'000);
    test::run(docs().mergeRows(ZorvkeepDataType::docNodeContent, {peer.toJson()}));
    test::run(first->saveNote());
    ASSERT_TRUE(notices.contains(QStringLiteral("文档已在别处修改，另一版本已保存在历史版本中")));
    first.reset();

    // The page open in its editor, with typing not yet saved.
    QWidget window;
    window.resize(1200, 800);
    auto *controller = new ZorvRichContentController(std::make_shared<ZorvDocNoteProvider>(*test::run(docs().queryNode(node.uuid)), spaceId));
    auto *view = new ZorvRichContentView(controller, &window);
    controller->setParent(view);
    view->resize(1200, 800);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return shown(controller).contains(QStringLiteral("我的版本")); }));
    typeAtEnd(controller, QStringLiteral(" 没存的字"));
    clock.advance(100); // typed, not yet in the cache

    const QList<NoteMenuEntry> entries = view->menuEntries();
    ASSERT_EQ(entries[1].label, QStringLiteral("历史版本"));
    entries[1].action();
    DesktopNoteHistoryDialog *dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        test::pump(std::chrono::milliseconds(5));
        dialog = kit_test::shownInPopups<DesktopNoteHistoryDialog>(window);
        return dialog && dialog->historyController()->hasLoaded() && !dialog->historyController()->isDetailLoading();
    }));
    DesktopNoteHistoryController *history = dialog->historyController();
    EXPECT_FALSE(history->errorMessage()) << history->errorMessage().value_or(QString()).toStdString();
    // The second save, the other device's version and the editor's save, newest first.
    QStringList texts;
    for (const ZorvNoteRecord &r : history->historyList()) {
        texts << r.textContent.value_or(QString());
        EXPECT_EQ(r.title, QStringLiteral("页面"));
        EXPECT_EQ(r.noteId, node.uuid);
    }
    ASSERT_EQ(texts, (QStringList{QStringLiteral("我的版本"), QStringLiteral("别处的版本 😀"), QStringLiteral("第二版")}));
    const ZorvNoteRecord other = history->historyList()[1];
    history->selectRecord(other);
    ASSERT_TRUE(test::waitUntil([&] {
        test::pump(std::chrono::milliseconds(5));
        return history->loadedDetailUuid() == other.uuid;
    }));
    // The preview has the whole version.
    EXPECT_EQ(history->selectedRecord()->noteContent, paragraphsJson({QStringLiteral("别处的版本 😀")}));
    ASSERT_TRUE(dialog->restoreButton()->isEnabled());
    QPointer<DesktopNoteHistoryDialog> open(dialog);
    dialog->restoreButton()->click();
    ASSERT_TRUE(test::waitUntil([&] {
        test::pump(std::chrono::milliseconds(5));
        return !open || !open->isVisible();
    }, std::chrono::seconds(20)));

    const ZorvDocNodeContent restored = *test::run(docs().queryNodeContent(node.uuid));
    EXPECT_EQ(restored.textContent, QStringLiteral("别处的版本 😀"));
    EXPECT_EQ(restored.docNodeContent, paragraphsJson({QStringLiteral("别处的版本 😀")}));
    // The open editor shows the restored version; its typing was saved first and stays listed.
    ASSERT_TRUE(test::waitUntil([&] { return shown(controller).contains(QStringLiteral("别处的版本")); }))
        << shown(controller).toStdString();
    EXPECT_FALSE(shown(controller).contains(QStringLiteral("没存的字")));
    bool typingKept = false;
    for (const QString &text :
         column(QStringLiteral("SELECT textContent FROM zorv_doc_node_content_record WHERE docNodeId = ?"), node.uuid))
        typingKept |= text.contains(QStringLiteral("没存的字"));
    EXPECT_TRUE(typingKept);
    // Its closing save leaves the restore in place.
    test::run(controller->saveNote());
    settle();
    EXPECT_EQ(test::run(docs().queryNodeContent(node.uuid))->textContent, QStringLiteral("别处的版本 😀"));
    delete view;
}

// Versions of a page kept in one millisecond (another writer's version set aside, then the
// editor's save) are listed in the order they were written, the later first, whatever their uuids.
// A saved version of a page restored while another device's rename of the page is merged: the
// restore read the stored content, put the version's body in it and wrote it whole, so a rename
// the merge committed between the read and the write was written over, here and, the restored
// row going out as the newer one, on the other device too. The restore writes over the page as
// it is when it writes.
TEST_F(OpenEditorRuleTest, ARestoreKeepsARenameMergedWhileItRuns) {
    const QString renamed = QStringLiteral("别处改的页名");
    ZorvDocNode node;
    node.title = QStringLiteral("原页名");
    node.docRepoId = QStringLiteral("repo");
    node.docGroupId = QStringLiteral("group");
    node.docNodeType = QStringLiteral("richtext");
    test::run(docs().createDocNode(node));
    for (const QString &text : {QStringLiteral("first"), QStringLiteral("v-one"), QStringLiteral("v-two")}) {
        ZorvDocNodeContent content = test::run(docs().queryNodeContent(node.uuid)).value_or(ZorvDocNodeContent{});
        content.docNodeId = node.uuid;
        content.title = node.title;
        content.docNodeContent = paragraphsJson({text});
        content.textContent = text;
        ASSERT_EQ(test::run(docs().updateDocNodeContent(content)).code, 200);
    }
    std::optional<QString> versionOne;
    for (const ZorvDocNodeContentRecord &r : test::run(docs().queryDocNodeContentRecords(node.uuid)))
        if (r.textContent == QStringLiteral("v-one"))
            versionOne = r.uuid;
    ASSERT_TRUE(versionOne);

    ZorvDocNode peerNode = *test::run(docs().queryNode(node.uuid));
    ZorvDocNodeContent peerContent = *test::run(docs().queryNodeContent(node.uuid));
    peerNode.title = peerContent.title = renamed;
    peerNode.updateTime = peerNode.updateTime->addMicroseconds(5'000'000);
    peerContent.updateTime = peerContent.updateTime->addMicroseconds(5'000'000);
    // The merge commits once the restore has read the page, before its write.
    int gateCalls = 0;
    DocServiceImpl::setContentWriteGateForTests([&](QString page) -> QCoro::Task<> {
        if (page != node.uuid || ++gateCalls > 1)
            co_return;
        const QList<Json> nodeRows{peerNode.toJson()};
        const QList<Json> contentRows{peerContent.toJson()};
        co_await docs().mergeRows(ZorvkeepDataType::docNode, nodeRows);
        co_await docs().mergeRows(ZorvkeepDataType::docNodeContent, contentRows);
    });
    const auto ungate = qScopeGuard([] { DocServiceImpl::setContentWriteGateForTests({}); });
    const std::optional<ZorvDocNodeContent> restored =
        test::run(docs().restoreDocNodeContentVersion(*versionOne, node.uuid));
    DocServiceImpl::setContentWriteGateForTests({});
    settle();
    EXPECT_GE(gateCalls, 1);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->title, renamed);
    const ZorvDocNodeContent row = *test::run(docs().queryNodeContent(node.uuid));
    EXPECT_EQ(row.textContent, QStringLiteral("v-one"));
    EXPECT_EQ(row.title, renamed);
    EXPECT_EQ(test::run(docs().queryNode(node.uuid))->title, renamed);
    // What goes out last is what is stored: the other device ends with the same page.
    const QList<Json> out = sentRows(QStringLiteral("docNodeContent"), node.uuid);
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out.last().value("title", std::string()), renamed.toStdString());
    EXPECT_EQ(out.last().value("textContent", std::string()), "v-one");
}

TEST_F(OpenEditorRuleTest, APagesVersionsKeptInOneMillisecondListTheLaterFirst) {
    ZorvDocNode node;
    node.title = QStringLiteral("页面");
    node.docRepoId = QStringLiteral("repo");
    node.docGroupId = QStringLiteral("group");
    node.docNodeType = QStringLiteral("richtext");
    test::run(docs().createDocNode(node));
    auto db = test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(spaceId))));
    const long long at = Moment::now().millisecondsSinceEpoch();
    // The later version's uuid sorts before the earlier one's.
    const QList<std::pair<QString, QString>> kept{
        {QStringLiteral("ffffffff-0000-4000-8000-000000000001"), QStringLiteral("先存的版本")},
        {QStringLiteral("00000000-0000-4000-8000-000000000002"), QStringLiteral("后存的版本 😀")}};
    for (const auto &[uuid, text] : kept)
        test::run(db->execute(QStringLiteral("INSERT INTO zorv_doc_node_content_record (uuid, userId, docNodeId, "
                                             "docNodeContent, textContent, deleted, createTime, updateTime) "
                                             "VALUES (?, 0, ?, ?, ?, 0, ?, ?)"),
                              sqlArgs(uuid, node.uuid, paragraphsJson({text}), text, at, at)));
    DesktopNoteHistoryController history(std::nullopt, node.uuid, docPageHistorySource(spaceId));
    test::run(history.loadHistory());
    ASSERT_TRUE(test::waitUntil([&] { return history.hasLoaded() && !history.isLoading(); }));
    QStringList texts;
    for (const ZorvNoteRecord &r : history.historyList())
        texts << r.textContent.value_or(QString());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("后存的版本 😀"), QStringLiteral("先存的版本")}));
}

// A document page: its save clears only the cache it wrote (typing cached while the save
// runs is saved next), and a page deleted while open, alone or with its group, stays deleted.
TEST_F(OpenEditorRuleTest, APageSaveKeepsNewerTypingAndADeletedPageStaysDeleted) {
    ZorvDocGroup group;
    group.title = QStringLiteral("组");
    group.docRepoId = QStringLiteral("repo");
    test::run(docs().createDocGroup(group));
    auto makePage = [&](const QString &title) {
        ZorvDocNode node;
        node.title = title;
        node.docRepoId = QStringLiteral("repo");
        node.docGroupId = group.uuid;
        node.docNodeType = QStringLiteral("richtext");
        test::run(docs().createDocNode(node));
        ZorvDocNodeContent content;
        content.docNodeId = node.uuid;
        content.docGroupId = group.uuid;
        content.docRepoId = QStringLiteral("repo");
        content.docNodeContent = QStringLiteral("stored");
        EXPECT_EQ(test::run(docs().updateDocNodeContent(content)).code, 200);
        return node;
    };
    auto openPage = [&](const ZorvDocNode &node) {
        auto provider = std::make_shared<ZorvDocNoteProvider>(node, spaceId);
        test::run(provider->fetchContent());
        return provider;
    };
    auto storedContent = [&](const QString &uuid) {
        return test::run(docs().queryNodeContent(uuid))->docNodeContent.value_or(QString());
    };

    const ZorvDocNode page = makePage(QStringLiteral("页"));
    auto provider = openPage(page);
    provider->content->docNodeContent = QStringLiteral("first");
    test::run(provider->saveCache());
    auto save = provider->saveNote(); // under way while the editor caches newer typing
    provider->content->docNodeContent = QStringLiteral("newer");
    test::run(provider->saveCache());
    test::run(std::move(save));
    EXPECT_EQ(storedContent(page.uuid), QStringLiteral("first"));
    EXPECT_TRUE(provider->isCache);
    EXPECT_EQ(test::run(provider->readCache())->docNodeContent, QStringLiteral("newer"));
    test::run(provider->saveNote()); // the closing save
    EXPECT_EQ(storedContent(page.uuid), QStringLiteral("newer"));
    EXPECT_FALSE(provider->isCache);
    EXPECT_TRUE(cacheIsCleared(ZorvDocNoteProvider::cacheKey(page.uuid)));

    struct Case {
        const char *name;
        std::function<void(const ZorvDocNode &)> remove;
    };
    const std::vector<Case> deletions = {
        {"the page", [&](const ZorvDocNode &node) { test::run(docs().deleteDocNode(node)); }},
        {"its group", [&](const ZorvDocNode &) { test::run(docs().deleteDocGroup(*test::run(docs().queryDocGroup(group.uuid)))); }},
    };
    for (const Case &c : deletions) {
        SCOPED_TRACE(c.name);
        const ZorvDocNode doomed = makePage(QStringLiteral("将删"));
        auto open = openPage(doomed);
        open->content->docNodeContent = QStringLiteral("typed after");
        test::run(open->saveCache());
        c.remove(doomed);
        const qsizetype sentBefore = sentRows(QStringLiteral("docNodeContent"), doomed.uuid).size();
        test::run(open->saveNote());
        settle();
        EXPECT_TRUE(sentRows(QStringLiteral("docNodeContent"), doomed.uuid).mid(sentBefore).isEmpty());
        EXPECT_EQ(column(QStringLiteral("SELECT docNodeContent FROM zorv_doc_node_content WHERE docNodeId = ?"), doomed.uuid),
                  QStringList{QStringLiteral("stored")});
        EXPECT_FALSE(test::run(docs().queryNode(doomed.uuid)));
        EXPECT_FALSE(open->isCache);
    }
}

// A cache the disk has no room for is told as a full disk, not in the store's words.
TEST_F(OpenEditorRuleTest, ACacheOnAFullDiskSaysTheDiskIsFull) {
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    const ZorvNote note = storedNote(QStringLiteral("t"), QStringLiteral("base"));
    auto provider = openedProvider(note.uuid);
    // The box's temporary file is the device that is always full.
    const QString tmp = QDir(configDir.path()).filePath(QStringLiteral("config.box.tmp"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), tmp));
    typeIntoCache(*provider, QStringLiteral("typed on a full disk"));
    ASSERT_TRUE(test::waitUntil([&] { return !notices.isEmpty(); })) << "no notice";
    EXPECT_EQ(notices.first(), QStringLiteral("自动保存失败：磁盘空间不足"));
    QFile::remove(tmp);
}

// The autosave's cache that cannot reach the disk is told to the user, once, while the
// typing stays in memory for the store's next write.
TEST_F(OpenEditorRuleTest, ACacheThatCannotBeWrittenIsToldToTheUser) {
    const ZorvNote note = storedNote(QStringLiteral("t"), QStringLiteral("base"));
    auto provider = openedProvider(note.uuid);
    // The box's temporary file cannot be made: a folder is in its place.
    const QString blocker = QDir(configDir.path()).filePath(QStringLiteral("config.box.tmp"));
    ASSERT_TRUE(QDir().mkpath(blocker));
    typeIntoCache(*provider, QStringLiteral("typed on a full disk"));
    typeIntoCache(*provider, QStringLiteral("more typing"));
    ASSERT_TRUE(test::waitUntil([&] { return !notices.isEmpty(); })) << "no notice";
    settle();
    EXPECT_EQ(notices.size(), 1) << notices.join(u'|').toStdString();
    EXPECT_TRUE(notices.first().startsWith(QStringLiteral("自动保存失败："))) << notices.first().toStdString();
    EXPECT_EQ(test::run(provider->readCache())->noteContent, QStringLiteral("more typing"));

    // Once the disk takes writes again, a later failure is told again.
    ASSERT_TRUE(QDir(blocker).removeRecursively());
    typeIntoCache(*provider, QStringLiteral("written"));
    test::run(configService().flush());
    settle();
    ASSERT_TRUE(QDir().mkpath(blocker));
    typeIntoCache(*provider, QStringLiteral("failing again"));
    ASSERT_TRUE(test::waitUntil([&] { return notices.size() == 2; }));
    ASSERT_TRUE(QDir(blocker).removeRecursively());
}

// A run of failures ends with any write of the store that reaches the disk, not only a cache's:
// after a setting was written, the cache's next failure is told again.
TEST_F(OpenEditorRuleTest, ACacheFailingAgainAfterASettingWasWrittenIsToldAgain) {
    const ZorvNote note = storedNote(QStringLiteral("t"), QStringLiteral("base"));
    auto provider = openedProvider(note.uuid);
    const QString blocker = QDir(configDir.path()).filePath(QStringLiteral("config.box.tmp"));
    auto unblock = qScopeGuard([&] { QDir(blocker).removeRecursively(); });
    ASSERT_TRUE(QDir().mkpath(blocker));
    typeIntoCache(*provider, QStringLiteral("typed while failing"));
    ASSERT_TRUE(test::waitUntil([&] { return !notices.isEmpty(); })) << "no notice";

    ASSERT_TRUE(QDir(blocker).removeRecursively());
    configService().writeConfig(QStringLiteral("openEditorRuleTest.otherSetting"), true);
    test::run(configService().flush());
    settle();
    EXPECT_EQ(notices.size(), 1) << notices.join(u'|').toStdString();

    ASSERT_TRUE(QDir().mkpath(blocker));
    typeIntoCache(*provider, QStringLiteral("failing again"));
    EXPECT_TRUE(test::waitUntil([&] { return notices.size() == 2; })) << notices.join(u'|').toStdString();
}
