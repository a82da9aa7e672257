// Construction defaults, the writing and reading rules and the helpers of the records.
#include "record_filler.h"

#include "zorvline_client/note_kind.h"
#include "zorvline_client/tags_text.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zorv;
using zorv::test::keysOf;

namespace {

bool isVersion4(const QString &uuid) {
    return normalizedUuidText(uuid) == uuid && uuid.at(14) == u'4';
}

} // namespace

TEST(RecordRules, BuiltRecordsWriteOnlyTheirNonNullableKeys) {
    const QStringList counters = QStringLiteral(
        "linkCount noteCount docCount docNodeCount taskCount taskNodeCount fileCount urlCount").split(u' ');
    EXPECT_EQ(keysOf(ZorvTask().toJson()), QStringList({"uuid", "isCompleted", "deleted"}));
    EXPECT_EQ(keysOf(ZorvNote().toJson()), QStringList({"uuid", "top", "favorite", "deleted"}));
    EXPECT_EQ(keysOf(ZorvUserInfo().toJson()), QStringList({"uuid", "deleted"}));
    EXPECT_EQ(keysOf(ZorvTaskNode().toJson()), QStringList({"uuid", "deleted"}));
    EXPECT_EQ(keysOf(ZorvDocGroup().toJson()), QStringList({"uuid", "deleted"}));
    EXPECT_EQ(keysOf(ZorvDocNode().toJson()), QStringList({"uuid", "top", "favorite", "deleted"}));
    EXPECT_EQ(keysOf(ZorvDocNodeContentRecord().toJson()), QStringList({"uuid", "top", "favorite", "deleted"}));
    EXPECT_EQ(keysOf(ZorvLinkSet().toJson()), QStringList({"uuid", "top", "favorite"}) + counters + QStringList{"deleted"});

    const ZorvTaskNodeLink link{.taskNodeId = QStringLiteral("step"), .title = QStringLiteral("Docs"),
                                .link = QStringLiteral("https://example.org")};
    EXPECT_EQ(keysOf(link.toJson()), QStringList({"uuid", "taskNodeId", "title", "link", "deleted"}));

    ZorvLink collectionLink{.linkSetId = QStringLiteral("set"), .targetUuid = QStringLiteral("target"),
                            .type = QString::fromUtf16(LinkType::note), .title = QStringLiteral("A note")};
    EXPECT_EQ(keysOf(collectionLink.toJson()), QStringList({"uuid", "linkSetId", "targetUuid", "type", "title", "deleted"}));

    const Json task = ZorvTask().toJson();
    EXPECT_EQ(task["isCompleted"], false);
    EXPECT_EQ(task["deleted"], false);
    EXPECT_EQ(ZorvLinkSet().toJson()["urlCount"], 0);
}

TEST(RecordRules, BuiltRecordsGetFreshVersion4Uuids) {
    const ZorvNote a, b;
    EXPECT_TRUE(isVersion4(a.uuid)) << a.uuid.toStdString();
    EXPECT_NE(a.uuid, b.uuid);
    const ZorvNote given{.uuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")};
    EXPECT_EQ(given.uuid, QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    // A copy keeps the uuid; a changed copy changes only what is assigned.
    ZorvTask done{.isCompleted = true, .completeDate = Moment::nowUtc()};
    ZorvTask copy = done;
    copy.completeDate.reset();
    EXPECT_EQ(copy.uuid, done.uuid);
    EXPECT_TRUE(copy.isCompleted);
    EXPECT_FALSE(copy.completeDate);
    EXPECT_TRUE(done.completeDate);
}

TEST(RecordRules, ZeroIdsAreWrittenAndUuidsLowerCased) {
    ZorvNote note{.id = 0, .uuid = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"), .userId = 0};
    const Json json = note.toJson();
    EXPECT_EQ(json["id"], 0);
    EXPECT_EQ(json["userId"], 0);
    EXPECT_EQ(json["uuid"], "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(ZorvNote::fromJson(Json{{"uuid", "0F8FAD5B-D9CB-469F-A165-70867728950E"},
                                      {"top", false}, {"favorite", false}, {"deleted", false}})
                  .uuid,
              QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
}

namespace {

struct ReadCase {
    const char *name;
    std::function<void(const Json &)> read; // throws on failure
    Json base;                              // a readable object
    std::function<void(Json &)> change;
    bool fails;
    const char *messagePart = nullptr;
};

template <class R>
std::function<void(const Json &)> reader() {
    return [](const Json &j) { (void)R::fromJson(j); };
}

template <class R>
Json filled() {
    return test::filledRecord<R>().toJson();
}

void erase(Json &j, const char *key) { j.erase(key); }

} // namespace

TEST(RecordRules, ReadingIsStrictExceptForNamedDefaults) {
    const std::vector<ReadCase> cases = {
        {"note without top", reader<ZorvNote>(), filled<ZorvNote>(), [](Json &j) { erase(j, "top"); }, true, "ZorvNote.top: missing"},
        {"note with null deleted", reader<ZorvNote>(), filled<ZorvNote>(), [](Json &j) { j["deleted"] = nullptr; }, true, "ZorvNote.deleted: null"},
        {"note without uuid", reader<ZorvNote>(), filled<ZorvNote>(), [](Json &j) { erase(j, "uuid"); }, true, "ZorvNote.uuid"},
        {"note with bad uuid", reader<ZorvNote>(), filled<ZorvNote>(), [](Json &j) { j["uuid"] = "not-a-uuid"; }, true, "not a uuid"},
        {"note with number title", reader<ZorvNote>(), filled<ZorvNote>(), [](Json &j) { j["title"] = 5; }, true, "ZorvNote.title: expected text, got integer"},
        {"note with text id", reader<ZorvNote>(), filled<ZorvNote>(), [](Json &j) { j["id"] = "7"; }, true, "expected integer"},
        {"note with fractional id", reader<ZorvNote>(), filled<ZorvNote>(), [](Json &j) { j["id"] = 1.5; }, true, "got double"},
        {"note with string boolean", reader<ZorvNote>(), filled<ZorvNote>(), [](Json &j) { j["top"] = "true"; }, true, "expected boolean"},
        {"note with bad moment", reader<ZorvNote>(), filled<ZorvNote>(), [](Json &j) { j["createTime"] = "yesterday"; }, true, "not a moment"},
        {"note with null title", reader<ZorvNote>(), filled<ZorvNote>(), [](Json &j) { j["title"] = nullptr; }, false},
        {"note with unknown key", reader<ZorvNote>(), filled<ZorvNote>(), [](Json &j) { j["extra"] = 1; }, false},
        {"note that is an array", reader<ZorvNote>(), Json::array(), [](Json &) {}, true, "expected object"},
        {"task with null isCompleted", reader<ZorvTask>(), filled<ZorvTask>(), [](Json &j) { j["isCompleted"] = nullptr; }, false},
        {"task without deleted", reader<ZorvTask>(), filled<ZorvTask>(), [](Json &j) { erase(j, "deleted"); }, true},
        {"task version without isCompleted", reader<ZorvTaskRecord>(), filled<ZorvTaskRecord>(), [](Json &j) { erase(j, "isCompleted"); }, false},
        {"task version without deleted", reader<ZorvTaskRecord>(), filled<ZorvTaskRecord>(), [](Json &j) { erase(j, "deleted"); }, true},
        {"task tag without taskId", reader<ZorvTaskTag>(), filled<ZorvTaskTag>(), [](Json &j) { erase(j, "taskId"); }, true},
        {"task tag with taskId x", reader<ZorvTaskTag>(), filled<ZorvTaskTag>(), [](Json &j) { j["taskId"] = "x"; }, true},
        {"share without readCount", reader<ZorvNoteShare>(), filled<ZorvNoteShare>(), [](Json &j) { erase(j, "readCount"); }, true},
        {"step with any puuid text", reader<ZorvTaskNode>(), filled<ZorvTaskNode>(), [](Json &j) { j["puuid"] = "not a uuid"; }, false},
        {"step version with taskNodeId x", reader<ZorvTaskNodeMergeRecord>(), filled<ZorvTaskNodeMergeRecord>(), [](Json &j) { j["taskNodeId"] = "x"; }, true},
        {"event with null step", reader<ZorvTaskNodeRecord>(), filled<ZorvTaskNodeRecord>(), [](Json &j) { j["taskNode"] = nullptr; }, false},
        {"event with text step", reader<ZorvTaskNodeRecord>(), filled<ZorvTaskNodeRecord>(), [](Json &j) { j["taskNode"] = "x"; }, true},
        {"event whose step lacks deleted", reader<ZorvTaskNodeRecord>(), filled<ZorvTaskNodeRecord>(), [](Json &j) { j["taskNode"].erase("deleted"); }, true, "ZorvTaskNode.deleted"},
        {"issue with number answer", reader<ZorvTaskNodeIssue>(), filled<ZorvTaskNodeIssue>(), [](Json &j) { j["answer"] = 5; }, true},
        {"issue without answer", reader<ZorvTaskNodeIssue>(), filled<ZorvTaskNodeIssue>(), [](Json &j) { erase(j, "answer"); }, false},
        {"issue version with bad link", reader<ZorvTaskNodeIssueRecord>(), filled<ZorvTaskNodeIssueRecord>(), [](Json &j) { j["taskNodeIssueId"] = "12345"; }, true},
        {"attachment with any fileId", reader<ZorvTaskNodeFile>(), filled<ZorvTaskNodeFile>(), [](Json &j) { j["fileId"] = "photo.png"; }, false},
        {"doc node with any puuid", reader<ZorvDocNode>(), filled<ZorvDocNode>(), [](Json &j) { j["puuid"] = "parent"; }, false},
        {"doc tag with bad docNodeId", reader<ZorvDocTag>(), filled<ZorvDocTag>(), [](Json &j) { j["docNodeId"] = "parent"; }, true},
        {"doc node version without docNodeId", reader<ZorvDocNodeRecord>(), filled<ZorvDocNodeRecord>(), [](Json &j) { erase(j, "docNodeId"); }, false},
        {"doc group version without docGroupId", reader<ZorvDocGroupRecord>(), filled<ZorvDocGroupRecord>(), [](Json &j) { erase(j, "docGroupId"); }, true},
        {"doc repository without favorite", reader<ZorvDocRepository>(), filled<ZorvDocRepository>(), [](Json &j) { erase(j, "favorite"); }, true},
        {"collection without urlCount", reader<ZorvLinkSet>(), filled<ZorvLinkSet>(), [](Json &j) { erase(j, "urlCount"); }, true},
        {"collection version without linkSetId", reader<ZorvLinkSetRecord>(), filled<ZorvLinkSetRecord>(), [](Json &j) { erase(j, "linkSetId"); }, true},
        {"link version with linkId x", reader<ZorvLinkRecord>(), filled<ZorvLinkRecord>(), [](Json &j) { j["linkId"] = "x"; }, true},
        {"file without deleted", reader<ZorvFile>(), filled<ZorvFile>(), [](Json &j) { erase(j, "deleted"); }, true},
        {"file without createdOn", reader<ZorvFile>(), filled<ZorvFile>(), [](Json &j) { erase(j, "createdOn"); }, true},
        {"file usage with any uuid text", reader<ZorvFileUsage>(), filled<ZorvFileUsage>(), [](Json &j) { j["uuid"] = "u-1"; }, false},
        {"response without code", reader<ZorvResponse>(), filled<ZorvResponse>(), [](Json &j) { erase(j, "code"); }, true},
        {"response with array data", reader<ZorvResponse>(), filled<ZorvResponse>(), [](Json &j) { j["data"] = Json::array(); }, true},
        {"page request with a text filter", reader<ZorvPageRequest>(), filled<ZorvPageRequest>(), [](Json &j) { j["globalFilters"] = Json::array({"x"}); }, true},
        {"unified query with text page", reader<UnifiedQueryRequest>(), Json::object(), [](Json &j) { j["page"] = "2"; }, true},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        Json json = c.base;
        c.change(json);
        if (!c.fails) {
            EXPECT_NO_THROW(c.read(json));
            continue;
        }
        try {
            c.read(json);
            ADD_FAILURE() << "read did not fail";
        } catch (const RecordTypeError &e) {
            if (c.messagePart) {
                EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
            }
        }
    }
}

TEST(RecordRules, NamedReadDefaultsHold) {
    Json task = ZorvTask().toJson();
    task["isCompleted"] = nullptr;
    EXPECT_FALSE(ZorvTask::fromJson(task).isCompleted);

    const UnifiedQueryRequest empty = UnifiedQueryRequest::fromJson(Json::object());
    EXPECT_EQ(empty.dataType, QString());
    EXPECT_EQ(empty.page, 1);
    EXPECT_EQ(empty.pageSize, 20);
    const UnifiedQueryRequest nulls =
        UnifiedQueryRequest::fromJson(Json{{"dataType", nullptr}, {"page", nullptr}, {"pageSize", 500}});
    EXPECT_EQ(nulls.page, 1);
    EXPECT_EQ(nulls.pageSize, 500);
    EXPECT_EQ(empty.toJson(), (Json{{"dataType", ""}, {"page", 1}, {"pageSize", 20}}));

    const ZorvTaskNodeRecord event = ZorvTaskNodeRecord::fromJson(Json{{"deleted", false}, {"uuid", newUuidText()}});
    EXPECT_FALSE(event.taskNode);
}

TEST(RecordRules, PlainRecordsWriteEveryKey) {
    const ZorvResponse ok{.code = 200};
    EXPECT_EQ(ok.toJson().dump(), R"({"code":200,"message":null,"error":null,"data":null})");
    EXPECT_EQ(ok.toString(), QStringLiteral("ZorvResponse{code: 200, message: null, error: null, data: null}"));
    const ZorvResponse failed{.code = 500, .message = QStringLiteral("笔记不存在"), .data = Json{{"n", 1}}};
    EXPECT_EQ(failed.toString(), QStringLiteral("ZorvResponse{code: 500, message: 笔记不存在, error: null, data: {\"n\":1}}"));
    EXPECT_FALSE(failed.isSuccess());

    ZorvPageRequest request{.page = 1, .orderType = QStringLiteral("DESC"),
                            .globalFilters = QList<ZorvPageFilter>{{.fn = QStringLiteral("name"), .ft = 1}}};
    EXPECT_EQ(request.toJson().dump(),
              R"({"page":1,"pageSize":null,"key":null,"orderKey":null,"orderType":"DESC",)"
              R"("globalFilters":[{"fn":"name","ft":1,"fvList":null}],"columnFilters":null})");
    EXPECT_TRUE(request.isDescending());
    EXPECT_TRUE(ZorvPageRequest::fromJson(request.toJson()) == request);
}

TEST(RecordRules, UserInfoToStringIsCompactJson) {
    const ZorvUserInfo info{.uuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"), .nickname = QStringLiteral("阿泽")};
    EXPECT_EQ(info.toString(), QStringLiteral(R"({"uuid":"0f8fad5b-d9cb-469f-a165-70867728950e","nickname":"阿泽","deleted":false})"));
}

TEST(RecordRules, UuidValidation) {
    EXPECT_TRUE(normalizedUuidText(u"00000000-0000-0000-0000-000000000000"));
    EXPECT_EQ(normalizedUuidText(u"0F8FAD5B-D9CB-469F-A165-70867728950E"), QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_FALSE(normalizedUuidText(u"0f8fad5bd9cb469fa16570867728950e"));
    EXPECT_FALSE(normalizedUuidText(u"0f8fad5b-d9cb-469f-a165-70867728950"));
    EXPECT_FALSE(normalizedUuidText(u"0f8fad5b-d9cb-469f-a165-70867728950g"));
    EXPECT_FALSE(normalizedUuidText(u"0f8fad5b-d9cb-069f-a165-70867728950e")); // no version
    EXPECT_FALSE(normalizedUuidText(u"0f8fad5b-d9cb-469f-c165-70867728950e")); // other variant
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(isVersion4(newUuidText()));
}

TEST(RecordRules, TagsTextSplitting) {
    const QString tags = QStringLiteral("a, b,,a");
    EXPECT_EQ(tagNamesForServices(tags), QStringList({"a", "b", "a"}));
    EXPECT_EQ(tagNamesForView(tags), QStringList({"a", "b"}));
    EXPECT_EQ(tagNamesForServices(QStringLiteral(R"(["a","b"])")), QStringList({"a", "b"}));
    EXPECT_EQ(tagNamesForView(QStringLiteral(R"(["a","b"])")), QStringList({R"(["a")", R"("b"])"}));
    EXPECT_TRUE(tagNamesForServices(std::nullopt).isEmpty());
    EXPECT_TRUE(tagNamesForView(QString()).isEmpty());
    EXPECT_EQ(joinTagNames({"工作", "b"}), QStringLiteral("工作,b"));
}

TEST(RecordRules, NoteKindCodes) {
    const std::vector<std::pair<std::optional<QString>, NoteKind>> notes = {
        {std::nullopt, NoteKind::RichText}, {QString(), NoteKind::RichText}, {QStringLiteral("text"), NoteKind::RichText},
        {QStringLiteral("rich"), NoteKind::RichText}, {QStringLiteral("richtext"), NoteKind::RichText},
        {QStringLiteral("MindMap"), NoteKind::MindMap}, {QStringLiteral("mind"), NoteKind::MindMap},
        {QStringLiteral("Draw"), NoteKind::Drawboard}, {QStringLiteral("drawboard"), NoteKind::Drawboard},
        {QStringLiteral("mindmaps"), NoteKind::RichText}};
    for (const auto &[code, kind] : notes)
        EXPECT_EQ(noteKindOf(code), kind) << code.value_or(QStringLiteral("<none>")).toStdString();

    const std::vector<std::pair<std::optional<QString>, NoteKind>> docs = {
        {std::nullopt, NoteKind::RichText}, {QStringLiteral("rich"), NoteKind::RichText},
        {QStringLiteral("RichText"), NoteKind::RichText}, {QStringLiteral("mindmap"), NoteKind::MindMap},
        {QStringLiteral("xmind"), NoteKind::MindMap}, {QStringLiteral("drawboard"), NoteKind::Drawboard},
        {QStringLiteral("textdraw"), NoteKind::RichText}};
    for (const auto &[code, kind] : docs)
        EXPECT_EQ(docNodeKindOf(code), kind) << code.value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_EQ(noteTypeCode(NoteKind::MindMap), QStringLiteral("mindmap"));
}

TEST(RecordRules, ContentVersionLabelIsTheSaveTimeInMilliseconds) {
    const ZorvDocNodeContent content = test::filledRecord<ZorvDocNodeContent>();
    const Moment saved = Moment::utc(2024, 3, 5, 0, 0, 0, 123, 456).toLocal();
    const ZorvDocNodeContentRecord version = ZorvDocNodeContentRecord::versionOf(content, saved);
    ASSERT_TRUE(version.version && version.createTime);
    EXPECT_EQ(*version.version, QStringLiteral("1709596800123"));
    EXPECT_EQ(Moment::fromMillisecondsSinceEpoch(version.version->toLongLong()), *version.createTime);
    EXPECT_EQ(version.docContentId, content.uuid);
    EXPECT_NE(version.uuid, content.uuid);
    EXPECT_EQ(version.docNodeId, content.docNodeId);
    EXPECT_EQ(version.docRepoId, content.docRepoId);
    EXPECT_EQ(version.docGroupId, content.docGroupId);
    EXPECT_EQ(version.docNodeContent, content.docNodeContent);
    EXPECT_EQ(version.textContent, content.textContent);
    EXPECT_EQ(version.previewContent, content.previewContent);
    EXPECT_EQ(version.images, content.images);
    EXPECT_FALSE(version.title);
}
