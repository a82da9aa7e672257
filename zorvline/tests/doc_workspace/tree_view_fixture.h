#pragma once
// The document tree's rows and dialogs over a real space database, shown in a
// real window: stored repositories, groups and pages, and helpers to find and
// drive the dialogs on the window's popup layer.
#include "../desktop_kit/kit_test_window.h"
#include "../service/service_fixture.h"

#include "features/doc/service/doc_service.h"
#include "core/space/space_config_service.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QLineEdit>
#include "zorv_ui/popup_overlay.h"

namespace zorv::test::doctree {

using namespace std::chrono_literals;

class DocTreeViewTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
    }

    void TearDown() override {
        closePopups();
        ServiceTest::TearDown();
    }
    // Closes what is still open, so that the coroutines waiting on it end while the test lives.
    void closePopups() {
        for (int round = 0; round < 5; ++round) {
            bool any = false;
            for (ui::PopupWindowWidget *popup : win.window.findChildren<ui::PopupWindowWidget *>())
                if (popup->isOpen()) {
                    popup->close();
                    any = true;
                }
            pump(30ms);
            if (!any)
                break;
        }
    }

    DocServiceImpl &docs() { return DocServiceImpl::getInstance(spaceId); }

    ZorvDocRepository storeRepository(const QString &title, const std::optional<QString> &tags = std::nullopt) {
        ZorvDocRepository r;
        r.title = title;
        r.tags = tags;
        r.description = QStringLiteral("说明 ") + title;
        run(docs().createDocRepository(r));
        // As the store keeps it (the store fills fields of its own).
        return run(docs().queryDocRepo(r.uuid)).value_or(r);
    }
    ZorvDocGroup storeGroup(const QString &repoId, const QString &title, std::optional<qint64> order) {
        ZorvDocGroup g;
        g.title = title;
        g.docRepoId = repoId;
        g.orderIndex = order;
        run(docs().createDocGroup(g));
        return run(docs().queryDocGroup(g.uuid)).value_or(g);
    }
    ZorvDocNode storeNode(const ZorvDocGroup &g, const QString &title, qint64 order,
                          std::optional<QString> parent = std::nullopt, std::optional<QString> type = std::nullopt) {
        ZorvDocNode n;
        n.title = title;
        n.docRepoId = g.docRepoId;
        n.docGroupId = g.uuid;
        n.orderIndex = order;
        n.puuid = parent;
        n.docNodeType = type;
        run(docs().createDocNode(n));
        return run(docs().queryNode(n.uuid)).value_or(n);
    }
    QList<ZorvDocGroup> storedGroups(const QString &repoId) {
        const ZorvResponse r = run(docs().queryDocGroupList(repoId, std::nullopt));
        QList<ZorvDocGroup> out;
        if (r.data && r.data->contains("data"))
            for (const Json &row : (*r.data)["data"])
                out.append(ZorvDocGroup::fromJson(row));
        return out;
    }
    QStringList storedGroupTitlesByOrder(const QString &repoId) {
        QList<ZorvDocGroup> groups = storedGroups(repoId);
        std::stable_sort(groups.begin(), groups.end(), [](const ZorvDocGroup &a, const ZorvDocGroup &b) {
            return a.orderIndex.value_or(0) < b.orderIndex.value_or(0);
        });
        QStringList out;
        for (const ZorvDocGroup &g : groups)
            out.append(g.title.value_or(QString()));
        return out;
    }
    std::optional<ZorvDocRepository> storedRepository(const QString &uuid) { return run(docs().queryDocRepo(uuid)); }

    void settle() {
        win.settle();
        pump(60ms);
    }
    template <typename W>
    W *shown() {
        return kit_test::shownInPopups<W>(win.window);
    }
    // Visible texts under a widget, in order.
    static QStringList textsIn(QWidget *root) {
        QStringList out;
        for (DesktopText *t : root->findChildren<DesktopText *>())
            if (t->isVisibleTo(root))
                out.append(t->text());
        return out;
    }
    static DesktopButton *buttonLabelled(QWidget *root, const QString &label) {
        for (DesktopButton *b : root->findChildren<DesktopButton *>())
            if (b->isVisibleTo(root) && b->settings().label == label)
                return b;
        return nullptr;
    }
    void type(QLineEdit *edit, const QString &text) {
        edit->setFocus();
        kit_test::typeText(edit, text);
    }

    // Starts a coroutine made by a callable that lives as long as the test (its captures
    // outlive every suspension).
    void start(std::function<QCoro::Task<>()> job) {
        _jobs.push_back(std::make_unique<std::function<QCoro::Task<>()>>(std::move(job)));
        fireAndForget((*_jobs.back())());
    }

    kit_test::KitWindow win{QSize(1100, 800)};

private:
    std::vector<std::unique_ptr<std::function<QCoro::Task<>()>>> _jobs;
};

} // namespace zorv::test::doctree
