// A space that holds data before its back end is set up: setting the back end up as the space's
// server settings do (the settings stored, the rows packed and their upload queued, the client
// started) brings every synced kind and the bytes of every file to another copy on that back end.
// Before, the first upload packed eight kinds only, so tags, collections, links and the items'
// notes, issues, links, files and records of a database without offer marks (as an earlier
// program left it) never left the copy, and no copy ever got the bytes of its pictures.
#include "sync_fixture.h"

#include "core/cache/data_cache_service.h"
#include "core/event/change_course.h"
#include "features/doc/service/doc_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/links_tags/service/link_service.h"
#include "features/links_tags/service/tag_service.h"
#include "features/note/service/note_service.h"
#include "features/sync/service/sync_service.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/link_records.h"
#include "zorvline_client/records/task_node_items.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_local/zorv_tag.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>

using namespace zorv;
using namespace zorv::synctest;
using namespace std::chrono_literals;

namespace {

// The rows of each synced table another copy must hold as the first copy does.
struct FirstUploadTable {
    const char *table;
    const char *row;
};
const FirstUploadTable kFirstUploadTables[] = {
    {"zorv_note", "uuid || ' ' || title || ' ' || coalesce(images, '')"},
    {"zorv_doc_repository", "uuid || ' ' || title"},
    {"zorv_doc_group", "uuid || ' ' || title || ' ' || docRepoId"},
    {"zorv_doc_node", "uuid || ' ' || title || ' ' || docGroupId"},
    {"zorv_doc_node_content", "docNodeId || ' ' || coalesce(textContent, '')"},
    {"zorv_task", "uuid || ' ' || name"},
    {"zorv_task_node", "uuid || ' ' || name || ' ' || taskId"},
    {"zorv_task_node_note_record", "taskNodeId || ' ' || coalesce(content, '')"},
    {"zorv_task_node_file", "uuid || ' ' || taskNodeId || ' ' || coalesce(fileName, '')"},
    {"zorv_task_node_issue", "uuid || ' ' || taskNodeId || ' ' || coalesce(title, '')"},
    {"zorv_task_node_link", "uuid || ' ' || taskNodeId || ' ' || coalesce(link, '')"},
    {"zorv_task_node_record", "uuid || ' ' || taskNodeId || ' ' || coalesce(eventType, '')"},
    {"zorv_tag", "name"},
    {"zorv_link_set", "uuid || ' ' || title"},
    {"zorv_link", "uuid || ' ' || title || ' ' || linkSetId"},
    {"zorv_file_info", "uuid || ' ' || name"},
};

QByteArray firstUploadPicture() {
    QImage image(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 5, y * 7, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One row of every synced kind through the services, and a picture in a note; the picture's uuid.
QString writeEveryKindBeforeSetUp(const QString &space) {
    ZorvWebAssetsFileManager assets(space);
    const std::optional<editor::ZorvAssetsFile> picture = test::run(assets.writeImage(firstUploadPicture()));
    if (!picture)
        return QString();
    ZorvNote note;
    note.title = QStringLiteral("设置同步前的笔记 🙂");
    note.noteType = QStringLiteral("richtext");
    note.images = QStringLiteral(R"([")") + picture->uuid + QStringLiteral(R"("])");
    test::run(NoteServiceImpl::getInstance(space).createNote(note));

    DocServiceImpl &docs = DocServiceImpl::getInstance(space);
    ZorvDocRepository repo;
    repo.title = QStringLiteral("设置前的文档库");
    test::run(docs.createDocRepository(repo));
    ZorvDocGroup group;
    group.title = QStringLiteral("设置前的分组");
    group.docRepoId = repo.uuid;
    test::run(docs.createDocGroup(group));
    ZorvDocNode node;
    node.title = QStringLiteral("设置前的页面");
    node.docRepoId = repo.uuid;
    node.docGroupId = group.uuid;
    node.docNodeType = QStringLiteral("richtext");
    test::run(docs.createDocNode(node));
    ZorvDocNodeContent content;
    content.docNodeId = node.uuid;
    content.docRepoId = repo.uuid;
    content.docGroupId = group.uuid;
    content.title = node.title;
    content.docNodeContent = QStringLiteral("{\"version\":1,\"blocks\":[]}");
    content.textContent = QStringLiteral("页面正文");
    test::run(docs.updateDocNodeContent(content));

    TaskServiceImpl &tasks = TaskServiceImpl::getInstance(space);
    ZorvTask task;
    task.name = QStringLiteral("设置前的任务");
    task = test::run(tasks.createTask(task));
    ZorvTaskNode item;
    item.taskId = task.uuid;
    item.name = QStringLiteral("设置前的事项");
    item = test::run(tasks.createTaskNode(item));
    test::run(tasks.createTaskNodeNote(item.uuid, QStringLiteral("事项的笔记")));
    TaskRecordsServiceImpl &records = TaskRecordsServiceImpl::getInstance(space);
    ZorvTaskNodeLink link;
    link.taskNodeId = item.uuid;
    link.title = QStringLiteral("事项的链接");
    link.type = QStringLiteral("url");
    link.link = QStringLiteral("https://example.com/item");
    test::run(records.createTaskLink(link));
    ZorvTaskNodeIssue issue;
    issue.taskNodeId = item.uuid;
    issue.title = QStringLiteral("事项的问题");
    test::run(records.createTaskIssue(issue));
    ZorvTaskNodeFile attachment;
    attachment.taskNodeId = item.uuid;
    attachment.fileId = picture->uuid;
    attachment.fileName = QStringLiteral("附件.png");
    test::run(records.createTaskFile(attachment));
    ZorvTaskNodeRecord event;
    event.taskId = task.uuid;
    event.taskNodeId = item.uuid;
    event.eventType = QString::fromUtf16(TaskNodeEventType::progress);
    event.eventTime = Moment::now();
    test::run(records.createTaskNodeRecord(event));

    test::run(TagServiceImpl::getInstance(space).saveTag(ZorvTag(QStringLiteral("设置前的标签"))));
    ZorvLinkServiceImpl &links = ZorvLinkServiceImpl::getInstance(space);
    ZorvLinkSet set;
    set.title = QStringLiteral("设置前的收藏夹");
    const ZorvLinkSet storedSet = *test::run(links.createLinkSet(set));
    ZorvLink saved;
    saved.linkSetId = storedSet.uuid;
    saved.title = QStringLiteral("设置前的收藏");
    saved.type = QStringLiteral("url");
    saved.targetUuid = QStringLiteral("https://example.com/saved");
    test::run(links.createLink(saved));
    return picture->uuid;
}

struct FirstUploadCase {
    const char *name;
    bool offerMarksKept; // false: the database of an earlier program, which kept no offer marks
};
void PrintTo(const FirstUploadCase &c, std::ostream *os) { *os << c.name; }

class FirstUploadTest : public SyncTest, public ::testing::WithParamInterface<FirstUploadCase> {
protected:
    QTemporaryDir folder;
};

} // namespace

TEST_P(FirstUploadTest, EveryKindAndEveryFileWrittenBeforeTheBackEndReachAnotherCopy) {
    const QString a = addSpace();
    const QString pictureUuid = writeEveryKindBeforeSetUp(a);
    ASSERT_FALSE(pictureUuid.isEmpty());
    ASSERT_TRUE(test::waitUntil([] { return ChangeCourse::running() == 0; }, 60s));
    if (!GetParam().offerMarksKept)
        column(a, QStringLiteral("DELETE FROM zorv_sync_pending"));

    // The back end is set up as the space's server settings do it.
    SpaceConfig config = *test::run(SpaceConfigService::instance().queryConfig(a));
    config.serverType = QStringLiteral("file");
    config.serverConfig = folderServer(folder.path());
    test::run(SpaceConfigService::instance().updateConfig(config));
    ASSERT_TRUE(test::run(DataCacheServiceImpl(a).packLocalData()));
    SyncServiceImpl &queue = SyncServiceImpl::getInstance(a);
    const QString task = test::run(queue.syncCachedData());
    ASSERT_FALSE(task.isEmpty());
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(a).initializeClient()));
    test::run(queue.waitIdle());
    for (const sync::SyncTask &t : test::run(queue.getPendingTasks()))
        ADD_FAILURE() << "a task is left: " << t.taskId.toStdString();
    const std::optional<sync::SyncTask> done = test::run(queue.getTask(task));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, SyncTaskStatus::completed) << done->errorMessage.value_or(QString()).toStdString();

    // Another copy of the space on that back end.
    const QString b = addSpace(QStringLiteral("file"), folderServer(folder.path()));
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(b).initializeClient()));
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(b).downloadAllData()));
    for (const FirstUploadTable &t : kFirstUploadTables) {
        SCOPED_TRACE(t.table);
        const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY 1").arg(QLatin1String(t.row), QLatin1String(t.table));
        const QStringList onA = column(a, sql);
        const QStringList onB = column(b, sql);
        EXPECT_FALSE(onA.isEmpty());
        EXPECT_EQ(onB.join(u'\n').toStdString(), onA.join(u'\n').toStdString());
    }
    // The picture's bytes, as the note showing it fetches them.
    ZorvWebAssetsFileManager assets(b);
    try {
        test::run(assets.downloadFile(pictureUuid));
    } catch (const std::exception &e) {
        ADD_FAILURE() << "the picture did not download: " << e.what();
    }
    const std::optional<QByteArray> bytes = test::run(assets.readFile(pictureUuid));
    ASSERT_TRUE(bytes) << "the picture's bytes are not on the other copy";
    EXPECT_EQ(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex(),
              QCryptographicHash::hash(firstUploadPicture(), QCryptographicHash::Sha256).toHex());
}

INSTANTIATE_TEST_SUITE_P(Databases, FirstUploadTest,
                         ::testing::Values(FirstUploadCase{"WithOfferMarks", true}, FirstUploadCase{"OfAnEarlierProgram", false}),
                         [](const ::testing::TestParamInfo<FirstUploadCase> &info) { return std::string(info.param.name); });
