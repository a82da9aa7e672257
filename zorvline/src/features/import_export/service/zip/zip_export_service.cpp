#include "features/import_export/service/zip/zip_export_service.h"

#include "features/doc/service/doc_service.h"
#include "features/files/service/file/file_service.h"
#include "features/files/service/file/zorvline_path_utils.h"
#include "features/links_tags/service/link_service.h"
#include "features/note/service/note_service.h"
#include "features/ai/service/project/project_service.h"
#include "core/space/space_util.h"
#include "features/links_tags/service/tag_service.h"
#include "features/import_export/service/zip/zip_import_service.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/moment.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/zip_archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <exception>

namespace zorv {

namespace {

constexpr std::int64_t kZipExportImportLimit = 104857600;

QString zipExportErrorText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void zipExportLog(const QString &line) { LogUtil::print(line); }

// Adds one record entry; a failure is logged with the text and the uuid and not counted.
bool zipExportAdd(ZipWriter &archive, const QString &name, const Json &json, const QString &failText,
                  const QString &uuid) {
    try {
        archive.addBytes(name, QByteArray::fromStdString(json.dump()));
        return true;
    } catch (...) {
        zipExportLog(failText + uuid + QStringLiteral(" - ") + zipExportErrorText(std::current_exception()));
        return false;
    }
}

QList<Json> zipExportDataList(const ZorvResponse &response) {
    QList<Json> out;
    if (!response.data || !response.data->is_object())
        return out;
    const auto it = response.data->find("data");
    if (it == response.data->end() || !it->is_array())
        return out;
    for (const Json &item : *it)
        out.append(item);
    return out;
}

} // namespace

// ---- every record of a kind, page by page. The list queries answer one page;
// their cursors continue after the last row (ties in createTime included).

// Notes are read whole in row order, a page at a time, and handed on page by page.
constexpr int kZipExportNotePage = 200;

QCoro::Task<> zipExportEachNotePage(QString spaceId, std::function<void(const QList<ZorvNote> &)> take) {
    NoteServiceImpl &notes = NoteServiceImpl::getInstance(spaceId);
    std::int64_t after = 0;
    for (;;) {
        QList<ZorvNote> page = co_await notes.queryLiveNotesAfterId(after, kZipExportNotePage);
        if (page.isEmpty())
            break;
        take(page);
        if (!page.last().id || *page.last().id <= after)
            break;
        after = *page.last().id;
    }
}

QCoro::Task<QList<ZorvDocNodeContent>> zipExportAllDocContents(QString spaceId) {
    DocServiceImpl &docs = DocServiceImpl::getInstance(spaceId);
    QList<ZorvDocNodeContent> all;
    std::optional<DocListCursor> cursor;
    for (;;) {
        QList<ZorvDocNodeContent> page = co_await docs.queryDocList(QString(), {}, QString(), cursor);
        if (page.isEmpty())
            break;
        all.append(page);
        cursor = DocListCursor::after(page.last());
    }
    co_return all;
}

QCoro::Task<QList<ZorvLinkSet>> zipExportAllLinkSets(QString spaceId) {
    ZorvLinkServiceImpl &links = ZorvLinkServiceImpl::getInstance(spaceId);
    QList<ZorvLinkSet> all;
    std::optional<LinkSetListCursor> cursor;
    for (;;) {
        QList<ZorvLinkSet> page = co_await links.queryLinkSetList(QString(), cursor);
        if (page.isEmpty())
            break;
        all.append(page);
        cursor = LinkSetListCursor::after(page.last());
    }
    co_return all;
}

QCoro::Task<QList<ZorvTask>> zipExportAllTasks(QString spaceId) {
    TaskServiceImpl &tasks = TaskServiceImpl::getInstance(spaceId);
    QList<ZorvTask> all;
    std::optional<TaskListCursor> cursor;
    for (;;) {
        QList<ZorvTask> page = co_await tasks.queryTaskList(QString(), {}, QString(), cursor);
        if (page.isEmpty())
            break;
        all.append(page);
        cursor = TaskListCursor::after(page.last());
        if (!cursor)
            break;
    }
    co_return all;
}

QCoro::Task<QList<ZorvTaskNode>> zipExportAllTaskNodes(QString spaceId) {
    TaskServiceImpl &tasks = TaskServiceImpl::getInstance(spaceId);
    QList<ZorvTaskNode> all;
    std::optional<TaskListCursor> cursor;
    for (;;) {
        QList<ZorvTaskNode> page = co_await tasks.queryTaskNodeList(QString(), QString(), cursor);
        if (page.isEmpty())
            break;
        all.append(page);
        cursor = TaskListCursor::after(page.last());
        if (!cursor)
            break;
    }
    co_return all;
}

QCoro::Task<QList<ZorvProject>> zipExportAllProjects(QString spaceId) {
    ProjectServiceImpl &projects = ProjectServiceImpl::getInstance(spaceId);
    QList<ZorvProject> all;
    std::optional<ProjectListCursor> cursor;
    for (;;) {
        QList<ZorvProject> page = co_await projects.queryProjectList(cursor);
        if (page.isEmpty())
            break;
        all.append(page);
        cursor = ProjectListCursor::after(page.last());
        if (!cursor)
            break;
    }
    co_return all;
}

QCoro::Task<QList<ZorvDocRepository>> zipExportAllRepositories(QString spaceId) {
    constexpr int kPage = 1000;
    DocServiceImpl &docs = DocServiceImpl::getInstance(spaceId);
    QList<ZorvDocRepository> all;
    std::optional<DocListCursor> cursor;
    for (;;) {
        const ZorvResponse r = co_await docs.queryDocRepositoryList(std::nullopt, kPage, std::nullopt, cursor);
        QList<ZorvDocRepository> page;
        for (const Json &item : zipExportDataList(r))
            page.append(ZorvDocRepository::fromJson(item));
        if (page.isEmpty())
            break;
        all.append(page);
        if (page.size() < kPage)
            break;
        cursor = DocListCursor::after(page.last());
    }
    co_return all;
}

// ---- results

ZipExportResult ZipExportResult::successResult(QString path, ZipDataStats stats, ZipDataStats exportedRecords) {
    ZipExportResult r;
    r.success = true;
    r.filePath = std::move(path);
    r.stats = stats;
    r.exportedRecords = exportedRecords;
    return r;
}

ZipExportResult ZipExportResult::failure(QString message) {
    ZipExportResult r;
    r.errorMessage = std::move(message);
    return r;
}

// ---- service

ZipExportService &ZipExportService::instance() {
    static ZipExportService service;
    return service;
}

QString ZipExportService::spaceId() const {
    return _spaceIdForTests.isEmpty() ? SpaceUtil::getCurrentSpaceId() : _spaceIdForTests;
}

QString ZipExportService::defaultFileNameAt(std::int64_t us) {
    const Moment t = Moment::fromMicrosecondsSinceEpoch(us, false);
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); };
    return QStringLiteral("zorvline_export_") + QString::number(t.year()) + two(t.month()) + two(t.day()) +
           u'_' + two(t.hour()) + two(t.minute()) + two(t.second()) + QStringLiteral(".zip");
}

QString ZipExportService::entryName(const char *prefix, const QString &uuid, const char *suffix) {
    bool plain = true;
    for (const QChar c : uuid)
        plain = plain && c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_' || c == u'~');
    // Encoded names always hold a "%", plain ones never: two uuids never share a name.
    const QString part = plain ? uuid : QString::fromLatin1(QUrl::toPercentEncoding(uuid));
    return QString::fromLatin1(prefix) + part + QString::fromLatin1(suffix);
}

QString ZipExportService::getDefaultFileName() {
    return defaultFileNameAt(Moment::now().microsecondsSinceEpoch());
}

bool ZipExportService::_checkCancelled(const ZipExportConfig &config) { return config.isCancelled(); }

QCoro::Task<ZipExportResult> ZipExportService::exportToZip(QString targetPath, ZipExportConfig config) {
    std::unique_ptr<ZipWriter> archive;
    QString failure;
    try {
        if (!config.onProgress || !config.isCancelled)
            throw std::invalid_argument("onProgress and isCancelled must be given");
        config.onProgress(0.0, QStringLiteral("开始导出..."));
        const QString appVersion = QCoreApplication::applicationVersion();
        if (!QDir().mkpath(QFileInfo(targetPath).absolutePath()))
            throw std::runtime_error("cannot create the folder of " + targetPath.toStdString());
        archive = std::make_unique<ZipWriter>(targetPath);
        ZipDataStats sum, records;
        struct Step {
            bool on;
            QString text;
            QCoro::Task<Written> (ZipExportService::*run)(ZipWriter &);
        };
        const Step steps[] = {
            {config.includeNotes, QStringLiteral("正在导出笔记..."), &ZipExportService::_exportNotes},
            {config.includeTasks, QStringLiteral("正在导出任务..."), &ZipExportService::_exportTasks},
            {config.includeDocs, QStringLiteral("正在导出文档..."), &ZipExportService::_exportDocs},
            {config.includeLinks, QStringLiteral("正在导出链接..."), &ZipExportService::_exportLinks},
            {true, QStringLiteral("正在导出项目..."), &ZipExportService::_exportProjects},
            {true, QStringLiteral("正在导出标签..."), &ZipExportService::_exportTags},
            {config.includeFiles, QStringLiteral("正在导出文件..."), &ZipExportService::_exportFiles},
        };
        const int total = int(config.includeNotes) + int(config.includeTasks) + int(config.includeDocs) +
                          int(config.includeLinks) + int(config.includeFiles) + 3;
        int k = 0;
        for (const Step &step : steps) {
            if (!step.on)
                continue;
            if (_checkCancelled(config)) {
                archive->discard();
                co_return ZipExportResult::failure(QStringLiteral("导出已取消"));
            }
            config.onProgress(double(k) / total, step.text);
            auto running = (this->*step.run)(*archive);
            const Written written = co_await running;
            sum = sum + written.entries;
            records = records + written.records;
            ++k;
        }
        config.onProgress(double(k) / total, QStringLiteral("正在创建清单文件..."));
        const ZipManifest manifest = ZipManifest::createDefault(appVersion, sum);
        archive->addBytes(QStringLiteral("manifest.json"), QByteArray::fromStdString(manifest.toJson().dump()));
        config.onProgress(0.95, QStringLiteral("正在压缩文件..."));
        ZipWriter *writer = archive.get();
        std::function<bool()> commit = [writer] {
            writer->commit();
            return true;
        };
        co_await onWorker(commit);
        config.onProgress(1.0, QStringLiteral("导出完成"));
        ZipExportResult result = ZipExportResult::successResult(targetPath, sum, records);
        if (QFileInfo(targetPath).size() > kZipExportImportLimit)
            result.warningMessage = kTooLargeWarning;
        co_return result;
    } catch (...) {
        failure = QStringLiteral("导出失败: ") + zipExportErrorText(std::current_exception());
    }
    if (archive)
        archive->discard();
    co_return ZipExportResult::failure(failure);
}

QCoro::Task<DataStats> ZipExportService::getDataStats() {
    const QString id = spaceId();
    DataStats s;
    try {
        int counted = 0;
        std::function<void(const QList<ZorvNote> &)> countPage = [&counted](const QList<ZorvNote> &page) {
            counted += int(page.size());
        };
        auto reading = zipExportEachNotePage(id, countPage);
        co_await std::move(reading);
        s.noteCount = counted;
    } catch (...) {
        zipExportLog(QStringLiteral("获取笔记统计失败: ") + zipExportErrorText(std::current_exception()));
    }
    try {
        s.taskCount = int((co_await zipExportAllTasks(id)).size());
    } catch (...) {
        zipExportLog(QStringLiteral("获取任务统计失败: ") + zipExportErrorText(std::current_exception()));
    }
    try {
        s.docCount = int((co_await zipExportAllDocContents(id)).size());
    } catch (...) {
        zipExportLog(QStringLiteral("获取文档统计失败: ") + zipExportErrorText(std::current_exception()));
    }
    int links = 0;
    try {
        const QList<ZorvLinkSet> sets = co_await zipExportAllLinkSets(id);
        for (const ZorvLinkSet &set : sets) {
            const QList<ZorvLink> items = co_await ZorvLinkServiceImpl::getInstance(id).queryLinkList(set.uuid, QString());
            links += int(items.size());
        }
        links += int(sets.size());
    } catch (...) {
        zipExportLog(QStringLiteral("获取链接统计失败: ") + zipExportErrorText(std::current_exception()));
    }
    s.linkCount = links;
    try {
        const QList<ZorvFileInfo> files = co_await ZorvFileServiceImpl::getInstance(id).queryAllFiles();
        int n = 0;
        for (const ZorvFileInfo &f : files)
            n += f.deleted ? 0 : 1;
        s.fileCount = n;
    } catch (...) {
        zipExportLog(QStringLiteral("获取文件统计失败: ") + zipExportErrorText(std::current_exception()));
    }
    co_return s;
}

// ---- steps

QCoro::Task<ZipExportService::Written> ZipExportService::_exportNotes(ZipWriter &archive) {
    const QString id = spaceId();
    std::int64_t count = 0;
    try {
        std::function<void(const QList<ZorvNote> &)> writePage = [&archive, &count](const QList<ZorvNote> &page) {
            for (const ZorvNote &note : page) {
                if (note.uuid.isEmpty())
                    continue;
                if (zipExportAdd(archive, ZipExportService::entryName("notes/note_", note.uuid),
                                 note.toJson(), QStringLiteral("导出笔记失败: "), note.uuid))
                    ++count;
            }
        };
        auto reading = zipExportEachNotePage(id, writePage);
        co_await std::move(reading);
    } catch (...) {
        zipExportLog(QStringLiteral("导出笔记失败: ") + zipExportErrorText(std::current_exception()));
        co_return Written{};
    }
    co_return Written{ZipDataStats(count), ZipDataStats(count)};
}

QCoro::Task<ZipExportService::Written> ZipExportService::_exportTasks(ZipWriter &archive) {
    const QString id = spaceId();
    std::int64_t count = 0, taskCount = 0;
    try {
        TaskServiceImpl &tasks = TaskServiceImpl::getInstance(id);
        TaskRecordsServiceImpl &records = TaskRecordsServiceImpl::getInstance(id);
        const QList<ZorvTask> taskList = co_await zipExportAllTasks(id);
        for (const ZorvTask &t : taskList)
            if (!t.deleted && zipExportAdd(archive, ZipExportService::entryName("tasks/tasks/task_", t.uuid),
                                           t.toJson(), QStringLiteral("导出任务失败: "), t.uuid)) {
                ++count;
                ++taskCount;
            }
        const QList<ZorvTaskNode> nodeList = co_await zipExportAllTaskNodes(id);
        QList<ZorvTaskNode> nodes;
        for (const ZorvTaskNode &n : nodeList)
            if (!n.deleted)
                nodes.append(n);
        for (const ZorvTaskNode &n : nodes)
            if (zipExportAdd(archive, ZipExportService::entryName("tasks/nodes/node_", n.uuid), n.toJson(),
                             QStringLiteral("导出任务节点失败: "), n.uuid))
                ++count;
        for (const ZorvTaskNode &n : nodes) {
            try {
                const std::optional<ZorvTaskNodeNoteRecord> note = co_await tasks.queryTaskNodeNote(n.uuid);
                if (note && zipExportAdd(archive, ZipExportService::entryName("tasks/notes/note_", n.uuid),
                                         note->toJson(), QStringLiteral("导出任务节点笔记失败: "), n.uuid))
                    ++count;
            } catch (...) {
                zipExportLog(QStringLiteral("导出任务节点笔记失败: ") + n.uuid + QStringLiteral(" - ") +
                             zipExportErrorText(std::current_exception()));
            }
        }
        for (const ZorvTaskNode &n : nodes) {
            try {
                const QList<ZorvTaskNodeFile> files = co_await records.queryTaskFile(n.uuid, true);
                for (const ZorvTaskNodeFile &f : files)
                    if (!f.deleted && zipExportAdd(archive, ZipExportService::entryName("tasks/files/file_", f.uuid),
                                                   f.toJson(), QStringLiteral("导出任务节点文件失败: "), f.uuid))
                        ++count;
            } catch (...) {
                zipExportLog(QStringLiteral("导出任务节点文件列表失败: ") + n.uuid + QStringLiteral(" - ") +
                             zipExportErrorText(std::current_exception()));
            }
        }
        for (const ZorvTaskNode &n : nodes) {
            try {
                const QList<ZorvTaskNodeIssue> issues = co_await records.queryTaskIssue(n.uuid);
                for (const ZorvTaskNodeIssue &i : issues)
                    if (!i.deleted && zipExportAdd(archive, ZipExportService::entryName("tasks/issues/issue_", i.uuid),
                                                   i.toJson(), QStringLiteral("导出任务节点问题失败: "), i.uuid))
                        ++count;
            } catch (...) {
                zipExportLog(QStringLiteral("导出任务节点问题列表失败: ") + n.uuid + QStringLiteral(" - ") +
                             zipExportErrorText(std::current_exception()));
            }
        }
        for (const ZorvTaskNode &n : nodes) {
            try {
                const QList<ZorvTaskNodeLink> links = co_await records.queryTaskLink(n.uuid);
                for (const ZorvTaskNodeLink &l : links)
                    if (!l.deleted && zipExportAdd(archive, ZipExportService::entryName("tasks/links/link_", l.uuid),
                                                   l.toJson(), QStringLiteral("导出任务节点链接失败: "), l.uuid))
                        ++count;
            } catch (...) {
                zipExportLog(QStringLiteral("导出任务节点链接列表失败: ") + n.uuid + QStringLiteral(" - ") +
                             zipExportErrorText(std::current_exception()));
            }
        }
        for (const ZorvTask &t : taskList) {
            if (t.deleted)
                continue;
            try {
                const QList<ZorvTaskNodeRecord> list = co_await records.queryTaskNodeRecordList(t.uuid);
                for (const ZorvTaskNodeRecord &r : list)
                    if (!r.deleted && zipExportAdd(archive, ZipExportService::entryName("tasks/records/record_", r.uuid),
                                                   r.toJson(), QStringLiteral("导出任务节点记录失败: "), r.uuid))
                        ++count;
            } catch (...) {
                zipExportLog(QStringLiteral("导出任务节点记录列表失败: ") + t.uuid + QStringLiteral(" - ") +
                             zipExportErrorText(std::current_exception()));
            }
        }
    } catch (...) {
        zipExportLog(QStringLiteral("导出任务失败: ") + zipExportErrorText(std::current_exception()));
    }
    co_return Written{ZipDataStats(0, count), ZipDataStats(0, taskCount)};
}

QCoro::Task<ZipExportService::Written> ZipExportService::_exportDocs(ZipWriter &archive) {
    const QString id = spaceId();
    std::int64_t count = 0, pageCount = 0;
    try {
        DocServiceImpl &docs = DocServiceImpl::getInstance(id);
        try {
            const QList<ZorvDocRepository> repositories = co_await zipExportAllRepositories(id);
            for (const ZorvDocRepository &repo : repositories) {
                if (!repo.deleted && zipExportAdd(archive, ZipExportService::entryName("docs/repo/repo_", repo.uuid),
                                                  repo.toJson(), QStringLiteral("导出文档仓库失败: "), repo.uuid))
                    ++count;
            }
        } catch (...) {
            zipExportLog(QStringLiteral("导出文档仓库列表失败: ") + zipExportErrorText(std::current_exception()));
        }
        QList<ZorvDocGroup> groups;
        try {
            const ZorvResponse r = co_await docs.queryDocGroupList(std::nullopt, std::nullopt);
            for (const Json &item : zipExportDataList(r))
                groups.append(ZorvDocGroup::fromJson(item));
            for (const ZorvDocGroup &g : groups)
                if (!g.deleted && zipExportAdd(archive, ZipExportService::entryName("docs/group/group_", g.uuid),
                                               g.toJson(), QStringLiteral("导出文档组失败: "), g.uuid))
                    ++count;
        } catch (...) {
            zipExportLog(QStringLiteral("导出文档组列表失败: ") + zipExportErrorText(std::current_exception()));
        }
        try {
            for (const ZorvDocGroup &g : groups) {
                const QList<ZorvDocNode> nodes = co_await docs.queryDocNodeList(g.uuid);
                for (const ZorvDocNode &n : nodes)
                    if (!n.deleted && zipExportAdd(archive, ZipExportService::entryName("docs/node/node_", n.uuid),
                                                   n.toJson(), QStringLiteral("导出文档节点失败: "), n.uuid))
                        ++count;
            }
        } catch (...) {
            zipExportLog(QStringLiteral("导出文档节点列表失败: ") + zipExportErrorText(std::current_exception()));
        }
        try {
            const QList<ZorvDocNodeContent> contents = co_await zipExportAllDocContents(id);
            // A document, as the statistics count them, is an entry of the document list.
            for (const ZorvDocNodeContent &c : contents)
                if (zipExportAdd(archive, ZipExportService::entryName("docs/content/content_", c.uuid),
                                 c.toJson(), QStringLiteral("导出文档内容失败: "), c.uuid)) {
                    ++count;
                    ++pageCount;
                }
        } catch (...) {
            zipExportLog(QStringLiteral("导出文档内容列表失败: ") + zipExportErrorText(std::current_exception()));
        }
    } catch (...) {
        zipExportLog(QStringLiteral("导出文档失败: ") + zipExportErrorText(std::current_exception()));
    }
    co_return Written{ZipDataStats(0, 0, count), ZipDataStats(0, 0, pageCount)};
}

QCoro::Task<ZipExportService::Written> ZipExportService::_exportLinks(ZipWriter &archive) {
    const QString id = spaceId();
    std::int64_t count = 0;
    try {
        ZorvLinkServiceImpl &links = ZorvLinkServiceImpl::getInstance(id);
        const QList<ZorvLinkSet> sets = co_await zipExportAllLinkSets(id);
        for (const ZorvLinkSet &s : sets)
            if (!s.deleted && zipExportAdd(archive, ZipExportService::entryName("links/sets/linkset_", s.uuid),
                                           s.toJson(), QStringLiteral("导出链接集合失败: "), s.uuid))
                ++count;
        for (const ZorvLinkSet &s : sets) {
            const QList<ZorvLink> items = co_await links.queryLinkList(s.uuid, QString());
            for (const ZorvLink &l : items)
                if (!l.deleted && zipExportAdd(archive, ZipExportService::entryName("links/items/link_", l.uuid),
                                               l.toJson(), QStringLiteral("导出链接失败: "), l.uuid))
                    ++count;
        }
    } catch (...) {
        zipExportLog(QStringLiteral("导出链接失败: ") + zipExportErrorText(std::current_exception()));
    }
    // Collections and their items, as the statistics count them.
    co_return Written{ZipDataStats(0, 0, 0, count), ZipDataStats(0, 0, 0, count)};
}

QCoro::Task<ZipExportService::Written> ZipExportService::_exportProjects(ZipWriter &archive) {
    const QString id = spaceId();
    try {
        ProjectServiceImpl &projects = ProjectServiceImpl::getInstance(id);
        QList<ZorvProject> list;
        try {
            list = co_await zipExportAllProjects(id);
            for (const ZorvProject &p : list)
                if (!p.deleted)
                    zipExportAdd(archive, ZipExportService::entryName("projects/projects/project_", p.uuid),
                                 p.toJson(), QStringLiteral("导出项目失败: "), p.uuid);
        } catch (...) {
            zipExportLog(QStringLiteral("导出项目列表失败: ") + zipExportErrorText(std::current_exception()));
        }
        try {
            for (const ZorvProject &p : list) {
                const QList<ZorvProjectModule> items = co_await projects.queryModules(p.uuid);
                for (const ZorvProjectModule &m : items)
                    if (!m.deleted)
                        zipExportAdd(archive, ZipExportService::entryName("projects/modules/module_", m.uuid),
                                     m.toJson(), QStringLiteral("导出项目模块失败: "), m.uuid);
            }
        } catch (...) {
            zipExportLog(QStringLiteral("导出项目模块列表失败: ") + zipExportErrorText(std::current_exception()));
        }
        try {
            for (const ZorvProject &p : list) {
                const QList<ZorvProjectSkill> items = co_await projects.querySkills(p.uuid);
                for (const ZorvProjectSkill &m : items)
                    if (!m.deleted)
                        zipExportAdd(archive, ZipExportService::entryName("projects/skills/skill_", m.uuid),
                                     m.toJson(), QStringLiteral("导出项目技能失败: "), m.uuid);
            }
        } catch (...) {
            zipExportLog(QStringLiteral("导出项目技能列表失败: ") + zipExportErrorText(std::current_exception()));
        }
        try {
            for (const ZorvProject &p : list) {
                const QList<ZorvProjectIssue> items = co_await projects.queryIssues(p.uuid);
                for (const ZorvProjectIssue &m : items)
                    if (!m.deleted)
                        zipExportAdd(archive, ZipExportService::entryName("projects/issues/project_issue_", m.uuid),
                                     m.toJson(), QStringLiteral("导出项目工单失败: "), m.uuid);
            }
        } catch (...) {
            zipExportLog(QStringLiteral("导出项目工单列表失败: ") + zipExportErrorText(std::current_exception()));
        }
        try {
            for (const ZorvProject &p : list) {
                const QList<ZorvProjectPermission> items = co_await projects.queryPermissions(p.uuid);
                for (const ZorvProjectPermission &m : items)
                    zipExportAdd(archive, ZipExportService::entryName("projects/permissions/permission_", m.uuid),
                                 m.toJson(), QStringLiteral("导出项目权限失败: "), m.uuid);
            }
        } catch (...) {
            zipExportLog(QStringLiteral("导出项目权限列表失败: ") + zipExportErrorText(std::current_exception()));
        }
    } catch (...) {
        zipExportLog(QStringLiteral("导出项目失败: ") + zipExportErrorText(std::current_exception()));
    }
    co_return Written{};
}

QCoro::Task<ZipExportService::Written> ZipExportService::_exportTags(ZipWriter &archive) {
    try {
        const QList<ZorvTag> tags = co_await TagServiceImpl::getInstance(spaceId()).queryAllTags();
        for (const ZorvTag &t : tags)
            if (!t.deleted && !t.uuid.isEmpty())
                zipExportAdd(archive, ZipExportService::entryName("tags/tag_", t.uuid), t.toMap(),
                             QStringLiteral("导出标签失败: "), t.name);
    } catch (...) {
        zipExportLog(QStringLiteral("导出标签失败: ") + zipExportErrorText(std::current_exception()));
    }
    co_return Written{};
}

QCoro::Task<ZipExportService::Written> ZipExportService::_exportFiles(ZipWriter &archive) {
    const QString id = spaceId();
    std::int64_t count = 0;
    try {
        const QList<ZorvFileInfo> files = co_await ZorvFileServiceImpl::getInstance(id).queryAllFiles();
        const SpaceAssetFolders folders = co_await SpaceAssetFolders::of(id);
        for (const ZorvFileInfo &f : files) {
            if (f.deleted || !f.path || f.path->isEmpty())
                continue;
            try {
                archive.addBytes(ZipExportService::entryName("files/meta/", f.uuid),
                                 QByteArray::fromStdString(f.toMap().dump()));
                ++count;
                // Bytes are taken only from the space's own asset folders: a row's path may come from elsewhere.
                const std::optional<QString> path = folders.confine(*f.path);
                // The importer finds the bytes by the uuid in the entry's name and refuses a uuid that
                // cannot name a folder; such a name is not written at all.
                if (path && !ZipImportService::isSafeFolderName(f.uuid))
                    zipExportLog(QStringLiteral("导出文件 ") + f.uuid + QStringLiteral(" 失败: ") +
                                 QStringLiteral("the uuid cannot name a file, its bytes are left out"));
                else if (path)
                    archive.addFile(QStringLiteral("files/content/") + f.uuid + QStringLiteral(".bin"), *path);
            } catch (...) {
                zipExportLog(QStringLiteral("导出文件 ") + f.uuid + QStringLiteral(" 失败: ") +
                             zipExportErrorText(std::current_exception()));
            }
        }
    } catch (...) {
        zipExportLog(QStringLiteral("导出文件失败: ") + zipExportErrorText(std::current_exception()));
    }
    co_return Written{ZipDataStats(0, 0, 0, 0, count), ZipDataStats(0, 0, 0, 0, count)};
}

} // namespace zorv
