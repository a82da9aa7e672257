/*
 * Fills a test space with records for tests to search. Setup makes the service fixture's space the
 * current one, so code that looks up the current space and the helpers here work on the same data.
 * The add helpers block until the service's coroutine ends and return the service's record, whose
 * uuid a test can use to find, change or delete it later.
 */
#pragma once
// A current space with its real database for the global search, the tag link
// dialog and tag management: notes, documents, tasks and task items are stored
// through the services.
#include "../desktop_kit/kit_test_window.h"
#include "../service/service_fixture.h"

#include "core/config/config_service.h"
#include "features/doc/service/doc_service.h"
#include "features/note/service/note_service.h"
#include "core/space/space_config_service.h"
#include "features/links_tags/service/tag_service.h"
#include "features/task/service/task_service.h"
#include "features/search/ui/global_search_controller.h"

#include <QTest>

namespace zorv::searchtest {

using namespace std::chrono_literals;

class SearchSpaceTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, spaceId);
    }
    NoteServiceImpl &notes() { return NoteServiceImpl::getInstance(spaceId); }
    TaskServiceImpl &tasks() { return TaskServiceImpl::getInstance(spaceId); }
    DocServiceImpl &docs() { return DocServiceImpl::getInstance(spaceId); }

    // A null title leaves the field unset, while an empty but non-null one is stored as empty;
    // tags and preview are left unset in both cases. The searchable text is the preview if there
    // is one, else the title, so a note with a preview does not carry its title in its text.
    ZorvNote addNote(const QString &title, std::optional<Moment> created = std::nullopt, const QString &tags = {},
                     const QString &preview = {}, const QString &type = QStringLiteral("richtext")) {
        ZorvNote n;
        if (!title.isNull())
            n.title = title;
        n.createTime = created;
        if (!tags.isEmpty())
            n.tags = tags;
        if (!preview.isEmpty())
            n.previewContent = preview;
        n.textContent = preview.isEmpty() ? title : preview;
        n.noteType = type;
        return *test::run(notes().createNote(n));
    }
    ZorvTask addTask(const QString &name, std::optional<Moment> created = std::nullopt, const QString &tags = {},
                     bool completed = false) {
        ZorvTask t;
        t.name = name;
        t.createTime = created;
        if (!tags.isEmpty())
            t.tags = tags;
        t.isCompleted = completed;
        return test::run(tasks().createTask(t));
    }
    // The item is tied to its task by uuid, so pass the task that addTask returned. A null name
    // stays unset, as with note titles.
    ZorvTaskNode addTaskNode(const ZorvTask &task, const QString &name, std::optional<Moment> created = std::nullopt) {
        ZorvTaskNode n;
        n.taskId = task.uuid;
        if (!name.isNull())
            n.name = name;
        n.createTime = created;
        return test::run(tasks().createTaskNode(n));
    }
    // A document in a repository of its own group.
    ZorvDocNodeContent addDoc(const QString &title, const QString &tags = {}) {
        // The first call in a test creates the repository and group, and later calls reuse them,
        // so all documents of one test share both.
        if (repoId.isEmpty()) {
            ZorvDocRepository r;
            r.title = QStringLiteral("仓库");
            test::run(docs().createDocRepository(r));
            repoId = r.uuid;
            ZorvDocGroup g;
            g.docRepoId = repoId;
            g.title = QStringLiteral("分组");
            test::run(docs().createDocGroup(g));
            groupId = g.uuid;
        }
        ZorvDocNode node;
        node.docGroupId = groupId;
        node.docRepoId = repoId;
        node.title = title;
        // The node comes first because the content row refers to its uuid. The content is then
        // written as an update and read back, so the caller gets the stored row and not the local
        // object.
        test::run(docs().createDocNode(node));
        ZorvDocNodeContent c;
        c.docNodeId = node.uuid;
        c.docRepoId = repoId;
        c.docGroupId = groupId;
        c.title = title;
        if (!tags.isEmpty())
            c.tags = tags;
        test::run(docs().updateDocNodeContent(c));
        return *test::run(docs().queryNodeContent(node.uuid));
    }
    static QStringList titlesOf(const QList<search::SearchResultPtr> &results) {
        QStringList out;
        for (const search::SearchResultPtr &r : results)
            out << r->title();
        return out;
    }
    // The outcome of the wait is dropped, so running out of time fails nothing here; callers must
    // check the condition again afterwards.
    static void waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = 20000ms) {
        test::waitUntil(done, limit);
    }
    QString repoId, groupId;
};

} // namespace zorv::searchtest
