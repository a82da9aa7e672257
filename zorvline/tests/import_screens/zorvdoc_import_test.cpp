// The Zorvdoc repository import over real folders and a real space: the scan's rules, a
// run that creates the repository, groups, nodes, contents and images, crafted folders
// (paths out of the repository, links, deep trees) and failures reported to the user.
#include "import_screens_fixture.h"

#include "features/doc/service/doc_service.h"
#include "features/files/service/file/file_service.h"
#include "features/doc/desktop/import_zorvdoc/import_zorvdoc_controller.h"
#include "features/doc/desktop/import_zorvdoc/import_zorvdoc_view.h"
#include "zorv_editor/entity/block_json.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/json.h"

#include <QImage>
#include <QUuid>

#include <sqlite3.h>

using namespace zorv;
using namespace zorv::test::importscreens;
using zorv::test::run;
using zorv::test::waitUntil;

namespace {

// Checks the import controller and its dialog against folders written to temporary directories,
// comparing scan results, log lines, toasts and stored rows. Repo writes the input files, and
// entry, groupOf and textPage build the JSON that goes into them. Scan tests call the static
// scanFolder directly; run tests click through the dialog returned by open(), or set repoPath on a
// controller and run scanZorvdocRepo before startImport. Stored results are read back through the
// doc service of the fixture's spaceId. Tests that provoke storage errors query the repositories
// first, so that the database and its tables exist before they are tampered with.
class ZorvdocImportTest : public ImportScreensTest {
protected:
    // A repository folder of its own per call.
    struct Repo {
        // The directory is deleted from disk together with its Repo, so a Repo has to outlive each
        // scan or import that reads root().
        std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
        QString root() const { return dir->path(); }
        QString docs() const { return root() + QStringLiteral("/docs"); }
        // Missing parent folders are created first, so nested relative paths work, and a second
        // call with the same path replaces the earlier content.
        void put(const QString &relative, const QByteArray &bytes) const {
            const QString path = root() + u'/' + relative;
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        }
        void json(const QString &relative, const Json &value) const { put(relative, QByteArray::fromStdString(value.dump())); }
        // The id is used as a path below assets and may itself contain a slash, which is how a
        // picture gets placed one level too deep. The suffix of the name selects the image format.
        void image(const QString &id, const QString &name, QColor colour = Qt::green) const {
            QDir().mkpath(docs() + QStringLiteral("/assets/") + id);
            QImage picture(4, 4, QImage::Format_RGB32);
            picture.fill(colour);
            picture.save(docs() + QStringLiteral("/assets/") + id + u'/' + name);
        }
        // Content files lie flat under their group, whatever the depth in the tree: page "a"
        // inside "folder" of group "g1" is written to docs/pages/g1/a/json/doc.json.
        void page(const QString &group, const QString &page, const Json &content) const {
            json(QStringLiteral("docs/pages/%1/%2/json/doc.json").arg(group, page), content);
        }
    };
    // The uuid and title of a page sit inside docPage while children is its sibling. A group is
    // shaped differently: uuid and title are at the top and the children are one level down, in
    // docTree.
    static Json entry(const QString &uuid, const QString &title, Json children = Json::array()) {
        return Json{{"docPage", {{"uuid", uuid.toStdString()}, {"title", title.toStdString()}}}, {"children", children}};
    }
    static Json groupOf(const QString &uuid, const QString &title, Json children) {
        return Json{{"uuid", uuid.toStdString()}, {"title", title.toStdString()}, {"docTree", {{"children", children}}}};
    }
    // The extra pair of braces matters: it makes one object out of the three key/value pairs.
    // Without it the array would hold three two-element arrays instead of one text block.
    static Json textPage(const QString &text) { return Json::array({{{"type", "text"}, {"level", 0}, {"text", text.toStdString()}}}); }
    DocServiceImpl &docs() { return DocServiceImpl::getInstance(spaceId); }
    // Returns an empty list when the response has no data, and at most 100 rows. Some tests call
    // it only for its side effect of opening the space's database.
    QList<ZorvDocRepository> repositories() {
        const ZorvResponse r = run(docs().queryDocRepositoryList(std::nullopt, 100, std::nullopt));
        QList<ZorvDocRepository> out;
        if (r.data && r.data->contains("data"))
            for (const Json &row : (*r.data)["data"])
                out.append(ZorvDocRepository::fromJson(row));
        return out;
    }
    // The coroutine stays suspended in show() while the dialog is up, so closed turns true only
    // after the dialog has been dismissed. settle() gives the dialog time to appear before it is
    // looked up; callers check the result for null.
    ImportZorvdocDialogContent *open() {
        start([this]() -> QCoro::Task<> {
            co_await ImportZorvdocDialog::show(&win.window);
            closed = true;
        });
        settle();
        return shown<ImportZorvdocDialogContent>();
    }
    // Replaces the picker in the shared ImportPickers instance, so it has to be called before the
    // button that asks for a folder is pressed.
    void pickFolder(const QString &path) {
        ImportPickers::instance().pickFolder = [path](QWidget *) -> std::optional<QString> { return path; };
    }
    // Writes a tree as one comparable string: siblings are separated by a space and children
    // follow in parentheses. A node c1 with child g1, next to a leaf c2, gives "c1(g1) c2"; an
    // empty list gives an empty string.
    static QString shape(const QList<ZorvdocNodeInfo> &nodes) {
        QStringList parts;
        for (const ZorvdocNodeInfo &n : nodes)
            parts.append(n.children.isEmpty() ? n.title : n.title + u'(' + shape(n.children) + u')');
        return parts.join(u' ');
    }
    static QString linesOf(const ImportZorvdocController::ScanOutcome &o) { return o.lines.join(u'\n'); }
    // Plants a trigger that aborts matching inserts. It is stored in the database schema, so it
    // also applies to inserts made through other connections, such as the service's. The table
    // must already exist, and because the trigger is named after it, a database takes one call per
    // table. The when argument is a raw SQL condition on NEW; "1" refuses each row.
    static void failInserts(const QString &db, const char *table, const char *when) {
        sqlite3 *h = nullptr;
        ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &h), SQLITE_OK);
        const std::string sql = std::string("CREATE TRIGGER refuse_") + table + " BEFORE INSERT ON " + table + " WHEN " + when +
                                " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;";
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        // The message stays null when the statement succeeds, and sqlite3_free accepts null.
        sqlite3_free(error);
        sqlite3_close(h);
    }
    QString database() const { return spaceDir.path() + QStringLiteral("/zorvline_local.db"); }
    // Set by the coroutine in open() once show() has returned.
    bool closed = false;
};

// Pins down what a scan tolerates. Each case here still has to yield a result: a malformed page
// costs its own group and leaves a log line, while the other groups survive. Errors that end the
// whole scan are covered by a separate test.
TEST_F(ZorvdocImportTest, TheScanRules) {
    struct Case {
        const char *why;
        Json info;
        Json pages;
        const char *name;
        const char *groups; // "title[orderIndex]:shape|..."
        int totalNodes;
        const char *logged; // a line that must be there, or empty
    };
    // Three entries on two levels: c1 with child g1, then c2. Placed under a single page they make
    // the four nodes that one of the cases counts.
    const Json two = Json::array({entry(QStringLiteral("c1"), QStringLiteral("c1"), Json::array({entry(QStringLiteral("g1"), QStringLiteral("g1"))})),
                                  entry(QStringLiteral("c2"), QStringLiteral("c2"))});
    // The repository name is taken from projectName, then title, then a fixed default, and a null
    // value counts as absent. totalNodes covers only what survives: the group titled "evil" has
    // one page, yet its case expects 0. The place of a page in the tree decides its parent; puid
    // must be text if present but moves nothing.
    const Case cases[] = {
        {"no tabs: no groups", Json{{"projectName", "项目"}}, Json::object(), "项目", "", 0, ""},
        {"an empty tabs array", Json{{"title", "标题"}}, Json{{"tabs", Json::array()}}, "标题", "", 0, ""},
        {"a null projectName falls back to the title", Json{{"projectName", nullptr}, {"title", "T"}}, Json{{"tabs", nullptr}}, "T", "", 0, ""},
        {"no name keys", Json::object(), Json::object(), "ZorvDoc导入", "", 0, ""},
        {"defaults of a group", Json::object(), Json{{"tabs", Json::array({Json{{"uuid", "g"}}})}}, "ZorvDoc导入", "未命名分组[0]:", 0, ""},
        {"four pages at every depth", Json::object(),
         Json{{"tabs", Json::array({groupOf(QStringLiteral("g"), QStringLiteral("分组"),
                                            Json::array({entry(QStringLiteral("p"), QStringLiteral("页"), two)}))})}},
         "ZorvDoc导入", "分组[0]:页(c1(g1) c2)", 4, ""},
        {"an entry without docPage is dropped with its children", Json::object(),
         Json{{"tabs", Json::array({groupOf(QStringLiteral("g"), QStringLiteral("G"),
                                            Json::array({Json{{"children", two}}, entry(QStringLiteral("k"), QStringLiteral("k"))}))})}},
         "ZorvDoc导入", "G[0]:k", 1, ""},
        {"a page without uuid drops its group only", Json::object(),
         Json{{"tabs", Json::array({groupOf(QStringLiteral("a"), QStringLiteral("A"), Json::array({Json{{"docPage", {{"title", "x"}}}}})),
                                    groupOf(QStringLiteral("b"), QStringLiteral("B"), Json::array({entry(QStringLiteral("y"), QStringLiteral("y"))}))})}},
         "ZorvDoc导入", "B[0]:y", 1, "解析分组失败: Exception: 页面缺少标识"},
        {"a numeric puid drops its group", Json::object(),
         Json{{"tabs", Json::array({groupOf(QStringLiteral("a"), QStringLiteral("A"),
                                            Json::array({Json{{"docPage", {{"uuid", "x"}, {"puid", 5}}}}}))})}},
         "ZorvDoc导入", "", 0, "解析分组失败: Exception: 字段 \"puid\" 应为文本"},
        {"a puid naming another page changes nothing", Json::object(),
         Json{{"tabs", Json::array({groupOf(QStringLiteral("a"), QStringLiteral("A"),
                                            Json::array({Json{{"docPage", {{"uuid", "x"}, {"title", "X"}, {"puid", "y"}}}},
                                                         entry(QStringLiteral("y"), QStringLiteral("Y"))}))})}},
         "ZorvDoc导入", "A[0]:X Y", 2, ""},
        {"a group uuid that climbs out of pages is refused", Json::object(),
         Json{{"tabs", Json::array({groupOf(QStringLiteral("../../.."), QStringLiteral("evil"), Json::array({entry(QStringLiteral("p"), QStringLiteral("p"))}))})}},
         "ZorvDoc导入", "", 0, "解析分组失败: Exception: 分组标识不能用作文件名: ../../.."},
        {"a page uuid with a slash is refused", Json::object(),
         Json{{"tabs", Json::array({groupOf(QStringLiteral("g"), QStringLiteral("G"), Json::array({entry(QStringLiteral("a/../../b"), QStringLiteral("p"))}))})}},
         "ZorvDoc导入", "", 0, "解析分组失败: Exception: 页面标识不能用作文件名: a/../../b"},
        {"orderIndex of a group is kept", Json::object(),
         Json{{"tabs", Json::array({Json{{"uuid", "g"}, {"title", "O"}, {"orderIndex", 7}}})}}, "ZorvDoc导入", "O[7]:", 0, ""},
    };
    for (const Case &c : cases) {
        Repo repo;
        repo.json(QStringLiteral("docs/docInfo.json"), c.info);
        repo.json(QStringLiteral("docs/docPages.json"), c.pages);
        const ImportZorvdocController::ScanOutcome o = ImportZorvdocController::scanFolder(repo.root());
        // The result is dereferenced right below, so a missing one has to end the test here.
        ASSERT_TRUE(o.result) << c.why << "\n" << linesOf(o).toStdString();
        EXPECT_EQ(o.result->repoName, QString::fromUtf8(c.name)) << c.why;
        QStringList groups;
        // Folds each group into "title[orderIndex]:shape", so one string comparison covers title,
        // order and tree. Group B with the single page y becomes "B[0]:y".
        for (const ZorvdocGroupInfo &g : o.result->groups)
            groups.append(g.title + QStringLiteral("[%1]:").arg(g.orderIndex) + shape(g.nodes));
        EXPECT_EQ(groups.join(u'|'), QString::fromUtf8(c.groups)) << c.why;
        EXPECT_EQ(o.result->totalNodes, c.totalNodes) << c.why;
        if (*c.logged) {
            EXPECT_TRUE(o.lines.contains(QString::fromUtf8(c.logged))) << c.why << "\n" << linesOf(o).toStdString();
        }
    }
}

// Sets up five asset layouts of which exactly one qualifies: a regular file directly inside
// assets/<id> whose base name equals that id.
TEST_F(ZorvdocImportTest, ImagesAreRegularFilesNamedAfterTheirFolder) {
    Repo repo;
    repo.json(QStringLiteral("docs/docInfo.json"), Json::object());
    repo.json(QStringLiteral("docs/docPages.json"), Json::object());
    const QString abc = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // This folder holds two pictures, so the scan has to choose by name and not take whichever
    // comes first.
    repo.image(abc, QStringLiteral("x.png"));
    repo.image(abc, abc + QStringLiteral(".png"));
    // A folder whose only picture has another name contributes nothing; there is no fallback to
    // x.png.
    const QString only = QUuid::createUuid().toString(QUuid::WithoutBraces);
    repo.image(only, QStringLiteral("x.png"));
    repo.put(QStringLiteral("docs/assets/loose.png"), "png?");
    // The file name matches the outer folder but the file lies one level below it, in inner, so it
    // must not be found.
    const QString deep = QUuid::createUuid().toString(QUuid::WithoutBraces);
    repo.image(deep + QStringLiteral("/inner"), deep + QStringLiteral(".png"));
    // A link named like the asset, pointing at a file outside the repository.
    QTemporaryDir secret;
    QFile key(secret.filePath(QStringLiteral("id_key")));
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.write("-----BEGIN KEY-----");
    key.close();
    const QString linked = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(repo.docs() + QStringLiteral("/assets/") + linked);
    // The link resolves to a readable file, so a check that merely asked whether the path exists
    // would accept it. The scan has to notice that the entry itself is a link.
    ASSERT_TRUE(QFile::link(key.fileName(), repo.docs() + QStringLiteral("/assets/") + linked + u'/' + linked + QStringLiteral(".png")));
    const ImportZorvdocController::ScanOutcome o = ImportZorvdocController::scanFolder(repo.root());
    ASSERT_TRUE(o.result);
    // Only file names are compared, because the full paths contain the random name of the
    // temporary directory.
    QMap<QString, QString> found;
    for (const auto &[id, path] : o.result->imageFiles)
        found.insert(id, QFileInfo(path).fileName());
    EXPECT_EQ(found, (QMap<QString, QString>{{abc, abc + QStringLiteral(".png")}}));
}

// Two kinds of failure are told apart. A missing file leaves just a log line, whereas content of
// the wrong shape also sets the toast. Neither yields a result.
TEST_F(ZorvdocImportTest, MissingFilesAndBadJsonFailTheScanWithTheirMessages) {
    struct Case {
        const char *why;
        // An unset value means the file is not written at all, which differs from writing an empty
        // object.
        std::optional<QByteArray> info, pages;
        const char *line;
        bool toast;
    };
    const Case cases[] = {
        {"no docInfo.json", std::nullopt, QByteArray("{}"), "错误: 未找到 docInfo.json", false},
        {"no docPages.json", QByteArray("{}"), std::nullopt, "错误: 未找到 docPages.json", false},
        {"docInfo is no object", QByteArray("[]"), QByteArray("{}"), "扫描出错: Exception: docInfo.json 的内容格式不正确", true},
        {"a title of the wrong type", QByteArray(R"({"title":3})"), QByteArray("{}"), "扫描出错: Exception: 字段 \"title\" 应为文本", true},
        {"tabs is no array", QByteArray("{}"), QByteArray(R"({"tabs":{}})"), "扫描出错: Exception: 字段 \"tabs\" 应为列表", true},
        {"a tab is no object", QByteArray("{}"), QByteArray(R"({"tabs":[1]})"), "扫描出错: Exception: 分组的内容格式不正确", true},
    };
    for (const Case &c : cases) {
        Repo repo;
        if (c.info)
            repo.put(QStringLiteral("docs/docInfo.json"), *c.info);
        if (c.pages)
            repo.put(QStringLiteral("docs/docPages.json"), *c.pages);
        const ImportZorvdocController::ScanOutcome o = ImportZorvdocController::scanFolder(repo.root());
        EXPECT_FALSE(o.result) << c.why;
        EXPECT_TRUE(o.lines.contains(QString::fromUtf8(c.line))) << c.why << "\n" << linesOf(o).toStdString();
        EXPECT_EQ(o.toast.has_value(), c.toast) << c.why;
    }
    // Deep trees: one past the bound fails its group; one past the parser's bound fails the scan.
    Repo deep;
    deep.json(QStringLiteral("docs/docInfo.json"), Json::object());
    Json children = Json::array();
    // Builds the tree from the inside out: p0 ends up deepest and each pass wraps the previous
    // list in a new parent. With a bound of 128, as in the expected message, this makes 133
    // levels.
    for (int i = 0; i < ImportZorvdocController::kMaxTreeDepth + 5; ++i)
        children = Json::array({entry(QStringLiteral("p%1").arg(i), QStringLiteral("p"), children)});
    deep.json(QStringLiteral("docs/docPages.json"),
              Json{{"tabs", Json::array({groupOf(QStringLiteral("deep"), QStringLiteral("deep"), children),
                                         groupOf(QStringLiteral("ok"), QStringLiteral("ok"), Json::array())})}});
    ImportZorvdocController::ScanOutcome o = ImportZorvdocController::scanFolder(deep.root());
    ASSERT_TRUE(o.result);
    // Only the group "ok" is left, which shows that the depth error is confined to the group that
    // caused it.
    EXPECT_EQ(o.result->groups.size(), 1);
    EXPECT_TRUE(linesOf(o).contains(QStringLiteral("解析分组失败: Exception: 文档树嵌套超过 128 层")));
    Repo huge;
    huge.json(QStringLiteral("docs/docInfo.json"), Json::object());
    // The text is assembled by hand so that no Json value of this depth has to be built or dumped.
    // Each level opens an array and an object, closed again by "}]", so both loops must run
    // equally often. One level would read [{"docPage":{"uuid":"p"},"children":[]}].
    QByteArray nested = R"({"tabs":[{"uuid":"g","docTree":{"children":)";
    for (int i = 0; i < 100000; ++i)
        nested += R"([{"docPage":{"uuid":"p"},"children":)";
    nested += "[]";
    for (int i = 0; i < 100000; ++i)
        nested += "}]";
    nested += "}}]}";
    huge.put(QStringLiteral("docs/docPages.json"), nested);
    o = ImportZorvdocController::scanFolder(huge.root());
    // Unlike the tree before, this one costs the entire scan, since no groups can be read from a
    // document that does not parse.
    EXPECT_FALSE(o.result);
    ASSERT_TRUE(o.toast);
    EXPECT_TRUE(o.toast->startsWith(QStringLiteral("扫描zorvdoc仓库失败: ")));
}

// Goes the whole way through the dialog: pick, scan, confirm, import, completed. It then reads the
// stored rows back through the services and finally imports the same folder once more without the
// dialog.
TEST_F(ZorvdocImportTest, ARunCreatesTheRepositoryWithItsTreeContentsAndImages) {
    Repo repo;
    repo.json(QStringLiteral("docs/docInfo.json"), Json{{"projectName", "产品手册 📘"}, {"description", "说明"}});
    QStringList ids;
    // Nine pictures give one progress line at 5 and a last one at 9, so a full step and a
    // remainder are both covered. Hues from 0 to 320 in steps of 40 keep the pictures different.
    for (int i = 0; i < 9; ++i) {
        ids.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
        repo.image(ids.last(), ids.last() + QStringLiteral(".png"), QColor::fromHsv(i * 40, 200, 200));
    }
    Json withImage = textPage(QStringLiteral("第一行"));
    withImage.push_back(Json{{"type", "image"}, {"level", 0}, {"id", ids[0].toStdString()}, {"file", (ids[0] + QStringLiteral(".png")).toStdString()}});
    // Five nodes, each with its own fate: intro and a get their content stored, b has a malformed
    // file, nofile has none, and folder is a parent whose content is not imported.
    const Json tree = Json::array({entry(QStringLiteral("intro"), QStringLiteral("介绍")),
                                   entry(QStringLiteral("folder"), QStringLiteral("章节"),
                                         Json::array({entry(QStringLiteral("a"), QStringLiteral("甲")),
                                                      entry(QStringLiteral("b"), QStringLiteral("乙 (对象)"))})),
                                   entry(QStringLiteral("nofile"), QStringLiteral("无文件"))});
    repo.json(QStringLiteral("docs/docPages.json"),
              Json{{"tabs", Json::array({groupOf(QStringLiteral("g1"), QStringLiteral("第一组"), tree),
                                         Json{{"uuid", "g2"}, {"title", "空组"}, {"orderIndex", 2}}})}});
    repo.page(QStringLiteral("g1"), QStringLiteral("intro"), withImage);
    Json twoLines = textPage(QStringLiteral("甲的内容"));
    twoLines.push_back(textPage(QStringLiteral("第二行"))[0]);
    repo.page(QStringLiteral("g1"), QStringLiteral("a"), twoLines);
    // An object where a list of blocks is expected: the node is still created, but importing its
    // content fails.
    repo.page(QStringLiteral("g1"), QStringLiteral("b"), Json{{"type", "text"}});
    // This file exists on purpose. A page with children is treated as a folder, and the query
    // further down confirms that no content was stored for it.
    repo.page(QStringLiteral("g1"), QStringLiteral("folder"), textPage(QStringLiteral("never read")));

    ImportZorvdocDialogContent *d = open();
    ASSERT_NE(d, nullptr);
    ImportZorvdocController *c = d->importController();
    EXPECT_FALSE(button(d, QStringLiteral("扫描仓库"))->isEnabled());
    pickFolder(repo.root());
    press(d, QStringLiteral("选择目录"));
    settle();
    EXPECT_TRUE(button(d, QStringLiteral("扫描仓库"))->isEnabled());
    EXPECT_TRUE(texts(d).contains(repo.root()));
    press(d, QStringLiteral("扫描仓库"));
    // The step changes asynchronously after the press. The settle() that follows lets the widgets
    // catch up before their texts are read.
    ASSERT_TRUE(waitUntil([c] { return c->currentStep == ImportZorvdocStep::confirmImport; }));
    settle();
    QStringList t = texts(d);
    for (const QString &expected : {QStringLiteral("扫描完成，将创建新仓库"), QStringLiteral("产品手册 📘"), QStringLiteral("2 个"),
                                    QStringLiteral("5 个"), QStringLiteral("9 个"), QStringLiteral("文档分组预览"), QStringLiteral("5 个节点"),
                                    QStringLiteral("0 个节点"), QStringLiteral("乙 (对象)")})
        EXPECT_TRUE(t.contains(expected)) << expected.toStdString();

    press(d, QStringLiteral("创建新仓库并导入"));
    ASSERT_TRUE(waitUntil([c] { return c->currentStep == ImportZorvdocStep::completed; }, 60s));
    settle();
    // The counters measure different things: success and failure refer to contents (intro and a
    // against b), while processedNodes reaches 5 and so includes the folder and the page without a
    // file.
    EXPECT_EQ(c->successCount(), 2);
    EXPECT_EQ(c->failCount(), 1);
    EXPECT_EQ(c->processedNodes, 5);
    const QString log = c->logs.join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("✗ 导入内容失败: 乙 (对象) - Exception: doc.json 的内容格式不正确")));
    EXPECT_TRUE(log.contains(QStringLiteral("! 跳过: 无文件 (内容文件不存在)")));
    EXPECT_EQ(c->logs.filter(QStringLiteral("✓ 图片导入进度: ")).size(), 2);
    EXPECT_TRUE(c->logs.filter(QStringLiteral("✓ 图片导入进度: ")).first().endsWith(QStringLiteral("5/9 (成功: 5, 跳过: 0)")));
    EXPECT_TRUE(c->logs.filter(QStringLiteral("✓ 图片导入进度: ")).last().endsWith(QStringLiteral("9/9 (成功: 9, 跳过: 0)")));
    EXPECT_TRUE(log.contains(QStringLiteral("✓ 图片导入完成: 成功 9, 跳过 0")));
    t = texts(d);
    EXPECT_TRUE(t.contains(QStringLiteral("新仓库: 产品手册 📘")));
    EXPECT_TRUE(t.contains(QStringLiteral("• 乙 (对象)")));

    const QList<ZorvDocRepository> repos = repositories();
    ASSERT_EQ(repos.size(), 1);
    EXPECT_EQ(repos[0].title, QStringLiteral("产品手册 📘"));
    EXPECT_EQ(repos[0].description, QStringLiteral("说明"));
    const ZorvResponse groupList = run(docs().queryDocGroupList(repos[0].uuid, std::nullopt));
    ASSERT_EQ((*groupList.data)["data"].size(), 2u);
    // The group is looked up by title, so the test does not depend on the order in which the list
    // returns its rows.
    QString g1;
    for (const Json &row : (*groupList.data)["data"])
        if (row.value("title", "") == "第一组")
            g1 = QString::fromStdString(row["uuid"].get<std::string>());
    // Keyed by title, which works because the five titles differ; two equal titles would collapse
    // into one entry and break the size check.
    QMap<QString, ZorvDocNode> nodes;
    for (const ZorvDocNode &n : run(docs().queryDocNodeList(g1)))
        nodes.insert(*n.title, n);
    ASSERT_EQ(nodes.size(), 5);
    EXPECT_FALSE(nodes[QStringLiteral("章节")].docNodeType.has_value());
    // The parent link has to hold the uuid of the stored folder node, which is why a folder must
    // be created before its pages.
    EXPECT_EQ(nodes[QStringLiteral("甲")].puuid, nodes[QStringLiteral("章节")].uuid);
    EXPECT_FALSE(run(docs().queryNodeContent(nodes[QStringLiteral("章节")].uuid)).has_value());
    const std::optional<ZorvDocNodeContent> intro = run(docs().queryNodeContent(nodes[QStringLiteral("介绍")].uuid));
    ASSERT_TRUE(intro);
    EXPECT_EQ(intro->docNodeType, QStringLiteral("richtext"));
    // The stored content reads back as block elements with the picture named by its asset id.
    const editor::ElementList elements = editor::parseElementsJson(intro->docNodeContent->toStdString());
    bool picture = false;
    // Text blocks may carry no id, so the lookup supplies an empty default instead of throwing on
    // them.
    for (const auto &e : elements)
        picture = picture || e->toJson().value("id", std::string()) == ids[0].toStdString();
    EXPECT_TRUE(picture);
    EXPECT_TRUE(intro->textContent->contains(QStringLiteral("第一行")));
    const std::optional<ZorvDocNodeContent> a = run(docs().queryNodeContent(nodes[QStringLiteral("甲")].uuid));
    ASSERT_TRUE(a);
    // The preview joins the texts of the two blocks with a line break.
    EXPECT_EQ(a->previewContent, QStringLiteral("甲的内容\n第二行"));
    // Pictures are stored under their original asset ids, so the id inside a page's image block
    // still leads to the file record.
    for (const QString &id : ids) {
        const auto record = run(ZorvFileServiceImpl::getInstance(spaceId).queryFile(id));
        ASSERT_TRUE(record) << id.toStdString();
        EXPECT_EQ(record->name, id + QStringLiteral(".png"));
        EXPECT_EQ(record->mimeType, QStringLiteral("image/png"));
        EXPECT_EQ(record->hash->size(), 64);
        EXPECT_TRUE(QFile::exists(*record->path));
    }

    // Twice: a second repository with nodes of their own.
    press(d, QStringLiteral("完成"));
    ASSERT_TRUE(waitUntil([this] { return closed; }));
    ImportZorvdocController again;
    // This run meets file records that the first one already stored under the same asset ids, and
    // must complete all the same.
    again.repoPath = repo.root();
    run(again.scanZorvdocRepo());
    run(again.startImport());
    EXPECT_EQ(again.currentStep, ImportZorvdocStep::completed);
    EXPECT_EQ(repositories().size(), 2);
}

// Uses one controller for three failures in turn: a node that cannot be stored, a repository that
// cannot be created, and a folder that holds no repository. Only the first lets the run complete;
// the other two lead back to selectRepo with a toast.
TEST_F(ZorvdocImportTest, AFailedFolderNodeSkipsItsPagesAndAFailedRepositoryIsToasted) {
    Repo repo;
    repo.json(QStringLiteral("docs/docInfo.json"), Json{{"title", "t"}});
    const Json tree = Json::array({entry(QStringLiteral("f"), QStringLiteral("broken folder"),
                                         Json::array({entry(QStringLiteral("x"), QStringLiteral("x1")), entry(QStringLiteral("y"), QStringLiteral("y1"))}))});
    repo.json(QStringLiteral("docs/docPages.json"), Json{{"tabs", Json::array({groupOf(QStringLiteral("g"), QStringLiteral("G"), tree)})}});
    // Only x gets a content file. y is nevertheless logged as lacking a mapping and not as lacking
    // a file, so the mapping is checked first.
    repo.page(QStringLiteral("g"), QStringLiteral("x"), textPage(QStringLiteral("x")));
    // Warm the space's database up, then refuse that folder's row.
    repositories();
    // The condition matches the folder's row alone. Rows for x1 and y1 would be accepted, so their
    // being skipped comes from the parent that was never stored.
    failInserts(database(), "zorv_doc_node", "NEW.title = 'broken folder'");
    ImportZorvdocController c;
    c.repoPath = repo.root();
    run(c.scanZorvdocRepo());
    run(c.startImport());
    EXPECT_EQ(c.currentStep, ImportZorvdocStep::completed);
    const QString log = c.logs.join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("✗ 创建节点失败: broken folder - "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("! 跳过: x1 (未找到映射)")));
    EXPECT_TRUE(log.contains(QStringLiteral("! 跳过: y1 (未找到映射)")));
    // Pages skipped because of their parent are not counted as failures, nor as processed.
    EXPECT_EQ(c.failCount(), 1);
    EXPECT_EQ(c.processedNodes, 0);

    // From here on no repository row can be inserted. The next startImport() works from the
    // earlier scan without repeating it.
    failInserts(database(), "zorv_doc_repository", "1");
    toasts.clear();
    run(c.startImport());
    EXPECT_EQ(c.currentStep, ImportZorvdocStep::selectRepo);
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_TRUE(toasts.last().startsWith(QStringLiteral("导入失败: "))) << toasts.last().toStdString();
    // Exactly one such line is expected, as the first run did create its repository and failed
    // only at the folder node.
    EXPECT_TRUE(c.logs.filter(QStringLiteral("✗ 创建仓库失败: ")).size() == 1);

    // A folder that is no repository says so instead of going back without a word.
    Repo empty;
    c.repoPath = empty.root();
    toasts.clear();
    run(c.scanZorvdocRepo());
    EXPECT_EQ(c.currentStep, ImportZorvdocStep::selectRepo);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("扫描失败：未找到有效的zorvdoc仓库")});
    // No scan result may remain after a failed scan, or a later import could work from the folder
    // scanned before.
    EXPECT_FALSE(c.scanResult);
}

// The disk fills during the run: it stops at the first node that could not be stored instead
// of failing every later one, and ends on the reason with the counts, not on "导入完成！".
TEST_F(ZorvdocImportTest, AFullDiskStopsTheRunAndSaysWhatWasImported) {
    Repo repo;
    repo.json(QStringLiteral("docs/docInfo.json"), Json{{"title", "满盘仓库"}});
    Json tree = Json::array();
    for (int i = 0; i < 8; ++i) {
        const QString id = QStringLiteral("p%1").arg(i);
        tree.push_back(entry(id, QStringLiteral("第%1页").arg(i)));
        // Each character takes three bytes in UTF-8, so a page holds about 18000 bytes of text.
        // Both the block content and the plain text are kept per node, so eight pages need far
        // more room than the limit below leaves.
        repo.page(QStringLiteral("g"), id, textPage(QString(6000, QChar(0x6ee1))));
    }
    repo.json(QStringLiteral("docs/docPages.json"), Json{{"tabs", Json::array({groupOf(QStringLiteral("g"), QStringLiteral("G"), tree)})}});
    // Creates the tables before the pages are counted; otherwise the allowance would be spent on
    // the schema.
    repositories();
    // SQLite keeps max_page_count per connection and not in the file, so the limit has to be set
    // on the connection that the import itself writes through.
    const std::shared_ptr<SqliteDatabase> db = run(LocalDatabase::getInstance(database()));
    const std::int64_t pages = run(db->query(QStringLiteral("PRAGMA page_count"))).first().at(0).toInt();
    // Leaves room for 40 more database pages, whatever the schema already occupies. Beyond that
    // SQLite reports the database as full, as it does when the disk is. With 4096-byte pages the
    // allowance is 163840 bytes.
    run(db->execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 40)));
    ImportZorvdocController c;
    c.repoPath = repo.root();
    run(c.scanZorvdocRepo());
    run(c.startImport());
    // A stopped run ends on completed as well; stoppedReason is what tells it from a full one.
    EXPECT_EQ(c.currentStep, ImportZorvdocStep::completed);
    ASSERT_TRUE(c.stoppedReason);
    EXPECT_TRUE(c.stoppedReason->startsWith(QStringLiteral("导入中止: 磁盘空间不足。仓库「满盘仓库」已导入 %1 个节点").arg(c.successCount())))
        << c.stoppedReason->toStdString();
    // Where exactly the space runs out depends on the storage layout, so the test requires only
    // that not all eight pages were stored.
    EXPECT_LT(c.successCount(), 8);
    const QString log = c.logs.join(u'\n');
    // A single failure line proves that the run stopped there and did not try the remaining pages.
    EXPECT_EQ(c.logs.filter(QStringLiteral("✗ ")).size(), 1) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("导入完成！"))) << log.toStdString();
    // Lifts the cap again, because the connection is shared and would otherwise stay limited for
    // its later users.
    run(db->execute(QStringLiteral("PRAGMA max_page_count = 1073741823")));
}

// Needs no space or window, so it runs without the fixture.
TEST(ZorvdocTexts, PreviewsAndStepNames) {
    // Lines are trimmed, blank ones dropped and the first six kept: " b " turns into "b", while g
    // and h, the seventh and eighth, are cut.
    EXPECT_EQ(ImportZorvdocController::previewFromText(QStringLiteral("a\n\n b \n\nc\nd\n\ne\nf\ng\nh")), QStringLiteral("a\nb\nc\nd\ne\nf"));
    EXPECT_EQ(ImportZorvdocController::previewFromText(QString()), QString());
    // The text includes the type name as a prefix, not just the name of the step.
    EXPECT_EQ(importZorvdocStepText(ImportZorvdocStep::confirmImport), QStringLiteral("ImportZorvdocStep.confirmImport"));
}

} // namespace
