/*
 * Gives each test a space with a database of its own, made the current one, and helpers that fill
 * it through the document service. Set-up runs the base class first, then switches to the space
 * and takes the service instance for it. The add helpers build on each other: a repository's uuid
 * goes into its groups, and a group's two ids go into its pages, so records are made in that
 * order. The tab controller's cache is cleared before and after each test.
 */
#pragma once
// The document workspace's pages over a real space database: records made
// through the document service of a space of the test's own (the current one).
#include "../service/service_fixture.h"
#include "core/config/config_service.h"
#include "features/doc/service/doc_service.h"
#include "core/recent/recent_items_service.h"
#include "core/space/space_config_service.h"
#include "testsupport/test_support.h"
#include "features/doc/ui/group/tab/doc_group_tab_controller.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorvline_shared/json.h"

#include <optional>

namespace zorv::docpages {

class DocPagesTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        docs = &DocServiceImpl::getInstance(spaceId);
        DocGroupTabController::resetCacheForTests();
        DesktopPageWrapper::installGlobalStatusBar();
    }
    void TearDown() override {
        DocGroupTabController::resetCacheForTests();
        // Gives work still queued by the test 20 ms to run while the base fixture is up.
        test::pump(std::chrono::milliseconds(20));
        ServiceTest::TearDown();
    }

    ZorvDocRepository addRepo(const QString &title, std::optional<Moment> updateTime = std::nullopt) {
        ZorvDocRepository r;
        r.title = title;
        r.updateTime = updateTime;
        // Callers link groups by the uuid of the returned record, which is not set in this helper,
        // so the record is returned after the create call.
        test::run(docs->createDocRepository(r));
        return r;
    }
    ZorvDocGroup addGroup(const ZorvDocRepository &r, const QString &title, std::optional<int> order) {
        ZorvDocGroup g;
        g.title = title;
        g.docRepoId = r.uuid;
        g.orderIndex = order;
        test::run(docs->createDocGroup(g));
        return g;
    }
    // The repository id is copied from the group, so the two cannot disagree.
    ZorvDocNode addPage(const ZorvDocGroup &g, const QString &title, std::optional<int> order = std::nullopt,
                        std::optional<QString> type = std::nullopt, std::optional<QString> parent = std::nullopt) {
        ZorvDocNode n;
        n.title = title;
        n.docRepoId = g.docRepoId;
        n.docGroupId = g.uuid;
        n.orderIndex = order;
        n.docNodeType = type;
        n.puuid = parent;
        test::run(docs->createDocNode(n));
        return n;
    }
    // The stored groups of a repository: "title:orderIndex" in tab order.
    QStringList storedGroupOrder(const ZorvDocRepository &r) {
        // Reads through the service, so the result shows what was stored. A group "进阶" with order
        // 1 gives "进阶:1", and one without an order gives "进阶:-1".
        const ZorvResponse response = test::run(docs->queryDocGroupList(r.uuid, std::nullopt));
        QList<ZorvDocGroup> groups;
        for (const Json &e : (*response.data)["data"])
            groups.append(ZorvDocGroup::fromJson(e));
        DocGroupTabController::sortInTabOrder(groups);
        QStringList out;
        for (const ZorvDocGroup &g : groups)
            out << QStringLiteral("%1:%2").arg(g.title.value_or(QString())).arg(g.orderIndex.value_or(-1));
        return out;
    }
    static QStringList titlesOf(const QList<ZorvDocGroup> &groups) {
        QStringList out;
        for (const ZorvDocGroup &g : groups)
            out << QStringLiteral("%1:%2").arg(g.title.value_or(QString())).arg(g.orderIndex.value_or(-1));
        return out;
    }
    QString storedConfig(const QString &key) { return configService().readConfig<QString>(key).value_or(QString()); }

    // Borrowed from the service's instance for the space; the fixture does not delete it.
    DocServiceImpl *docs = nullptr;
};

} // namespace zorv::docpages
