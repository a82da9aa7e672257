// The employee permission pages, desktop and phone, as real widgets in a real window
// over a real agent database: what each kind shows, the add and edit editors, the
// confirmations, the phone's sheets, the phone twin's saves through its owner, and a
// save the database refuses.
#include "employee_permission_fixture.h"

#include "../../desktop_kit/kit_test_window.h"
#include "../../desktop_kit/thin_scroll_bar_check.h"
#include "features/ai/ui/employee_permission/employee_permission_parts.h"
#include "features/ai/desktop/employee/employee_tab/info/permission/employee_permission_view.h"
#include "features/ai/mobile/employee/detail/permission/mobile_employee_permission_controller.h"
#include "features/ai/mobile/employee/detail/permission/mobile_employee_permission_view.h"
#include "features/ai/ui/chat_message_bubble/permission_request_card.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorvpilot/agent/tool/command_sandbox.h"

#include <QApplication>
#include "zorvline_local/sqlite_database.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// The two rules differ on purpose: the first is a regex with a creation time, the second an exact
// path without one. Tests rely on this order and on both belonging to file_read.
const char *kTwoFileReads =
    R"({"whitelist":[{"tool":"file_read","arg":"path","pattern":"^/w/.*","mode":"regex","createTime":"2026-01-02T03:04:05.000"},
                     {"tool":"file_read","arg":"path","pattern":"/w/周报.md","mode":"exact"}],"blacklist":[]})";

class EmployeePermissionPagesTest : public EmployeePermissionTest {
protected:
    void SetUp() override {
        EmployeePermissionTest::SetUp();
        // The toast hook is shared by the whole process, so the earlier function is kept and put
        // back in TearDown. Until then messages are collected in a list instead of being shown.
        savedToast = PermissionRequestCard::toast;
        PermissionRequestCard::toast = [this](QWidget *, const QString &text) { toasts.append(text); };
    }
    void TearDown() override {
        // The replacement captures this fixture, so it must be gone before the fixture is
        // destroyed.
        PermissionRequestCard::toast = savedToast;
        EmployeePermissionTest::TearDown();
    }
    // The page in the window, built once the controller has loaded.
    template <typename View, typename Controller>
    View *show(kit_test::KitWindow &win, Controller *controller) {
        // The layout makes the view a child of the window, which deletes it. A test therefore
        // declares its controller before the window: locals are destroyed in reverse order, and
        // the controller then outlives the view that uses it.
        auto *layout = new QVBoxLayout(&win.window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new View(controller);
        layout->addWidget(view);
        win.settle();
        return view;
    }
    template <typename W = QWidget>
    static W *named(QWidget *root, const QString &name) {
        // Several widgets may share a name, as the rule buttons do, so the first visible match is
        // returned. Null means that nothing of that name is on screen, which the tests use to see
        // that a section is closed.
        for (W *w : root->findChildren<W *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    static QWidget *item(QWidget *view, const char *code) {
        return named(view, QStringLiteral("permissionItem:") + QString::fromLatin1(code));
    }
    static QStringList texts(QWidget *root) {
        QStringList out;
        // Visibility is asked relative to the root, so a label hidden inside it is left out, while
        // the state of the root's own ancestors does not matter.
        for (QLabel *l : root->findChildren<QLabel *>())
            if (l->isVisibleTo(root))
                out.append(l->text());
        return out;
    }
    static QStringList patterns(QWidget *root) {
        QStringList out;
        // Rule patterns are drawn by their own widget type, so they are gathered apart from the
        // labels. The list follows the order of the child widgets, which the tests compare with
        // the order of the rules.
        for (ClampedText *t : root->findChildren<ClampedText *>())
            if (t->isVisibleTo(root))
                out.append(t->text());
        return out;
    }
    QList<pilot::PermissionRule> storedWhitelist() { return agentView().whitelist; }
    bool waitForStored(const std::function<bool()> &done) {
        // Saves finish asynchronously, so the event loop gets a short turn before each look at the
        // store.
        return test::waitUntil([&] {
            test::pump(5ms);
            return done();
        });
    }
    std::function<void(QWidget *, const QString &)> savedToast;
    QStringList toasts;
};

// Types the text as one key press carrying it (emoji included, which a press per UTF-16 unit would split).
void typeInto(QLineEdit *field, const QString &text) {
    // The press has no key code; the line edit inserts the text the event carries. sendEvent
    // delivers it directly, so the field is filled when this returns.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
}

} // namespace

// The same page is looked at with no rules and then with two, and one kind is opened and closed by
// taps. Empty configuration text counts as no rules.
TEST_F(EmployeePermissionPagesTest, DesktopKindsShowTheirBadgesAndCountsAndOpenOnATap) {
    storeConfig(svcText(""));
    EmployeePermissionController controller(employee.uuid);
    kit_test::KitWindow win(QSize(900, 800));
    auto *view = show<EmployeePermissionView>(win, &controller);
    // The controller was not loaded by the test, so the page is complete only once its counter
    // appears.
    ASSERT_TRUE(test::waitUntil([&] { return named(view, svcText("permissionCounter")) != nullptr; }));
    // No rules: every kind shows "默认" and a muted icon; the counter shows 0 twice.
    EXPECT_EQ(named<QLabel>(view, svcText("permissionCounter"))->toolTip(), svcText("白名单 0 · 黑名单 0"));
    // Going through the kinds checks that each has a row at all, so a kind added to the list
    // without one on the page fails here.
    for (GlobalPermissionType kind : GlobalPermissionTypes::all()) {
        QWidget *row = item(view, GlobalPermissionTypes::code(kind).toLatin1().constData());
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(texts(row).contains(svcText("默认"))) << GlobalPermissionTypes::code(kind).toStdString();
        EXPECT_FALSE(named(row, svcText("kindIcon"))->property("strong").toBool());
    }

    storeConfig(svcText(kTwoFileReads));
    // The configuration was changed behind the page's back, in the store. The open page follows
    // when the controller loads again.
    test::run(controller.refreshData());
    win.settle();
    QWidget *fileRead = item(view, "file_read");
    EXPECT_TRUE(texts(fileRead).contains(svcText("2 白名单")));
    EXPECT_FALSE(texts(fileRead).contains(svcText("默认")));
    // A count of zero gets no badge: with two whitelist rules and no blacklist rule, the row shows
    // the first badge and nothing about the second list.
    EXPECT_FALSE(texts(fileRead).join(u'|').contains(svcText("黑名单")));
    EXPECT_TRUE(named(fileRead, svcText("kindIcon"))->property("strong").toBool());
    EXPECT_EQ(named<QLabel>(view, svcText("permissionCounter"))->toolTip(), svcText("白名单 2 · 黑名单 0"));

    // A tap opens the kind: both sections, the rules with their mode and key badges.
    win.click(named(fileRead, svcText("permissionRow")));
    ASSERT_TRUE(test::waitUntil([&] { return named(item(view, "file_read"), svcText("whitelistSection")) != nullptr; }));
    // The row is looked up again after the tap, so the test does not depend on the old widget
    // having survived it.
    fileRead = item(view, "file_read");
    const QStringList shown = texts(fileRead);
    for (const char *t : {"白名单规则", "黑名单规则", "正则", "精确", "path:", "暂无黑名单规则", "命中白名单的请求将被允许执行"})
        EXPECT_TRUE(shown.contains(svcText(t))) << t;
    EXPECT_EQ(patterns(fileRead), (QStringList{svcText("^/w/.*"), svcText("/w/周报.md")}));
    // The page and the controller must agree: the open state is kept in the controller under the
    // kind's code.
    EXPECT_TRUE(controller.isPermissionExpanded(svcText("file_read")));
    win.click(named(item(view, "file_read"), svcText("permissionRow")));
    EXPECT_TRUE(test::waitUntil([&] { return !named(item(view, "file_read"), svcText("whitelistSection")); }));
}

namespace {

// The phone's employee information controller as the twin sees it.
struct RecordOwner : EmployeeRecordOwner {
    pilot::AiEmployeeEntity employee;
    // Counts the saved records handed back; the test's own callback raises it, not this type.
    int taken = 0;
    QString ownerEmployeeId() const override { return employee.uuid; }
    std::optional<pilot::AiEmployeeEntity> ownerEmployee() const override { return employee; }
};

} // namespace

// Where this machine cannot confine commands, both pages say so above the kinds: the
// desktop page under its actions, the phone page under its subtitle. Where it can, neither does.
TEST_F(EmployeePermissionPagesTest, ThePageSaysWhenCommandsAreNotConfined) {
    storeConfig(svcText(""));
    // Asked before the loop sets the environment variable, so this is the answer for the machine
    // as it was found.
    const bool machineConfines = pilot::CommandSandbox::available() != pilot::CommandConfinement::none;
    for (const bool phone : {false, true}) {
        // An empty road leaves the variable alone and tests the machine as it is; "none" forces
        // the unconfined state. With two pages this makes four passes, so the notice is tested
        // even on a machine that can confine commands.
        for (const char *road : {"", "none"}) {
            SCOPED_TRACE(std::string(phone ? "phone " : "desktop ") + (*road ? road : "machine"));
            if (*road)
                qputenv("ZORV_COMMAND_SANDBOX", road);
            EmployeePermissionController controller(employee.uuid);
            RecordOwner owner;
            owner.employee = stored();
            MobileEmployeePermissionController twin(&owner);
            QWidget *view = nullptr;
            QWidget *firstKind = nullptr;
            kit_test::KitWindow win(phone ? QSize(400, 800) : QSize(900, 800));
            if (phone) {
                // The phone controller has to be loaded by the test, while the desktop page is
                // simply awaited.
                twin.loadPermissions();
                view = show<MobileEmployeePermissionView>(win, &twin);
                ASSERT_TRUE(test::waitUntil([&] { return named(view, svcText("permissionCard")) != nullptr; }));
                firstKind = named(view, svcText("permissionCard"));
            } else {
                view = show<EmployeePermissionView>(win, &controller);
                ASSERT_TRUE(test::waitUntil([&] { return named(view, svcText("permissionCounter")) != nullptr; }));
                firstKind = item(view, GlobalPermissionTypes::code(GlobalPermissionTypes::all().front()).toLatin1().constData());
            }
            QLabel *notice = named<QLabel>(view, svcText("commandSandboxNotice"));
            // The variable is cleared as soon as the page has been searched, ahead of the continue
            // statements below, so the next pass starts from the machine's own state again.
            qunsetenv("ZORV_COMMAND_SANDBOX");
            // Absence is expected just in the unforced pass on a confining machine. On a machine
            // that cannot confine, all four passes expect the notice.
            if (!*road && machineConfines) {
                EXPECT_EQ(notice, nullptr);
                continue;
            }
            EXPECT_NE(notice, nullptr);
            if (!notice)
                continue;
            EXPECT_EQ(notice->text(), svcText("本机无法将命令限制在工作区内，规则放行的命令也会逐次询问。"));
            // Shown whole within the page's width, above the first kind.
            ASSERT_NE(firstKind, nullptr);
            // Both positions are mapped to the view, as the widgets may have different parents. A
            // QRect's bottom is its top plus its height minus one: a notice at 60 with height 40
            // ends at 99 and fits above a kind at 100.
            const QRect shown(notice->mapTo(view, QPoint(0, 0)), notice->size());
            EXPECT_LE(shown.bottom(), firstKind->mapTo(view, QPoint(0, 0)).y());
            EXPECT_LE(shown.right(), view->width());
            // Wrapped text needs more height in a narrow page, so the label must be at least as
            // tall as its text requires at the width it got; otherwise lines would be cut off.
            EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));
        }
    }
}

// Each case drives the dialog as a user would: open, type, choose a mode, confirm. The store is
// then read through the agent's parser to see which rule came out.
TEST_F(EmployeePermissionPagesTest, TheAddDialogRefusesBlankPatternsAndMakesTheRuleOfItsMode) {
    storeConfig(svcText(""));
    EmployeePermissionController controller(employee.uuid);
    test::run(controller.refreshData());
    kit_test::KitWindow win(QSize(1000, 800));
    auto *view = show<EmployeePermissionView>(win, &controller);
    // The cases share one page and one store that is not reset, so their order matters: the first
    // two are refused, the other four add one rule each.
    struct Case {
        const char *kind;
        bool whitelist;
        int mode; // 0 exact, 1 regex, 2 all
        const char *typed;
        bool added;
        std::optional<QString> arg;
        const char *pattern;
    } cases[] = {
        {"file_read", true, 0, "   ", false, std::nullopt, ""},
        {"file_read", true, 1, "\t ", false, std::nullopt, ""},
        {"note_read", true, 2, "", true, std::nullopt, ""},
        {"command_execute", true, 1, "  ^git(\\s.*)?$ ", true, svcText("command"), "^git(\\s.*)?$"},
        {"note_read", false, 1, "机密.*", true, std::nullopt, "机密.*"},
        {"file_write", false, 0, "/home/用户/📁/a.txt", true, svcText("path"), "/home/用户/📁/a.txt"},
    };
    // The number of rules expected in both lists together. It goes from 0 to 4 and stays unchanged
    // for a refused case.
    int stored = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.typed);
        toasts.clear();
        const GlobalPermissionType kind = *GlobalPermissionTypes::fromCode(svcText(c.kind));
        // The call is kept unfinished, since it ends when the dialog is answered. Running it to
        // its end here would wait for clicks that come further down.
        auto running = view->showAddRuleDialog(kind, c.whitelist);
        PermissionRuleEditor *editor = nullptr;
        // The assignment inside the condition is intended: it waits until the editor exists and
        // keeps the pointer for the steps below.
        ASSERT_TRUE(test::waitUntil([&] { return (editor = kit_test::shownInPopups<PermissionRuleEditor>(win.window)); }));
        // The dialog opens in mode regex with its example, the pattern field taking the keys.
        EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == editor->field(); }));
        EXPECT_EQ(editor->mode(), PermissionRuleMode::regex);
        EXPECT_EQ(editor->fieldLabel()->text(), svcText("匹配模式（正则表达式）"));
        EXPECT_TRUE(editor->field()->placeholderText().startsWith(svcText("例如: /workspace/.*\\.")));
        EXPECT_TRUE(texts(editor).contains(c.whitelist ? svcText("命中该规则的请求将被允许") : svcText("命中该规则的请求将被拒绝")));
        // The text is typed in regex mode and the mode is chosen afterwards. The file_write case
        // thus also shows that the text survives a switch to exact.
        typeInto(editor->field(), svcText(c.typed));
        win.click(editor->choices()[c.mode]);
        // The same number picks the choice button and is cast to the mode, so the order of the
        // buttons and the values of the enum have to match.
        EXPECT_EQ(editor->mode(), PermissionRuleMode(c.mode));
        // Mode all needs no pattern, so its field is hidden.
        EXPECT_EQ(editor->fieldBox()->isVisible(), c.mode != 2);
        if (c.mode == 0) {
            EXPECT_EQ(editor->fieldLabel()->text(), svcText("匹配模式"));
            EXPECT_EQ(editor->field()->placeholderText(), svcText("例如: /workspace/test.txt"));
        }
        win.click(named(&win.window, svcText("dialogConfirm")));
        if (!c.added) {
            // Three spaces, or a tab and a space, count as no pattern. The user gets a message and
            // can correct the input in the same dialog.
            EXPECT_EQ(toasts, QStringList{svcText("请输入匹配模式")});
            ASSERT_TRUE(kit_test::shownInPopups<PermissionRuleEditor>(win.window)) << "the dialog stays open";
            // The open dialog must be closed and its call finished before the next case, or the
            // search for an editor would find this old one.
            win.click(named(&win.window, svcText("dialogCancel")));
            test::run(std::move(running));
            continue;
        }
        test::run(std::move(running));
        ++stored;
        // A confirmed dialog does not mean a finished save, so the total is awaited. After that
        // the last entry of the chosen list is the rule just made.
        ASSERT_TRUE(waitForStored([&] { return int(agentView().whitelist.size() + agentView().blacklist.size()) == stored; }));
        const pilot::PermissionConfig agent = agentView();
        const pilot::PermissionRule &r = c.whitelist ? agent.whitelist.last() : agent.blacklist.last();
        EXPECT_EQ(r.tool, svcText(c.kind));
        // The key follows from the kind: command for command_execute, path for file_write. The
        // note_read rules have none, which is a missing value and not an empty string.
        EXPECT_EQ(r.arg, c.arg);
        // Outer white space is dropped and the rest is kept: the command case is typed with two
        // spaces before and one after, and stored without them.
        EXPECT_EQ(r.pattern, svcText(c.pattern));
        EXPECT_TRUE(toasts.isEmpty());
    }
    // The typed text of mode all is not used; a kind without a key shows no key badge.
    controller.togglePermissionExpanded(svcText("command_execute"));
    controller.togglePermissionExpanded(svcText("note_read"));
    win.settle();
    EXPECT_TRUE(texts(item(view, "command_execute")).contains(svcText("command:")));
    EXPECT_EQ(named(item(view, "note_read"), svcText("argKeyBadge")), nullptr);
    // The rule of mode all has an empty pattern in the store; the "*" is how the page shows it.
    EXPECT_TRUE(patterns(item(view, "note_read")).contains(svcText("*")));
}

// Editing the first of two rules turns the order A, B into B, A with the new pattern. The store,
// the update count and the controller are each checked for it.
TEST_F(EmployeePermissionPagesTest, AnEditKeepsTheCreationTimeAndPutsTheRuleLastInOneSave) {
    storeConfig(svcText(kTwoFileReads));
    EmployeePermissionController controller(employee.uuid);
    test::run(controller.refreshData());
    controller.togglePermissionExpanded(svcText("file_read"));
    kit_test::KitWindow win(QSize(1000, 800));
    auto *view = show<EmployeePermissionView>(win, &controller);
    // Preparing the configuration may already have raised the count, so the edit is measured as a
    // difference.
    const int before = updates;
    // The old rule is held across the edit, because its creation time is compared with that of its
    // replacement at the end.
    EmployeeRulePtr first = controller.getWhitelistRules(GlobalPermissionType::fileRead)[0];
    // Index 0 is the edit button of the first rule, the one with a creation time.
    win.click(item(view, "file_read")->findChildren<DesktopButton *>(svcText("editRuleButton"))[0]);
    PermissionRuleEditor *editor = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (editor = kit_test::shownInPopups<PermissionRuleEditor>(win.window)); }));
    EXPECT_EQ(editor->text(), svcText("^/w/.*"));
    EXPECT_EQ(editor->mode(), PermissionRuleMode::regex);
    EXPECT_FALSE(named(editor, svcText("ruleEffect"))) << "no effect line when editing";
    editor->field()->selectAll();
    kit_test::typeText(editor->field(), svcText("^/w/文档/.*"));
    win.click(named(&win.window, svcText("dialogConfirm")));
    // Waiting for the new pattern at index 1 checks the move as well as the text: an edit in place
    // would leave it at index 0.
    ASSERT_TRUE(waitForStored([&] { return storedWhitelist().size() == 2 && storedWhitelist()[1].pattern == svcText("^/w/文档/.*"); }));
    // Removing the old rule and adding the new one as separate saves would count 2 here, and would
    // leave a moment in which the agent sees neither.
    EXPECT_EQ(updates - before, 1) << "an edit is one save";
    const QList<pilot::PermissionRule> rules = storedWhitelist();
    EXPECT_EQ(rules[0].pattern, svcText("/w/周报.md"));
    EXPECT_EQ(rules[1].arg, svcText("path"));
    // The store may be ahead of the controller, so the controller's list is awaited on its own.
    ASSERT_TRUE(test::waitUntil([&] { return controller.getWhitelistRules(GlobalPermissionType::fileRead).size() == 2 &&
                                             controller.getWhitelistRules(GlobalPermissionType::fileRead)[1]->pattern ==
                                                 svcText("^/w/文档/.*"); }));
    EXPECT_EQ(controller.getWhitelistRules(GlobalPermissionType::fileRead)[1]->createTime, first->createTime);
    // Without this, the comparison above would also hold for two missing times and prove nothing.
    ASSERT_TRUE(first->createTime.has_value());
}

TEST_F(EmployeePermissionPagesTest, ConfirmationsChangeNothingWhenCancelledAndAllowAllOrClearWhenConfirmed) {
    storeConfig(svcText(kTwoFileReads));
    EmployeePermissionController controller(employee.uuid);
    test::run(controller.refreshData());
    controller.togglePermissionExpanded(svcText("file_read"));
    kit_test::KitWindow win(QSize(1000, 800));
    auto *view = show<EmployeePermissionView>(win, &controller);
    // The complete text is kept, so a cancelled step that merely reordered or rewrote the rules
    // would be noticed too.
    const QString before = *stored().permissionConfig;
    // The steps share one store, and the confirmed one stands last because it changes what the
    // cancelled ones compare with. Each opener is a function, so its button is looked up when the
    // step runs.
    struct Step {
        std::function<QWidget *()> opener;
        const char *title;
        bool confirm;
        const char *toast;
    } steps[] = {
        {[&] { return named(view, svcText("deleteRuleButton")); }, "确认删除", false, nullptr},
        {[&] { return named(view, svcText("clearAllButton")); }, "确认清空权限", false, nullptr},
        {[&] { return named(view, svcText("allowAllButton")); }, "确认全部允许", false, nullptr},
        {[&] { return named(view, svcText("allowAllButton")); }, "确认全部允许", true, "已设置全部允许"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.title);
        toasts.clear();
        win.click(s.opener());
        DesktopConfirmDialog *dialog = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (dialog = kit_test::shownInPopups<DesktopConfirmDialog>(win.window)); }));
        EXPECT_EQ(dialog->settings().title, svcText(s.title));
        // The cast gives both branches of the conditional the common type QWidget pointer.
        win.click(s.confirm ? static_cast<QWidget *>(dialog->confirmButton()) : dialog->cancelButton());
        // The closed dialog is awaited, so that the next step cannot pick it up as its own.
        ASSERT_TRUE(test::waitUntil([&] { return !kit_test::shownInPopups<DesktopConfirmDialog>(win.window); }));
        if (!s.confirm) {
            // Nothing signals that a save did not happen. The short turn of the event loop gives
            // an unwanted one the time to show itself.
            test::pump(20ms);
            EXPECT_EQ(*stored().permissionConfig, before);
            EXPECT_TRUE(toasts.isEmpty());
        } else {
            EXPECT_EQ(toasts, QStringList{svcText(s.toast)});
        }
    }
    // After "全部允许" every kind shows one whitelist rule "全部" with the pattern "*".
    ASSERT_TRUE(waitForStored([&] { return storedWhitelist().size() == 14; }));
    win.settle();
    for (GlobalPermissionType kind : GlobalPermissionTypes::all())
        EXPECT_TRUE(texts(item(view, GlobalPermissionTypes::code(kind).toLatin1().constData())).contains(svcText("1 白名单")));
    EXPECT_TRUE(texts(item(view, "file_read")).contains(svcText("全部")));
    // The former file_read patterns are gone, and the single remaining rule is shown with "*".
    EXPECT_EQ(patterns(item(view, "file_read")), QStringList{svcText("*")});

    toasts.clear();
    win.click(named(view, svcText("clearAllButton")));
    DesktopConfirmDialog *dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = kit_test::shownInPopups<DesktopConfirmDialog>(win.window)); }));
    win.click(dialog->confirmButton());
    // Clearing has to leave exactly this text, with both lists present and empty.
    ASSERT_TRUE(waitForStored([&] { return stored().permissionConfig == svcText(R"({"whitelist":[],"blacklist":[]})"); }));
    EXPECT_EQ(toasts, QStringList{svcText("已清空所有权限规则")});
}

// The phone controller reads from and reports to a record owner. The test follows one kind through
// cancelled sheets, an edit and an addition, and checks the store and the owner's copy.
TEST_F(EmployeePermissionPagesTest, ThePhonePageShowsChipsAndEditsInSheetsThroughTheOwnersRecord) {
    storeConfig(svcText(
        R"({"whitelist":[{"tool":"command_execute","arg":"command","pattern":"^ls(\\s.*)?$","mode":"regex","createTime":"2026-03-04T05:06:07.000"}],
            "blacklist":[{"tool":"command_execute","arg":"command","pattern":"^rm .*","mode":"regex"},
                         {"tool":"command_execute","arg":"command","pattern":"sudo","mode":"exact"},
                         {"tool":"file_read","arg":"path","pattern":"/etc/.*","mode":"regex"}]})"));
    RecordOwner owner;
    owner.employee = stored();
    MobileEmployeePermissionController twin(&owner);
    // The callback puts the saved record in the owner, so ownerEmployee() answers with it from
    // then on. The counter shows how often a save was handed over.
    twin.onEmployeeUpdated = [&owner](const pilot::AiEmployeeEntity &saved) {
        owner.employee = saved;
        ++owner.taken;
    };
    twin.loadPermissions();
    kit_test::KitWindow win(QSize(400, 800));
    auto *view = show<MobileEmployeePermissionView>(win, &twin);
    const auto card = [&](const char *code) -> QWidget * {
        // Cards share one object name and are told apart by their code property. Null is returned
        // until the card has been built, which the first wait below relies on.
        for (QWidget *w : view->findChildren<QWidget *>(svcText("permissionCard")))
            if (w->property("code").toString() == QLatin1String(code))
                return w;
        return nullptr;
    };
    const auto chips = [&](const char *code) {
        QStringList out;
        for (QLabel *l : card(code)->findChildren<QLabel *>())
            if (l->property("countChip").toBool())
                out.append(l->text());
        return out;
    };
    ASSERT_TRUE(test::waitUntil([&] { return card("command_execute") != nullptr; }));
    // The configuration has one whitelist and two blacklist rules for command_execute, so both
    // chips appear, whitelist first. A list without rules gets no chip: file_read shows one,
    // note_read none.
    EXPECT_EQ(chips("command_execute"), (QStringList{svcText("1白"), svcText("2黑")}));
    EXPECT_TRUE(chips("note_read").isEmpty());
    EXPECT_EQ(chips("file_read"), QStringList{svcText("1黑")});
    // Open: a divider between the sections only when both lists have rules.
    const auto innerDividers = [&](const char *code) {
        int n = 0;
        // Dividers are counted by visibility within the card, because a hidden one still exists as
        // a child.
        for (QWidget *d : card(code)->findChildren<QWidget *>(svcText("cardDivider")))
            n += d->isVisibleTo(card(code)) ? 1 : 0;
        return n;
    };
    win.click(named(card("command_execute"), svcText("permissionCardHeader")));
    ASSERT_TRUE(test::waitUntil([&] { return named(card("command_execute"), svcText("blacklistSection")) != nullptr; }));
    // Both lists have rules here, so the divider between them adds to the one an open card has
    // anyway. The file_read card, with blacklist rules alone, shows 1 further down.
    EXPECT_EQ(innerDividers("command_execute"), 2);
    EXPECT_FALSE(named(view, svcText("argKeyBadge"))) << "the phone shows no key badges";

    // Closing a sheet by "取消" or "x" changes nothing.
    for (const char *closer : {"sheetCancel", "sheetClose"}) {
        win.click(named(card("command_execute"), svcText("editRuleButton")));
        ASSERT_TRUE(test::waitUntil([&] { return named(&win.window, svcText(closer)) != nullptr; }));
        win.click(named(&win.window, svcText(closer)));
        // The sheet must be gone before the next round opens another, or the search could find the
        // closing one.
        ASSERT_TRUE(test::waitUntil([&] { return !kit_test::shownInPopups<PermissionRuleEditor>(win.window); }));
    }
    win.click(named(card("command_execute"), svcText("deleteRuleButton")));
    ASSERT_TRUE(test::waitUntil([&] { return named(&win.window, svcText("deleteRuleSheet")) != nullptr; }));
    EXPECT_TRUE(texts(named(&win.window, svcText("deleteRuleSheet"))).contains(svcText("确定要删除这条白名单规则吗？")));
    EXPECT_EQ(named(named(&win.window, svcText("deleteRuleSheet")), svcText("sheetDragBar"))->size(), QSize(32, 4))
        << "the delete sheet's handle is narrower than the detail sheets' 36";
    win.click(named(named(&win.window, svcText("deleteRuleSheet")), svcText("sheetCancel")));
    ASSERT_TRUE(test::waitUntil([&] { return !named(&win.window, svcText("deleteRuleSheet")); }));
    // Two edit sheets and one delete sheet were dismissed, and no save reached the owner.
    EXPECT_EQ(owner.taken, 0);

    // The edit sheet of a regex rule: regex chosen, the pattern in the field; mode all saves
    // an empty pattern without a key, keeps the creation time, and the owner takes the copy.
    win.click(named(card("command_execute"), svcText("editRuleButton")));
    PermissionRuleEditor *editor = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (editor = kit_test::shownInPopups<PermissionRuleEditor>(win.window)); }));
    EXPECT_EQ(editor->mode(), PermissionRuleMode::regex);
    EXPECT_EQ(editor->text(), svcText("^ls(\\s.*)?$"));
    EXPECT_TRUE(kit_test::allScrollBarsThin(named(&win.window, svcText("permissionRuleSheet"))));
    EXPECT_TRUE(editor->field()->placeholderText().isEmpty());
    // Choice 2 is mode all, which hides the pattern field although it still holds the old text;
    // that text must not end up in the saved rule.
    win.click(editor->choices()[2]);
    EXPECT_FALSE(editor->fieldBox()->isVisible());
    win.click(named(&win.window, svcText("sheetConfirm")));
    // The owner's callback is awaited, and the store is read after it.
    ASSERT_TRUE(waitForStored([&] { return owner.taken == 1; }));
    const pilot::PermissionConfig agent = agentView();
    ASSERT_EQ(agent.whitelist.size(), 1);
    EXPECT_EQ(agent.whitelist[0].pattern, QString());
    EXPECT_FALSE(agent.whitelist[0].arg.has_value());
    EXPECT_EQ(agent.whitelist[0].mode, pilot::PermissionMatchMode::all);
    // The owner and the database must hold the same text, or the phone page would go on from a
    // record that differs from what the agent reads.
    EXPECT_EQ(owner.employee.permissionConfig, stored().permissionConfig);
    // The edit dropped the pattern and the key, yet the creation time is that of the original
    // rule.
    EXPECT_EQ(twin.getWhitelistRules(GlobalPermissionType::commandExecute)[0]->createTime,
              Moment::tryParse(svcText("2026-03-04T05:06:07.000")));

    // Adding through the sheet: blank refused with the toast, then a rule added last.
    win.click(named<DesktopButton>(named(card("command_execute"), svcText("blacklistSection")), svcText("addRuleButton")));
    ASSERT_TRUE(test::waitUntil([&] { return (editor = kit_test::shownInPopups<PermissionRuleEditor>(win.window)); }));
    EXPECT_EQ(named<QLabel>(&win.window, svcText("kindChip"))->text(), svcText("命令执行"));
    kit_test::typeText(editor->field(), svcText("  "));
    win.click(named(&win.window, svcText("sheetConfirm")));
    EXPECT_EQ(toasts, QStringList{svcText("请输入匹配模式")});
    // The refused sheet is still open, so the text goes into the same editor. The blanks inside
    // the pattern are part of it and are stored as typed.
    kit_test::typeText(editor->field(), svcText("curl .*\\| *sh"));
    win.click(named(&win.window, svcText("sheetConfirm")));
    // Three blacklist rules were there, two for command_execute and one for file_read, so the new
    // one makes 4. The count covers all kinds.
    ASSERT_TRUE(waitForStored([&] { return agentView().blacklist.size() == 4; }));
    EXPECT_EQ(agentView().blacklist.last().pattern, svcText("curl .*\\| *sh"));
    EXPECT_EQ(agentView().blacklist.last().arg, svcText("command"));
    win.click(named(card("file_read"), svcText("permissionCardHeader")));
    ASSERT_TRUE(test::waitUntil([&] { return named(card("file_read"), svcText("blacklistSection")) != nullptr; }));
    EXPECT_EQ(innerDividers("file_read"), 1);
    EXPECT_TRUE(texts(card("file_read")).contains(svcText("暂无白名单规则")));
}

// Desktop and phone controllers go through the same failure and the same recovery. The refusal
// comes from the database itself, so the real error path is used from the store up to the toast.
TEST_F(EmployeePermissionPagesTest, ASaveTheDatabaseRefusesShowsWhatIsStoredAndToastsTheError) {
    for (const bool phone : {false, true}) {
        SCOPED_TRACE(phone ? "phone" : "desktop");
        storeConfig(svcText(kTwoFileReads));
        RecordOwner owner;
        owner.employee = stored();
        // Held by the base type, so the steps below are the same for both. The phone controller
        // gets its callback and is loaded before the move, while its own type is still at hand.
        std::unique_ptr<EmployeePermissionController> controller;
        if (phone) {
            auto twin = std::make_unique<MobileEmployeePermissionController>(&owner);
            twin->onEmployeeUpdated = [&owner](const pilot::AiEmployeeEntity &saved) { owner.employee = saved; };
            twin->loadPermissions();
            controller = std::move(twin);
        } else {
            controller = std::make_unique<EmployeePermissionController>(employee.uuid);
            test::run(controller->refreshData());
        }
        QStringList shown;
        controller->onToast = [&shown](const QString &text) { shown.append(text); };
        // This is a second connection to the agent's file. Triggers belong to the database and not
        // to a connection, so they also stop what the agent's connection writes.
        auto db = test::run(SqliteDatabase::open(agentDatabasePath()));
        // RAISE(ABORT) fails the statement with the given message and undoes its changes. Updates
        // and inserts are both refused, so the result does not depend on which of them a save
        // uses.
        test::run(db->execute(svcText("CREATE TRIGGER refuse_update BEFORE UPDATE ON employees BEGIN SELECT RAISE(ABORT, '磁盘已满'); END")));
        test::run(db->execute(svcText("CREATE TRIGGER refuse_insert BEFORE INSERT ON employees BEGIN SELECT RAISE(ABORT, '磁盘已满'); END")));
        EmployeePermissionRule rule;
        rule.tool = svcText("command_execute");
        rule.arg = svcText("command");
        rule.pattern = svcText("^make$");
        test::run(controller->addWhitelistRule(rule));
        // The change did not reach the store: the page shows the stored rules again and says why.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(svcText("操作失败: "))) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(svcText("磁盘已满"))) << shown[0].toStdString();
        EXPECT_TRUE(controller->getWhitelistRules(GlobalPermissionType::commandExecute).isEmpty());
        // The refused rule is taken back from the controller's list: 2 as before, not 3.
        EXPECT_EQ(controller->whitelist().size(), 2);
        EXPECT_EQ(agentView().whitelist.size(), 2);
        // The triggers would stay in the file. Both have to go, for the repeated change below and
        // for storeConfig() at the start of the next pass, which uses the same database.
        test::run(db->execute(svcText("DROP TRIGGER refuse_update")));
        test::run(db->execute(svcText("DROP TRIGGER refuse_insert")));
        // The agent's own connection to the file: left open.
        // Once the store takes writes again, the next change is stored whole.
        test::run(controller->addWhitelistRule(rule));
        // The count is still 1, so the second attempt raised no new message. With the two earlier
        // rules the store now has 3, and the controller shows the one for command_execute.
        EXPECT_EQ(shown.size(), 1);
        EXPECT_EQ(agentView().whitelist.size(), 3);
        EXPECT_EQ(controller->getWhitelistRules(GlobalPermissionType::commandExecute).size(), 1);
    }
}
