/*
 * These tests drive the detail, key and server dialogs of a space and compare the texts, buttons,
 * toasts, clipboard and secret store with what was stored. A case first writes a space through
 * SpaceConfigService, then starts the dialog without awaiting it, and searches the window for the
 * visible, loaded widget. One window serves a whole test, so a dialog has to be closed and hidden
 * before another of its type opens, or the search could return the old one. The process-wide
 * SecretStore instance decides whether a read of the same space brings its password and key.
 */
#include "space_settings_fixture.h"

#include "features/settings/ui/space/dialogs/key_config_dialog.h"
#include "features/settings/desktop/space/dialogs/server_config_dialog.h"
#include "features/settings/ui/space/dialogs/space_detail_dialog.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "testsupport/key_store_away.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

namespace zorv::space_test {
namespace {

// Shared helpers of the dialog tests: one stores a space, one finds the open dialog by its type
// and one clicks with the window settled on both sides.
class SpaceDialogs : public SpaceSettingsTest {
protected:
    // Absent optionals are handed on as they are, so a case chooses exactly which fields the
    // stored space lacks. The uuid is made here and returned, as the dialogs and later queries
    // find the space by it.
    QString addSpace(std::optional<QString> name, std::optional<QString> path, std::optional<QString> type,
                     std::optional<QString> server, std::optional<QString> key, bool withTime = true) {
        SpaceConfig c;
        c.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.name = name;
        c.storagePath = path;
        c.serverType = type;
        c.serverConfig = server;
        c.keyConfig = key;
        // The time is fixed so that the detail dialog's text can be compared literally: these
        // numbers must appear as "2024-05-06 07:08:09".
        if (withTime)
            c.createTime = Moment::local(2024, 5, 6, 7, 8, 9);
        test::run(SpaceConfigService::instance().addConfig(c));
        return *c.uuid;
    }
    // Finds the last visible child of the given dialog type and waits until its controller has
    // finished loading. A timeout is only recorded by EXPECT_TRUE: the result may then be null or
    // a dialog still loading, so callers assert on it.
    template <class Dialog>
    Dialog *waitDialog() {
        Dialog *d = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            d = nullptr;
            for (Dialog *x : window->window.findChildren<Dialog *>())
                if (x->isVisible())
                    d = x;
            return d && !d->controller()->isLoading();
        }));
        window->settle();
        return d;
    }
    // The ASSERT_TRUE leaves only this helper: for a null widget the test is marked failed, but
    // the caller goes on with its next line.
    void press(QWidget *w) {
        window->settle();
        ASSERT_TRUE(w);
        window->click(w);
        window->settle();
    }
};

} // namespace

TEST_F(SpaceDialogs, TheDetailDialogShowsEachKindOfSpace) {
    QTemporaryDir folder;
    // One stored space and what its dialog must show. An empty keyLabel means that no key card may
    // exist, which holds for a space without a key as well as for key text that is not JSON; a key
    // without isPublic counts as public.
    struct Case {
        const char *what;
        std::optional<QString> type, server, key;
        QString serverLabel;
        const char *trailing; // the icon at the end of the server card, none: ""
        std::optional<QString> keyLabel;
    } cases[] = {
        {"local", std::nullopt, std::nullopt, std::nullopt, QStringLiteral("不同步"), "pencil", std::nullopt},
        {"webdav keyed", QStringLiteral("webdav"), QStringLiteral(R"({"url":"http://d","username":"u","password":"p"})"),
         QStringLiteral(R"({"isPublic":false,"secretKey":"k","secret":"s"})"), QStringLiteral("WebDAV同步"), "settings",
         QStringLiteral("非公开")},
        {"s3 without settings", QStringLiteral("s3"), std::nullopt, QStringLiteral(R"({"secretKey":"k"})"), QStringLiteral("S3同步"), "",
         QStringLiteral("公开")},
        {"unreadable key", QStringLiteral("official"), QStringLiteral(R"({"serverUrl":"x","email":"e"})"), QStringLiteral("not json"),
         QStringLiteral("官方同步服务"), "settings", std::nullopt},
    };
    openWindow();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const QString id = addSpace(QStringLiteral("空间 ") + QString::fromLatin1(k.what), folder.path() + u'/' + QString::fromLatin1(k.what),
                                    k.type, k.server, k.key);
        // Started without awaiting it, so that the test can go on and inspect the dialog while it
        // is open.
        fireAndForget(SpaceDetailDialog::show(&window->window, id));
        SpaceDetailDialog *d = waitDialog<SpaceDetailDialog>();
        ASSERT_TRUE(d);
        // A missing value widget is compared as an empty string, so it fails against the label
        // instead of dereferencing null. The cast relies on this part being a DesktopText.
        EXPECT_EQ(d->part(QStringLiteral("SpaceServerCardValue")) ? static_cast<DesktopText *>(d->part(QStringLiteral("SpaceServerCardValue")))->text() : QString(),
                  k.serverLabel);
        QWidget *trailing = d->part(QStringLiteral("SpaceServerTrailing"));
        // The first character decides: "" begins with its terminator, so no widget is expected,
        // while "pencil" and "settings" both expect one.
        EXPECT_EQ(trailing != nullptr, *k.trailing != 0);
        EXPECT_EQ(d->part(QStringLiteral("SpaceKeyCard")) != nullptr, k.keyLabel.has_value());
        if (k.keyLabel) {
            EXPECT_TRUE(d->texts().contains(*k.keyLabel));
        }
        EXPECT_TRUE(d->texts().contains(QStringLiteral("2024-05-06 07:08:09")));
        closeDesktopDialog(d);
        // The next round looks for the same dialog type, so this one must be hidden first.
        test::waitUntil([&] { return !d->isVisible(); });
    }
    // No path: "未设置" and a disabled copy button.
    const QString bare = addSpace(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
    fireAndForget(SpaceDetailDialog::show(&window->window, bare));
    SpaceDetailDialog *d = waitDialog<SpaceDetailDialog>();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->texts().contains(QStringLiteral("未设置")));
    EXPECT_TRUE(d->texts().contains(QStringLiteral("未命名空间")));
    EXPECT_FALSE(d->part(QStringLiteral("SpacePathCopy"))->isEnabled());
}

// Follows one name through the controller and the store: a blank draft is refused, a cancelled one
// discarded and a padded one trimmed and saved. After a refusal the field stays in edit mode, so
// the user's input is not lost.
TEST_F(SpaceDialogs, RenamingTrimsRefusesABlankNameAndCancelPutsTheStoredNameBack) {
    const QString id = addSpace(QStringLiteral("旧名字"), spaceDir.path() + QStringLiteral("/r"), std::nullopt, std::nullopt, std::nullopt);
    openWindow();
    fireAndForget(SpaceDetailDialog::show(&window->window, id));
    SpaceDetailDialog *d = waitDialog<SpaceDetailDialog>();
    ASSERT_TRUE(d);
    press(d->part(QStringLiteral("SpaceNameCard")));
    ASSERT_TRUE(d->detailController()->isEditingName);
    // Focus can arrive later than the click that opens the field, so it is waited for and not
    // checked once.
    ASSERT_TRUE(test::waitUntil([&] { return d->nameField()->edit()->hasFocus(); }));
    // Three spaces are not an empty string; only after trimming is there nothing left, which is
    // what has to be refused.
    d->nameField()->setText(QStringLiteral("   "));
    press(d->part(QStringLiteral("SpaceNameSave")));
    EXPECT_TRUE(waitToast(QStringLiteral("空间名称不能为空")));
    EXPECT_TRUE(d->detailController()->isEditingName);
    d->nameField()->setText(QStringLiteral("草稿"));
    press(d->part(QStringLiteral("SpaceNameCancel")));
    // The draft "草稿" must be gone from the text controller too, or the next edit would start from
    // it.
    EXPECT_EQ(d->detailController()->nameController->text(), QStringLiteral("旧名字"));
    press(d->part(QStringLiteral("SpaceNameCard")));
    // Two spaces on each side are to go, while the inner space and the emoji, a surrogate pair in
    // UTF-16, must survive the round trip.
    d->nameField()->setText(QStringLiteral("  新名字 🌱  "));
    press(d->part(QStringLiteral("SpaceNameSave")));
    ASSERT_TRUE(waitToast(QStringLiteral("修改成功")));
    // The toast alone does not show that the controller is done, so both flags are awaited before
    // the stored name is read and the card is pressed again.
    ASSERT_TRUE(test::waitUntil([&] { return !d->detailController()->isEditingName && !d->detailController()->isLoading(); }));
    EXPECT_EQ(test::run(SpaceConfigService::instance().queryConfig(id))->name, QStringLiteral("新名字 🌱"));
    // The space went meanwhile: the store's refusal is shown and editing stays on.
    press(d->part(QStringLiteral("SpaceNameCard")));
    // Deleted behind the open dialog's back, so its next save meets a uuid the store no longer
    // has.
    test::run(SpaceConfigService::instance().deleteConfig(id));
    d->nameField()->setText(QStringLiteral("再改"));
    press(d->part(QStringLiteral("SpaceNameSave")));
    EXPECT_TRUE(waitToast(QStringLiteral("修改失败: 配置不存在，UUID: ") + id));
    EXPECT_TRUE(d->detailController()->isEditingName);
    // An id no space has.
    closeDesktopDialog(d);
    fireAndForget(SpaceDetailDialog::show(&window->window, QStringLiteral("no-such-space")));
    SpaceDetailDialog *missing = waitDialog<SpaceDetailDialog>();
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->texts().contains(QStringLiteral("空间不存在")));
    // The message has to reach the user twice, in the dialog's body and as a toast.
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("空间不存在")));
}

TEST_F(SpaceDialogs, TheKeyDialogMasksTheSecretAndCopiesTheRealOne) {
    // 64 characters, while the mask expected below has 32 bullets: the mask of this dialog does
    // not give away the length of the secret.
    const QString secret = QStringLiteral("e3b021cf675f0899c37facfd21ee4521f41936ef885fcc8988be15649731e707");
    // Each text in shown must be present as a whole label; further labels do not fail the case.
    // copies says whether a copy button for the secret exists: it needs a readable secret, not a
    // non-public space, as the case without isPublic shows.
    struct Case {
        const char *what;
        std::optional<QString> key;
        QStringList shown;
        bool copies;
    } cases[] = {
        {"keyed", QStringLiteral(R"({"isPublic":false,"secretKey":"团队-key","secret":")") + secret + QStringLiteral("\"}"),
         {QStringLiteral("非公开"), QStringLiteral("团队-key"), QString(32, QChar(0x2022))}, true},
        {"public", std::nullopt, {QStringLiteral("此空间未配置密钥"), QStringLiteral("公开模式无需配置密钥")}, false},
        {"no isPublic", QStringLiteral(R"({"secretKey":"k1","secret":"s1"})"), {QStringLiteral("公开"), QStringLiteral("k1")}, true},
        {"unreadable", QStringLiteral("{oops"), {QStringLiteral("公开"), QStringLiteral("未设置")}, false},
    };
    openWindow();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const QString id = addSpace(QStringLiteral("k"), spaceDir.path() + u'/' + QString::fromLatin1(k.what), QStringLiteral("webdav"),
                                    QStringLiteral("{}"), k.key);
        fireAndForget(KeyConfigDialog::show(&window->window, id));
        KeyConfigDialog *d = waitDialog<KeyConfigDialog>();
        ASSERT_TRUE(d);
        for (const QString &t : k.shown)
            EXPECT_TRUE(d->texts().contains(t)) << t.toStdString() << " in " << d->texts().join(u'|').toStdString();
        EXPECT_EQ(d->copyButton(QStringLiteral("SpaceSecretCopy")) != nullptr, k.copies);
        if (QLatin1String(k.what) == u"keyed") {
            // Emptied first, so that the toast found below can only come from this click.
            SettingsToast::shown().clear();
            press(d->copyButton(QStringLiteral("SpaceSecretCopy")));
            ASSERT_TRUE(waitToast(QStringLiteral("已复制到剪贴板")));
            EXPECT_EQ(QGuiApplication::clipboard()->text(), secret);
            // Copying must not reveal the secret in the dialog either.
            EXPECT_FALSE(d->texts().contains(secret));
        }
        closeDesktopDialog(d);
        test::waitUntil([&] { return !d->isVisible(); });
    }
}

// A space's WebDAV password and key were kept while the key store was there; now it is gone
// (no keyring, a locked one nobody unlocks): the key and server dialogs say why they are
// missing and show them as unreadable, not as unset; a rename saved meanwhile keeps them.
TEST_F(SpaceDialogs, WithoutTheKeyStoreTheDialogsSayTheSecretsCannotBeReadAndARenameKeepsThem) {
    // The test keeps its own pointer to this store, so the secrets written by addSpace are still
    // there when it is installed again at the end.
    auto memory = std::make_shared<MemorySecretStore>();
    SecretStore::setInstance(memory);
    const QString id = addSpace(QStringLiteral("团队"), spaceDir.path() + QStringLiteral("/team"), QStringLiteral("webdav"),
                                QStringLiteral(R"({"url":"http://127.0.0.1:9/dav","username":"u","password":"pw"})"),
                                QStringLiteral(R"({"isPublic":false,"secretKey":"团队-key","secret":"s3cret"})"));
    // Swapped in only after the space was stored: the space list stays readable, and just the
    // values held in the secret store are out of reach.
    auto away = std::make_shared<test::KeyStoreAway>();
    SecretStore::setInstance(away);
    openWindow();

    fireAndForget(KeyConfigDialog::show(&window->window, id));
    KeyConfigDialog *k = waitDialog<KeyConfigDialog>();
    ASSERT_TRUE(k);
    EXPECT_TRUE(k->texts().contains(SpaceConfigServiceImpl::kKeyStoreProblem)) << k->texts().join(u'|').toStdString();
    EXPECT_TRUE(k->texts().contains(QStringLiteral("无法读取"))) << k->texts().join(u'|').toStdString();
    EXPECT_FALSE(k->texts().contains(QStringLiteral("未设置"))) << k->texts().join(u'|').toStdString();
    // The key's identifier is not kept in the secret store, so it is still shown.
    EXPECT_TRUE(k->texts().contains(QStringLiteral("团队-key")));
    EXPECT_FALSE(k->copyButton(QStringLiteral("SpaceSecretCopy")));
    closeDesktopDialog(k);
    test::waitUntil([&] { return !k->isVisible(); });

    fireAndForget(ServerConfigDialog::show(&window->window, id));
    ServerConfigDialog *s = waitDialog<ServerConfigDialog>();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->texts().contains(SpaceConfigServiceImpl::kKeyStoreProblem)) << s->texts().join(u'|').toStdString();
    EXPECT_TRUE(s->texts().contains(QStringLiteral("无法读取"))) << s->texts().join(u'|').toStdString();
    // The list is searched for a label that is exactly "-", the sign for an unset value; a dash
    // within a longer text does not count.
    EXPECT_FALSE(s->texts().contains(QStringLiteral("-"))) << "the password is not shown as none";
    closeDesktopDialog(s);
    test::waitUntil([&] { return !s->isVisible(); });

    // A rename stores the list without the secrets it never had: nothing written, nothing removed.
    std::optional<SpaceConfig> shown = test::run(SpaceConfigService::instance().queryConfig(id));
    ASSERT_TRUE(shown);
    shown->name = QStringLiteral("团队二");
    test::run(SpaceConfigService::instance().updateConfig(*shown));
    // Both counters at 0 show that the update neither overwrote the old secrets with blanks nor
    // deleted them.
    EXPECT_EQ(away->writes, 0);
    EXPECT_EQ(away->removes, 0);
    // With the first store back, the same query must join the new name with the old password and
    // key.
    SecretStore::setInstance(memory);
    const std::optional<SpaceConfig> again = test::run(SpaceConfigService::instance().queryConfig(id));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->name, QStringLiteral("团队二"));
    EXPECT_TRUE(again->serverConfig->contains(QStringLiteral("\"password\":\"pw\""))) << again->serverConfig->toStdString();
    EXPECT_TRUE(again->keyConfig->contains(QStringLiteral("\"secret\":\"s3cret\""))) << again->keyConfig->toStdString();
    // The successful query above also has to clear the mark that the password could not be read.
    EXPECT_FALSE(SpaceConfigService::instance().secretUnread(id, QStringLiteral("serverConfig.password")));
}

} // namespace zorv::space_test
