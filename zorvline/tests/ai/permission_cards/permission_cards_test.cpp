// The permission request card, the custom rule dialog, the confirm card and the
// detail sheets as real widgets with a controller that records what they send.
#include "../../desktop_kit/kit_test_window.h"
#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "features/ai/ui/chat_message_bubble/confirm_request_card.h"
#include "features/ai/ui/chat_message_bubble/custom_permission_rule_dialog.h"
#include "features/ai/ui/chat_message_bubble/permission_request_card.h"
#include "features/ai/ui/permission_detail_sheet/detail_sheet_parts.h"
#include "features/ai/ui/permission_detail_sheet/permission_detail_sheet.h"
#include "features/ai/ui/tool_calls_panel/tool_call_detail_sheet.h"
#include "testsupport/held_thread_pool.h"
#include "testsupport/test_support.h"
#include "zorv_ui/popup_overlay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>

using namespace zorv;

namespace {

// Decodes a narrow literal as UTF-8. The expected texts hold Chinese characters and emoji, so a
// Latin-1 conversion would make the comparisons with widget texts fail.
QString cardText(const char *s) { return QString::fromUtf8(s); }

// One recorded permission call. The two optionals keep "nothing was sent" apart from an empty or
// default value, which the tests check with std::nullopt.
struct SentDecision {
    QString requestId;
    PermissionDecision decision;
    std::optional<CommandApprovalMode> commandMode;
    std::optional<QString> customPattern;
};

// Takes the place of the real decision controller: a call is stored in arrival order and the tests
// read the lists afterwards. Nothing here changes a message, so a card keeps the state its
// metadata gave it until the test calls setMessage.
class RecordingController : public ChatDecisionController {
public:
    // The arguments are taken by value because this is a coroutine: its frame then owns them,
    // whatever happens to the caller's strings.
    QCoro::Task<> handlePermissionDecision(QString requestId, PermissionDecision decision,
                                           std::optional<CommandApprovalMode> commandMode,
                                           std::optional<QString> customPattern) override {
        // The call is recorded before the possible throw, so a test can see both that the decision
        // was sent and that it failed. StatesHintsAndFailures relies on this order when it reads
        // sent.front() after the error toast.
        sent.append({requestId, decision, commandMode, customPattern});
        // An exception thrown in the coroutine body is kept in its task and comes out where the
        // caller awaits it. The card under test therefore meets it as a failed decision.
        if (failWith)
            throw std::runtime_error(failWith->toStdString());
        co_return;
    }
    // Joins the id and the key into one string, so request "q1" answered with "later" is recorded
    // as "q1:later" and a whole series of taps can be compared as one list.
    QCoro::Task<> handleConfirmDecision(QString requestId, QString optionKey) override {
        confirms.append(requestId + u':' + optionKey);
        co_return;
    }
    QList<SentDecision> sent;
    QStringList confirms;
    // Empty means success. Once set, every later permission call on this controller throws with
    // this text, while confirm calls do not look at it.
    std::optional<QString> failWith;
};

// Builds the message a permission card is made from. The metadata alone tells the cases apart; the
// id, role and type are the same for all of them.
ChatMessage permissionMessage(Json metadata, QString content = cardText("执行命令")) {
    ChatMessage m;
    m.id = QStringLiteral("msg-1");
    m.role = ChatMessageRole::assistant;
    m.type = ChatMessageType::permissionRequest;
    m.content = std::move(content);
    m.metadata = std::move(metadata);
    return m;
}

Json meta(const char *json) { return Json::parse(json); }

// Flattens a menu into strings, so that one list comparison covers order, grouping and
// recommendation. A divider becomes "—", a header "label|risk|command", and an item its label with
// "*" added when it is recommended. Whether an item is enabled and what its example says are not
// part of the result, so the tests check those on the entries.
QStringList menuLabels(const QList<PermissionMenuEntry> &entries) {
    QStringList labels;
    for (const PermissionMenuEntry &e : entries) {
        if (e.kind == PermissionMenuEntry::Kind::divider)
            labels.append(cardText("—"));
        else if (e.kind == PermissionMenuEntry::Kind::header)
            labels.append(e.label + u'|' + e.headerRisk + u'|' + e.headerCommand);
        else
            labels.append(e.label + (e.recommended ? cardText("*") : QString()));
    }
    return labels;
}

// Gives each test a fresh controller and an empty toast list, since googletest builds a new
// fixture object for every TEST_F. Cards are locals of the test body and so are destroyed before
// the controller they point to.
class PermissionCardsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The toast hook is static and shared by all cards in the process, so the old one has to
        // be kept before it is replaced.
        previousToast = PermissionRequestCard::toast;
        PermissionRequestCard::toast = [this](QWidget *, const QString &text) { toasts.append(text); };
    }
    // The replacement captures this fixture. Left in place, it would append to a destroyed list as
    // soon as a later test showed a toast.
    void TearDown() override { PermissionRequestCard::toast = previousToast; }
    std::function<void(QWidget *, const QString &)> previousToast;
    QStringList toasts;
    RecordingController controller;
};

// Looks through all labels below root for an exact match, not a partial one. The tool tip counts
// too, so a label that displays something else but carries the full text in its tip is still
// found.
bool hasLabel(QWidget *root, const QString &text) {
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->text() == text || l->toolTip() == text)
            return true;
    return false;
}

} // namespace

// The permission type picks the group, and the group picks the wording of the "remember" items.
// The presence of a command is not enough: "bashCommand" with args.command "ls" still lands in the
// group other with two items, while "command_execute" gets the command modes.
TEST_F(PermissionCardsTest, MenusFollowTheGroupOfThePermissionType) {
    struct Case {
        const char *metadata;
        PermissionRequestCard::Group group;
        QStringList labels;
    };
    // The last three rows show what the command group depends on. With a command and a suggested
    // pattern there are five modes plus the custom rule item; with a command of blanks the five
    // modes remain; with no command at all there is a single plain "允许一次".
    const std::vector<Case> cases = {
        {R"({"requestId":"r","functionName":"git_operations","permissionType":"git_operations","args":{"action":"push"}})",
         PermissionRequestCard::Group::git, {cardText("允许一次"), cardText("记住此操作"), cardText("全部允许")}},
        {R"({"requestId":"r","permissionType":"noteWrite"})", PermissionRequestCard::Group::resource,
         {cardText("允许一次"), cardText("记住此笔记"), cardText("本次会话全部允许")}},
        {R"({"requestId":"r","permissionType":"taskRead"})", PermissionRequestCard::Group::resource,
         {cardText("允许一次"), cardText("记住此任务"), cardText("本次会话全部允许")}},
        {R"({"requestId":"r","permissionType":"file_delete","functionName":"file_delete"})",
         PermissionRequestCard::Group::file, {cardText("允许一次"), cardText("记住此路径"), cardText("记住此文件夹")}},
        {R"({"requestId":"r","permissionType":"bashCommand","functionName":"bash","args":{"command":"ls"}})",
         PermissionRequestCard::Group::other, {cardText("允许一次"), cardText("本次会话全部允许")}},
        {R"({"requestId":"r"})", PermissionRequestCard::Group::other, {cardText("允许一次"), cardText("本次会话全部允许")}},
        {R"({"requestId":"r","permissionType":"command_execute","args":{"command":"git status"},"suggestedPattern":"^git"})",
         PermissionRequestCard::Group::command,
         {cardText("仅一次"), cardText("记住此命令"), cardText("记住命令组合"), cardText("记住命令前缀"), cardText("全部允许"),
          cardText("自定义规则...")}},
        {R"({"requestId":"r","permissionType":"command_execute","args":{"command":"   "}})",
         PermissionRequestCard::Group::command,
         {cardText("仅一次"), cardText("记住此命令"), cardText("记住命令组合"), cardText("记住命令前缀"), cardText("全部允许")}},
        {R"({"requestId":"r","permissionType":"command_execute"})", PermissionRequestCard::Group::command,
         {cardText("允许一次")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.metadata);
        PermissionRequestCard card(permissionMessage(meta(c.metadata)), &controller);
        EXPECT_EQ(card.group(), c.group);
        // The command is read on a worker, and the menu is built from that reading. Asking for the
        // items earlier could give a different list, so each case waits, including those without a
        // command, where commandRead() must become true as well.
        ASSERT_TRUE(zorv::test::waitUntil([&] { return card.commandRead(); }));
        EXPECT_EQ(menuLabels(card.buildPermissionMenuItems()), c.labels);
    }
    // A blank command: plain text, five modes without example lines.
    PermissionRequestCard blank(
        permissionMessage(meta(R"({"requestId":"r","functionName":"command_execute","permissionType":"command_execute","args":{"command":"   "}})")),
        &controller);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return blank.commandRead(); }));
    EXPECT_NE(blank.findChild<QLabel *>(QStringLiteral("plainCommand")), nullptr);
    // An example line shows what a mode would match. Blanks give it nothing to show, so the field
    // has to stay empty on every entry.
    for (const PermissionMenuEntry &e : blank.buildPermissionMenuItems())
        EXPECT_TRUE(e.example.isEmpty()) << e.label.toStdString();
    // No function name: no function line and no command section, the command items all the same.
    PermissionRequestCard nameless(
        permissionMessage(meta(R"({"requestId":"r","permissionType":"command_execute","args":{"command":"ls"}})")), &controller);
    EXPECT_EQ(nameless.findChild<QLabel *>(QStringLiteral("functionLine")), nullptr);
    EXPECT_EQ(nameless.findChild<QWidget *>(QStringLiteral("commandSection")), nullptr);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return nameless.commandRead(); }));
    // The menu depends on the permission type and the command, not on the function name, so the
    // five modes are offered although the card draws no command section.
    EXPECT_EQ(nameless.buildPermissionMenuItems().size(), 5);
}

// Follows a line of four commands through the card: it is split at "&&", each part gets its own
// risk and menu section, and a choice in one section sends a rule for that part alone.
TEST_F(PermissionCardsTest, CompoundCommandsOfferSectionsWithRecommendedModes) {
    PermissionRequestCard card(
        permissionMessage(meta(R"({"requestId":"req-7","functionName":"command_execute","permissionType":"command_execute",
            "args":{"command":"ls -la && npm install && rm -rf build && sudo ls","workingDir":"/work/项目"}})")),
        &controller);
    card.resize(420, 600);
    card.show();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return card.commandRead(); }));
    // Risk decides both what is offered and what is recommended. In this line the lowest level
    // recommends the prefix, low risk the two-word base, high risk the exact command, and the
    // critical one nothing beyond a single run. The high-risk section also lacks "全部允许", and the
    // critical section has "仅一次" as its sole item. The first entry stands above the sections and
    // answers for the whole line.
    EXPECT_EQ(menuLabels(card.buildPermissionMenuItems()),
              (QStringList{cardText("仅一次（全部执行）"), cardText("—"),
                           cardText("命令 1|🟢 安全|ls -la"), cardText("仅一次"), cardText("记住此命令"),
                           cardText("记住命令组合"), cardText("记住命令前缀*"), cardText("全部允许"), cardText("—"),
                           cardText("命令 2|🟡 低风险|npm install"), cardText("仅一次"), cardText("记住此命令"),
                           cardText("记住命令组合*"), cardText("记住命令前缀"), cardText("全部允许"), cardText("—"),
                           cardText("命令 3|⛔ 极危|rm -rf build"), cardText("仅一次*"), cardText("—"),
                           cardText("命令 4|🔴 高风险|sudo ls"), cardText("仅一次"), cardText("记住此命令*"),
                           cardText("记住命令组合"), cardText("记住命令前缀")}));
    // The card as a whole carries the risk of its worst part: "rm -rf build" makes it critical
    // although "ls -la" comes first.
    EXPECT_TRUE(hasLabel(&card, cardText("⛔ 极危")));
    EXPECT_TRUE(hasLabel(&card, cardText("⚠️ 极危操作：此命令可能造成系统损坏或数据丢失！")));
    EXPECT_TRUE(hasLabel(&card, cardText("/work/项目")));

    // The real menu: open it with the decision button and choose "记住命令组合" of the second command.
    QTest::mouseClick(card.decisionButton(), Qt::LeftButton);
    ASSERT_TRUE(card.isDecisionMenuOpen());
    PermissionMenuPanel *menu = card.decisionMenu();
    QAbstractButton *chosen = nullptr;
    // Counts matching labels, not menu positions: && evaluates ++seen after the text has matched.
    // The first match belongs to "ls -la", the second to "npm install".
    int seen = 0;
    for (QAbstractButton *item : menu->items())
        if (item->text() == cardText("记住命令组合") && ++seen == 2)
            chosen = item;
    ASSERT_NE(chosen, nullptr);
    QTest::mouseClick(chosen, Qt::LeftButton);
    // The decision goes through a coroutine, so the test waits for the record instead of expecting
    // it right after the click.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return controller.sent.size() == 1; }));
    EXPECT_FALSE(card.isDecisionMenuOpen());
    const SentDecision &d = controller.sent.front();
    EXPECT_EQ(d.requestId, cardText("req-7"));
    EXPECT_EQ(d.decision, PermissionDecision::allowAndRememberPattern);
    EXPECT_EQ(d.commandMode, CommandApprovalMode::rememberBase);
    // The rule keeps the first two words and allows arguments after white space. It matches "npm
    // install" and "npm install left", but not "npm installer", because after the base there must
    // be a blank or the end.
    EXPECT_EQ(d.customPattern, cardText("^npm install(\\s.*)?$"));
    // The whole line once: nothing remembered.
    QTest::mouseClick(card.decisionButton(), Qt::LeftButton);
    // The first button is the entry above the sections, "仅一次（全部执行）".
    QTest::mouseClick(card.decisionMenu()->items().front(), Qt::LeftButton);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return controller.sent.size() == 2; }));
    EXPECT_EQ(controller.sent[1].decision, PermissionDecision::allowOnce);
    // No mode is sent here, unlike the "仅一次" of a single command, which sends
    // CommandApprovalMode::once. The next test's table shows both forms side by side.
    EXPECT_EQ(controller.sent[1].commandMode, std::nullopt);
    EXPECT_EQ(controller.sent[1].customPattern, std::nullopt);
}

// The decision button "允许一次" opens the menu of decisions, by mouse, Enter and Space, and sends
// nothing by itself: a press the user expects to open the menu never approves a command. (A split
// button's label part allowed once.) The menu's first item allows once, as the group says.
TEST_F(PermissionCardsTest, TheDecisionButtonOpensTheMenuAndSendsNothingByItself) {
    // The mode is what the menu's first item must send. It has a value for the single shell
    // command and is nullopt for the other groups and for the compound line.
    struct Case {
        const char *metadata;
        std::optional<CommandApprovalMode> mode;
    } cases[] = {
        {R"({"requestId":"q","functionName":"update_note","permissionType":"noteWrite","args":{}})", std::nullopt},
        {R"({"requestId":"q","functionName":"git_operations","permissionType":"git_operations","args":{"action":"push"}})",
         std::nullopt},
        {R"({"requestId":"q","functionName":"bash","permissionType":"bashCommand","args":{"command":"ls"}})", std::nullopt},
        // A single shell command: the mode "仅一次", nothing remembered.
        {R"({"requestId":"q","functionName":"command_execute","permissionType":"command_execute","args":{"command":"git status -s"}})",
         CommandApprovalMode::once},
        // A compound one: "仅一次（全部执行）", one answer for the whole line.
        {R"({"requestId":"q","functionName":"command_execute","permissionType":"command_execute","args":{"command":"ls && npm install"}})",
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.metadata);
        // The controller is shared by all rounds of the loop. Without clearing it, the emptiness
        // check and the count of one below would see the previous case's decision.
        controller.sent.clear();
        PermissionRequestCard card(permissionMessage(meta(c.metadata)), &controller);
        card.resize(420, card.sizeHint().height());
        card.show();
        // The key presses below need a window that is really on screen, as focus and popups depend
        // on it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
        ASSERT_TRUE(zorv::test::waitUntil([&] { return card.commandRead(); }));
        QAbstractButton *decide = card.decisionButton();
        ASSERT_NE(decide, nullptr);
        EXPECT_EQ(decide->text(), cardText("允许一次"));
        // Equal widths show that the two buttons share their row evenly, with neither squeezed by
        // the length of its text.
        EXPECT_EQ(decide->width(), card.denyButton()->width());

        QTest::mouseClick(decide, Qt::LeftButton);
        ASSERT_TRUE(card.isDecisionMenuOpen());
        // The key is sent to the menu, not to the card, because the open popup is what handles
        // Escape. The wait lets it close before the next opening is tested.
        QTest::keyClick(card.decisionMenu(), Qt::Key_Escape);
        ASSERT_TRUE(zorv::test::waitUntil([&] { return !card.isDecisionMenuOpen(); }));
        // Qt tells Key_Return on the main keyboard from Key_Enter on the keypad, so both are
        // tried. Focus is set again in every round because opening and hiding the menu may move
        // it.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            decide->setFocus();
            QTest::keyClick(decide, key);
            ASSERT_TRUE(zorv::test::waitUntil([&] { return card.isDecisionMenuOpen(); })) << key;
            // Hiding the menu directly closes it without choosing an item. The event turn after it
            // lets any queued follow-up run, so the next key press starts from a closed menu.
            card.decisionMenu()->hide();
            QCoreApplication::processEvents();
        }
        // Some further event turns give a wrongly queued decision the chance to arrive. Checked at
        // once, the emptiness below could pass merely because the send had not run yet.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(controller.sent.empty()) << "the button alone sends nothing";

        // The menu's first item is the group's allow-once.
        const QList<PermissionMenuEntry> entries = card.buildPermissionMenuItems();
        // Searches for the first real item, since entries can also be dividers or headers, which
        // carry no decision.
        const auto first = std::find_if(entries.begin(), entries.end(),
                                        [](const PermissionMenuEntry &e) { return e.kind == PermissionMenuEntry::Kind::item; });
        ASSERT_NE(first, entries.end());
        // Runs the entry's action without opening a menu, so this part checks what the item sends
        // and not how it is clicked.
        first->action();
        ASSERT_TRUE(zorv::test::waitUntil([&] { return controller.sent.size() == 1; }));
        EXPECT_EQ(controller.sent[0].decision, PermissionDecision::allowOnce);
        EXPECT_EQ(controller.sent[0].commandMode, c.mode);
    }
}

// Runs the five modes on "git status -s" in menu order. Exact keeps the whole text, base keeps
// "git status", prefix keeps "git"; once and allow-all send no pattern, since neither stores a
// rule for this command.
TEST_F(PermissionCardsTest, SingleCommandModesSendWhatTheirExampleSays) {
    struct Case {
        CommandApprovalMode mode;
        PermissionDecision decision;
        std::optional<QString> pattern;
    } cases[] = {
        {CommandApprovalMode::once, PermissionDecision::allowOnce, std::nullopt},
        {CommandApprovalMode::rememberExact, PermissionDecision::allowAndRememberPattern, cardText("^git status -s$")},
        {CommandApprovalMode::rememberBase, PermissionDecision::allowAndRememberPattern, cardText("^git status(\\s.*)?$")},
        {CommandApprovalMode::rememberPrefix, PermissionDecision::allowAndRememberPattern, cardText("^git(\\s.*)?$")},
        {CommandApprovalMode::allowAllForSession, PermissionDecision::allowAll, std::nullopt},
    };
    PermissionRequestCard card(
        permissionMessage(meta(R"({"requestId":"r1","functionName":"command_execute","permissionType":"command_execute","args":{"command":"git status -s"}})")),
        &controller);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return card.commandRead(); }));
    const QList<PermissionMenuEntry> entries = card.buildPermissionMenuItems();
    // The indexes below are only valid with exactly five entries, hence an assertion that ends the
    // test and not an expectation.
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0].example, cardText("不保存规则"));
    // Index 2 is the base mode. Its example is a simplified form for the reader, "git status.*",
    // while the pattern sent is the stricter "^git status(\s.*)?$".
    EXPECT_EQ(entries[2].example, cardText("匹配: git status.*"));
    // Entry i is paired with cases[i], so the table must keep the menu's order. The record is not
    // cleared between rounds: after action i it holds i + 1 decisions, and the newest one is at
    // index i.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        entries[i].action();
        ASSERT_TRUE(zorv::test::waitUntil([&] { return controller.sent.size() == i + 1; }));
        EXPECT_EQ(controller.sent[i].decision, cases[i].decision);
        EXPECT_EQ(controller.sent[i].commandMode, cases[i].mode);
        EXPECT_EQ(controller.sent[i].customPattern, cases[i].pattern);
    }
}

namespace {

// A line of some 150,000 characters that takes a while to read.
QString cardLongCommand(const char *tail) {
    QString line = cardText("git");
    // Each round adds the five characters " -C a", which gives 150,000 on top of "git". Git
    // accepts -C repeatedly, so the text remains one command with the prefix "git", however long
    // it grows.
    for (int i = 0; i < 30000; ++i)
        line += cardText(" -C a");
    return line + cardText(tail);
}

// Fills the metadata field by field, so the long command needs no escaping into JSON text. The
// function name and the permission type are both set because the command section needs the one and
// the command menu the other.
ChatMessage cardCommandMessage(const QString &command) {
    Json metadata = Json::object();
    metadata["requestId"] = "r-long";
    metadata["functionName"] = "command_execute";
    metadata["permissionType"] = "command_execute";
    Json args = Json::object();
    args["command"] = command;
    metadata["args"] = args;
    return permissionMessage(metadata);
}

// Gives an empty string both when the label does not exist and when it has no text. The tests use
// that as "not read yet" and wait for it to change.
QString cardChipText(QWidget *card, const char *name) {
    QLabel *chip = card->findChild<QLabel *>(QString::fromUtf8(name));
    return chip ? chip->text() : QString();
}

} // namespace

// The card reads its command on a worker, so the window goes on while a long one is read:
// the command shows as it came, then with its risk; the menu asked for meanwhile opens
// once the reading is there, with its sections, and a choice sends the pattern read.
TEST_F(PermissionCardsTest, ALongCommandIsReadWhileTheWindowGoesOn) {
    // Counts turns of the event loop. A timer with interval 0 fires each time the loop comes
    // round, so the number stands still if something blocks this thread.
    int turns = 0;
    QTimer ticking;
    ticking.setInterval(0);
    QObject::connect(&ticking, &QTimer::timeout, [&] { ++turns; });
    ticking.start();
    PermissionRequestCard card(cardCommandMessage(cardLongCommand(" status && rm -rf build")), &controller);
    // Checked straight after construction, before this test has let the event loop run.
    EXPECT_TRUE(cardChipText(&card, "riskChip").isEmpty()) << "read before the card was there";
    EXPECT_NE(card.findChild<QLabel *>(QStringLiteral("plainCommand")), nullptr);
    // The click comes before the reading is done. The card has to remember the wish and open the
    // menu later by itself, as nothing below calls toggleDecisionMenu again.
    card.toggleDecisionMenu();
    EXPECT_FALSE(card.isDecisionMenuOpen());
    // Taken just before the wait, so that the comparison covers the time of the reading alone.
    const int turnsBefore = turns;
    ASSERT_TRUE(zorv::test::waitUntil([&] { return !cardChipText(&card, "riskChip").isEmpty(); }));
    EXPECT_GT(turns, turnsBefore) << "the window's loop turned while the command was read";
    EXPECT_EQ(cardChipText(&card, "riskChip"), cardText("⛔ 极危"));
    // The plain label was a placeholder; it must be gone once the version with the risk is shown,
    // or the command would stand there twice.
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("plainCommand")), nullptr);

    ASSERT_TRUE(zorv::test::waitUntil([&] { return card.isDecisionMenuOpen(); }));
    // Reads the entries of the menu that is actually open. Building a new list here would not show
    // what the delayed opening was given.
    const QStringList labels = menuLabels(card.decisionMenu()->entries());
    // Protects the access to the last but one label below. A whole-line entry, a divider, a header
    // and an item make four.
    ASSERT_GE(labels.size(), 4);
    EXPECT_EQ(labels.front(), cardText("仅一次（全部执行）"));
    // The last section belongs to "rm -rf build", which offers a single run and nothing to
    // remember, so its recommended item closes the menu.
    EXPECT_EQ(labels.back(), cardText("仅一次*"));
    EXPECT_EQ(labels[labels.size() - 2], cardText("命令 2|⛔ 极危|rm -rf build"));
    // Keeps the first match, which lies in the section of the long git command. The critical
    // section has no prefix item.
    QAbstractButton *prefix = nullptr;
    for (QAbstractButton *item : card.decisionMenu()->items())
        if (!prefix && item->text() == cardText("记住命令前缀"))
            prefix = item;
    ASSERT_NE(prefix, nullptr);
    // QAbstractButton::click() does nothing on a disabled button. Asserting this first turns a
    // later timeout into a clear message.
    ASSERT_TRUE(prefix->isEnabled());
    // Clicks through the button itself, so it does not matter where the item lies in the menu or
    // whether that place is visible.
    prefix->click();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return controller.sent.size() == 1; }));
    EXPECT_EQ(controller.sent[0].decision, PermissionDecision::allowAndRememberPattern);
    EXPECT_EQ(controller.sent[0].commandMode, CommandApprovalMode::rememberPrefix);
    // Thirty thousand options later the prefix is still just "git", so the rule stays short.
    EXPECT_EQ(controller.sent[0].customPattern, cardText("^git(\\s.*)?$"));
}

// A reading reaches only the card it was made for: a card given another command meanwhile
// shows the newer command's risk, and a card closed meanwhile is left alone.
TEST_F(PermissionCardsTest, AReadingReachesOnlyTheCardItWasFor) {
    // The long line serves both halves of the test: its reading is likely still under way when the
    // first card gets a new command and when the second card is deleted.
    const QString line = cardLongCommand(" status");
    PermissionRequestCard card(cardCommandMessage(line), &controller);
    card.setMessage(cardCommandMessage(cardText("rm -rf build")));
    // Asking for the menu before the deletion leaves two things outstanding, the reading and the
    // delayed opening. Neither may touch the card once it is gone.
    auto *gone = new PermissionRequestCard(cardCommandMessage(line), &controller);
    gone->toggleDecisionMenu();
    delete gone;
    ASSERT_TRUE(zorv::test::waitUntil([&] { return !cardChipText(&card, "riskChip").isEmpty(); }));
    // Every reading has come back and been handled.
    QThreadPool::globalInstance()->waitForDone();
    // waitForDone() covers the worker threads alone. What they hand back to this thread arrives
    // through the event loop, so a few turns are needed before a late result could show itself.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Had the older reading been applied last, the chip would show the risk of the git line.
    EXPECT_EQ(cardChipText(&card, "riskChip"), cardText("⛔ 极危"));
    // A lone critical command gives a single item, without a header and without the recommendation
    // mark that the same command gets inside a compound line.
    EXPECT_EQ(menuLabels(card.buildPermissionMenuItems()), QStringList{cardText("仅一次")});
}

TEST_F(PermissionCardsTest, StatesHintsAndFailures) {
    // The flag buttons stands for a request still open. An open card has the deny button and the
    // hint text, a decided one has the result area in their place, so one flag drives three
    // checks.
    struct Case {
        const char *metadata;
        PermissionRequestCard::State state;
        const char *title;
        bool buttons;
        bool rulesHint;
    } cases[] = {
        {R"({"requestId":"r","permissionType":"file_read","rememberedRuleCount":3})", PermissionRequestCard::State::pending,
         "🔒 权限请求", true, true},
        {R"({"requestId":"r","permissionType":"file_read","rememberedRuleCount":0})", PermissionRequestCard::State::pending,
         "🔒 权限请求", true, false},
        {R"({"requestId":"r","permissionDecision":"allowAlways"})", PermissionRequestCard::State::allowed, "✅ 已允许",
         false, false},
        {R"({"requestId":"r","permissionDecision":"deny","rememberedRuleCount":2})", PermissionRequestCard::State::denied,
         "❌ 已拒绝", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.metadata);
        PermissionRequestCard card(permissionMessage(meta(c.metadata)), &controller);
        EXPECT_EQ(card.state(), c.state);
        EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("cardTitle"))->text(), cardText(c.title));
        // The accessor gives null on a decided card, which is why the buttons may be touched on
        // open cards alone.
        EXPECT_EQ(card.denyButton() != nullptr, c.buttons);
        EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("hintText")) != nullptr, c.buttons);
        EXPECT_EQ(hasLabel(&card, cardText("已有 3 条授权规则")), c.rulesHint);
        EXPECT_EQ(card.findChild<QWidget *>(QStringLiteral("decisionResult")) != nullptr, !c.buttons);
    }
    // Without a request id nothing can be sent.
    PermissionRequestCard orphan(permissionMessage(meta(R"({"permissionType":"noteRead"})")), &controller);
    // The buttons are present but disabled: the request is still pending, yet there is no id an
    // answer could refer to. The menu entries follow the same rule, so opening the menu in code
    // does not get round it.
    EXPECT_FALSE(orphan.denyButton()->isEnabled());
    EXPECT_FALSE(orphan.decisionButton()->isEnabled());
    for (const PermissionMenuEntry &e : orphan.buildPermissionMenuItems())
        EXPECT_FALSE(e.enabled);
    // A deleting file request shows its path in the error colours.
    PermissionRequestCard deleting(
        permissionMessage(meta(R"({"requestId":"r","functionName":"file_delete","permissionType":"file_delete","args":{"path":"/w/旧 🗑.txt"}})")),
        &controller);
    // The mark sits on the box around the path and not on the label, hence the step up to the
    // parent.
    QWidget *pathBox = deleting.findChild<QLabel *>(QStringLiteral("filePath"))->parentWidget();
    EXPECT_TRUE(pathBox->property("deleting").toBool());
    // A failing controller: a toast with the error, the card still pending and usable.
    controller.failWith = cardText("连接断开");
    PermissionRequestCard failing(permissionMessage(meta(R"({"requestId":"r9","permissionType":"noteRead"})")), &controller);
    failing.show();
    QTest::mouseClick(failing.denyButton(), Qt::LeftButton);
    // The error comes back through the awaited task, so the toast may appear after the click has
    // returned.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts.front(), cardText("操作失败: 连接断开"));
    EXPECT_EQ(controller.sent.front().decision, PermissionDecision::deny);
    EXPECT_EQ(failing.state(), PermissionRequestCard::State::pending);
    // A card that locked its buttons for the send has to release them after a failure, or the user
    // could not answer again.
    EXPECT_TRUE(failing.denyButton()->isEnabled());
    // No label may show the raw metadata key; it belongs to the program and says nothing to the
    // user.
    for (QLabel *l : failing.findChildren<QLabel *>())
        EXPECT_FALSE(l->text().contains(cardText("requestId"))) << l->text().toStdString();
}

TEST_F(PermissionCardsTest, CustomRuleDialogValidatesResetsTestsAndReturnsTheTrimmedPattern) {
    // The arguments are the current value, the permission type and the suggested pattern. The
    // pattern is broken on purpose, so the first state under test is an invalid one.
    CustomPermissionRuleDialog dialog(cardText("git status"), cardText("command_execute"), cardText("(unclosed"));
    // The qualified name calls QWidget's own show(), whatever the dialog class declares under that
    // name.
    dialog.QWidget::show();
    EXPECT_FALSE(dialog.isValid()) << "a suggestion that does not compile shows its error at once";
    EXPECT_TRUE(dialog.errorText()->startsWith(cardText("无效的正则表达式: ")));
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    // A null error means that just the validity is compared. For "[z-a]" the message comes from
    // the regular expression engine, and its wording is not fixed here.
    struct Case {
        const char *pattern;
        bool valid;
        const char *error;
    } cases[] = {
        {"", false, "模式不能为空"}, {"   ", true, nullptr}, {"^git\\s+status", true, nullptr}, {"[z-a]", false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        // Setting the text in code is enough to have it validated: the checks follow at once,
        // without an event turn or a key press.
        dialog.patternField()->setText(cardText(c.pattern));
        EXPECT_EQ(dialog.isValid(), c.valid);
        EXPECT_EQ(dialog.confirmButton()->isEnabled(), c.valid);
        if (c.error) {
            EXPECT_EQ(dialog.errorText(), cardText(c.error));
        }
    }
    dialog.patternField()->setText(cardText("^git\\s+status"));
    // A test value is searched, not matched as a whole: "^git\s+status" accepts "git status -s"
    // although the pattern says nothing about the rest. "git commit" fails at the second word.
    struct Test {
        const char *value;
        const char *result;
        CustomPermissionRuleDialog::TestOutcome outcome;
    } tests[] = {
        {"git status -s", "✅ 匹配成功", CustomPermissionRuleDialog::TestOutcome::matched},
        {"git commit", "❌ 不匹配", CustomPermissionRuleDialog::TestOutcome::notMatched},
    };
    for (const Test &t : tests) {
        dialog.testField()->setText(cardText(t.value));
        QTest::mouseClick(dialog.testButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.testResultText(), cardText(t.result));
        EXPECT_EQ(dialog.testOutcome(), t.outcome);
    }
    // A result describes the value it was run on, so a real key press is sent to show that editing
    // drops it.
    QTest::keyClick(dialog.testField(), Qt::Key_X);
    EXPECT_FALSE(dialog.testResultText().has_value()) << "typing clears a shown result";
    dialog.testField()->setText(cardText("git status"));
    // Return in the test field does the same as the test button.
    QTest::keyClick(dialog.testField(), Qt::Key_Return);
    EXPECT_EQ(dialog.testOutcome(), CustomPermissionRuleDialog::TestOutcome::matched);
    // Reset brings the suggestion back and validates it; the shown result stays.
    QTest::mouseClick(dialog.resetButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.patternField()->text(), cardText("(unclosed"));
    EXPECT_FALSE(dialog.isValid());
    // The result was made with the earlier pattern and is kept although the field now holds one
    // that does not compile.
    EXPECT_EQ(dialog.testResultText(), cardText("✅ 匹配成功"));
    // The blanks at both ends separate two outputs: confirming returns the trimmed pattern, while
    // the copy button takes the field's text exactly as typed.
    dialog.patternField()->setText(cardText("  ^ls(\\s.*)?$ "));
    EXPECT_EQ(dialog.confirmedPattern(), cardText("^ls(\\s.*)?$"));
    QTest::mouseClick(dialog.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), cardText("  ^ls(\\s.*)?$ "));
    // The dialog reports through the card's toast hook, so the fixture's replacement catches this
    // message too.
    EXPECT_EQ(toasts.back(), cardText("已复制到剪贴板"));
    // The limit is 60 characters including the dots: 61 become 57 plus "...", which is 60 again,
    // and a text of exactly 60 is left alone.
    EXPECT_EQ(CustomPermissionRuleDialog::simplifyError(QString(61, u'e')), QString(57, u'e') + cardText("..."));
    EXPECT_EQ(CustomPermissionRuleDialog::simplifyError(QString(60, u'e')), QString(60, u'e'));

    // Without a current value there is nothing to show above the pattern, so the caption is
    // missing. The first dialog, which was given "git status", serves as the counterexample.
    CustomPermissionRuleDialog unknown(std::nullopt, cardText("mcp_tool"), cardText(".*"));
    EXPECT_EQ(unknown.findChild<QLabel *>(QStringLiteral("typeInfo"))->text(), cardText("权限类型: mcp_tool"));
    EXPECT_EQ(unknown.patternHint(), cardText("输入正则表达式来匹配请求参数"));
    EXPECT_EQ(unknown.findChild<QLabel *>(QStringLiteral("currentValueCaption")), nullptr);
    EXPECT_NE(dialog.findChild<QLabel *>(QStringLiteral("currentValueCaption")), nullptr);
}

// In a chat bubble the card's frame has no inset: the card keeps its title, buttons and
// boxes clear of the frame's edges (they were drawn on the left border, cut by its corners).
TEST_F(PermissionCardsTest, TheCardsContentKeepsClearOfItsEdges) {
    PermissionRequestCard card(
        permissionMessage(meta(R"({"requestId":"r9","functionName":"update_note","permissionType":"noteWrite","args":{}})")),
        &controller);
    card.resize(300, card.sizeHint().height());
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    // Makes the layout place its children now, so the positions measured below belong to the width
    // of 300.
    card.layout()->activate();
    // The casts give the list one element type, since the accessors return different widget
    // classes.
    for (QWidget *w : {static_cast<QWidget *>(card.denyButton()), static_cast<QWidget *>(card.decisionButton()),
                       static_cast<QWidget *>(card.detailsLink()), card.findChild<QWidget *>(QStringLiteral("cardTitle"))}) {
        ASSERT_TRUE(w);
        SCOPED_TRACE(w->objectName().toStdString());
        // The widgets may sit inside nested boxes, where pos() would be relative to the box.
        // Mapping to the card puts all rectangles in one coordinate system.
        const QRect r(w->mapTo(&card, QPoint(0, 0)), w->size());
        EXPECT_GE(r.left(), 8) << r.left();
        // QRect::right() is the last column inside the rectangle. At a width of 300 the limit is
        // 291, which leaves columns 292 to 299 free: eight pixels, as on the left.
        EXPECT_LE(r.right(), card.width() - 9) << r.right() << " of " << card.width();
        EXPECT_GE(r.top(), 8) << r.top();
    }
    const QRect deny(card.denyButton()->mapTo(&card, QPoint(0, 0)), card.denyButton()->size());
    // The same arithmetic as for the right edge: bottom() is the last row inside, so at least
    // eight rows stay free below the button.
    EXPECT_LE(deny.bottom(), card.height() - 9) << deny.bottom() << " of " << card.height();
}

// In a chat bubble the confirm card's frame has no inset either: a band along each edge inside
// the frame shows only the frame's fill, with no part of the heading, the texts, the options'
// outlines or the buttons (they were drawn on the border and cut by the rounded corners).
TEST_F(PermissionCardsTest, TheConfirmCardInABubbleKeepsClearOfItsFrame) {
    // Runs all four combinations, because the bubble's style and the answered state each change
    // what is drawn near the frame.
    for (const bool employeeStyle : {false, true}) {
        for (const bool answered : {false, true}) {
            SCOPED_TRACE(testing::Message() << "employee style " << employeeStyle << ", answered " << answered);
            ChatMessage m;
            m.id = QStringLiteral("c2");
            m.role = ChatMessageRole::assistant;
            m.type = ChatMessageType::confirmRequest;
            m.content = cardText("选择发布方式");
            Json metadata = meta(R"({"requestId":"q2","confirmMessage":"发布会覆盖线上版本，确认后不能撤回",
                "confirmOptions":[{"key":"now","label":"立即发布","description":"现在就发"},{"key":"later","label":"稍后"}],
                "confirmDefaultOption":"later"})");
            // Adding the decision is what turns the open card into an answered one; the rest of
            // the metadata stays the same.
            if (answered)
                metadata["confirmDecision"] = "now";
            m.metadata = metadata;
            kit_test::KitWindow w(QSize(700, 600));
            auto *column = new QVBoxLayout(&w.window);
            ChatMessageBubbleInputs in;
            in.message = m;
            in.employeeStyle = employeeStyle;
            auto *bubble = new ChatMessageBubble(in);
            column->addWidget(bubble);
            // The stretch takes the spare height of the window, so the bubble keeps the height its
            // content asks for.
            column->addStretch();
            w.settle();
            ASSERT_TRUE(bubble->findChild<ConfirmRequestCard *>());
            // Mapped to the window because the picture is taken of the window and not of the
            // bubble.
            const QRect card(bubble->card()->mapTo(&w.window, QPoint(0, 0)), bubble->card()->size());
            // The reads below use widget coordinates as image coordinates, which agree when the
            // device pixel ratio is 1.
            const QImage image = w.window.grab().toImage();
            // The pixels of `band` that differ from its commonest colour.
            const auto marks = [&](QRect band) {
                // A first pass counts the colours, since the fill differs between the styles and
                // is not known beforehand. The commonest colour of the band is taken as its
                // ground.
                std::map<QRgb, int> counts;
                for (int y = band.top(); y <= band.bottom(); ++y)
                    for (int x = band.left(); x <= band.right(); ++x)
                        ++counts[image.pixel(x, y)];
                QRgb ground = 0;
                int most = 0;
                for (const auto &[rgb, n] : counts)
                    if (n > most)
                        most = n, ground = rgb;
                int off = 0;
                // Needs its own pass, as the ground is known only after the whole band has been
                // counted.
                for (int y = band.top(); y <= band.bottom(); ++y)
                    for (int x = band.left(); x <= band.right(); ++x) {
                        const QColor c(image.pixel(x, y)), g(ground);
                        // Adds 1 for each pixel whose channel differences sum to more than 12.
                        // Four off in each channel makes 12 and still counts as ground; 5, 4 and 4
                        // make 13 and count as a mark.
                        off += std::abs(c.red() - g.red()) + std::abs(c.green() - g.green()) + std::abs(c.blue() - g.blue()) > 12;
                    }
                return off;
            };
            // Inside the 1-pixel frame, 7 pixels deep, away from the rounded corners (up to 20).
            const int depth = 7, corner = 22;
            EXPECT_EQ(marks(QRect(card.left() + 2, card.top() + corner, depth, card.height() - 2 * corner)), 0) << "left";
            // Mirrors the left band: there the columns run from left + 2 to left + 8, here from
            // right - 8 to right - 2, both seven wide.
            EXPECT_EQ(marks(QRect(card.right() - 1 - depth, card.top() + corner, depth, card.height() - 2 * corner)), 0) << "right";
            EXPECT_EQ(marks(QRect(card.left() + corner, card.top() + 2, card.width() - 2 * corner, depth)), 0) << "top";
            EXPECT_EQ(marks(QRect(card.left() + corner, card.bottom() - 1 - depth, card.width() - 2 * corner, depth)), 0) << "bottom";
        }
    }
}

// The card sits in a narrow chat column; its custom-rule dialog is a modal card on the
// window's popup layer, centred in the whole window over a barrier, as every dialog is.
TEST_F(PermissionCardsTest, TheCustomRuleItemSendsTheConfirmedPatternAndCancelSendsNothing) {
    // The card's column lies at the right edge, with its centre near x = 810, while the window's
    // is near 500. A dialog centred on the column would miss the check by far.
    QWidget window;
    window.resize(1000, 700);
    auto *column = new QWidget(&window);
    column->setGeometry(620, 0, 380, 700);
    // The column owns the card and the window owns the column, so the window's end deletes both.
    auto *card = new PermissionRequestCard(
        permissionMessage(meta(R"({"requestId":"r5","functionName":"file_read","permissionType":"file_read","args":{"path":"/w/a.txt"},"suggestedPattern":"^/w/.*"})")),
        &controller, column);
    card->setGeometry(8, 8, 364, card->sizeHint().height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The confirming round comes last because it leaves a decision in the record; the three rounds
    // before it each expect the record to be empty.
    for (const char *how : {"cancel", "barrier", "Escape", "confirm"}) {
        SCOPED_TRACE(how);
        const std::string way(how);
        const QList<PermissionMenuEntry> entries = card->buildPermissionMenuItems();
        // A suggested pattern adds the custom rule item at the end of the menu for file requests
        // as well, with the pattern as its example line.
        ASSERT_EQ(entries.back().label, cardText("自定义规则..."));
        EXPECT_EQ(entries.back().example, cardText("^/w/.*"));
        entries.back().action();
        // A QPointer turns null when the dialog is deleted, so the wait below can look at it
        // whether closing hides the dialog or destroys it.
        QPointer<CustomPermissionRuleDialog> dialog;
        ASSERT_TRUE(zorv::test::waitUntil([&] {
            // A closed one may wait for its deletion.
            for (CustomPermissionRuleDialog *d : window.findChildren<CustomPermissionRuleDialog *>())
                if (d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        }));
        // The dialog is a child inside the window, not a window of its own; its modality comes
        // from the popup around it.
        EXPECT_FALSE(dialog->isWindow());
        ui::PopupWindowWidget *popup = ui::PopupWindowWidget::enclosing(dialog);
        ASSERT_TRUE(popup && popup->isModal());
        EXPECT_EQ(QRect(popup->mapTo(&window, QPoint(0, 0)), popup->size()), window.rect()) << "the barrier covers the window";
        const QRect shown(dialog->mapTo(&window, QPoint(0, 0)), dialog->size());
        // Two pixels of tolerance allow for the rounding of odd and even sizes.
        EXPECT_LE(std::abs(shown.center().x() - window.rect().center().x()), 2) << shown.x() << " " << shown.width();
        EXPECT_LE(std::abs(shown.center().y() - window.rect().center().y()), 2) << shown.y() << " " << shown.height();
        // For a file request the current value is the path from the arguments.
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("currentValue"))->text(), cardText("/w/a.txt"));
        if (way == "confirm") {
            dialog->patternField()->setText(cardText(" ^/w/docs/.* "));
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
            ASSERT_TRUE(zorv::test::waitUntil([&] { return controller.sent.size() == 1; }));
            EXPECT_EQ(controller.sent.front().decision, PermissionDecision::allowAndRememberPattern);
            EXPECT_EQ(controller.sent.front().customPattern, cardText("^/w/docs/.*"));
            continue;
        }
        // The barrier press goes to the native window at a point near the corner, so Qt finds the
        // receiver by position as it does for a real press. Cancel and Escape are sent to the
        // widgets themselves.
        if (way == "cancel")
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else if (way == "barrier")
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
        else
            QTest::keyClick(dialog->patternField(), Qt::Key_Escape);
        ASSERT_TRUE(zorv::test::waitUntil([&] { return !dialog || !dialog->isVisible(); }));
        // One more event turn, so that a decision queued by the closing would be in the record
        // before it is checked.
        QCoreApplication::processEvents();
        EXPECT_TRUE(controller.sent.isEmpty());
    }
}

TEST_F(PermissionCardsTest, ConfirmCardListsOptionsAndSendsTheTappedKey) {
    ChatMessage m;
    m.id = QStringLiteral("c1");
    m.type = ChatMessageType::confirmRequest;
    m.content = cardText("选择发布方式");
    // The options show the fallbacks: one without a key gets its index, "0", and an empty object
    // gets its index as both key and label, "2".
    m.metadata = meta(R"({"requestId":"q1","confirmMessage":"发布会覆盖线上版本",
        "confirmOptions":[{"label":"立即发布","description":"现在就发"},{"key":"later","label":"稍后"},{}],
        "confirmDefaultOption":"later"})");
    ConfirmRequestCard card(m, &controller);
    card.show();
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("confirmHeading"))->text(), cardText("需要确认"));
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("confirmTitle"))->text(), cardText("选择发布方式"));
    const QList<ConfirmRequestCard::Option> options = card.options();
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[0].key, cardText("0"));
    EXPECT_EQ(options[2].key, cardText("2"));
    EXPECT_EQ(options[2].label, cardText("2"));
    // One badge in total, on the option named by confirmDefaultOption.
    EXPECT_EQ(card.findChildren<QLabel *>(QStringLiteral("defaultBadge")).size(), 1);
    // Tapping a row sends its key right away, without a press on the confirm button.
    QTest::mouseClick(card.optionRows()[0], Qt::LeftButton);
    QTest::mouseClick(card.confirmButton(), Qt::LeftButton);
    QTest::mouseClick(card.cancelButton(), Qt::LeftButton);
    // Both buttons send the default's key, so the list ends with "q1:later" twice. The earlier tap
    // on the first row did not change what they send.
    EXPECT_EQ(controller.confirms, (QStringList{cardText("q1:0"), cardText("q1:later"), cardText("q1:later")}));

    // Answered with the default: selected, no badge, the chosen label; other rows still send.
    Json answered = *m.metadata;
    answered["confirmDecision"] = "later";
    m.metadata = answered;
    // The same card is given the new message. Its parts are looked up again below, because
    // pointers found before may no longer be valid.
    card.setMessage(m);
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("confirmHeading"))->text(), cardText("已确认"));
    EXPECT_TRUE(card.findChildren<QLabel *>(QStringLiteral("defaultBadge")).isEmpty());
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("confirmChosen"))->text(), cardText("已选择: 稍后"));
    EXPECT_EQ(card.cancelButton(), nullptr);
    controller.confirms.clear();
    // Row 1 is the chosen option and stays silent; row 2 sends its index key. The record thus
    // holds one entry after two clicks.
    QTest::mouseClick(card.optionRows()[1], Qt::LeftButton);
    QTest::mouseClick(card.optionRows()[2], Qt::LeftButton);
    EXPECT_EQ(controller.confirms, (QStringList{cardText("q1:2")}));
    // The decision names no listed option, so there is no label for it and the key itself is
    // shown.
    answered["confirmDecision"] = "gone";
    m.metadata = answered;
    card.setMessage(m);
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("confirmChosen"))->text(), cardText("已选择: gone"));

    // No default and no request id: the buttons send nothing.
    ChatMessage bare;
    bare.content = cardText("继续吗？");
    bare.metadata = meta(R"({"confirmOptions":[{"key":"a"}]})");
    ConfirmRequestCard plain(bare, &controller);
    controller.confirms.clear();
    QTest::mouseClick(plain.confirmButton(), Qt::LeftButton);
    QTest::mouseClick(plain.optionRows()[0], Qt::LeftButton);
    EXPECT_TRUE(controller.confirms.isEmpty());
    EXPECT_EQ(plain.findChild<QLabel *>(QStringLiteral("confirmTitle"))->text(), cardText("继续吗？"));
    // Without a confirmMessage the label is not created at all, so no empty line takes up room.
    EXPECT_EQ(plain.findChild<QLabel *>(QStringLiteral("confirmMessage")), nullptr);
}

// --- the detail sheets ---


namespace {

QString sheetText(const char *s) { return QString::fromUtf8(s); }

// Builds a message for the sheets from JSON text. The content is fixed, so differences between
// sheets come from the metadata alone.
ChatMessage sheetMessage(const char *metadata) {
    ChatMessage m;
    m.id = QStringLiteral("m");
    m.type = ChatMessageType::permissionRequest;
    m.content = sheetText("执行命令: make");
    m.metadata = Json::parse(metadata);
    return m;
}

// Collects the section names in the order Qt holds the child widgets, so the comparisons check the
// sequence as well. A section without the property is passed over.
QStringList sections(QWidget *sheet) {
    QStringList names;
    for (QWidget *w : sheet->findChildren<QWidget *>(QStringLiteral("sheetSection")))
        if (w->property("section").isValid())
            names.append(w->property("section").toString());
    return names;
}

QStringList argValues(QWidget *sheet) {
    QStringList values;
    for (QLabel *l : sheet->findChildren<QLabel *>(QStringLiteral("argValue")))
        values.append(l->text());
    return values;
}

} // namespace

TEST(PermissionDetailSheet, ChipsAndSectionsFollowThePermissionType) {
    // One row gives the metadata, the expected chip and the expected list of sections.
    struct Case {
        const char *metadata;
        const char *chip;
        const char *icon;
        QStringList sections;
    };
    // The spelling of the type matters. "file_delete" and "git_operations" bring their own
    // section, while "fileDelete" does not and "gitOperations" falls back to the general chip. An
    // empty command gives no command section, and arguments that are an array instead of an object
    // give no argument section.
    const std::vector<Case> cases = {
        {R"({"permissionType":"bashCommand","functionName":"bash","args":{"command":"ls"}})", "命令执行", "terminal",
         {sheetText("function"), sheetText("arguments")}},
        {R"({"permissionType":"command_execute","functionName":"command_execute","args":{"command":"rm -rf /"}})", "命令执行",
         "terminal", {sheetText("function"), sheetText("command"), sheetText("arguments")}},
        {R"({"permissionType":"command_execute","args":{"command":""}})", "命令执行", "terminal", {sheetText("arguments")}},
        {R"({"permissionType":"fileDelete","args":{"path":"/x"}})", "删除权限", "trash-2", {sheetText("arguments")}},
        {R"({"permissionType":"file_delete","args":{"path":"/x"}})", "文件删除", "trash-2",
         {sheetText("file"), sheetText("arguments")}},
        {R"({"permissionType":"noteDelete"})", "笔记删除", "scroll-text", {}},
        {R"({"permissionType":"docDelete"})", "文档删除", "trash-2", {}},
        {R"({"permissionType":"taskDelete"})", "任务删除", "trash-2", {}},
        {R"({"permissionType":"gitOperations","args":{"action":"push"}})", "权限请求", "shield-check",
         {sheetText("arguments")}},
        {R"({"permissionType":"git_operations","args":{"action":"push","args":"--force"}})", "Git操作", "git-branch",
         {sheetText("git"), sheetText("arguments")}},
        {R"({"args":[1,2]})", "权限请求", "shield-check", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.metadata);
        PermissionDetailSheet sheet(sheetMessage(c.metadata));
        QLabel *chip = sheet.findChild<QLabel *>(QStringLiteral("typeChipLabel"));
        EXPECT_EQ(chip->text(), sheetText(c.chip));
        EXPECT_EQ(chip->property("icon").toString(), sheetText(c.icon));
        EXPECT_EQ(sections(&sheet), c.sections);
        // The name in the header and the function section depend on the same field, so they appear
        // or are missing together.
        EXPECT_EQ(sheet.findChild<QLabel *>(QStringLiteral("headerFunctionName")) != nullptr,
                  c.sections.contains(sheetText("function")));
    }
    // The deletion section is red; a critical command's section has a red border and the warning.
    PermissionDetailSheet deleting(sheetMessage(R"({"permissionType":"file_delete","args":{"path":"/x"}})"));
    for (QWidget *w : deleting.findChildren<QWidget *>(QStringLiteral("sheetSection")))
        if (w->property("section") == sheetText("file")) {
            EXPECT_TRUE(w->property("deleting").toBool());
        }
    PermissionDetailSheet critical(sheetMessage(
        R"({"permissionType":"command_execute","args":{"command":"rm -rf /","workingDir":"/w"}})"));
    // The risk is filled in when the worker's reading arrives; the badge and the warning are
    // looked up after that.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return critical.commandRead(); }));
    EXPECT_EQ(critical.findChild<QLabel *>(QStringLiteral("riskBadge"))->text(), sheetText("⛔ 极危"));
    EXPECT_EQ(critical.findChild<QLabel *>(QStringLiteral("riskWarning"))->text(),
              sheetText("⚠️ 极危操作：此命令可能造成系统损坏或数据丢失！"));
}

TEST(PermissionDetailSheet, ArgumentValuesAreCutAtSixtyWhileTheFullJsonKeepsThem) {
    // Each of these characters is one UTF-16 unit but three bytes in UTF-8. The cut after 60
    // therefore shows that characters are counted, not bytes.
    const QString sixtyOne(61, u'字');
    Json args = Json::object();
    args["long"] = sixtyOne;
    args["sixty"] = QString(60, u'a');
    args["nested"] = Json::parse(R"({"k":[1,null]})");
    args["none"] = nullptr;
    Json metadata = Json::object();
    metadata["permissionType"] = "noteWrite";
    metadata["args"] = args;
    ChatMessage m = sheetMessage("{}");
    m.metadata = metadata;
    PermissionDetailSheet sheet(m);
    // The values come in the order the arguments were added; sorted by key, "sixty" would be last.
    // A nested value is printed as JSON with two blanks of indentation, and null appears as the
    // word "null".
    EXPECT_EQ(argValues(&sheet), (QStringList{QString(60, u'字') + sheetText("..."), QString(60, u'a'),
                                              sheetText("{\n  \"k\": [\n    1,\n    null\n  ]\n}"), sheetText("null")}));
    // The view of the complete JSON is recognised by its property. It must hold all 61 characters,
    // so shortening a row loses nothing for the reader.
    QWidget *full = nullptr;
    for (QWidget *w : sheet.findChildren<QWidget *>())
        if (w->property("fullJson").isValid())
            full = w;
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->property("fullJson").toString().contains(sixtyOne));
    EXPECT_EQ(DetailSheetParts::formatValue(nullptr), sheetText("null"));
}

TEST(PermissionDetailSheet, OpensFromTheCardAsABottomSheetAndCopies) {
    // This test has no fixture, so it keeps the old toast hook itself. The replacement refers to
    // local variables and must not outlast them, hence the restore at the end.
    std::function<void(QWidget *, const QString &)> previous = PermissionRequestCard::toast;
    QStringList toasts;
    PermissionRequestCard::toast = [&](QWidget *, const QString &text) { toasts.append(text); };
    QWidget window;
    window.resize(600, 800);
    // The card lies on the stack with the window as its parent. Declared after the window, it is
    // destroyed first and leaves the parent's child list, so it is not deleted twice. The sheet
    // needs no controller, as nothing is decided here.
    PermissionRequestCard card(sheetMessage(R"({"requestId":"r","functionName":"command_execute","permissionType":"command_execute","args":{"command":"make"}})"),
                               nullptr, &window);
    window.show();
    QTest::mouseClick(card.detailsLink(), Qt::LeftButton);
    BottomSheetHost *host = nullptr;
    // The condition also stores what it finds, so host is set once the wait succeeds.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return (host = window.findChild<BottomSheetHost *>()) != nullptr; }));
    // The sheet opens at 65 percent of the window: 520 of 800 pixels, give or take 2 for rounding.
    EXPECT_NEAR(host->panel()->height(), 800 * 0.65, 2);
    // Shares are limited to the range 0.40 to 0.95: 0.2 is raised to the lower bound and 1.0
    // lowered to the upper one.
    host->setShare(0.2);
    EXPECT_DOUBLE_EQ(host->share(), 0.40);
    host->setShare(1.0);
    EXPECT_DOUBLE_EQ(host->share(), 0.95);
    auto *copy = host->findChild<QPushButton *>(QStringLiteral("copyButton"));
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy, Qt::LeftButton);
    // The button carries its text in a property, which is compared with the clipboard so that the
    // test does not depend on which copy button was found first.
    EXPECT_EQ(QApplication::clipboard()->text(), copy->property("copyText").toString());
    EXPECT_EQ(toasts, QStringList{sheetText("已复制到剪贴板")});
    QTest::mouseClick(host->findChild<QPushButton *>(QStringLiteral("sheetClose")), Qt::LeftButton);
    // Waits until the host no longer exists among the window's children; a merely hidden one would
    // not pass.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return window.findChild<BottomSheetHost *>() == nullptr; }));
    PermissionRequestCard::toast = previous;
}

// The sheet reads its command on a worker too: the command section shows at once, its risk
// when the reading is there; a sheet closed meanwhile is left alone.
TEST(PermissionDetailSheet, ALongCommandsRiskComesWhenItIsRead) {
    // Long enough to be read for a while; the sheet lays out all of it.
    QString line = sheetText("git");
    // About 15,000 characters, a tenth of the card's long line.
    for (int i = 0; i < 3000; ++i)
        line += sheetText(" -C a");
    line += sheetText(" status && rm -rf /");
    ChatMessage message = sheetMessage(R"({"permissionType":"command_execute","args":{}})");
    (*message.metadata)["args"]["command"] = line;
    // Declared outside the block so that the sheet lives on after the pool's threads are released
    // at the block's end.
    std::unique_ptr<PermissionDetailSheet> sheet;
    {
        // The pool's threads are held until both sheets are made: on a busy machine a reading
        // could otherwise end before its sheet's constructor awaited it, and show at once.
        zorv::test::HeldThreadPool pool;
        // Deleted while its reading is still held back, so the result is bound to come when the
        // sheet no longer exists.
        auto *gone = new PermissionDetailSheet(message);
        delete gone;
        sheet = std::make_unique<PermissionDetailSheet>(message);
        EXPECT_EQ(sections(sheet.get()), (QStringList{sheetText("command"), sheetText("arguments")}));
        EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("riskBadge")), nullptr) << "read before the sheet was there";
    }
    // The threads run again from here on, and the badge can appear.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return sheet->findChild<QLabel *>(QStringLiteral("riskBadge")) != nullptr; }));
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("riskBadge"))->text(), sheetText("⛔ 极危"));
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("riskWarning"))->text(),
              sheetText("⚠️ 极危操作：此命令可能造成系统损坏或数据丢失！"));
    // The deleted sheet's reading has to come back too. Waiting for the pool and turning the loop
    // brings out any harm it would do.
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The same list as before the reading: the command section was updated or replaced in place,
    // not added a second time.
    EXPECT_EQ(sections(sheet.get()), (QStringList{sheetText("command"), sheetText("arguments")}));
    QWidget *section = nullptr;
    for (QWidget *w : sheet->findChildren<QWidget *>(QStringLiteral("sheetSection")))
        if (w->property("section") == sheetText("command"))
            section = w;
    ASSERT_NE(section, nullptr);
    // The mark on the section is set with the reading, together with the badge.
    EXPECT_TRUE(section->property("risky").toBool());
}

TEST(ToolCallDetailSheet, IconsStatesAndSections) {
    // The icon follows from the function name. An unknown name and an empty one both get the
    // wrench.
    struct IconCase {
        const char *name;
        const char *icon;
    } icons[] = {{"read_file", "scroll-text"}, {"web_fetch", "network"}, {"create_note", "circle-plus"},
                 {"get_doc_tree", "list"},     {"frobnicate", "wrench"}, {"", "wrench"}};
    for (const IconCase &c : icons)
        EXPECT_EQ(ToolCallDetailSheet::getFunctionIcon(sheetText(c.name)), sheetText(c.icon)) << c.name;
    EXPECT_TRUE(ToolCallDetailSheet::showsAsDialog());

    // Builds a call entry from the four things the cases vary. Null arguments leave the field
    // unset, and the error flag has an effect only together with a result, because it is stored in
    // the result's metadata.
    const auto sheetOf = [](std::optional<QString> result, bool processing, bool error, const char *arguments) {
        ToolCallDetail entry;
        entry.call.functionName = sheetText("bash");
        if (arguments)
            entry.call.functionArguments = sheetText(arguments);
        entry.processing = processing;
        if (result) {
            ChatMessage r;
            r.functionResult = *result;
            if (error)
                r.metadata = Json::parse(R"({"isError":true})");
            entry.result = r;
        }
        return entry;
    };
    struct Case {
        const char *name;
        ToolCallDetail entry;
        const char *status;
        QStringList sections;
        bool argsList;
    };
    const QString fiftyOne(51, u'x');
    // Processing outweighs a result: the first entry already has one but shows "执行中" and no result
    // section. No result counts as running too, even without the processing flag. The list of
    // arguments needs a JSON object with entries, so "{}" and "not json" show the section without
    // it.
    const std::vector<Case> cases = {
        {"running", sheetOf(sheetText("{}"), true, false, R"({"command":"ls"})"), "执行中", {sheetText("调用参数")}, true},
        {"no result yet", sheetOf(std::nullopt, false, false, nullptr), "执行中", {sheetText("调用参数")}, false},
        {"success", sheetOf(sheetText(R"({"ok":1})"), false, false, "{}"), "成功",
         {sheetText("调用参数"), sheetText("执行结果")}, false},
        {"failure, not JSON", sheetOf(sheetText("boom: 权限被用户拒绝"), false, true, "not json"), "失败",
         {sheetText("调用参数"), sheetText("错误信息")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolCallDetailSheet sheet(c.entry, true);
        EXPECT_EQ(sheet.findChild<QLabel *>(QStringLiteral("statusChip"))->text(), sheetText(c.status));
        EXPECT_EQ(sections(&sheet), c.sections);
        EXPECT_EQ(sheet.findChild<QLabel *>(QStringLiteral("argsListCaption")) != nullptr, c.argsList);
        for (QWidget *w : sheet.findChildren<QWidget *>(QStringLiteral("sheetSection")))
            if (w->property("section") == sheetText("错误信息")) {
                EXPECT_TRUE(w->property("error").toBool());
                // A result that is not JSON has to appear word for word. The code view is found by
                // its displayText property, and it is enough that one widget inside the error
                // section holds the text.
                bool raw = false;
                for (QWidget *code : w->findChildren<QWidget *>())
                    raw = raw || code->property("displayText").toString() == sheetText("boom: 权限被用户拒绝");
                EXPECT_TRUE(raw);
            }
    }
    // This sheet cuts its values at 50 characters, where the permission sheet cuts at 60: 51
    // become 50 plus "...".
    ToolCallDetail longArg = sheetOf(std::nullopt, false, false, nullptr);
    longArg.call.functionArguments = sheetText("{\"a\":\"") + fiftyOne + sheetText("\"}");
    ToolCallDetailSheet sheet(longArg, true);
    EXPECT_EQ(argValues(&sheet), QStringList{QString(50, u'x') + sheetText("...")});
    EXPECT_EQ(sheet.findChild<QLabel *>(QStringLiteral("toolCallTitle"))->text(), sheetText("bash"));
}
