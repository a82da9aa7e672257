// The document and project skill functions on a real space database.
#include "functions_fixture.h"
#include "../doc_workspace/outside_doc_writers.h"

#include "features/doc/service/doc_service.h"
#include "features/ai/service/project/project_service.h"
#include "zorvline_shared/outside_json.h"

#include <QScopeGuard>

using namespace zorv;
using namespace zorv::test;

namespace {

// Builds a function's argument object from key and value pairs. It starts from Json::object(), so
// an empty list still gives an object, and a key given twice keeps its last value.
Json docArgs(std::initializer_list<std::pair<const char *, Json>> values) {
    Json j = Json::object();
    for (const auto &[k, v] : values)
        j[k] = v;
    return j;
}

// Collects one text field from each item, in the list's own order, so a comparison with the result
// also checks order. Each item must hold the key as a string.
// DeletedPagesLeaveTheAssistantsSearches uses it for titles as well as ids.
QStringList idsOf(const Json &list, const char *key) {
    QStringList ids;
    for (const Json &item : list)
        ids.append(item[key].get<QString>());
    return ids;
}

} // namespace

// Sets up repositories, groups and nodes by calling the same functions the assistant calls, and
// returns their ids. The tests then look at the stored rows through docs(), so a function's answer
// is checked against the service and not just against itself.
class DocFunctionsTest : public FunctionsTest {
protected:
    DocServiceImpl &docs() { return DocServiceImpl::getInstance(spaceId); }
    // A null tags value leaves the key out of the call, so the function sees a missing argument
    // and not a null one.
    QString repo(const char *title, Json tags = Json()) {
        Json a = docArgs({{"title", title}});
        if (!tags.is_null())
            a["tags"] = tags;
        return ok("create_doc_repository", a)["repositoryId"].get<QString>();
    }
    QString group(const QString &repository, const char *title) {
        return ok("create_doc_group", docArgs({{"repositoryId", repository}, {"title", title}}))["groupId"].get<QString>();
    }
    // The content is sent even when it is empty, while parentNodeId is sent only for a non-empty
    // parent. A node made without a parent is therefore stored with no puuid, which the update
    // test below relies on.
    QString node(const QString &groupId, const char *title, const QString &parent = QString(), const char *content = "") {
        Json a = docArgs({{"groupId", groupId}, {"title", title}, {"content", content}});
        if (!parent.isEmpty())
            a["parentNodeId"] = parent;
        return ok("create_doc_node", a)["nodeId"].get<QString>();
    }
};

TEST_F(DocFunctionsTest, RepositoriesAndGroupsAreCreatedSearchedAndDeleted) {
    EXPECT_EQ(failure("create_doc_repository", docArgs({{"title", ""}})), fnText("title 参数不能为空"));
    const QString tagged = repo("知识库 Alpha", Json::array({"x", "y"}));
    // Tags go in as an array but are stored as one comma-joined text: ["x","y"] becomes "x,y". The
    // search further down splits it back into an array.
    EXPECT_EQ(run(docs().queryDocRepo(tagged))->tags, QStringLiteral("x,y"));
    QStringList repos;
    // With the tagged repository this makes twelve, and the tagged one is the oldest. That is
    // enough to overrun the default limit of ten and to push "Alpha" out of the newest few.
    for (int i = 0; i < 11; ++i)
        repos.append(repo(QStringLiteral("仓库 %1").arg(i).toUtf8().constData()));
    const Json newest = ok("search_doc_repositories");
    EXPECT_EQ(newest["count"], 10);
    // The first result was created without tags; it must answer an empty array, not an array
    // holding one empty string.
    EXPECT_EQ(newest["repositories"][0]["tags"], Json::array());
    // The keyword filters the newest "limit" only.
    EXPECT_EQ(ok("search_doc_repositories", docArgs({{"keyword", "alpha"}, {"limit", 2}}))["count"], 0);
    // The tagged repository has eleven newer ones ahead of it, yet it is found without raising the
    // limit. Unlike the keyword, the tag filter is not confined to the newest rows.
    EXPECT_EQ(ok("search_doc_repositories", docArgs({{"tags", Json::array({"y"})}}))["repositories"][0]["tags"],
              Json::array({"x", "y"}));
    // A limit given as text is an error, not converted to a number. Only the prefix is compared,
    // since what follows is the detail of the underlying error.
    EXPECT_TRUE(failure("search_doc_repositories", docArgs({{"limit", "3"}})).startsWith(fnText("搜索文档仓库失败: ")));

    // A group needs its repository.
    EXPECT_EQ(failure("create_doc_group", docArgs({{"repositoryId", "no-repo"}, {"title", "g"}})), fnText("文档仓库不存在"));
    // The two groups lie in different repositories and have unlike titles, so the repository
    // filter and the keyword filter can each pick out exactly one.
    const QString g1 = group(tagged, "入门指南");
    const QString g2 = group(repos[0], "Other");
    const Json inRepo = ok("search_doc_groups", docArgs({{"repositoryId", tagged}}));
    EXPECT_EQ(idsOf(inRepo["groups"], "groupId"), QStringList{g1});
    // The keyword matches inside a word and ignores case: "THE" is found in "Other".
    EXPECT_EQ(idsOf(ok("search_doc_groups", docArgs({{"keyword", "THE"}}))["groups"], "groupId"), QStringList{g2});

    // Deleting a group takes its nodes along (left live they would still be found and open
    // the deleted group); deleting a repository takes groups and nodes along.
    const QString inGroup = node(g2, "随分组删除");
    EXPECT_EQ(ok("delete_doc_group", docArgs({{"groupId", g2}}))["groupId"].get<QString>(), g2);
    EXPECT_FALSE(run(docs().queryNode(inGroup)).has_value());
    // A second delete of the same group fails, because a deleted group counts as one that does not
    // exist.
    EXPECT_EQ(failure("delete_doc_group", docArgs({{"groupId", g2}})), fnText("文档分组不存在"));
    const QString gone = node(g1, "随仓库删除");
    EXPECT_EQ(failure("delete_doc_repository", docArgs({{"repositoryId", "nope"}})), fnText("文档仓库不存在"));
    // At this point g1 and its node are still live in the tagged repository, so the two checks
    // below see them go through the repository's delete alone.
    ok("delete_doc_repository", docArgs({{"repositoryId", tagged}}));
    EXPECT_FALSE(run(docs().queryNode(gone)).has_value());
    EXPECT_FALSE(run(docs().queryDocGroup(g1)).has_value());
}

TEST_F(DocFunctionsTest, NodeContentIsWrittenAsMarkdownReadBackCutAndSearched) {
    const QString g = group(repo("内容"), "分组");
    // The text has a heading, a code block and more short paragraphs than a preview holds, so one
    // node exercises each rule of the preview.
    const QString markdown = QStringLiteral("# 标题\n\n第一段\n\n```\ncode\n```\n\n二\n\n三\n\n四\n\n五\n\n六\n\n七");
    const QString n = node(g, "节点", QString(), markdown.toUtf8().constData());
    EXPECT_EQ(currentRoute(), QString()); // no mounted window: nothing opens
    const auto content = run(docs().queryNodeContent(n));
    ASSERT_TRUE(content.has_value());
    // The preview drops the heading mark, the code block and the blank lines, and stops after six
    // lines: "五" is the sixth, so "六" and "七" are left out. The stored text itself stays exactly
    // as written.
    EXPECT_EQ(content->previewContent, QStringLiteral("标题\n第一段\n二\n三\n四\n五"));
    EXPECT_EQ(content->textContent, markdown);
    EXPECT_EQ(content->docGroupId, g);

    const QString empty = node(g, "空");
    // Appending puts a line break before the new text even when the page is empty, so "" and "x"
    // give "\nx" with length 2.
    const Json appended = ok("set_doc_node_content", docArgs({{"nodeId", empty}, {"content", "x"}, {"append", true}}));
    EXPECT_EQ(appended["length"], 2);
    EXPECT_EQ(run(docs().queryNodeContent(empty))->textContent, QStringLiteral("\nx"));
    // Empty content is a valid way to clear a page with set_doc_node_content, whereas
    // update_doc_node refuses it.
    EXPECT_EQ(ok("set_doc_node_content", docArgs({{"nodeId", empty}, {"content", ""}}))["length"], 0);
    EXPECT_EQ(failure("update_doc_node", docArgs({{"nodeId", empty}, {"content", ""}, {"title", "t"}})),
              fnText("content 参数不能为空"));
    EXPECT_EQ(ok("update_doc_node", docArgs({{"nodeId", empty}, {"content", "更新"}, {"title", "新题"}}))["title"], "新题");
    EXPECT_EQ(failure("set_doc_node_content", docArgs({{"nodeId", "none"}, {"content", "x"}})), fnText("文档节点不存在"));

    ok("set_doc_node_content", docArgs({{"nodeId", empty}, {"content", "twelve chars"}}));
    // The stored text has 12 characters. A maxLength of 5 cuts it to "twelv", and 50 leaves it
    // whole. 0 gives the whole text with the truncated flag set. A null here means the argument is
    // not sent at all, which also gives the whole text but without the flag.
    struct Cut {
        Json maxLength;
        const char *content;
        bool truncated;
    } cuts[] = {{5, "twelv", true}, {0, "twelve chars", true}, {Json(), "twelve chars", false}, {50, "twelve chars", false}};
    for (const Cut &c : cuts) {
        Json a = docArgs({{"nodeId", empty}});
        if (!c.maxLength.is_null())
            a["maxLength"] = c.maxLength;
        const FunctionResult r = call("get_doc_node_content", a);
        // The result carries the name get_doc_content although the function is called as
        // get_doc_node_content. The test uses call() here because it needs the whole result, not
        // only its data.
        EXPECT_EQ(r.functionName, QStringLiteral("get_doc_content"));
        EXPECT_EQ(r.data.value()["content"], c.content) << a.dump();
        EXPECT_EQ(r.data.value()["truncated"], c.truncated) << a.dump();
    }

    // Content search: context lines, limits and a deleted node's record left out.
    const QString lines = node(g, "多行", QString(), "needle first\nb\nc\nd\ne\nf NEEDLE");
    Json found = ok("search_doc_node_content", docArgs({{"keyword", "needle"}, {"contextLines", 0}}));
    ASSERT_EQ(found["count"], 1);
    EXPECT_EQ(found["results"][0]["matchCount"], 2);
    EXPECT_EQ(found["results"][0]["matches"][0]["context"], ">> 1: needle first");
    found = ok("search_doc_node_content", docArgs({{"keyword", "needle"}}));
    EXPECT_EQ(found["results"][0]["matches"][0]["context"], ">> 1: needle first\n   2: b\n   3: c\n   4: d");
    // Together with the page above, four pages now match, so the limit of 2 really has something
    // to cut.
    for (int i = 0; i < 3; ++i)
        node(g, "更多", QString(), "needle again");
    EXPECT_EQ(ok("search_doc_node_content", docArgs({{"keyword", "needle"}, {"limit", 2}}))["count"], 2);
    ok("delete_doc_node", docArgs({{"nodeId", lines}}));
    // "first" occurs only in the deleted page's text, so this search would bring that page back if
    // its content record were still considered.
    const Json afterDelete = ok("search_doc_node_content", docArgs({{"keyword", "first"}}));
    for (const Json &r : afterDelete["results"])
        EXPECT_NE(r["nodeId"].get<QString>(), lines);

    node(g, "长文", QString(), QString(150, u'字').toUtf8().constData());
    // From here on this local name hides the fixture's docs() accessor, so a service check added
    // below needs another name for the result. The preview is cut to 100 of the page's 150
    // characters.
    const Json docs = ok("search_docs", docArgs({{"keyword", QString(3, u'字')}}));
    EXPECT_EQ(docs["docs"][0]["preview"].get<QString>(), QString(100, u'字'));
    EXPECT_TRUE(failure("search_docs", docArgs({{"limit", -1}})).startsWith(fnText("执行函数失败: ")));
}

TEST_F(DocFunctionsTest, TreesHonourMaxDepthAndDeletesVisitEachNodeOnce) {
    const QString repository = repo("树");
    const QString g = group(repository, "树分组");
    const QString other = group(repository, "别的分组");
    const QString top = node(g, "顶");
    const QString child = node(g, "子", top);
    node(g, "孙", child);
    node(g, "子二", top);
    const QString foreign = node(other, "外");
    // This node belongs to g while its parent belongs to the other group. A tree built from g's
    // nodes alone cannot find that parent, so the node has to appear as a root or it would vanish
    // from the tree.
    node(g, "外来的子", foreign);

    const Json full = ok("get_doc_tree", docArgs({{"groupId", g}, {"includeContent", true}}));
    EXPECT_EQ(full["totalNodes"], 5);
    EXPECT_EQ(full["tree"].size(), 2u); // the child of a node of another group is a root
    // Depth counts from 0 at a root: the top node is 0, its child 1, its grandchild 2.
    EXPECT_EQ(full["tree"][0]["children"][0]["children"][0]["depth"], 2);
    // maxDepth is the deepest level still shown, so 1 drops only the grandchild and leaves 4 of 5
    // nodes. With 0 just the two roots remain.
    const Json one = ok("get_doc_tree", docArgs({{"groupId", g}, {"maxDepth", 1}}));
    EXPECT_EQ(one["totalNodes"], 4);
    EXPECT_EQ(one["tree"][0]["children"][0]["children"], Json::array());
    EXPECT_EQ(ok("get_doc_tree", docArgs({{"groupId", g}, {"maxDepth", 0}}))["totalNodes"], 2);

    // The count includes the node itself: the top, its two children and the grandchild. The root
    // whose parent lies in the other group is not below it and is the one node left.
    EXPECT_EQ(ok("delete_doc_node", docArgs({{"nodeId", top}}))["deletedCount"], 4);
    EXPECT_EQ(ok("get_doc_tree", docArgs({{"groupId", g}}))["totalNodes"], 1);

    // Synced rows whose parent links go round: the delete ends and takes each node once.
    ZorvDocNode a, b, c;
    // The rows are built by hand and stored through the service. Their ids can be linked before
    // anything is stored, which is what lets the circle close.
    a.docGroupId = b.docGroupId = c.docGroupId = g;
    a.docRepoId = b.docRepoId = c.docRepoId = repository;
    a.title = QStringLiteral("a");
    b.title = QStringLiteral("b");
    c.title = QStringLiteral("c");
    // The parents run a to c, c to b, b to a. Deleting from a goes down to b, then c, then meets a
    // again, where it must stop; counting a twice would give 4.
    a.puuid = c.uuid;
    b.puuid = a.uuid;
    c.puuid = b.uuid;
    for (const ZorvDocNode &n : {a, b, c})
        run(docs().createDocNode(n));
    EXPECT_EQ(ok("get_doc_tree", docArgs({{"groupId", g}}))["totalNodes"], 1); // the circle hangs under no root
    EXPECT_EQ(ok("delete_doc_node", docArgs({{"nodeId", a.uuid}}))["deletedCount"], 3);
    const QString lone = node(g, "单");
    node(g, "单的子", lone);
    // Without recursion only the named node is deleted, so the count is 1 although it has a child.
    EXPECT_EQ(ok("delete_doc_node", docArgs({{"nodeId", lone}, {"recursive", false}}))["deletedCount"], 1);
}

// The assistant's searches leave out the pages it deleted, with their subtree; a page
// deleted alone leaves its child, which shows at the top of the tree, findable.
TEST_F(DocFunctionsTest, DeletedPagesLeaveTheAssistantsSearches) {
    const QString g = group(repo("删页"), "分组");
    // Five pages contain "needle". The recursive delete, which is the default, removes two of them
    // and the single delete one, leaving this page and the child of the page deleted alone.
    node(g, "留下", QString(), "needle kept");
    const QString deleted = node(g, "删掉", QString(), "needle deleted");
    node(g, "删掉的子页", deleted, "needle below");
    const QString alone = node(g, "单独删掉", QString(), "needle alone");
    node(g, "留下的子页", alone, "needle orphan");
    ok("delete_doc_node", docArgs({{"nodeId", deleted}}));
    ok("delete_doc_node", docArgs({{"nodeId", alone}, {"recursive", false}}));

    // Titles are sorted before comparing, so these checks say which pages are found and nothing
    // about their order.
    auto sortedTitles = [](const Json &list) {
        QStringList titles = idsOf(list, "title");
        titles.sort();
        return titles.join(u'|');
    };
    const QString found = QStringLiteral("留下|留下的子页");
    EXPECT_EQ(sortedTitles(ok("search_docs", docArgs({{"keyword", "needle"}}))["docs"]), found);
    EXPECT_EQ(sortedTitles(ok("search_doc_node_content", docArgs({{"keyword", "needle"}}))["results"]), found);
    // A limit counts the pages found.
    EXPECT_EQ(sortedTitles(ok("search_docs", docArgs({{"keyword", "needle"}, {"limit", 2}}))["docs"]), found);
    // Five stored texts match but two pages are live. If deleted pages used up the limit, fewer
    // than two would come back.
    EXPECT_EQ(sortedTitles(ok("search_doc_node_content", docArgs({{"keyword", "needle"}, {"limit", 2}}))["results"]),
              found);
}

TEST_F(DocFunctionsTest, TheCurrentPageAndDocumentComeFromTheRouteThenTheSession) {
    EXPECT_EQ(failure("current_page"), fnText("无法获取当前页面信息"));
    EXPECT_EQ(failure("current_doc_node", Json::object(), std::nullopt, std::nullopt), fnText("当前没有打开的文档节点"));
    const QString repository = repo("当前");
    ok("delete_doc_repository", docArgs({{"repositoryId", repo("x")}}));
    ZorvDocRepository tagged = *run(docs().queryDocRepo(repository));
    // The tags are written straight to the row to get an empty piece in the middle. Reading them
    // back keeps it: "a,,b" answers three tags, the second one empty.
    tagged.tags = QStringLiteral("a,,b");
    run(docs().updateDocRepository(tagged));
    const QString g = group(repository, "当前分组");
    const QString n = node(g, "当前节点", QString(), QString(30, u'x').toUtf8().constData());

    openPage(QStringLiteral("/doc/group/") + g, std::nullopt,
             QVariantMap{{QStringLiteral("one"), 1}, {QStringLiteral("two"), QStringLiteral("2")}});
    // By default the answer lists only the names of the page's state. With includeState it carries
    // the values instead of the names, and they keep their types: 1 stays a number and "2" a
    // string.
    Json page = ok("current_page");
    EXPECT_EQ(page["route"].get<QString>(), QStringLiteral("/doc/group/") + g);
    EXPECT_EQ(page["stateKeys"], Json::array({"one", "two"}));
    page = ok("current_page", docArgs({{"includeState", true}}));
    EXPECT_EQ(page["state"], Json::parse(R"({"one":1,"two":"2"})"));
    EXPECT_FALSE(page.contains("stateKeys"));
    EXPECT_EQ(ok("current_doc_group")["groupId"].get<QString>(), g);
    // The route names only a group, so the repository has to be reached through that group.
    const Json current = ok("current_doc_repository");
    EXPECT_EQ(current["repositoryId"].get<QString>(), repository);
    EXPECT_EQ(current["tags"], Json::array({"a", "", "b"}));

    // The mobile route also contains "/doc/repo/" and a valid id, but it does not count as an open
    // repository.
    openPage(QStringLiteral("/mobile/doc/repo/") + repository);
    EXPECT_EQ(failure("current_doc_repository"), fnText("当前没有打开的文档仓库"));

    // Here the route names the repository, while the group and node come from the page's state.
    openPage(QStringLiteral("/doc/repo/") + repository,
             QVariantMap{{QStringLiteral("docGroupId"), g}, {QStringLiteral("docNodeId"), n}});
    EXPECT_EQ(ok("current_doc_node")["content"].get<QString>(), QString(30, u'x'));
    const Json cut = ok("current_doc_node_content", docArgs({{"maxLength", 10}}));
    EXPECT_EQ(cut["content"].get<QString>(), QString(10, u'x'));
    EXPECT_EQ(cut["truncated"], true);

    // A page naming a deleted node, and a session that names a node without a group.
    openPage(QStringLiteral("/doc/group/") + g,
             QVariantMap{{QStringLiteral("docGroupId"), g}, {QStringLiteral("docNodeId"), QStringLiteral("deleted")}});
    // A group page whose node cannot be found still answers with success and a message, without a
    // nodeId. The content function has nothing to return in that case and fails.
    const Json message = ok("current_doc_node");
    EXPECT_FALSE(message.contains("nodeId"));
    EXPECT_EQ(message["message"], "当前在文档分组页面，但没有打开具体的文档节点");
    EXPECT_EQ(failure("current_doc_node_content"), fnText("文档节点ID不存在"));

    // This node is stored through the service so that it can have no group.
    ZorvDocNode loose;
    loose.title = QStringLiteral("无组");
    run(docs().createDocNode(loose));
    // The route of this page names no document, so the functions fall back to the session.
    openPage(QStringLiteral("/note"));
    setSessionContext(FunctionContextType::document, loose.uuid);
    const Json fromSession = ok("current_doc_node");
    EXPECT_EQ(fromSession["nodeId"].get<QString>(), loose.uuid);
    EXPECT_EQ(fromSession["groupId"], "");
    // The two functions differ for a node without a group: current_doc_node answers with an empty
    // groupId, while the content function reports that no node is open.
    EXPECT_EQ(failure("current_doc_node_content"), fnText("当前没有打开的文档节点"));
    // A groupId that is a number and not text surfaces as this function's own failure message.
    setSessionContext(FunctionContextType::document, n, Json::parse(R"({"groupId":5})"));
    EXPECT_TRUE(failure("current_doc_group").startsWith(fnText("获取文档分组失败: ")));
}

// It runs on FunctionsTest directly because it needs none of the document helpers. The project is
// handed over with each call, next to the arguments.
TEST_F(FunctionsTest, ProjectSkillsReachTheModelWithTheirSecretsMasked) {
    const QString project = QStringLiteral("proj-skills");
    const Json none = ok("get_project_skills", Json::object(), project);
    EXPECT_EQ(none, Json::parse(R"({"skills":[],"message":"当前项目没有配置技能"})"));

    ProjectServiceImpl &projects = ProjectServiceImpl::getInstance(spaceId);
    ZorvProjectSkill mcp;
    mcp.projectUuid = project;
    mcp.title = QStringLiteral("MCP 工具");
    mcp.skillType = QStringLiteral("mcp");
    // This skill is created first but sorts second, so the order of the list below shows that
    // sortOrder decides and not the order of creation.
    mcp.sortOrder = 1;
    // The values cover the places a secret can sit: everything under env and headers, whatever its
    // key, and top-level keys such as apiKey and password. "command" and "name" have to come
    // through unchanged.
    mcp.mcpConfig = QStringLiteral(
        R"({"command":"srv","env":{"API_BASE":"https://x","SECRET":"s1"},"headers":{"Authorization":"Bearer t"},"apiKey":"k1","accessToken":"t1","password":"p","name":"kept"})");
    // This field is plain text, not JSON, so masking has to work on the key=value form and leave
    // the path alone.
    mcp.fileConfig = QStringLiteral("token=abc path=/tmp");
    ZorvProjectSkill other;
    other.projectUuid = project;
    other.title = QStringLiteral("其他");
    other.skillType = QStringLiteral("custom");
    other.sortOrder = 0;
    run(projects.createSkill(mcp));
    run(projects.createSkill(other));

    const Json listed = ok("get_project_skills", Json::object(), project);
    ASSERT_EQ(listed["count"], 2);
    EXPECT_EQ(listed["skills"][0]["title"], "其他");
    const Json &listedMcp = listed["skills"][1];
    // The list leaves noteUuid out, while the detail answer further down always has the key, with
    // null when there is no note.
    EXPECT_FALSE(listedMcp.contains("noteUuid"));
    const QString config = listedMcp["mcpConfig"].get<QString>();
    // The password is looked for with its quotes, because a bare p also occurs in key names that
    // rightly stay.
    for (const char *secret : {"https://x", "s1", "Bearer t", "k1", "t1", "\"p\""})
        EXPECT_FALSE(config.contains(fnText(secret))) << secret;
    // Masking must leave valid JSON behind, so the result is parsed again and not just searched.
    EXPECT_EQ(parseOutsideJson(config)["name"], "kept");
    EXPECT_EQ(parseOutsideJson(config)["command"], "srv");
    EXPECT_EQ(listedMcp["fileConfig"], "token=*** path=/tmp");

    const Json detail = ok("get_project_skill_detail", docArgs({{"skillUuid", mcp.uuid}}), project);
    EXPECT_EQ(detail["hint"], "此技能是MCP配置，包含工具定义");
    EXPECT_TRUE(detail.contains("noteUuid") && detail["noteUuid"].is_null());
    EXPECT_FALSE(detail["mcpConfig"].get<QString>().contains(QStringLiteral("k1")));
    EXPECT_TRUE(ok("get_project_skill_detail", docArgs({{"skillUuid", other.uuid}}), project)["hint"].is_null());
    EXPECT_EQ(failure("get_project_skill_detail", docArgs({{"skillUuid", "nope"}}), project), fnText("技能不存在: nope"));
    EXPECT_EQ(failure("get_project_skill_detail", Json::object(), project), fnText("缺少技能UUID"));
    EXPECT_TRUE(asked.isEmpty());
}

// update_doc_node writes the title it is given over the node as stored: another device's change
// that landed after the function read the node (a move) stays, and a node deleted meanwhile
// stays deleted with the function's not-found failure; with nothing between, as before.
TEST_F(DocFunctionsTest, UpdateDocNodeKeepsWhatChangedElsewhereAndLeavesADeletedNodeDeleted) {
    using test::outside::DocChangeBeforeNextWrite;
    using Change = DocChangeBeforeNextWrite::Change;
    const QString g = group(repo("仓库"), "分组");
    // The empty value is the control round: the same update with no other change in between.
    for (const std::optional<Change> between : {std::optional<Change>(), std::optional<Change>(Change::move),
                                                std::optional<Change>(Change::remove)}) {
        SCOPED_TRACE(between ? DocChangeBeforeNextWrite::name(*between) : "nothing between");
        const QString parent = node(g, "上级");
        const QString n = node(g, "旧题", QString(), "旧内容");
        // The change is armed only once both nodes exist, since it needs their ids, and right
        // before the call, so that the function's own write is the next one. Being declared inside
        // the loop, it ends with its round.
        std::optional<DocChangeBeforeNextWrite> change;
        if (between)
            change.emplace(spaceId, QStringLiteral("docNode"), n, *between, parent);
        const Json args = docArgs({{"nodeId", n}, {"content", "新内容"}, {"title", "新题"}});
        // An empty optional never equals a value, so the control round does not enter this branch.
        if (between == Change::remove) {
            EXPECT_EQ(failure("update_doc_node", args), fnText("文档节点不存在"));
            EXPECT_TRUE(change->landed());
            EXPECT_FALSE(run(docs().queryNode(n))) << "came back";
            continue;
        }
        const Json answer = ok("update_doc_node", args);
        EXPECT_EQ(answer["title"], "新题");
        EXPECT_EQ(answer["nodeId"], n.toStdString());
        const std::optional<ZorvDocNode> stored = run(docs().queryNode(n));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->title, QStringLiteral("新题"));
        EXPECT_EQ(run(docs().queryNodeContent(n))->textContent, QStringLiteral("新内容"));
        if (between == Change::move) {
            // Confirms that the move really took place; without this the round could pass as a
            // plain update.
            EXPECT_TRUE(change->landed());
            EXPECT_EQ(stored->puuid, parent);
        } else {
            // The node was created without a parent, and the update must not give it one.
            EXPECT_FALSE(stored->puuid);
        }
    }
}

// The content functions write over the page as they read it: another device's change that a
// merge commits after the read and before the write (a body, a rename, the page's deletion) is
// read again, not written over, and a page deleted meanwhile stays deleted.
TEST_F(DocFunctionsTest, ContentWritesKeepAChangeMergedBetweenTheirReadAndTheirWrite) {
    enum class Between { body, rename, remove };
    // One way a merged change can meet a content write. A null text marks the cases that must
    // fail, and their title is then not looked at.
    struct Case {
        const char *name;
        const char *function;
        bool append;
        Between between;
        const char *text;  // the stored text after the write; none: the call fails
        const char *title; // the content's title after the write
    };
    const Case cases[] = {
        {"appended over a body merged", "set_doc_node_content", true, Between::body, "别处的正文\n追加", "原页名"},
        {"set over a rename merged", "set_doc_node_content", false, Between::rename, "追加", "别处改的页名"},
        {"set over a deletion merged", "set_doc_node_content", false, Between::remove, nullptr, nullptr},
        {"updated and appended over a body merged", "update_doc_node", true, Between::body, "别处的正文\n追加", "原页名"},
        {"updated over a deletion merged", "update_doc_node", false, Between::remove, nullptr, nullptr},
    };
    const QString g = group(repo("仓库"), "分组");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString n = node(g, "原页名", QString(), "旧的正文");
        // The other device's version starts as a copy of the stored rows, taken before the
        // function runs, and then gets exactly one kind of change.
        ZorvDocNode peerNode = *run(docs().queryNode(n));
        ZorvDocNodeContent peerContent = *run(docs().queryNodeContent(n));
        // Both copies are dated five seconds after the stored rows, so they stand as the newer
        // version when they are merged.
        peerNode.updateTime = peerNode.updateTime->addSeconds(5);
        peerContent.updateTime = peerContent.updateTime->addSeconds(5);
        if (c.between == Between::body) {
            peerContent.textContent = QStringLiteral("别处的正文");
        } else if (c.between == Between::rename) {
            // The title is kept on the node and on its content, so a rename has to change both,
            // just as a deletion has to mark both.
            peerNode.title = peerContent.title = QStringLiteral("别处改的页名");
        } else {
            peerNode.deleted = peerContent.deleted = true;
            peerNode.deleteTime = peerNode.updateTime;
            peerContent.deleteTime = peerContent.updateTime;
        }
        // The merge commits once the function has read the page, before its write.
        int gateCalls = 0;
        // The gate holds references to this round's node id, rows and counter, so it must not
        // outlive the round.
        DocServiceImpl::setContentWriteGateForTests([&](QString page) -> QCoro::Task<> {
            // Other pages pass without being counted. For this page only the first call merges;
            // later calls, such as a second attempt after the page is read again, are counted and
            // go straight through. Merging each time would change the page under every new
            // attempt.
            if (page != n || ++gateCalls > 1)
                co_return;
            const QList<Json> nodeRows{peerNode.toJson()};
            const QList<Json> contentRows{peerContent.toJson()};
            co_await docs().mergeRows(ZorvkeepDataType::docNode, nodeRows);
            co_await docs().mergeRows(ZorvkeepDataType::docNodeContent, contentRows);
        });
        // Clears the gate on every way out of the round, a failed ASSERT included. Being declared
        // after the values the gate refers to, the guard runs before they are destroyed.
        const auto ungate = qScopeGuard([] { DocServiceImpl::setContentWriteGateForTests({}); });
        Json args = docArgs({{"nodeId", n}, {"content", "追加"}, {"append", c.append}});
        // This function also gets a title, the one the page already has. Wrapping both names
        // compares their text and not their addresses.
        if (QLatin1String(c.function) == QLatin1String("update_doc_node"))
            args["title"] = "原页名";
        if (!c.text) {
            EXPECT_EQ(failure(c.function, args), fnText("文档节点不存在"));
            EXPECT_FALSE(run(docs().queryNode(n)));
            // The content is a row of its own, so it is checked separately: a late content write
            // could revive it even while the node stays deleted.
            EXPECT_FALSE(run(docs().queryNodeContent(n))) << "the content came back live";
        } else {
            ok(c.function, args);
            const std::optional<ZorvDocNodeContent> stored = run(docs().queryNodeContent(n));
            ASSERT_TRUE(stored);
            // For the append cases the new text follows the merged body, "别处的正文", a line break,
            // "追加". The body from before the merge, "旧的正文", must not reappear.
            EXPECT_EQ(stored->textContent, fnText(c.text));
            EXPECT_EQ(stored->title, fnText(c.title));
        }
        // At least one call proves that the merge was triggered; more are fine, since a repeated
        // attempt passes the gate again.
        EXPECT_GE(gateCalls, 1);
    }
}
