// Folder skills on real folders: the entry file, tool definitions, prompt and resource
// files (only from inside the skill's own sub-folders), the 30-second file cache on an
// injected clock, and a tool's prompt through a real LLM client to the scripted server.
#include "fake_agent_clock.h"
#include "fake_llm_server/fake_llm_server.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/agent/adapter/provider_config.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/llm/llm_chat_client.h"
#include "zorvpilot/skill/folder/folder_skill.h"
#include "zorvpilot/skill/skill_lifecycle_manager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zorv;
using namespace zorv::pilot;

namespace {

// Parent folders are created first, so a test can write nested paths in any order. Truncate makes
// a second call on the same path replace the old text, which the loop over bad definitions and the
// cache test rely on. ASSERT_TRUE leaves only this helper: if the open fails, the failure is
// recorded but the calling test runs on.
void writeSkillFile(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Gives the message of a thrown std::exception, or an empty string when f returns normally, so
// comparing the result with an expected text also fails when nothing was thrown.
QString folderError(const std::function<void()> &f) {
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

// Passes the path as both the first and the second constructor argument and runs initialize() to
// its end before returning, so callers can ask for tools() straight away. An exception from
// loading goes through to the caller, which is how the tests of bad folders see it.
std::shared_ptr<FolderSkill> loadedFolder(const QString &path, SkillContext context = {},
                                          std::shared_ptr<AgentClock> clock = {}) {
    auto skill = std::make_shared<FolderSkill>(path, path, std::nullopt, std::move(context), std::move(clock));
    test::run(skill->initialize());
    return skill;
}

TEST(SkillMdParserTest, FrontMatterBodyAndRawDocuments) {
    struct Case {
        const char *label;
        QString text;
        Json frontMatter;
        QString body;
    };
    // The first case starts with blank text before the opening line, which must be skipped. It
    // also pins the value types: an unquoted true becomes a boolean, the quoted one stays text,
    // and ~ becomes null.
    const QList<Case> cases = {
        {"front matter", QStringLiteral("  \n---\nname: 周报\nversion: 2\nratio: 0.5\nlive: true\ngone: ~\nquoted: \"true\"\ntags: [a, b]\nnested: {k: v}\n---\n\n# 正文\n"),
         Json{{"name", "周报"}, {"version", 2}, {"ratio", 0.5}, {"live", true}, {"gone", nullptr}, {"quoted", "true"},
              {"tags", Json::array({"a", "b"})}, {"nested", Json{{"k", "v"}}}},
         QStringLiteral("# 正文")},
        {"no closing line", QStringLiteral("---\nname: x\nbody"), Json{{"_raw", true}}, QStringLiteral("---\nname: x\nbody")},
        {"no front matter", QStringLiteral("## Report writer\ntext"), Json{{"_raw", true}}, QStringLiteral("## Report writer\ntext")},
        {"empty front matter", QStringLiteral("---\n---\nbody"), Json::object(), QStringLiteral("body")},
        {"a list is no map", QStringLiteral("---\n- a\n- b\n---\nbody"), Json::object(), QStringLiteral("body")},
        {"aliases within bounds", QStringLiteral("---\nbase: &b {x: 1}\ncopy: *b\n---\n"),
         Json{{"base", Json{{"x", 1}}}, {"copy", Json{{"x", 1}}}}, QString()},
    };
    for (const Case &c : cases) {
        const SkillMdDocument document = SkillMdParser::parse(c.text);
        EXPECT_EQ(document.frontMatter, c.frontMatter) << c.label;
        EXPECT_EQ(document.body, c.body) << c.label;
        // The expected flag is derived from the _raw key. A missing closing line makes the whole
        // text a raw body, while an empty block or a list gives an empty object and is not raw.
        EXPECT_EQ(document.isRawMarkdown(), c.frontMatter.contains("_raw")) << c.label;
    }
    // Syntax errors, and aliases that would expand beyond the bounds, fail the same way.
    QString laughs = QStringLiteral("---\na: &a [x, x, x, x, x, x, x, x, x, x]\n");
    // Each level lists the one before it ten times. With ten items in a, b stands for 100 and h
    // for 100,000,000, although the text itself stays under half a kilobyte. The parser therefore
    // has to stop by counting what aliases expand to, not by text length.
    for (char level = 'b'; level <= 'h'; ++level)
        laughs += QStringLiteral("%1: &%1 [*%2, *%2, *%2, *%2, *%2, *%2, *%2, *%2, *%2, *%2]\n").arg(QChar(level)).arg(QChar(level - 1));
    laughs += QStringLiteral("---\n");
    // The 70 brackets are properly closed and use no alias, so this text can only be refused for
    // its depth of nesting.
    QString deep = QStringLiteral("---\nv: ") + QString(70, u'[') + QString(70, u']') + QStringLiteral("\n---\n");
    for (const QString &bad : {QStringLiteral("---\nname: [unclosed\n---\nbody"), laughs, deep}) {
        // Only the start of the message is compared, because the rest may differ between a syntax
        // error and an exceeded bound.
        const QString error = folderError([&] { SkillMdParser::parse(bad); });
        EXPECT_TRUE(error.startsWith(QStringLiteral("YAML 解析失败: "))) << error.toStdString();
    }
}

TEST(FolderSkillTest, EntryFilesToolsAndTheirDefinitions) {
    QTemporaryDir root;
    // The two entry files carry different names, so the loaded name tells which one was read:
    // SKILL.md goes before skill.yaml.
    const QString both = root.filePath(QStringLiteral("both"));
    writeSkillFile(both + QStringLiteral("/SKILL.md"), "---\nname: from-md\ndescription: 用 Markdown\n---\n说明");
    writeSkillFile(both + QStringLiteral("/skill.yaml"), "---\nname: from-yaml\n---\n");
    auto md = loadedFolder(both);
    EXPECT_EQ(md->name(), QStringLiteral("from-md"));
    EXPECT_EQ(md->description(), QStringLiteral("用 Markdown"));
    // With no tools list the skill still offers one tool, which takes over the skill's name and
    // description.
    ASSERT_EQ(md->tools().size(), 1);
    EXPECT_EQ(md->tools()[0]->name(), QStringLiteral("from-md"));
    EXPECT_EQ(md->tools()[0]->description(), QStringLiteral("用 Markdown"));

    // Without front matter the name comes from the folder and the description from the heading,
    // with its marks and indentation removed. The instructions keep the heading and lose only the
    // outer blank space.
    const QString raw = root.filePath(QStringLiteral("report-writer"));
    writeSkillFile(raw + QStringLiteral("/SKILL.md"), "\n  ## Report writer\nWrite reports.\n");
    auto rawSkill = loadedFolder(raw);
    EXPECT_EQ(rawSkill->name(), QStringLiteral("report-writer"));
    EXPECT_EQ(rawSkill->description(), QStringLiteral("Report writer"));
    ASSERT_EQ(rawSkill->tools().size(), 1);
    EXPECT_EQ(rawSkill->tools()[0]->name(), QStringLiteral("report-writer"));
    EXPECT_EQ(rawSkill->tools()[0]->inputJsonSchema(),
              (Json{{"type", "object"}, {"properties", Json{{"content", Json{{"type", "string"}}}}}, {"required", Json::array({"content"})}}));
    EXPECT_EQ(rawSkill->config()->instructions, QStringLiteral("## Report writer\nWrite reports."));

    // Empty front matter leaves the skill's description empty, but the default tool does not pass
    // that on: its own description falls back to the name.
    const QString empty = root.filePath(QStringLiteral("blank-front"));
    writeSkillFile(empty + QStringLiteral("/skill.yaml"), "---\n---\n");
    auto emptySkill = loadedFolder(empty);
    EXPECT_EQ(emptySkill->name(), QStringLiteral("blank-front"));
    EXPECT_EQ(emptySkill->description(), QString());
    EXPECT_EQ(emptySkill->tools()[0]->description(), QStringLiteral("blank-front"));

    const QString tools = root.filePath(QStringLiteral("tools"));
    // The three tools cover both spellings of the permission key, a name of two spaces (quoted so
    // that YAML keeps them), and parameters with and without a type.
    writeSkillFile(tools + QStringLiteral("/SKILL.md"),
                   "---\nname: 写作\ntools:\n"
                   "  - name: file_read\n    description: shadows a built-in\n    requires_permission: true\n"
                   "  - name: \"  \"\n    parameters: {properties: {}}\n"
                   "  - name: typed\n    requiresPermission: false\n    parameters: {type: object, properties: {a: {type: string}}}\n"
                   "---\n");
    auto toolSkill = loadedFolder(tools);
    const auto adapters = toolSkill->tools();
    ASSERT_EQ(adapters.size(), 3);
    EXPECT_TRUE(adapters[0]->requiresPermission());
    EXPECT_EQ(adapters[0]->permissionType(), QStringLiteral("folder_skill"));
    // The capture starts after loading, so the expected warning has to be logged by name() itself.
    test::LogCapture log;
    EXPECT_TRUE(adapters[1]->name().startsWith(QStringLiteral("folder_unnamed_")));
    // The generated name must stay the same from call to call, since the registry finds tools by
    // name.
    EXPECT_EQ(adapters[1]->name(), adapters[1]->name());
    EXPECT_TRUE(log.contains(QStringLiteral("Folder Skill 工具名称为空 (skillPath=") + tools + QStringLiteral("), 使用 fallback")));
    // The description is built from the name as written, not from the fallback: one space after
    // the colon plus the two from the definition.
    EXPECT_EQ(adapters[1]->description(), QStringLiteral("Folder skill tool:   "));
    // The definition gave only properties, so type was filled in, and it must stand first. Sorted
    // by key, properties would come before it.
    EXPECT_EQ(adapters[1]->inputJsonSchema().begin().key(), "type");
    EXPECT_EQ(adapters[1]->inputJsonSchema(), (Json{{"type", "object"}, {"properties", Json::object()}}));
    EXPECT_EQ(adapters[2]->inputJsonSchema()["properties"]["a"]["type"], "string");

    // A folder tool named like a built-in takes its place in a real registry.
    auto registry = std::make_shared<ToolRegistry>();
    auto builtin = std::make_shared<FolderToolAdapter>(QString(), FolderToolDef::defaultTool(QStringLiteral("file_read"), {}), QString(), nullptr);
    registry->registerTool(builtin);
    SkillContext context;
    context.toolRegistry = registry;
    SkillLifecycleManager manager(context);
    test::run(manager.loadSkill(std::make_shared<FolderSkill>(tools, tools, std::nullopt, context)));
    EXPECT_EQ(registry->toolNames().first(), QStringLiteral("file_read"));
    // Both tools have the same name, so only comparing the pointers shows that the skill's adapter
    // replaced the one registered before.
    EXPECT_NE(registry->getTool(QStringLiteral("file_read")), builtin);

    struct Bad {
        QByteArray text;
        QString error;
    };
    // All four texts are valid YAML with a value of the wrong kind; maybe, for example, is read as
    // text, not as a boolean. Loading must fail with the exact message that names the key at
    // fault.
    const QList<Bad> bad = {
        {"---\nname: [1]\n---\n", QStringLiteral("folder skill \"name\" must be a text")},
        {"---\ntools: [text]\n---\n", QStringLiteral("folder skill tool must be a map")},
        {"---\ntools: [{name: a, parameters: [1]}]\n---\n", QStringLiteral("folder skill \"parameters\" must be a map")},
        {"---\ntools: [{name: a, requires_permission: maybe}]\n---\n", QStringLiteral("folder skill \"requires_permission\" must be true or false")},
    };
    for (const Bad &b : bad) {
        const QString folder = root.filePath(QStringLiteral("bad"));
        writeSkillFile(folder + QStringLiteral("/SKILL.md"), b.text);
        EXPECT_EQ(folderError([&] { loadedFolder(folder); }), b.error) << b.text.toStdString();
    }
    const QString none = root.filePath(QStringLiteral("none"));
    QDir().mkpath(none);
    // Written out instead of using folderError, because the exception's type and its path() matter
    // here as well as the message.
    try {
        loadedFolder(none);
        ADD_FAILURE() << "no entry file must fail";
    } catch (const SkillFileError &e) {
        EXPECT_EQ(QString::fromStdString(e.what()), QStringLiteral("缺少入口文件（SKILL.md 或 skill.yaml）"));
        EXPECT_EQ(e.path(), none);
    }
    // Never initialized, and its folder does not exist: the name then comes from the last part of
    // the path, not from the id.
    auto unnamed = std::make_shared<FolderSkill>(none + QStringLiteral("/x"), QStringLiteral("id"), std::nullopt, SkillContext{});
    EXPECT_EQ(unnamed->name(), QStringLiteral("x"));
}

TEST(FolderSkillTest, PromptsPlaceholdersResourcesAndOnlyFilesInsideTheSkill) {
    QTemporaryDir root;
    const QString skill = root.filePath(QStringLiteral("skills/writer"));
    writeSkillFile(root.filePath(QStringLiteral("secret/id_rsa")), "PRIVATE KEY");
    writeSkillFile(skill + QStringLiteral("/prompt/write.md"), "Write about {{topic}} and {{style}} {{n}} {{list}}");
    writeSkillFile(skill + QStringLiteral("/prompt/sub/inner.md"), "inner {{topic}}");
    writeSkillFile(skill + QStringLiteral("/resources/facts.md"), "事实 {{topic}}");
    // The link's own path lies inside the prompt folder, so only resolving it shows that the
    // content is elsewhere.
    QFile::link(root.filePath(QStringLiteral("secret/id_rsa")), skill + QStringLiteral("/prompt/link.md"));
    writeSkillFile(root.filePath(QStringLiteral("skills/elsewhere/prompt/x.md")), "outside");
    QDir().mkpath(root.filePath(QStringLiteral("skills/linked")));
    QFile::link(root.filePath(QStringLiteral("secret")), root.filePath(QStringLiteral("skills/linked/prompt")));
    // The refused paths lead to files that exist, so an empty prompt cannot be put down to a
    // missing file. From prompt, three steps up pass writer and skills and reach the root, where
    // secret/id_rsa lies. The dotted path goes into sub, then up to skills, and ends at
    // elsewhere/prompt/x.md.
    writeSkillFile(skill + QStringLiteral("/SKILL.md"),
                   "---\nname: writer\ntools:\n"
                   "  - {name: short, prompt: write.md, resource: facts.md}\n"
                   "  - {name: inner, prompt_file: sub/inner.md}\n"
                   "  - {name: climb, prompt_file: ../../../secret/id_rsa}\n"
                   "  - {name: absolute, prompt_file: " + root.filePath(QStringLiteral("secret/id_rsa")).toUtf8() + "}\n"
                   "  - {name: dotted, prompt_file: sub/../../../elsewhere/prompt/x.md}\n"
                   "  - {name: link, prompt_file: link.md}\n"
                   "  - {name: missing, prompt_file: nothing.md, description: described}\n"
                   "  - {name: steal, prompt: write.md, resource_file: ../../../secret/id_rsa}\n"
                   "  - {name: body, description: from the description}\n"
                   "---\n");
    auto writer = loadedFolder(skill);
    // The index follows the order of the tools in the definition above, from 0 for short to 8 for
    // body. The cast is needed to reach resolvePrompt.
    auto adapter = [&](int i) { return std::static_pointer_cast<FolderToolAdapter>(writer->tools()[i]); };
    const Json arguments{{"topic", "AI"}, {"n", 3}, {"list", Json::array({1, "二"})}};
    test::LogCapture log;
    // Text goes in without quotes, and a list goes in as compact JSON. A placeholder without an
    // argument stays as written, here style. The resource is appended with its own placeholder
    // unfilled, so argument values never change it.
    EXPECT_EQ(adapter(0)->resolvePrompt(arguments),
              QStringLiteral("Write about AI and {{style}} 3 [1,\"二\"]\n\n---\n参考资料:\n事实 {{topic}}"));
    EXPECT_EQ(adapter(1)->resolvePrompt(arguments), QStringLiteral("inner AI"));
    for (int i : {2, 3, 4, 5})
        EXPECT_EQ(adapter(i)->resolvePrompt(arguments), QString()) << adapter(i)->name().toStdString();
    // A named prompt file that is missing gives an empty prompt even though this tool has a
    // description; the fallback is only for tools that name no file.
    EXPECT_EQ(adapter(6)->resolvePrompt(arguments), QString());
    // A refused resource drops only the appended part, and the prompt itself is still used.
    EXPECT_EQ(adapter(7)->resolvePrompt(arguments), QStringLiteral("Write about AI and {{style}} 3 [1,\"二\"]"));
    EXPECT_FALSE(log.contains(QStringLiteral("PRIVATE KEY")));
    // Five refusals are the tools at 2 to 5 plus the resource of the one at 7. The missing file at
    // 6 lies inside the skill and does not count. Another resolvePrompt call on a refused tool
    // before this line could change the number.
    EXPECT_EQ(log.lines().filter(QStringLiteral("Folder Skill 文件不在技能目录内, 按缺失处理: ")).size(), 5);
    // Without a prompt file: the instructions, else the description.
    EXPECT_EQ(adapter(8)->resolvePrompt(arguments), QStringLiteral("from the description"));

    // A prompt folder that is itself a link out of the skill is not read either.
    writeSkillFile(root.filePath(QStringLiteral("skills/linked/SKILL.md")), "---\ntools: [{name: t, prompt_file: id_rsa}]\n---\n");
    // Here id_rsa is a plain name directly in the prompt folder. Checking it only against the
    // resolved prompt folder would accept it, so the check has to reach back to the skill's own
    // folder.
    auto linked = loadedFolder(root.filePath(QStringLiteral("skills/linked")));
    EXPECT_EQ(std::static_pointer_cast<FolderToolAdapter>(linked->tools()[0])->resolvePrompt(Json::object()), QString());
}

TEST(FolderSkillTest, PromptAndResourceFilesAreReadAgainAfterThirtySeconds) {
    QTemporaryDir root;
    const QString skill = root.filePath(QStringLiteral("cached"));
    writeSkillFile(skill + QStringLiteral("/SKILL.md"), "---\ntools: [{name: t, prompt_file: p.md}]\n---\n");
    writeSkillFile(skill + QStringLiteral("/prompt/p.md"), "one");
    // Time moves only through advance(), so the test needs no waiting and can hit the limit to the
    // millisecond.
    auto clock = std::make_shared<fakes::FakeAgentClock>(Moment::fromMicrosecondsSinceEpoch(0));
    auto cached = loadedFolder(skill, SkillContext{}, clock);
    auto tool = std::static_pointer_cast<FolderToolAdapter>(cached->tools()[0]);
    EXPECT_EQ(tool->resolvePrompt(Json::object()), QStringLiteral("one"));
    writeSkillFile(skill + QStringLiteral("/prompt/p.md"), "two");
    // The entry was stored at 0. At 29,999 ms the old text is still served; one millisecond later,
    // at exactly 30,000, the file is read again and the new text is stored with that time.
    clock->advance(std::chrono::milliseconds(29999));
    EXPECT_EQ(tool->resolvePrompt(Json::object()), QStringLiteral("one"));
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(tool->resolvePrompt(Json::object()), QStringLiteral("two"));
    // A file that went away is empty at once.
    QFile::remove(skill + QStringLiteral("/prompt/p.md"));
    EXPECT_EQ(tool->resolvePrompt(Json::object()), QString());
    // Removing the file did not drop the entry stored at 30,000 ms, and the clock has not moved
    // since. Once the file exists again, the old text therefore comes back before the new one.
    writeSkillFile(skill + QStringLiteral("/prompt/p.md"), "three");
    EXPECT_EQ(tool->resolvePrompt(Json::object()), QStringLiteral("two")); // the cache entry is still young
}

TEST(FolderSkillTest, AToolsFilledPromptGoesToTheModelAndItsReplyIsTheResult) {
    test::FakeLlmServer server;
    ProviderConfig provider;
    provider.provider = LlmProvider::OpenAi;
    provider.model = QStringLiteral("test-model");
    provider.apiKey = QStringLiteral("sk-test");
    provider.baseUrl = server.baseUrl() + QStringLiteral("/v1");
    // The scripted reply is a single JSON body, so the client must not ask for a stream.
    provider.streamEnabled = false;
    std::shared_ptr<LlmChatClient> client = buildLlmChatClient(provider);
    SkillContext context;
    // The lambda is a coroutine. It takes the prompt by value, so the text lives in the
    // coroutine's frame across the co_await, and its copy of the shared pointer keeps the client
    // alive. A reply without text becomes an empty string.
    context.invokeLlm = [client](QString prompt) -> QCoro::Task<QString> {
        QList<LlmMessage> messages{LlmMessage::user(prompt)};
        const LlmChatResponse response = co_await client->chat(messages);
        co_return response.text.value_or(QString());
    };
    QTemporaryDir root;
    const QString skill = root.filePath(QStringLiteral("poet"));
    writeSkillFile(skill + QStringLiteral("/SKILL.md"), "---\ntools: [{name: poem, prompt: p.md}]\n---\n");
    writeSkillFile(skill + QStringLiteral("/prompt/p.md"), "写一首关于{{topic}}的诗 😀");
    auto poet = loadedFolder(skill, context);
    test::ScriptedReply said;
    said.text = {QStringLiteral("秋风"), QStringLiteral("起")};
    // The reply has to be queued before execute() runs, since the request is sent during that
    // call.
    server.enqueue(QStringLiteral("v1/chat/completions"), test::FakeLlmReply::openAiJson(said));
    const tool::ToolResult result = test::run(poet->tools()[0]->execute(Json{{"topic", "秋天"}}));
    EXPECT_FALSE(result.isError);
    EXPECT_EQ(result.content, QStringLiteral("秋风起"));
    ASSERT_EQ(server.requests().size(), 1);
    const Json messages = server.requests()[0].json->at("messages");
    // The last message must hold the filled prompt unchanged, including the Chinese text and the
    // emoji, after its way through JSON and HTTP.
    EXPECT_EQ(messages.back()["content"], "写一首关于秋天的诗 😀");

    server.enqueue(QStringLiteral("v1/chat/completions"), test::FakeLlmReply::serverError());
    // A failing model call must come back as a result marked as an error. If execute() let the
    // exception out, the test would end here without reaching the checks.
    const tool::ToolResult failed = test::run(poet->tools()[0]->execute(Json{{"topic", "冬天"}}));
    EXPECT_TRUE(failed.isError);
    EXPECT_TRUE(failed.content.startsWith(QStringLiteral("技能执行失败: "))) << failed.content.toStdString();
}

} // namespace
