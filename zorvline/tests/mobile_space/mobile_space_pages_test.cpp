// The phone space list, detail, key and server pages on real stored spaces: the order (undated
// spaces last), the marks and pills, a switch (LAN client, "/mobile", upgrade steps and full sync
// only with a server type, "file" included), the current space offering no deletion, the detail's
// rename and server card cases, its import switching first, the masked key (one bullet per
// character) with its real text copied and its QR code, and the server rows with "********".
#include "mobile_space_fixture.h"

#include "features/sync/service/sync_service.h"
#include "features/settings/mobile/space/detail/mobile_space_detail_page.h"
#include "features/settings/mobile/space/key_detail/mobile_space_key_detail_page.h"
#include "features/settings/mobile/space/list/mobile_space_list_page.h"
#include "features/settings/mobile/space/server_config/mobile_space_server_config_page.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_text_field.h"
#include "testsupport/key_store_away.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTimer>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

namespace zorv::mobile_space_test {
namespace {

// Replaces the list's action sheet and delete dialog with recorders, so that a test reads the menu
// as data and picks an item with choose(). A confirmation is answered with yes at once.
class MobileSpacePagesTest : public MobileSpaceTest {
protected:
    void SetUp() override {
        MobileSpaceTest::SetUp();
        savedMenu = MobileSpaceListController::menuOpener();
        savedConfirm = MobileSpaceListController::deleteConfirm();
        MobileSpaceListController::menuOpener() = [this](QWidget *, QString title, QList<MobileActionSheetItem> items) {
            menuTitle = title;
            menu = items;
        };
        MobileSpaceListController::deleteConfirm() = [this](QWidget *, QString name) -> QCoro::Task<bool> {
            confirmed << name;
            co_return true;
        };
    }
    // Undoes SetUp in reverse: the list's own hooks first, as they capture this fixture, then the
    // base class closes the router and window.
    void TearDown() override {
        MobileSpaceListController::menuOpener() = savedMenu;
        MobileSpaceListController::deleteConfirm() = savedConfirm;
        MobileSpaceTest::TearDown();
    }
    MobileSpaceListView *openList() {
        MobileSpaceListView *v = push<MobileSpaceListView>(QStringLiteral("/mobile/space/list"));
        // The null test comes first in the condition, so a failed push is reported here without
        // reading a null view; callers still have to check the result.
        EXPECT_TRUE(v && test::waitUntil([&] { return v->bodyState() != u"loading"; }));
        window->settle();
        return v;
    }
    QStringList menuLabels() const {
        QStringList out;
        for (const MobileActionSheetItem &i : menu)
            out << i.label;
        return out;
    }
    // Runs the tap handler from the menu recorded last, so a more button must have been pressed
    // before. A label that is not in the menu does nothing and is left to the caller's next check
    // to notice.
    void choose(const QString &label) {
        for (const MobileActionSheetItem &i : menu)
            if (i.label == label && i.onTap)
                i.onTap();
        window->settle();
    }
    std::function<void(QWidget *, QString, QList<MobileActionSheetItem>)> savedMenu;
    std::function<QCoro::Task<bool>(QWidget *, QString)> savedConfirm;
    QString menuTitle;
    QList<MobileActionSheetItem> menu;
    QStringList confirmed;
};

// Building the text with Json keeps a path with quotes or backslashes valid; for /tmp/a it gives
// {"basePath":"/tmp/a"}.
QString mobileSpaceFolderServer(const QString &base) { return QString::fromStdString(Json{{"basePath", base}}.dump()); }

} // namespace

TEST_F(MobileSpacePagesTest, TheListSortsUndatedSpacesLastAndMarksTheCurrentOne) {
    clearCreateTime(spaceId);
    // Added in the order 2024-01-02, 2025-11-09, 2025-03-01, so neither the insertion order nor
    // its reverse matches the newest-first order expected below.
    const QString old = addSpace(QStringLiteral("旧空间"), QStringLiteral("webdav"), std::nullopt, std::nullopt,
                                 Moment::local(2024, 1, 2, 3, 4, 5));
    const QString fresh = addSpace(QStringLiteral("新空间 🌱"), QStringLiteral("s3"), std::nullopt, std::nullopt,
                                   Moment::local(2025, 11, 9, 8, 7, 6));
    const QString folder = addSpace(QStringLiteral("文件夹"), QStringLiteral("file"), std::nullopt, std::nullopt,
                                    Moment::local(2025, 3, 1));
    MobileSpaceListView *v = openList();
    ASSERT_TRUE(v);
    ASSERT_EQ(v->bodyState(), QStringLiteral("list"));
    // The fixture's space has no creation time: it comes last.
    EXPECT_EQ(v->cardOrder(), (QStringList{fresh, folder, old, spaceId}));
    // The sync type comes before the date, and the date drops the time of day: 2025-11-09 08:07:06
    // becomes 2025-11-09.
    EXPECT_EQ(v->pills(fresh), (QStringList{QStringLiteral("S3 同步"), QStringLiteral("2025-11-09")}));
    // A folder server is labelled 不同步 like a space with no server, although a switch to it does
    // start a sync.
    EXPECT_EQ(v->pills(folder), (QStringList{QStringLiteral("不同步"), QStringLiteral("2025-03-01")}));
    EXPECT_EQ(v->pills(old), (QStringList{QStringLiteral("WebDAV"), QStringLiteral("2024-01-02")}));
    // The current space leads with 当前, and with its date cleared it has no third pill, not an
    // empty one.
    EXPECT_EQ(v->pills(spaceId), (QStringList{QStringLiteral("当前"), QStringLiteral("不同步")}));
    EXPECT_FALSE(v->swapButton(spaceId));
    for (const QString &id : {fresh, folder, old})
        EXPECT_TRUE(v->swapButton(id)) << id.toStdString();

    // The current space's menu has no deletion; another space's has, confirmed, and goes.
    press(v->moreButton(spaceId));
    EXPECT_EQ(menuLabels(), (QStringList{QStringLiteral("查看详情"), QStringLiteral("导入数据")}));
    // The controller is called directly because the menu does not offer this; its own guard has to
    // refuse the current space and leave the entry stored.
    test::run(v->listController()->deleteSpace(*test::run(SpaceConfigService::instance().queryConfig(spaceId))));
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("当前空间不能删除")));
    EXPECT_TRUE(test::run(SpaceConfigService::instance().queryConfig(spaceId)));
    press(v->moreButton(old));
    EXPECT_EQ(menuTitle, QStringLiteral("旧空间"));
    EXPECT_EQ(menuLabels(), (QStringList{QStringLiteral("查看详情"), QStringLiteral("导入数据"), QStringLiteral("删除空间")}));
    EXPECT_TRUE(menu.last().destructive);
    choose(QStringLiteral("删除空间"));
    // The deletion may still be running when the tap returns, so the list is polled until the card
    // has gone before the toast and the current space are checked.
    ASSERT_TRUE(test::waitUntil([&] { return !v->cardOrder().contains(old); }));
    EXPECT_EQ(confirmed, QStringList{QStringLiteral("旧空间")});
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("删除成功")));
    EXPECT_EQ(SpaceConfigService::instance().getCurrentSpaceId(), spaceId);
    // "查看详情" opens the detail with the uuid as the extra value.
    press(v->moreButton(fresh));
    choose(QStringLiteral("查看详情"));
    auto *detail = qobject_cast<MobileSpaceDetailView *>(router->view()->currentPage());
    // The single = is meant: each poll stores the cast result in detail, so the wait ends with a
    // non-null pointer for the check below.
    ASSERT_TRUE(test::waitUntil([&] { return (detail = qobject_cast<MobileSpaceDetailView *>(router->view()->currentPage())); }));
    EXPECT_EQ(detail->detailController()->spaceId, fresh);
}

TEST_F(MobileSpacePagesTest, AnEmptyListShowsTheEmptyState) {
    // Goes through the service, since the list's controller refuses to delete the current space.
    test::run(SpaceConfigService::instance().deleteConfig(spaceId));
    MobileSpaceListView *v = openList();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->bodyState(), QStringLiteral("empty"));
    EXPECT_TRUE(v->scrollArea()->widget()->findChildren<MobileSectionLabel *>().isEmpty());
}

TEST_F(MobileSpacePagesTest, ASwitchRestartsTheLanClientShowsMobileAndSyncsOnlyATypedSpace) {
    // The folder server's target. As a local of the test body it outlives the sync, which the loop
    // waits for further down.
    QTemporaryDir remote;
    const QString file = addSpace(QStringLiteral("文件夹同步"), QStringLiteral("file"), mobileSpaceFolderServer(remote.path()),
                                  std::nullopt, Moment::local(2025, 1, 1));
    const QString local = addSpace(QStringLiteral("本地"), std::nullopt, std::nullopt, std::nullopt, Moment::local(2025, 2, 1));
    // The passes build on each other: from the fixture's space to the folder space, then from
    // there to the local one, so both are real changes of space.
    for (const QString &target : {file, local}) {
        SCOPED_TRACE(target.toStdString());
        MobileSpaceListView *v = openList();
        ASSERT_TRUE(v);
        press(v->swapButton(target));
        ASSERT_TRUE(test::waitUntil([&] { return shownPath() == u"/mobile"; }));
        // Depth 1 shows that the switch replaced the whole stack: the list was at depth 2, and a
        // plain push of "/mobile" would give 3.
        EXPECT_EQ(router->view()->depth(), 1);
        EXPECT_EQ(SpaceConfigService::instance().getCurrentSpaceId(), target);
        EXPECT_EQ(lanSwitches.last(), target);
        EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("切换成功")));
        if (target == file) {
            // The log line carries the space id in its prefix, which ties the upgrade to this
            // target and not to another space.
            ASSERT_TRUE(test::waitUntil([&] { return consoleHas(QStringLiteral("[AppUpgradeService][") + file); }, 30s));
            // A non-empty task list shows that the full sync has queued work. It may start after
            // the page is shown, hence the wait of up to 30 seconds.
            ASSERT_TRUE(test::waitUntil([&] { return !test::run(SyncServiceImpl::getInstance(file).getAllTasks()).isEmpty(); }, 30s));
            // The queue runs dry here, so that no task of this space runs into the next switch or
            // outlives the remote folder.
            test::run(SyncServiceImpl::getInstance(file).waitIdle());
        } else {
            // Nothing signals that a step did not happen, so the event loop runs for 200 ms to
            // give an unwanted upgrade time to log.
            test::pump(200ms);
            EXPECT_FALSE(consoleHas(QStringLiteral("[AppUpgradeService][") + local));
        }
    }
    // A space whose entry has gone cannot be switched to: the toast, no navigation.
    MobileSpaceListView *v = openList();
    ASSERT_TRUE(v);
    SpaceConfig gone;
    gone.uuid = QStringLiteral("no-such-space");
    test::run(v->listController()->switchSpace(gone));
    // Only the prefix is compared; the error text after it is not part of the check.
    EXPECT_TRUE(std::any_of(SettingsToast::shown().begin(), SettingsToast::shown().end(),
                            [](const QString &t) { return t.startsWith(QStringLiteral("切换失败: ")); }));
    // The same view is still on top, so the failed switch neither left the list nor rebuilt it.
    EXPECT_EQ(router->view()->currentPage(), v);
}

TEST_F(MobileSpacePagesTest, ImportingIntoAnotherSpaceSwitchesFirstFromTheListAndFromTheDetail) {
    const QString other = addSpace(QStringLiteral("另一个"), std::nullopt, std::nullopt, std::nullopt, Moment::local(2025, 5, 5));
    // The current space's import opens the wizard at once.
    MobileSpaceListView *v = openList();
    ASSERT_TRUE(v);
    press(v->moreButton(spaceId));
    choose(QStringLiteral("导入数据"));
    ASSERT_TRUE(test::waitUntil([&] { return shownPath() == u"/mobile/import/source"; }));
    // Importing into the current space must not run a switch, so the LAN hook has not been called
    // yet.
    EXPECT_TRUE(lanSwitches.isEmpty());
    // Popping uncovers the same list view, so v can be used again for the next press.
    router->pop();
    window->settle();
    // Another space's import from the list: the switch, then the wizard above "/mobile".
    press(v->moreButton(other));
    choose(QStringLiteral("导入数据"));
    ASSERT_TRUE(test::waitUntil([&] { return shownPath() == u"/mobile/import/source"; }));
    // Two pages: "/mobile" and the wizard. The switch cleared the list away first; a wizard simply
    // pushed onto the list would be at depth 3.
    EXPECT_EQ(router->view()->depth(), 2);
    EXPECT_EQ(SpaceConfigService::instance().getCurrentSpaceId(), other);
    // From the detail page of a space that is not current: the same.
    MobileSpaceDetailView *d = push<MobileSpaceDetailView>(QStringLiteral("/mobile/space/detail"),
                                                           QVariantMap{{QStringLiteral("uuid"), spaceId}});
    // The fixture's space is no longer current after the switch above, which makes it the other
    // space for this half.
    ASSERT_TRUE(d && test::waitUntil([&] { return d->bodyState() == u"space"; }));
    window->settle();
    press(d->part(QStringLiteral("MobileSpaceImportCard")));
    ASSERT_TRUE(test::waitUntil([&] { return shownPath() == u"/mobile/import/source"; }));
    EXPECT_EQ(SpaceConfigService::instance().getCurrentSpaceId(), spaceId);
    // One entry per real switch, in order: first to other, then back to spaceId; the import into
    // the current space added none.
    EXPECT_EQ(lanSwitches, (QStringList{other, spaceId}));
    EXPECT_EQ(router->view()->depth(), 2);
}

TEST_F(MobileSpacePagesTest, TheDetailRenamesTrimmedAndShowsTheServerCardsThreeCases) {
    // secretKey is the key's identifier and secret the key itself; with isPublic false the type
    // row reads 非公开.
    const QString key = QStringLiteral(R"({"isPublic":false,"secretKey":"团队钥匙","secret":"s"})");
    const QString configured = addSpace(QStringLiteral("已配置"), QStringLiteral("webdav"),
                                        QStringLiteral(R"({"url":"http://d","username":"u","password":"p"})"), key,
                                        Moment::local(2025, 6, 7, 8, 9, 10));
    // A server type without stored settings gives the typed case, whose card shows its label but
    // ignores taps. The key [1,2] parses as JSON yet is no object, so it counts as no key.
    const QString typed = addSpace(QStringLiteral("仅类型"), QStringLiteral("s3"), std::nullopt, QStringLiteral("[1,2]"), std::nullopt);
    // The name is left empty, and the page shows 未命名空间 in its place. A key without isPublic reads
    // as public.
    const QString none = addSpace(QString(), std::nullopt, std::nullopt, QStringLiteral(R"({"secretKey":"k"})"), std::nullopt);
    // keyed says whether the key rows and the key pill should appear at all; keyLabel is read only
    // when it is true.
    struct Case {
        QString id, caseName, label;
        bool keyed;
        QString keyLabel;
    } cases[] = {
        {configured, QStringLiteral("configured"), QStringLiteral("WebDAV同步"), true, QStringLiteral("非公开")},
        {typed, QStringLiteral("typed"), QStringLiteral("S3同步"), false, QString()},
        {none, QStringLiteral("none"), QStringLiteral("不同步"), true, QStringLiteral("公开")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.caseName.toStdString());
        MobileSpaceDetailView *d = push<MobileSpaceDetailView>(QStringLiteral("/mobile/space/detail"),
                                                               QVariantMap{{QStringLiteral("uuid"), k.id}});
        ASSERT_TRUE(d && test::waitUntil([&] { return d->bodyState() == u"space"; }));
        window->settle();
        EXPECT_EQ(d->detailController()->serverCardCase(), k.caseName);
        EXPECT_EQ(d->value(QStringLiteral("同步服务器")), k.label);
        EXPECT_EQ(d->rows().contains(QStringLiteral("密钥配置")), k.keyed);
        EXPECT_EQ(d->rows().contains(QStringLiteral("密钥信息")), k.keyed);
        EXPECT_EQ(d->heroPills().contains(QStringLiteral("已配置密钥")), k.keyed);
        if (k.keyed) {
            EXPECT_EQ(d->value(QStringLiteral("密钥类型")), k.keyLabel);
        }
        // Only the first space was given a date; for the others the row is left out and not shown
        // blank.
        EXPECT_EQ(d->rows().contains(QStringLiteral("创建时间")), k.id == configured);
        if (k.id == configured) {
            EXPECT_EQ(d->value(QStringLiteral("创建时间")), QStringLiteral("2025-06-07 08:09:10"));
            EXPECT_EQ(d->value(QStringLiteral("密钥标识")), QStringLiteral("团队钥匙"));
            press(d->part(QStringLiteral("MobileSpaceServerCard")));
            auto *server = qobject_cast<MobileSpaceServerConfigView *>(router->view()->currentPage());
            ASSERT_TRUE(server);
            EXPECT_EQ(server->serverController()->spaceId, configured);
            router->pop();
            window->settle();
        } else if (k.id == none) {
            EXPECT_EQ(d->value(QStringLiteral("空间名称")), QStringLiteral("未命名空间"));
            press(d->part(QStringLiteral("MobileSpaceServerCard")));
            // With no server set, the same card opens the choice of sync mode instead of the
            // server page.
            ASSERT_TRUE(test::waitUntil([&] { return visibleChild(QStringLiteral("MobileSpaceModifySyncMode")) != nullptr; }));
            dismissToasts();
        } else {
            press(d->part(QStringLiteral("MobileSpaceServerCard")));
            EXPECT_EQ(router->view()->currentPage(), d) << "the card does not react";
        }
        // Each case starts with a new window and router, built by the next push(), so no detail
        // page of an earlier case can be taken for the new one.
        window.reset();
        router.reset();
    }

    // Rename: blanks trimmed, an empty name refused with the editor left open.
    MobileSpaceDetailView *d = push<MobileSpaceDetailView>(QStringLiteral("/mobile/space/detail"),
                                                           QVariantMap{{QStringLiteral("uuid"), configured}});
    ASSERT_TRUE(d && test::waitUntil([&] { return d->bodyState() == u"space"; }));
    window->settle();
    press(d->part(QStringLiteral("MobileSpaceNameTile")));
    ASSERT_TRUE(d->part(QStringLiteral("MobileSpaceNameEditor")));
    // Three blanks trim to an empty string, so the refusal has to come after trimming and not from
    // the raw text.
    d->nameField()->setText(QStringLiteral("   "));
    d->pressEditor(QStringLiteral("保存"));
    EXPECT_TRUE(waitToast(QStringLiteral("空间名称不能为空")));
    EXPECT_TRUE(d->detailController()->isEditingName);
    // Two leading blanks and one trailing go, while the blank inside the name stays: the result is
    // 新的名字 ✨.
    d->nameField()->setText(QStringLiteral("  新的名字 ✨ "));
    d->pressEditor(QStringLiteral("保存"));
    ASSERT_TRUE(waitToast(QStringLiteral("修改成功")));
    ASSERT_TRUE(test::waitUntil([&] { return d->value(QStringLiteral("空间名称")) == QStringLiteral("新的名字 ✨"); }));
    EXPECT_EQ(test::run(SpaceConfigService::instance().queryConfig(configured))->name, QStringLiteral("新的名字 ✨"));
    // The rename must leave the other fields alone; the creation date also decides the space's
    // place in the list.
    EXPECT_EQ(test::run(SpaceConfigService::instance().queryConfig(configured))->createTime, Moment::local(2025, 6, 7, 8, 9, 10));

    // No id: the missing state at once, without a toast.
    SettingsToast::shown().clear();
    // push() passes an empty QVariant here, so the page gets no uuid to look up. The toast list
    // was emptied first because the rename had filled it, and the state is read without a wait as
    // it must hold at once.
    MobileSpaceDetailView *missing = push<MobileSpaceDetailView>(QStringLiteral("/mobile/space/detail"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->bodyState(), QStringLiteral("missing"));
    EXPECT_TRUE(SettingsToast::shown().isEmpty());
}

TEST_F(MobileSpacePagesTest, TheKeyPageMasksEachCharacterCopiesTheRealKeyAndEncodesItAsAQrCode) {
    QString secret;
    // Makes a repeatable key of 64 characters. 7 and 16 share no factor, so the index visits all
    // 16 digits before it repeats: 0, 7, 14, 5, 12 give 07e5c.
    for (int i = 0; i < 64; ++i)
        secret += QChar(u"0123456789abcdef"[(i * 7) % 16]);
    const QString keyed = addSpace(QStringLiteral("密钥"), QStringLiteral("webdav"), std::nullopt,
                                   QString::fromStdString(Json{{"isPublic", false}, {"secretKey", "id_1"}, {"secret", secret.toStdString()}}.dump()),
                                   std::nullopt);
    const QString idOnly = addSpace(QStringLiteral("仅标识"), QStringLiteral("webdav"), std::nullopt,
                                    QStringLiteral(R"({"isPublic":false,"secretKey":"id_2"})"), std::nullopt);
    MobileSpaceKeyDetailView *k = push<MobileSpaceKeyDetailView>(QStringLiteral("/mobile/space/key-detail"),
                                                                 QVariantMap{{QStringLiteral("uuid"), keyed}});
    ASSERT_TRUE(k && test::waitUntil([&] { return k->bodyState() == u"key"; }));
    window->settle();
    EXPECT_EQ(k->shownText(QStringLiteral("密钥标识")), QStringLiteral("id_1"));
    // 64 characters give 64 bullets (U+2022): this mask follows the length of the key, unlike the
    // fixed ******** of the server page.
    EXPECT_EQ(k->shownText(QStringLiteral("密钥")), QString(64, QChar(0x2022)));
    ASSERT_TRUE(k->copyButton(QStringLiteral("密钥")));
    press(k->copyButton(QStringLiteral("密钥")));
    ASSERT_TRUE(waitToast(QStringLiteral("已复制到剪贴板")));
    // The clipboard must get the stored key; copying the text on screen would yield bullets.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), secret);
    press(k->copyButton(QStringLiteral("密钥标识")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("id_1"));
    ASSERT_TRUE(k->qrCard());
    const QImage qr = k->qrImage();
    ASSERT_FALSE(qr.isNull());
    // The code reads back as the stored key itself.
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    // A missing tool fails the test instead of skipping the check of the QR code.
    ASSERT_FALSE(zbar.isEmpty()) << "zbarimg (zbar-tools) is needed";
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("key.png"));
    ASSERT_TRUE(qr.save(png));
    QProcess read;
    // --raw prints the decoded text without the symbol type before it, and -q drops the summary,
    // so the output can be compared with the key directly.
    read.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    ASSERT_TRUE(read.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(read.readAllStandardOutput()).trimmed(), secret);

    // An identifier without a key: three bullets for "未设置", no copy button, no QR card.
    router->pop();
    MobileSpaceKeyDetailView *i = push<MobileSpaceKeyDetailView>(QStringLiteral("/mobile/space/key-detail"),
                                                                 QVariantMap{{QStringLiteral("uuid"), idOnly}});
    ASSERT_TRUE(i && test::waitUntil([&] { return i->bodyState() == u"key"; }));
    window->settle();
    EXPECT_EQ(i->shownText(QStringLiteral("密钥")), QString(3, QChar(0x2022)));
    // With no key there is nothing to copy or encode, yet the identifier keeps its own copy
    // button.
    EXPECT_FALSE(i->copyButton(QStringLiteral("密钥")));
    EXPECT_TRUE(i->copyButton(QStringLiteral("密钥标识")));
    EXPECT_FALSE(i->qrCard());
    // A space without a key, and an id no space has.
    router->pop();
    MobileSpaceKeyDetailView *none = push<MobileSpaceKeyDetailView>(QStringLiteral("/mobile/space/key-detail"),
                                                                    QVariantMap{{QStringLiteral("uuid"), QStringLiteral("nope")}});
    ASSERT_TRUE(none && test::waitUntil([&] { return none->bodyState() == u"none"; }));
    EXPECT_TRUE(waitToast(QStringLiteral("空间不存在")));
}

TEST_F(MobileSpacePagesTest, TheServerPageListsTheStoredEntriesInOrderWithSecretsHidden) {
    // region is empty and s3SubType has no label of its own, to check that the page drops neither
    // empty values nor entries it has no name for.
    const QString s3 = addSpace(QStringLiteral("S3"), QStringLiteral("s3"),
                                QStringLiteral(R"({"endpoint":"http://s3","accessKey":"AK","secretKey":"SK","bucket":"b","region":"","s3SubType":"s3"})"),
                                std::nullopt, std::nullopt);
    const QString file = addSpace(QStringLiteral("folder"), QStringLiteral("file"), QStringLiteral(R"({"basePath":"/srv/同步"})"),
                                  std::nullopt, std::nullopt);
    const QString dav = addSpace(QStringLiteral("dav"), QStringLiteral("webdav"),
                                 QStringLiteral(R"({"url":"http://d","username":"u","password":"pw"})"), std::nullopt, std::nullopt);
    using Row = MobileSpaceServerConfigView::Row;
    auto rowsOf = [&](const QString &id) {
        MobileSpaceServerConfigView *v = push<MobileSpaceServerConfigView>(QStringLiteral("/mobile/space/server-config"),
                                                                           QVariantMap{{QStringLiteral("uuid"), id}});
        // Leaving the loading state is enough of a wait, as the row comparison itself catches a
        // page that ended in the wrong state.
        EXPECT_TRUE(v && test::waitUntil([&] { return v->bodyState() != u"loading"; }));
        QStringList out;
        for (const Row &r : v->shownRows())
            out << r.label + u'=' + r.value + u'/' + QString::number(r.maxLines) + (r.masked ? QStringLiteral("*") : QString());
        return out;
    };
    // SK has two characters but shows eight asterisks, so the mask does not give away the length.
    // The access key is shown in full, and s3SubType appears under its stored name.
    EXPECT_EQ(rowsOf(s3), (QStringList{QStringLiteral("服务器类型=S3同步/3"), QStringLiteral("Endpoint=http://s3/2"),
                                       QStringLiteral("Access Key=AK/2"), QStringLiteral("Secret Key=********/2*"),
                                       QStringLiteral("Bucket=b/2"), QStringLiteral("Region=/2"), QStringLiteral("s3SubType=s3/2")}));
    // The type row says 不同步 for a folder server, as on the list, while the folder itself is still
    // shown.
    EXPECT_EQ(rowsOf(file), (QStringList{QStringLiteral("服务器类型=不同步/3"), QStringLiteral("basePath=/srv/同步/2")}));
    EXPECT_EQ(rowsOf(dav), (QStringList{QStringLiteral("服务器类型=WebDAV同步/3"), QStringLiteral("URL=http://d/4"),
                                        QStringLiteral("用户名=u/2"), QStringLiteral("密码=********/2*")}));
    MobileSpaceServerConfigView *empty = push<MobileSpaceServerConfigView>(QStringLiteral("/mobile/space/server-config"),
                                                                           QVariantMap{{QStringLiteral("uuid"), spaceId}});
    ASSERT_TRUE(empty && test::waitUntil([&] { return empty->bodyState() == u"none"; }));
}


// The key store is gone after a space's key and WebDAV password were kept: the phone's key and
// server pages say they cannot be read instead of showing them as unset or leaving them out.
TEST_F(MobileSpacePagesTest, WithoutTheKeyStoreTheKeyAndServerPagesSayTheSecretsCannotBeRead) {
    // The pointer is kept because the same store comes back at the end. It has to be in place
    // before addSpace(), so that the secrets can be stored.
    auto memory = std::make_shared<MemorySecretStore>();
    SecretStore::setInstance(memory);
    const QString id = addSpace(QStringLiteral("团队"), QStringLiteral("webdav"),
                                QStringLiteral(R"({"url":"http://d","username":"u","password":"pw"})"),
                                QStringLiteral(R"({"isPublic":false,"secretKey":"id_1","secret":"s3cret"})"), std::nullopt);
    // The swap comes after the space is stored, so the entry is complete and only reading its
    // secrets fails.
    SecretStore::setInstance(std::make_shared<test::KeyStoreAway>());
    // Gives an empty string when the notice is absent or hidden. isVisibleTo(page) asks about the
    // notice within its page, whatever the state of the window around it.
    auto noticeOf = [](QWidget *page) {
        auto *t = page->findChild<MobileKitText *>(QStringLiteral("MobileSpaceKeyStoreNotice"));
        return t && t->isVisibleTo(page) ? t->text() : QString();
    };
    MobileSpaceKeyDetailView *k = push<MobileSpaceKeyDetailView>(QStringLiteral("/mobile/space/key-detail"),
                                                                 QVariantMap{{QStringLiteral("uuid"), id}});
    ASSERT_TRUE(k && test::waitUntil([&] { return k->bodyState() == u"key"; }));
    window->settle();
    // The identifier is still readable, which shows that it does not depend on the secret store as
    // the key does.
    EXPECT_EQ(k->shownText(QStringLiteral("密钥标识")), QStringLiteral("id_1"));
    // Unlike the placeholder for an unset key, this text is not masked, so a user can tell an
    // unreadable key from a missing one.
    EXPECT_EQ(k->shownText(QStringLiteral("密钥")), QStringLiteral("无法读取"));
    EXPECT_FALSE(k->copyButton(QStringLiteral("密钥")));
    EXPECT_EQ(noticeOf(k), SpaceConfigServiceImpl::kKeyStoreProblem);
    router->pop();
    MobileSpaceServerConfigView *v = push<MobileSpaceServerConfigView>(QStringLiteral("/mobile/space/server-config"),
                                                                       QVariantMap{{QStringLiteral("uuid"), id}});
    ASSERT_TRUE(v && test::waitUntil([&] { return v->bodyState() == u"config"; }));
    window->settle();
    QStringList rows;
    for (const MobileSpaceServerConfigView::Row &r : v->shownRows())
        rows << r.label + u'=' + r.value;
    // The password row stays in its place and carries the message; the URL and user name are still
    // shown.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("服务器类型=WebDAV同步"), QStringLiteral("URL=http://d"), QStringLiteral("用户名=u"),
                                 QStringLiteral("密码=无法读取")}));
    EXPECT_EQ(noticeOf(v), SpaceConfigServiceImpl::kKeyStoreProblem);
    // The working store goes back before teardown, which would otherwise run with the store still
    // away.
    SecretStore::setInstance(memory);
}

TEST_F(MobileSpacePagesTest, ASecondSwitchWhileTheFirstRunsIsIgnored) {
    QTemporaryDir remote;
    const QString first = addSpace(QStringLiteral("第一个 🚀"), QStringLiteral("file"), mobileSpaceFolderServer(remote.path()),
                                   std::nullopt, Moment::local(2025, 1, 1));
    const QString second = addSpace(QStringLiteral("第二个"), std::nullopt, std::nullopt, std::nullopt, Moment::local(2025, 2, 1));
    MobileSpaceListView *v = openList();
    ASSERT_TRUE(v);
    const std::optional<SpaceConfig> a = test::run(SpaceConfigService::instance().queryConfig(first));
    const std::optional<SpaceConfig> b = test::run(SpaceConfigService::instance().queryConfig(second));
    ASSERT_TRUE(a && b);
    // The first switch is still reloading the list when a second tap comes.
    bool release = false;
    QPointer<Router> r(router.get());
    // Keeps the first switch unfinished for as long as the test wants. The coroutine reads release
    // through the lambda's capture, so both must stay alive until the first switch has ended.
    std::function<QCoro::Task<>()> slow = [&release]() -> QCoro::Task<> {
        while (!release)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    };
    // A QCoro task starts running when it is called, so the first switch is already under way
    // before the next line calls run() again.
    QCoro::Task<bool> one = MobileSpaceSwitch::run(r, v, *a, slow);
    // The refused call must return on its own while release is still false; if it queued behind
    // the first one, this line would wait for something that cannot happen.
    const bool two = test::run(MobileSpaceSwitch::run(r, v, *b));
    EXPECT_FALSE(two);
    release = true;
    // The first switch still ends with true, so the refused call did not disturb it.
    EXPECT_TRUE(test::run(std::move(one)));
    ASSERT_TRUE(test::waitUntil([&] { return shownPath() == u"/mobile"; }));
    EXPECT_EQ(SpaceConfigService::instance().getCurrentSpaceId(), first);
    EXPECT_EQ(lanSwitches, QStringList{first});
    // Counted, not just looked for: a second run that slipped through would add another 切换成功.
    EXPECT_EQ(std::count(SettingsToast::shown().begin(), SettingsToast::shown().end(), QStringLiteral("切换成功")), 1);
    // The upgrade and sync may go on after run() has returned, so they are awaited here, before
    // the next switch and before the remote folder is removed.
    ASSERT_TRUE(test::waitUntil([&] { return consoleHas(QStringLiteral("[AppUpgradeService][") + first); }, 30s));
    test::run(SyncServiceImpl::getInstance(first).waitIdle());
    // Once it has ended, a switch runs again.
    EXPECT_TRUE(test::run(MobileSpaceSwitch::run(r, nullptr, *b)));
    // The list page left the stack with the first switch, so the call above passes null for the
    // page, and the switch still completes.
    EXPECT_EQ(SpaceConfigService::instance().getCurrentSpaceId(), second);
}

} // namespace zorv::mobile_space_test
