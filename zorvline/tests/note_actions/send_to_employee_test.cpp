#include "note_actions_fixture.h"

#include "core/utils/signal_wait.h"
#include "features/note/ui/dialog/employee_device_client.h"
#include "features/note/ui/dialog/note_dialog_parts.h"
#include "features/note/ui/dialog/send_to_employee_controller.h"
#include "features/note/ui/dialog/send_to_employee_dialog.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "fake_llm_server/fake_llm_server.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/session_manager.h"
#include "zorvline_shared/outside_json.h"

#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUuid>

using namespace zorv;
using namespace zorv::test::noteactions;
using zorv::test::FakeLlmReply;
using zorv::test::FakeLlmRequest;
using zorv::test::FakeLlmServer;
using zorv::test::ScriptedReply;
using zorv::test::run;

namespace {

// The second device, standing in for a LAN peer: it takes one JSON line per message on
// 127.0.0.1 and answers "ok" (or hangs up when told to).
class SendTestSecondDevice : public QObject {
public:
    SendTestSecondDevice() {
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                // The socket is also the context object, so this handler goes away with the
                // connection it reads from.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // TCP may deliver part of a line or several lines at once. A partial line
                    // stays in the socket's buffer until a later readyRead completes it, and the
                    // loop takes whatever whole lines are there.
                    while (socket->canReadLine()) {
                        const QByteArray line = socket->readLine().trimmed();
                        // Recorded before the refusal check, so a refused message still counts in
                        // received.
                        received.append(parseOutsideJson(line));
                        if (refuse) {
                            // Hanging up without an "ok" is what the remote proxy sees as a
                            // refusal: its wait ends on disconnected instead of readyRead.
                            socket->disconnectFromHost();
                            return;
                        }
                        socket->write("ok\n");
                    }
                });
            }
        });
        // Port 0 lets the system pick a free port, so parallel runs do not collide; the fixture
        // reads the chosen one from serverPort().
        server.listen(QHostAddress::LocalHost, 0);
    }
    QTcpServer server;
    QList<Json> received;
    bool refuse = false;
};

// Sends over a real loopback socket, with a new connection per message and a 3000 ms limit on each
// of its two waits. Failures are thrown, and their text reaches the user in the controller's
// failure toast.
class SendTestRemoteProxy : public EmployeeAgentProxy {
public:
    SendTestRemoteProxy(quint16 port, QString employeeId) : _port(port), _employeeId(std::move(employeeId)) {}
    bool isDisposed() const override { return false; }
    QCoro::Task<QString> sendMessage(pilot::MessageInput message) override {
        auto socket = std::make_unique<QTcpSocket>();
        // The wait is hooked to both outcomes before connectToHost runs, so neither signal can
        // fire unobserved.
        SignalWait connected(std::chrono::milliseconds(3000));
        connected.endOn(socket.get(), &QTcpSocket::connected, true);
        connected.endOn(socket.get(), &QTcpSocket::errorOccurred, false);
        socket->connectToHost(QHostAddress::LocalHost, _port);
        const bool up = co_await connected.wait();
        if (!up)
            throw std::runtime_error("连接设备失败");
        Json line = Json::object();
        line["employeeId"] = _employeeId;
        line["content"] = message.content;
        line["type"] = message.type;
        // A message without metadata goes out with an empty object, so the receiver finds the key
        // either way.
        line["metadata"] = message.metadata.value_or(Json::object());
        // Hooked up before the write for the same reason as above: the answer or the hang-up must
        // not arrive before someone listens.
        SignalWait reply(std::chrono::milliseconds(3000));
        reply.endOn(socket.get(), &QTcpSocket::readyRead, true);
        reply.endOn(socket.get(), &QTcpSocket::disconnected, false);
        // The newline is the message boundary that canReadLine() waits for on the other side. Line
        // breaks inside the note do not split it, because dump() writes them escaped within the
        // JSON string.
        socket->write(QByteArray::fromStdString(line.dump()) + '\n');
        const bool answered = co_await reply.wait();
        // Both checks are needed: the first catches a hang-up, the second catches an answer that
        // is something other than "ok".
        if (!answered || !socket->readLine().startsWith("ok"))
            throw std::runtime_error("设备拒绝了消息");
        co_return QStringLiteral("m-1");
    }

private:
    quint16 _port;
    QString _employeeId;
};

// Delivers by appending to a list that the fixture owns, so a test can read what was sent. The
// pointer is borrowed and the list has to outlive the proxy.
class SendTestLocalProxy : public EmployeeAgentProxy {
public:
    explicit SendTestLocalProxy(QList<pilot::MessageInput> *sink) : _sink(sink) {}
    bool isDisposed() const override { return disposed; }
    QCoro::Task<QString> sendMessage(pilot::MessageInput message) override {
        _sink->append(message);
        co_return QStringLiteral("m-local");
    }
    // Set by a test to make the controller treat this proxy as dead; sendMessage itself does not
    // look at it.
    bool disposed = false;

private:
    QList<pilot::MessageInput> *_sink;
};

// The device client's employees and sessions from the real agent database; online, hub and
// proxies stand in.
class SendTestDeviceClient : public DeviceClientEmployeeClient {
public:
    using DeviceClientEmployeeClient::DeviceClientEmployeeClient;
    // Gives three answers: true or false for an employee in the map, and nothing for one that is
    // absent. Tests get the "no answer" case by removing an entry.
    std::optional<bool> isEmployeeOnline(const QString &id) override {
        if (online.contains(id))
            return online.value(id);
        return std::nullopt;
    }
    bool isHubConnected() const override { return hubConnected; }
    // Chooses the route by where the employee lives. Local employees share the one localProxy, so
    // disposing it affects them all; for others a new remote proxy is built per call, bound to the
    // employee's uuid.
    QCoro::Task<std::shared_ptr<EmployeeAgentProxy>> getOrCreateAgentProxy(pilot::AiEmployeeEntity employee) override {
        if (isLocalEmployee(employee))
            co_return std::shared_ptr<EmployeeAgentProxy>(localProxy); // a copy: co_return may move from a member
        co_return std::make_shared<SendTestRemoteProxy>(port, employee.uuid);
    }
    QHash<QString, bool> online;
    bool hubConnected = false;
    // Must be set before a remote employee is messaged; SetUp fills it from the second device's
    // listening server.
    quint16 port = 0;
    std::shared_ptr<SendTestLocalProxy> localProxy;
};

class SendToEmployeeTest : public NoteActionsTest {
protected:
    // The database is initialized before the client is made and before employees are saved through
    // the managers for the same spaceId. The second device is a member and has been listening
    // since construction, so its port is already known here.
    void SetUp() override {
        NoteActionsTest::SetUp();
        run(pilot::DatabaseManager::getInstance(spaceId).initialize(agentDir.path()));
        client = std::make_shared<SendTestDeviceClient>(spaceId);
        client->port = device.server.serverPort();
        client->localProxy = std::make_shared<SendTestLocalProxy>(&local);
        // The factory ignores the requested id and returns the same client each time, which is
        // what lets a test alter the client after a controller has been created.
        setEmployeeDeviceClientFactory([this](const QString &) { return client; });
    }
    void TearDown() override {
        // The installed factory captures this fixture, so it is dropped before the fixture goes
        // away.
        setEmployeeDeviceClientFactory({});
        NoteActionsTest::TearDown();
    }
    // Saves an employee to the agent database and records its online state in the client, since
    // the two come from different places. Passing spaceId as the device makes the employee local;
    // "device-b" makes it remote. An empty description is left unset instead of being stored as
    // empty text.
    pilot::AiEmployeeEntity employee(const QString &name, const QString &description, const QString &device,
                                     bool online = true) {
        pilot::AiEmployeeEntity e;
        e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        e.name = name;
        if (!description.isEmpty())
            e.description = description;
        e.deviceId = device;
        e.currentDeviceId = device;
        run(pilot::EmployeeManager::getInstance(spaceId).saveEmployee(e));
        client->online.insert(e.uuid, online);
        return e;
    }
    static ZorvNote note(const QString &title, const QString &text) {
        ZorvNote n;
        n.title = title;
        n.textContent = text;
        return n;
    }
    // Returns a controller whose list load has already finished, so a test can inspect employees
    // straight away. The controller belongs to owner and must not be deleted by the caller.
    SendToEmployeeController *loaded(const ZorvNote &n) {
        auto *c = new SendToEmployeeController(n, &owner);
        run(c->loadOnlineEmployees());
        return c;
    }

    QTemporaryDir agentDir;
    SendTestSecondDevice device;
    QList<pilot::MessageInput> local;
    std::shared_ptr<SendTestDeviceClient> client;
    // Declared last, so it is destroyed first: the controllers parented to it go before the
    // client, the local list and the device they work with.
    QObject owner;
};

} // namespace

TEST(SendToEmployeeMessage, TitleTextAndInstructionLinesByteForByte) {
    struct Case {
        QString text, instruction, message;
    };
    // The text adds itself plus one line break; the instruction adds a blank line, a rule and its
    // own line. With empty text and instruction "I" the title's two breaks are followed directly
    // by "\n---\n", giving three in a row. The last case shows that spaces around an instruction
    // are kept.
    const std::vector<Case> cases = {
        {QStringLiteral("C"), {}, QStringLiteral("【笔记分享】T\n\nC\n")},
        {QStringLiteral("C"), QStringLiteral("I"), QStringLiteral("【笔记分享】T\n\nC\n\n---\n附加说明：I\n")},
        {{}, {}, QStringLiteral("【笔记分享】T\n\n")},
        {{}, QStringLiteral("I"), QStringLiteral("【笔记分享】T\n\n\n---\n附加说明：I\n")},
        {QStringLiteral("第一行\n第二行"), QStringLiteral(" 两端空格 "), QStringLiteral("【笔记分享】T\n\n第一行\n第二行\n\n---\n附加说明： 两端空格 \n")},
    };
    for (const Case &c : cases) {
        ZorvNote n;
        n.title = QStringLiteral("T");
        n.textContent = c.text;
        SendToEmployeeController controller(n);
        controller.setExtraInstruction(c.instruction);
        EXPECT_EQ(controller.buildMessageContent(), c.message) << c.message.toStdString();
    }
    // No title: "未命名笔记"; no text: the preview; the preview shows 200 units then "...".
    ZorvNote bare;
    bare.previewContent = QString(201, u'字');
    SendToEmployeeController controller(bare);
    EXPECT_EQ(controller.noteTitle, QStringLiteral("未命名笔记"));
    EXPECT_EQ(controller.notePreviewContent(), QString(200, u'字') + QStringLiteral("..."));
    // The cut applies to the preview alone: 201 characters give 200 plus "..." on screen, while
    // the message still carries all 201.
    EXPECT_TRUE(controller.buildMessageContent().contains(QString(201, u'字')));
    bare.previewContent = QString(200, u'字');
    // Exactly 200 characters is the boundary and gets no dots.
    EXPECT_EQ(SendToEmployeeController(bare).notePreviewContent(), QString(200, u'字'));
}

// Five employees are saved, but one is offline and one has no known state, which leaves three
// listed. Searching "abc" then keeps two, ignoring case: "ABC-bot" by its name and "翻译" through
// "knows Abc well" in its description.
TEST_F(SendToEmployeeTest, OnlyOnlineEmployeesAreListedAndTheSearchMatchesNameOrDescription) {
    const auto abc = employee(QStringLiteral("ABC-bot"), QStringLiteral("助手"), spaceId);
    const auto described = employee(QStringLiteral("翻译"), QStringLiteral("knows Abc well"), QStringLiteral("device-b"));
    employee(QStringLiteral("abc offline"), {}, spaceId, false);
    const auto unknown = employee(QStringLiteral("abc unknown"), {}, spaceId);
    client->online.remove(unknown.uuid); // no answer counts as offline
    employee(QStringLiteral("other"), QStringLiteral("nothing"), spaceId);
    SendToEmployeeController *c = loaded(note(QStringLiteral("T"), QStringLiteral("C")));
    EXPECT_FALSE(c->isLoading());
    EXPECT_EQ(c->employees.size(), 3);
    c->setSearchQuery(QStringLiteral("abc"));
    QStringList names;
    for (const auto &e : c->filteredEmployees())
        names << e.name;
    // Sorted so that the comparison does not depend on the order in which the list returns
    // employees.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("ABC-bot"), QStringLiteral("翻译")}));
    c->clearSearch();
    EXPECT_EQ(c->filteredEmployees().size(), 3);
    Q_UNUSED(abc);
    Q_UNUSED(described);

    // A list that cannot be read leaves the empty state.
    setEmployeeDeviceClientFactory([](const QString &id) { return std::make_shared<DeviceClientEmployeeClient>(id + "-none"); });
    SendToEmployeeController *broken = loaded(note(QStringLiteral("T"), QStringLiteral("C")));
    EXPECT_TRUE(broken->employees.isEmpty());
    // The loading flag has to drop on failure too, or the dialog would go on showing its spinner.
    EXPECT_FALSE(broken->isLoading());
}

// One controller goes through five sends, and each stage builds on the last. The toasts are reset
// between stages, but sent, local and device.received keep counting, so a later check such as
// local.size() == 1 also proves that nothing extra was delivered.
TEST_F(SendToEmployeeTest, SendsToALocalEmployeeWithoutTheHubAndToAnotherDeviceOverTheLan) {
    const auto here = employee(QStringLiteral("本机助理"), {}, spaceId);
    const auto there = employee(QStringLiteral("远程助理"), {}, QStringLiteral("device-b"));
    const ZorvNote n = note(QStringLiteral("周报"), QStringLiteral("本周完成 😀"));

    // Another device's employee needs the hub: nothing leaves, the dialog stays in step 1.
    SendToEmployeeController *c = loaded(n);
    c->selectEmployee(there.uuid);
    run(c->sendNoteToEmployee());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("当前未连接到局域网，无法发送")});
    EXPECT_EQ(c->currentStep, 1);
    EXPECT_FALSE(c->isSending);
    EXPECT_TRUE(device.received.isEmpty());

    // This device's employee does not.
    clearRecords();
    int sent = 0;
    c->onSent = [&] { ++sent; };
    c->selectEmployee(here.uuid);
    run(c->sendNoteToEmployee());
    ASSERT_EQ(local.size(), 1);
    EXPECT_EQ(local[0].content, QStringLiteral("【笔记分享】周报\n\n本周完成 😀\n"));
    EXPECT_EQ(local[0].type, QStringLiteral("text"));
    // The session id is the employee's own uuid, and after the send a session can be looked up
    // under that id.
    EXPECT_EQ(local[0].metadata, (Json{{"sessionId", here.uuid}}));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("已发送到 本机助理")});
    EXPECT_EQ(sent, 1);
    EXPECT_TRUE(run(pilot::SessionManager::getInstance(spaceId).getSession(here.uuid)).has_value());

    // With the hub up the other device gets it over 127.0.0.1, instruction included.
    clearRecords();
    client->hubConnected = true;
    c->selectEmployee(there.uuid);
    c->setExtraInstruction(QStringLiteral("请总结"));
    run(c->sendNoteToEmployee());
    // Exactly one message also confirms that the earlier attempt without the hub did not reach the
    // device late.
    ASSERT_EQ(device.received.size(), 1);
    EXPECT_EQ(device.received[0]["content"].get<QString>(),
              QStringLiteral("【笔记分享】周报\n\n本周完成 😀\n\n---\n附加说明：请总结\n"));
    EXPECT_EQ(device.received[0]["metadata"]["sessionId"].get<QString>(), there.uuid);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("已发送到 远程助理")});
    EXPECT_EQ(sent, 2);

    // A device that refuses: the failure is shown and the user can send again.
    clearRecords();
    // The remote employee stays selected from the previous stage. The device hangs up, the proxy
    // throws "设备拒绝了消息", and the controller shows that text after "发送失败: "; onSent is not called,
    // so sent stays at 2.
    device.refuse = true;
    run(c->sendNoteToEmployee());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("发送失败: 设备拒绝了消息")});
    EXPECT_EQ(sent, 2);
    EXPECT_FALSE(c->isSending);
    EXPECT_EQ(c->currentStep, 1);

    // A disposed proxy reaches nobody.
    clearRecords();
    // The proxy is still returned by the client; its isDisposed() answer is what stops the send,
    // and local keeps its single message from earlier.
    client->localProxy->disposed = true;
    c->selectEmployee(here.uuid);
    run(c->sendNoteToEmployee());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("无法连接到AI员工，请确认员工在线")});
    EXPECT_EQ(local.size(), 1);
}

TEST_F(SendToEmployeeTest, TheDialogGoesFromTheListToTheConfirmationAndClosesWhenSent) {
    employee(QStringLiteral("文档助理"), QStringLiteral("整理笔记"), spaceId);
    const auto other = employee(QStringLiteral("Reviewer"), {}, spaceId);
    kit_test::KitWindow win(QSize(900, 800));
    // The task stays pending while the dialog is open, so it is kept and run to completion after
    // the send button has been clicked.
    auto running = SendToEmployeeDialog::show(&win.window, note(QStringLiteral("标题"), QString(201, u'a')));
    // Looks the dialog up afresh on each call, so it can also report that the dialog is gone,
    // where a stored pointer could not.
    auto dialogShown = [&] { return kit_test::shownInPopups<SendToEmployeeDialog>(win.window); };
    // Employees load asynchronously after the dialog appears, so waiting for the dialog alone
    // would be too early to count rows.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return dialogShown() && dialogShown()->listItems().size() == 2; }));
    SendToEmployeeDialog *dialog = dialogShown();
    win.settle();
    EXPECT_EQ(dialog->titleText()->text(), QStringLiteral("发送到AI员工"));
    EXPECT_FALSE(dialog->clearSearchButton()->isVisible());
    kit_test::typeText(dialog->searchField()->edit(), QStringLiteral("review"));
    win.settle();
    ASSERT_EQ(dialog->listItems().size(), 1);
    EXPECT_TRUE(dialog->clearSearchButton()->isVisible());
    win.click(dialog->clearSearchButton());
    win.settle();
    EXPECT_EQ(dialog->searchField()->text(), QString());
    EXPECT_EQ(dialog->listItems().size(), 2);

    // The row is found by uuid because its position is not assumed. It is taken after the search
    // is cleared, when both employees are listed again.
    EmployeeListItem *reviewer = nullptr;
    for (EmployeeListItem *item : dialog->listItems())
        if (item->employee().uuid == other.uuid)
            reviewer = item;
    ASSERT_NE(reviewer, nullptr);
    win.click(reviewer);
    win.settle();
    EXPECT_EQ(dialog->titleText()->text(), QStringLiteral("确认发送"));
    EXPECT_TRUE(dialog->backButton()->isVisible());
    auto *preview = dialog->findChild<DesktopText *>(QStringLiteral("SendToEmployeePreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->text(), QString(200, u'a') + QStringLiteral("..."));
    dialog->instructionField()->setFocus();
    kit_test::typeText(dialog->instructionField(), QStringLiteral("附加"));
    // Back and another choice keep the instruction.
    win.click(dialog->backButton());
    win.settle();
    EXPECT_EQ(dialog->titleText()->text(), QStringLiteral("发送到AI员工"));
    // Uses the same row pointer as before the confirmation, so this relies on going back to the
    // list without rebuilding its rows.
    win.click(reviewer);
    win.settle();
    EXPECT_EQ(dialog->sendController()->extraInstruction, QStringLiteral("附加"));
    win.click(dialog->sendButton());
    run(std::move(running));
    ASSERT_EQ(local.size(), 1);
    EXPECT_TRUE(local[0].content.endsWith(QStringLiteral("附加说明：附加\n")));
    EXPECT_EQ(dialogShown(), nullptr);
}

// The list by keys alone in a 320 x 320 window: it has the keyboard as it shows, on its first
// row; the arrows, Home and End move it, the row kept in view; Enter or Space chooses an employee
// (the confirmation, the keyboard in the instruction); the back button by Space returns to the
// list on the chosen row; Tab reaches "发送". Escape closes the dialog with nothing sent.
TEST_F(SendToEmployeeTest, TheListIsUsedByKeysAloneInASmallWindow) {
    // Six fillers and the target make seven rows, enough that reaching the ends of the list in a
    // 320-pixel-high window tests scrolling.
    for (int i = 1; i <= 6; ++i)
        employee(QStringLiteral("员工 %1").arg(i), QStringLiteral("说明 %1").arg(i), spaceId);
    const auto target = employee(QStringLiteral("目标员工"), {}, spaceId);
    kit_test::KitWindow win(QSize(320, 320));
    auto dialogShown = [&] { return kit_test::shownInPopups<SendToEmployeeDialog>(win.window); };
    // Keys go to whichever widget holds the focus, as from a real keyboard, so a lost focus fails
    // here instead of being hidden. A failed ASSERT leaves just this lambda; the test body goes on
    // to its next check.
    auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr) << "nothing has the keyboard";
        QTest::keyClick(to, k, modifiers);
    };
    // The row the keyboard is on, once the list has the keyboard.
    auto keyboardRow = [&]() -> EmployeeListItem * {
        EmployeeListItem *row = nullptr;
        zorv::test::waitUntil([&] {
            win.settle();
            auto *list = qobject_cast<NoteDialogRowList *>(QApplication::focusWidget());
            row = list && list->isVisible() ? qobject_cast<EmployeeListItem *>(list->currentRow()) : nullptr;
            return row != nullptr;
        });
        return row;
    };
    // keyboardRow() accepts whatever row is current, so this outer wait covers the time in which
    // the keyboard is still on a previous row.
    auto keyboardOn = [&](const EmployeeListItem *row) {
        return zorv::test::waitUntil([&] { return keyboardRow() == row; });
    };
    // Drawn as the keyboard's, and no view it is in cuts it.
    auto inView = [&](const EmployeeListItem *row) {
        win.settle();
        // visibleRegion() leaves out what parent widgets clip, so a row scrolled half out of view
        // gives a smaller rectangle than rect() and fails.
        return row->hasKeyboardFocus() && row->visibleRegion().boundingRect() == row->rect();
    };
    // Each round opens a new dialog on the same seven employees. Return and Space run the full
    // path to a sent message; Escape leaves early through the continue.
    for (const Qt::Key choose : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape}) {
        SCOPED_TRACE(QKeySequence(choose).toString().toStdString());
        // Emptied per round, since the later check for exactly one message would otherwise count
        // the previous round's.
        local.clear();
        clearRecords();
        auto running = SendToEmployeeDialog::show(&win.window, note(QStringLiteral("周报"), QStringLiteral("本周完成")));
        ASSERT_TRUE(zorv::test::waitUntil([&] { return dialogShown() && dialogShown()->listItems().size() == 7; }));
        SendToEmployeeDialog *dialog = dialogShown();
        EXPECT_LE(dialog->width(), 320);
        const QList<EmployeeListItem *> items = dialog->listItems();
        ASSERT_TRUE(keyboardOn(items.first()));
        key(Qt::Key_End);
        ASSERT_TRUE(keyboardOn(items.last()));
        EXPECT_TRUE(inView(items.last()));
        key(Qt::Key_Home);
        ASSERT_TRUE(keyboardOn(items.first()));
        EXPECT_TRUE(inView(items.first()));
        if (choose == Qt::Key_Escape) {
            // Moving off the first row before Escape checks that highlighting an employee is not
            // taken as choosing one.
            key(Qt::Key_Down);
            key(Qt::Key_Escape);
            run(std::move(running));
            EXPECT_EQ(dialogShown(), nullptr);
            EXPECT_TRUE(local.isEmpty());
            continue;
        }
        // The target's index is looked up because the list order is not assumed. Home has just put
        // the keyboard on row 0, so pressing Down that many times lands on it: index 3 takes three
        // presses.
        qsizetype at = -1;
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items[i]->employee().uuid == target.uuid)
                at = i;
        ASSERT_GE(at, 0);
        for (qsizetype i = 0; i < at; ++i)
            key(Qt::Key_Down);
        ASSERT_TRUE(keyboardOn(items[at]));
        EXPECT_TRUE(inView(items[at]));
        key(choose);
        // Title and focus are awaited together; typing before the instruction field has the
        // keyboard would send the keys elsewhere.
        ASSERT_TRUE(zorv::test::waitUntil([&] {
            win.settle();
            return dialog->titleText()->text() == QStringLiteral("确认发送") && QApplication::focusWidget() == dialog->instructionField();
        }));
        auto *name = dialog->findChild<DesktopText *>(QStringLiteral("SendToEmployeeName"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("目标员工"));
        // Back by the keyboard: the list again, on the chosen employee.
        for (int i = 0; i < 6 && QApplication::focusWidget() != dialog->backButton(); ++i)
            key(Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), dialog->backButton());
        // The back button is pressed with Space in both rounds; the round's own key is used for
        // choosing the row and for sending.
        key(Qt::Key_Space);
        // Compares against the row pointer taken before the confirmation, so the rows have to
        // survive the page change.
        ASSERT_TRUE(keyboardOn(items[at]));
        EXPECT_EQ(dialog->titleText()->text(), QStringLiteral("发送到AI员工"));
        key(choose);
        ASSERT_TRUE(zorv::test::waitUntil([&] { return QApplication::focusWidget() == dialog->instructionField(); }));
        kit_test::typeText(dialog->instructionField(), QStringLiteral("请总结"));
        for (int i = 0; i < 6 && QApplication::focusWidget() != dialog->sendButton(); ++i)
            key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), dialog->sendButton());
        key(choose);
        run(std::move(running));
        EXPECT_EQ(dialogShown(), nullptr);
        ASSERT_EQ(local.size(), 1);
        EXPECT_EQ(local[0].content, QStringLiteral("【笔记分享】周报\n\n本周完成\n\n---\n附加说明：请总结\n"));
        EXPECT_EQ(local[0].metadata, (Json{{"sessionId", target.uuid}}));
    }
}

namespace {

// The space's own device client, initialized on a real agent database, and a local employee
// whose model is the scripted LLM server on 127.0.0.1.
class SendToEmployeeDeviceClientTest : public NoteActionsTest {
protected:
    void SetUp() override {
        NoteActionsTest::SetUp();
        client = &pilot::DeviceClient::getInstance(spaceId);
        run(client->initialize(pilot::DeviceClientConfig{agentDir.path(), QString(), 9090, std::nullopt}));
    }
    void TearDown() override {
        // Stops the agents while the database is still open, because ending a turn can still write
        // to it.
        for (const QString &id : made)
            run(client->destroyAgentProxy(id));
        // A turn the dispose cut short still records its end: the agent database closes behind
        // those writes, as the program's exit closes it, instead of leaving them waiting.
        run(pilot::DatabaseManager::closeAll());
        NoteActionsTest::TearDown();
    }
    // Saves an employee that counts as local, since both device ids are the spaceId, and points
    // its model at the scripted server. The uuid is noted in made so that TearDown can destroy its
    // agent proxy.
    pilot::AiEmployeeEntity localEmployee(const QString &name) {
        pilot::AiEmployeeEntity e;
        e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        e.name = name;
        e.provider = QStringLiteral("openai");
        e.model = QStringLiteral("test-model");
        e.apiKey = QStringLiteral("sk-send-test");
        // With "/v1" appended, the agent's chat request arrives at v1/chat/completions, the path
        // under which the test queues its reply.
        e.apiBaseUrl = llm.baseUrl() + QStringLiteral("/v1");
        e.workPath = agentDir.path();
        e.deviceId = spaceId;
        e.currentDeviceId = spaceId;
        run(client->employeeManager().saveEmployee(e));
        made << e.uuid;
        return e;
    }

    QTemporaryDir agentDir;
    pilot::DeviceClient *client = nullptr;
    FakeLlmServer llm;
    QStringList made;
};

} // namespace

TEST_F(SendToEmployeeDeviceClientTest, TheDialogListsThisDevicesEmployeeAndItsAgentGetsTheNote) {
    const auto here = localEmployee(QStringLiteral("本机助理"));
    ScriptedReply reply;
    reply.text = {QStringLiteral("收到")};
    // Queued before the dialog opens, so the scripted answer is ready whenever the agent first
    // calls its model.
    llm.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiStream(reply));
    ZorvNote weekly;
    weekly.title = QStringLiteral("周报");
    weekly.textContent = QStringLiteral("本周完成发布");
    kit_test::KitWindow win(QSize(900, 800));
    auto running = SendToEmployeeDialog::show(&win.window, weekly);
    auto dialogShown = [&] { return kit_test::shownInPopups<SendToEmployeeDialog>(win.window); };
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        return dialogShown() && !dialogShown()->sendController()->isLoading() && dialogShown()->listItems().size() == 1;
    }));
    SendToEmployeeDialog *dialog = dialogShown();
    EXPECT_EQ(dialog->listItems()[0]->employee().uuid, here.uuid);
    // The card takes its new size a turn after its page changes (the spinner to the list, the
    // list to the confirmation); a click before that may land on the barrier and dismiss it.
    const auto clickOnceInPlace = [&](QWidget *target) {
        const bool placed = zorv::test::waitUntil([&] {
            win.settle();
            const QWidget *hit = win.window.childAt(win.centreOf(target));
            return hit == target || target->isAncestorOf(hit);
        });
        if (placed)
            win.click(target);
        return placed;
    };
    ASSERT_TRUE(clickOnceInPlace(dialog->listItems()[0]));
    // No separate wait for the confirmation page is needed: the send button cannot be hit at its
    // own centre until that page is showing and in place.
    ASSERT_TRUE(clickOnceInPlace(dialog->sendButton()));
    run(std::move(running));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("已发送到 本机助理")});
    // The agent takes the message into its conversation and asks its model with it.
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        for (const FakeLlmRequest &r : llm.requests())
            if (r.body.contains(QByteArray("【笔记分享】周报")) && r.body.contains(QByteArray("本周完成发布")))
                return true;
        return false;
    }));
}
