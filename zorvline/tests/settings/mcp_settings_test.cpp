// The MCP tab and its dialog: the default configuration, the client configuration text
// (exact, with and without a key), random keys, the copy into the system clipboard, start
// and stop of a real listener on 127.0.0.1, saves that restart it, and the configurations
// that may not listen: another machine's address without a key, a port outside 1 to 65535.
#include "settings_fixture.h"

#include "features/settings/desktop/ai/ai_settings.h"
#include "features/settings/desktop/mcp/mcp_config_controllers.h"
#include "features/settings/desktop/mcp/mcp_config_views.h"
#include "features/mcp/service/mcp_endpoint.h"
#include "kit/settings/settings_tabs.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "testsupport/key_store_away.h"
#include "zorvline_shared/secret_store.h"

#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>

using namespace zorv;
using namespace zorv::settings_test;

namespace {

// An endpoint that really listens where it is told.
struct McpTestListener {
    // Null until the first restart and again after a stop, so the running state is read from here
    // and no separate flag has to be kept in step.
    std::unique_ptr<QTcpServer> server;
    // One entry per restart asked for, added before the listen is tried, so an attempt that fails
    // is counted as well. An empty list proves that the endpoint was never asked to open.
    QList<MCPConfig> restarts;
    // The endpoint is one object for the whole process, and the functions put into it hold this
    // listener's address. The listener therefore must not be moved or copied after this call.
    void install() {
        MCPEndpoint &e = MCPEndpoint::instance();
        e.restart = [this](MCPConfig c) -> QCoro::Task<> {
            restarts << c;
            // Assigning the new server destroys the old one before listen() runs, so a restart on
            // the same port finds it free.
            server = std::make_unique<QTcpServer>();
            // QHostAddress reads numeric addresses only and does not look up names, so "localhost"
            // has to be translated by hand.
            QHostAddress address = c.host == QStringLiteral("localhost") ? QHostAddress::LocalHost : QHostAddress(c.host);
            // A port that cannot be opened becomes an exception, which reaches the caller through
            // the awaited task.
            if (!server->listen(address, quint16(c.port)))
                throw std::runtime_error(server->errorString().toStdString());
            co_return;
        };
        e.stopServer = [this]() -> QCoro::Task<> {
            server.reset();
            co_return;
        };
        e.running = [this] { return server && server->isListening(); };
    }
    // The endpoint's functions point at this listener: none outlives it.
    ~McpTestListener() { uninstall(); }
    // Putting a fresh endpoint in place drops all three functions at once. Calling it again does
    // no harm, which matters because both the destructor and the fixture's TearDown() do so.
    static void uninstall() { MCPEndpoint::instance() = MCPEndpoint(); }
    // Makes a real connection on the loopback address and waits up to two seconds. The system
    // completes the connection from the listen queue, so the server in this same thread does not
    // need to run its event loop meanwhile.
    static bool reachable(int port) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(port));
        const bool ok = s.waitForConnected(2000);
        s.abort();
        return ok;
    }
};

// Port 0 lets the system choose a free port. The probe closes when the function returns, which
// frees the number for the listener that is to use it.
int mcpFreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class MCPSettingsTest : public SettingsTest {
protected:
    void TearDown() override {
        // An open dialog is closed first and the event loop gets a moment to finish with it, while
        // the endpoint functions and the AI configuration service are still in place.
        if (MCPConfigDialog *d = MCPConfigDialog::current())
            closeDesktopDialog(d);
        test::pump(50ms);
        McpTestListener::uninstall();
        // What the last load found of the key (unreadable) is not left to the next test.
        AIConfigServiceImpl::resetForTests();
        SettingsTest::TearDown();
    }
    // Tab 1 of the AI page is the MCP tab. The stored configuration is loaded asynchronously, so
    // the helper waits until there is one; checks of the page's texts made earlier would see it
    // unfilled.
    MCPConfigView *openMcpTab() {
        openSettings(QStringLiteral("AI"));
        auto *page = qobject_cast<AISettingsView *>(SettingsView::current()->page());
        page->tabs()->controller()->setIndex(1);
        window->settle();
        EXPECT_TRUE(test::waitUntil([&] { return mcp() && mcp()->config.has_value(); }));
        window->settle();
        return qobject_cast<MCPConfigView *>(page->mcpView());
    }
    // Null until both the settings controller and its AI controller exist, so it can be polled
    // while the page is coming up.
    MCPConfigController *mcp() const {
        return controller() && controller()->aiController ? controller()->aiController->mcpConfigController : nullptr;
    }
    MCPConfigDialog *openDialog(MCPConfigView *page) {
        window->click(page->editButton());
        // The dialog can be current before its form is built, so the wait asks for the host field
        // as well. If it never opens, the result may be null, which is why the tests assert it.
        EXPECT_TRUE(test::waitUntil([] { return MCPConfigDialog::current() && MCPConfigDialog::current()->hostField(); }));
        window->settle();
        return MCPConfigDialog::current();
    }
    // Builds the expected text independently of the code under test. The url line ends with a
    // comma in both forms. Without a key there are six lines; with one, three lines of headers
    // come between the url and the closing braces.
    static QString expectedText(const QString &host, int port, const QString &key) {
        QString t = QStringLiteral("mcpServers: {\n  \"zorvline\": {\n    \"type\": \"http\",\n    \"url\": \"http://%1:%2/mcp\",\n").arg(host).arg(port);
        if (!key.isEmpty())
            t += QStringLiteral("    \"headers\": {\n      \"Authorization\": \"Bearer %1\"\n    }\n").arg(key);
        return t + QStringLiteral("  }\n}");
    }
};

} // namespace

TEST_F(MCPSettingsTest, WithNothingStoredThePageShowsTheDefaultAndItsConfigurationText) {
    MCPConfigView *page = openMcpTab();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->summary()->text(), QStringLiteral("HTTP: localhost:9898"));
    EXPECT_EQ(page->status()->text(), QStringLiteral("已停止"));
    EXPECT_EQ(page->detailLines(), (QStringList{QStringLiteral("主机: localhost"), QStringLiteral("端口: 9898")}));
    EXPECT_EQ(page->actionButton()->settings().label, QStringLiteral("启动服务"));

    MCPConfigDialog *d = openDialog(page);
    ASSERT_TRUE(d) << "the dialog did not open";
    EXPECT_EQ(d->hostField()->text(), QStringLiteral("localhost"));
    EXPECT_EQ(d->portField()->text(), QStringLiteral("9898"));
    EXPECT_EQ(d->keyField()->text(), QString());
    // The text as the client takes it, line by line, in a monospace font.
    EXPECT_EQ(d->configText()->text(), expectedText(QStringLiteral("localhost"), 9898, {}));
    EXPECT_TRUE(QFontInfo(d->configText()->font()).fixedPitch());
    // Six lines have five line breaks between them and none at the end.
    EXPECT_EQ(d->configText()->text().count(u'\n'), 5);
    // A key of blanks is no key: no headers block; the url line ends with its comma.
    MCPConfigDialogController *c = d->dialogController();
    c->keyController->setText(QStringLiteral("   "));
    EXPECT_EQ(c->getConfigJson(), expectedText(QStringLiteral("localhost"), 9898, {}));
    c->keyController->setText(QStringLiteral(" abc "));
    c->hostController->setText(QStringLiteral(""));
    c->portController->setText(QStringLiteral("x12"));
    // Each field falls back by itself: the empty host becomes localhost, a port that is no number
    // becomes 9898, and the key loses the blanks around it. buildConfig() below has to agree, so
    // that the text offered for copying matches what is saved.
    EXPECT_EQ(c->getConfigJson(), expectedText(QStringLiteral("localhost"), 9898, QStringLiteral("abc")));
    const MCPConfig built = c->buildConfig();
    EXPECT_EQ(built.host, QStringLiteral("localhost"));
    EXPECT_EQ(built.port, 9898);
    EXPECT_EQ(built.key, QStringLiteral("abc"));
}

TEST_F(MCPSettingsTest, RandomKeysAreThirtyTwoLettersOrDigitsAndTheCopyReachesTheClipboard) {
    // The clipboard check needs a real X display. When the helper reports that the test was done
    // elsewhere, nothing is left to do here; only the last case goes on with the body. GTEST_SKIP
    // returns from the test, so that case does not fall through.
    switch (test::runOnXDisplay()) {
    case test::XDisplayRun::doneElsewhere:
        return;
    case test::XDisplayRun::unavailable:
        GTEST_SKIP() << "needs an X server";
    case test::XDisplayRun::here:
        break;
    }
    MCPConfigView *page = openMcpTab();
    MCPConfigDialog *d = openDialog(page);
    ASSERT_TRUE(d) << "the dialog did not open";
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        window->click(d->generateButton());
        const QString key = d->keyField()->text();
        ASSERT_EQ(key.size(), 32) << key.toStdString();
        for (QChar ch : key)
            EXPECT_TRUE((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9')) << key.toStdString();
        seen.insert(key);
    }
    // A set keeps equal keys once, so 20 entries after 20 clicks mean that no key came twice.
    EXPECT_EQ(seen.size(), 20);
    EXPECT_EQ(d->generateButton()->toolTip(), QStringLiteral("生成随机密钥"));
    // The copy takes the fields as they are now, not as shown.
    d->hostField()->setText(QStringLiteral("127.0.0.1"));
    window->click(d->copyButton());
    ASSERT_TRUE(waitToast(QStringLiteral("配置已复制到剪贴板")));
    // Host and key are as last put into the fields, while the port is still the default. The
    // expected key is read from the field because it is random.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expectedText(QStringLiteral("127.0.0.1"), 9898, d->keyField()->text()));
}

TEST_F(MCPSettingsTest, StartAndStopAListenerOn127001AndASaveRestartsIt) {
    McpTestListener listener;
    listener.install();
    const int port = mcpFreePort();
    MCPConfigView *page = openMcpTab();
    MCPConfigDialog *d = openDialog(page);
    ASSERT_TRUE(d) << "the dialog did not open";
    d->hostField()->setText(QStringLiteral("127.0.0.1"));
    d->portField()->setText(QString::number(port));
    d->keyField()->setText(QStringLiteral("k3y"));
    window->click(d->saveButton());
    // Both flags are needed: the server may already run while the controller is still finishing
    // its work, and the page is checked for the final state.
    ASSERT_TRUE(test::waitUntil([&] { return mcp()->isRunning && !mcp()->isLoading; }));
    window->settle();
    EXPECT_TRUE(McpTestListener::reachable(port));
    // The save alone started the server, although it was stopped before and "启动服务" was not
    // pressed.
    EXPECT_EQ(listener.restarts.size(), 1);
    EXPECT_EQ(page->status()->text(), QStringLiteral("运行中"));
    EXPECT_EQ(page->actionButton()->settings().label, QStringLiteral("停止服务"));
    // Eight dots stand for a key of three characters, so the page gives away neither the key nor
    // its length.
    EXPECT_EQ(page->detailLines().last(), QStringLiteral("密钥: ••••••••"));
    // Stored: the address in the configuration store, the key in the secret store.
    const std::optional<MCPConfig> stored = test::run(AIConfigServiceImpl::instance(spaceId).getMcpConfig());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(stored->port, port);
    EXPECT_EQ(stored->key, QStringLiteral("k3y"));
    // The raw stored value is searched for the key's text, which proves that the configuration
    // store holds no copy of it under any name.
    EXPECT_FALSE(QString::fromStdString(configService().readRaw(AIConfigServiceImpl::kMcpConfigKey)->dump()).contains(QStringLiteral("k3y")));

    window->click(page->actionButton());
    ASSERT_TRUE(test::waitUntil([&] { return !mcp()->isRunning && !mcp()->isLoading; }));
    EXPECT_FALSE(McpTestListener::reachable(port));
    window->settle();
    EXPECT_EQ(page->actionButton()->settings().label, QStringLiteral("启动服务"));
    window->click(page->actionButton());
    ASSERT_TRUE(test::waitUntil([&] { return mcp()->isRunning && !mcp()->isLoading; }));
    EXPECT_TRUE(McpTestListener::reachable(port));

    // Clearing the key: saved without one, restarted, no key row.
    d = openDialog(page);
    ASSERT_TRUE(d) << "the dialog did not open";
    d->keyField()->setText(QString());
    window->click(d->saveButton());
    // The third restart: the first save, the start by the button after the stop, and this save.
    // Waiting for the count matters because the server is already running and the running flag
    // would not show the change.
    ASSERT_TRUE(test::waitUntil([&] { return listener.restarts.size() == 3 && !mcp()->isLoading; }));
    // The key is unset, not an empty text, so the detail lines shrink to host and port.
    EXPECT_FALSE(listener.restarts.last().key);
    window->settle();
    EXPECT_EQ(page->detailLines().size(), 2);
}

TEST_F(MCPSettingsTest, AnotherMachinesAddressNeedsAKeyKeysAreVisibleAsciiAndThePortLiesInItsRange) {
    MCPConfigView *page = openMcpTab();
    MCPConfigDialog *d = openDialog(page);
    ASSERT_TRUE(d) << "the dialog did not open";
    MCPConfigDialogController *c = d->dialogController();
    // Each row is one save. Hosts on this machine need no key: localhost in any letter case, the
    // whole 127 range and ::1 with or without brackets. Other hosts do, and a key of blanks counts
    // as none. The port limits are tried on both sides (0 and 1, 65535 and 65536), and the row
    // with 70000 shows that having a key does not excuse the port.
    const struct {
        const char *host, *port, *key;
        const char *refusal; // null: accepted
    } cases[] = {
        {"0.0.0.0", "9898", "", "非本机地址需要设置密钥"},
        {"192.168.1.5", "9898", "  ", "非本机地址需要设置密钥"},
        {"myhost.local", "9898", "", "非本机地址需要设置密钥"},
        {"0.0.0.0", "9898", "s3cret", nullptr},
        {"localhost", "9898", "", nullptr},
        {"LOCALHOST", "9898", "", nullptr},
        {"127.0.0.2", "9898", "", nullptr},
        {"::1", "9898", "", nullptr},
        {"[::1]", "9898", "", nullptr},
        {"localhost", "0", "", "配置验证失败，请检查必填项"},
        {"localhost", "-1", "", "配置验证失败，请检查必填项"},
        {"localhost", "65536", "", "配置验证失败，请检查必填项"},
        {"localhost", "70000", "k", "配置验证失败，请检查必填项"},
        {"localhost", "65535", "", nullptr},
        {"localhost", "1", "", nullptr},
        {"localhost", "9898", "密钥", "密钥只能包含可见的ASCII字符（字母、数字和符号，不含空格）"},
        {"localhost", "9898", "two words", "密钥只能包含可见的ASCII字符（字母、数字和符号，不含空格）"},
        {"localhost", "9898", "Az09-._~!#$%&*+/=?^", nullptr},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.host) + " " + k.port);
        c->hostController->setText(QString::fromUtf8(k.host));
        c->portController->setText(QString::fromUtf8(k.port));
        c->keyController->setText(QString::fromUtf8(k.key));
        // The controller is called directly, so the dialog stays open and the same fields serve
        // all rows.
        const std::optional<MCPConfig> saved = test::run(c->saveConfig());
        if (k.refusal) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(c->saveMessage, QString::fromUtf8(k.refusal));
            // The flag is optional, and an unset one does not equal false. This therefore also
            // checks that a result was recorded at all.
            EXPECT_EQ(c->saveSuccess, false);
        } else {
            EXPECT_TRUE(saved);
            EXPECT_EQ(c->saveMessage, QStringLiteral("配置保存成功"));
        }
    }
    window->settle();
    // The widget shows the result of the last row only, so the table has to end with an accepted
    // one.
    EXPECT_EQ(d->saveMessageText(), QStringLiteral("配置保存成功"));

    // A configuration stored earlier that may not listen is not started either.
    McpTestListener listener;
    listener.install();
    MCPConfig open;
    open.host = QStringLiteral("0.0.0.0");
    open.port = mcpFreePort();
    // Saving through the service goes round the dialog's check, which brings a configuration into
    // the store that the dialog would refuse.
    test::run(AIConfigServiceImpl::instance(spaceId).saveMcpConfig(open));
    closeDesktopDialog(d);
    // The settings are closed and opened again so that the page loads the configuration just
    // stored instead of keeping the one it had.
    closeSettings();
    page = openMcpTab();
    ASSERT_EQ(mcp()->config->host, QStringLiteral("0.0.0.0"));
    test::LogCapture log;
    test::run(mcp()->startMcpServer());
    EXPECT_TRUE(log.contains(QStringLiteral("启动MCP服务器失败: 非本机地址需要设置密钥"))) << log.text().toStdString();
    EXPECT_FALSE(mcp()->isRunning);
    // The refusal comes before the endpoint is asked, not from a listen that failed.
    EXPECT_TRUE(listener.restarts.isEmpty());
    EXPECT_FALSE(McpTestListener::reachable(open.port));
}

// The save result lies under the configuration text, below the fold of the dialog, while
// "保存" sits in the footer: a refused save scrolls its reason into sight.
TEST_F(MCPSettingsTest, ARefusedSaveScrollsItsReasonIntoSight) {
    MCPConfigView *page = openMcpTab();
    MCPConfigDialog *d = openDialog(page);
    ASSERT_TRUE(d) << "the dialog did not open";
    MCPConfigDialogController *c = d->dialogController();
    QScrollArea *scroll = d->scrollArea();
    ASSERT_TRUE(scroll);
    // A widget scrolled out of view still counts as visible in Qt. The text's rectangle is
    // therefore mapped into the viewport and has to lie in it completely; a line cut in half is
    // not in sight.
    const auto reasonInSight = [&] {
        if (d->saveMessageText().isEmpty())
            return false;
        const QList<DesktopText *> texts = scroll->widget()->findChildren<DesktopText *>();
        for (DesktopText *t : texts) {
            if (t->text() != d->saveMessageText() || !t->isVisible())
                continue;
            const QRect inViewport(t->mapTo(scroll->viewport(), QPoint(0, 0)), t->size());
            return scroll->viewport()->rect().contains(inViewport);
        }
        return false;
    };
    for (const char *host : {"0.0.0.0", "192.168.1.5"}) {
        SCOPED_TRACE(host);
        c->hostController->setText(QString::fromUtf8(host));
        c->keyController->setText(QString());
        // Back to the top before each save, so that the reason can only come into sight if the
        // save scrolls to it.
        scroll->verticalScrollBar()->setValue(0);
        window->settle();
        window->click(d->saveButton());
        ASSERT_TRUE(test::waitUntil([&] { return c->saveMessage.has_value(); }));
        window->settle();
        // If the whole form fitted, the reason would be in sight without scrolling and the check
        // below would prove nothing.
        ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the form is taller than the dialog";
        ASSERT_TRUE(test::waitUntil([&] { return reasonInSight(); })) << scroll->verticalScrollBar()->value();
        EXPECT_EQ(d->saveMessageText(), QStringLiteral("非本机地址需要设置密钥"));
        EXPECT_EQ(MCPConfigDialog::current(), d) << "the dialog stays open";
    }
}

TEST_F(MCPSettingsTest, WithoutTheMcpServerStartingOnlyLogsWhy) {
    // No listener is installed here, so the endpoint is in its bare state, and starting has to end
    // in a logged reason.
    MCPConfigView *page = openMcpTab();
    test::LogCapture log;
    window->click(page->actionButton());
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(QStringLiteral("启动MCP服务器失败: MCP服务不可用")); }));
    ASSERT_TRUE(test::waitUntil([&] { return !mcp()->isLoading; }));
    EXPECT_FALSE(mcp()->isRunning);
    window->settle();
    EXPECT_EQ(page->status()->text(), QStringLiteral("已停止"));
    // The button can be used again after the failure, so another start can be tried.
    EXPECT_TRUE(page->actionButton()->isEnabled());
}

// A key stored while the key store was there, then the store is gone (no keyring, a locked one
// nobody unlocks): the page says why the key is missing, the dialog's empty key field says it
// keeps the stored key, a save that the store refuses is said and changes nothing, and a save
// that leaves the field empty keeps the stored key.
TEST_F(MCPSettingsTest, WithoutTheKeyStoreThePageSaysTheKeyCannotBeReadAndASaveItRefusesIsSaidAndChangesNothing) {
    McpTestListener listener;
    listener.install();
    const int port = mcpFreePort();
    MCPConfig stored;
    stored.host = QStringLiteral("127.0.0.1");
    stored.port = port;
    stored.key = QStringLiteral("k3pt");
    // This store is held for the whole test. It receives the key now, is swapped for one that
    // cannot answer, and comes back at the end to show that the key is still in it.
    auto memory = std::make_shared<MemorySecretStore>();
    SecretStore::setInstance(memory);
    test::run(AIConfigServiceImpl::instance(spaceId).saveMcpConfig(stored));
    auto away = std::make_shared<test::KeyStoreAway>();
    SecretStore::setInstance(away);

    MCPConfigView *page = openMcpTab();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->keyNotice()) << page->detailLines().join(u'|').toStdString();
    EXPECT_EQ(page->keyNotice()->text(), AIConfigServiceImpl::kMcpKeyProblem);
    EXPECT_TRUE(page->keyNotice()->isVisible());
    // The key line says that the key cannot be read, where a readable key shows dots and a missing
    // one has no line at all.
    EXPECT_EQ(page->detailLines(), (QStringList{QStringLiteral("主机: 127.0.0.1"), QStringLiteral("端口: ") + QString::number(port),
                                                QStringLiteral("密钥: 无法读取")}));

    MCPConfigDialog *d = openDialog(page);
    ASSERT_TRUE(d) << "the dialog did not open";
    EXPECT_EQ(d->keyField()->text(), QString());
    EXPECT_EQ(d->keyField()->edit()->placeholderText(), QStringLiteral("无法读取已保存的密钥，留空则沿用"));
    // A new key the store cannot take: said in the dialog, nothing stored, the page as it
    // was, no restart.
    d->portField()->setText(QString::number(port + 1));
    d->keyField()->setText(QStringLiteral("n3w"));
    // A save that succeeds closes the dialog and may delete it. The guarded pointer then turns
    // null, so the wait ends either way and the next assertion tells which it was.
    QPointer<MCPConfigDialog> open(d);
    window->click(d->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return !open || open->dialogController()->saveSuccess == false; }));
    ASSERT_TRUE(open) << "the dialog stays open";
    window->settle();
    EXPECT_EQ(d->saveMessageText(), QStringLiteral("配置保存失败: 系统密钥库不可用：保存密钥失败（系统密钥库没有响应）"));
    window->click(d->cancelButton());
    ASSERT_TRUE(test::waitUntil([&] { return !MCPConfigDialog::current() && !mcp()->isLoading; }));
    window->settle();
    EXPECT_EQ(page->summary()->text(), QStringLiteral("HTTP: 127.0.0.1:") + QString::number(port));
    EXPECT_TRUE(listener.restarts.isEmpty());
    EXPECT_FALSE(mcp()->isRunning);
    // Read from the configuration store itself, past the page and the service: the port there is
    // still the old one, so address and key are saved together or not at all.
    const std::optional<QString> text = configService().readConfig<QString>(AIConfigServiceImpl::kMcpConfigKey);
    ASSERT_TRUE(text);
    ASSERT_TRUE(MCPConfig::fromJsonString(*text));
    EXPECT_EQ(MCPConfig::fromJsonString(*text)->port, port);

    // Left empty: saved with the store's key kept (no removal asked), and the endpoint is not
    // opened without it; nor by "启动服务".
    d = openDialog(page);
    ASSERT_TRUE(d) << "the dialog did not open";
    test::LogCapture log;
    // The dialog was opened anew and its key field left empty. The configuration is accepted, but
    // applying it needs the key, so the page logs why and does not open the endpoint.
    window->click(d->saveButton());
    ASSERT_TRUE(test::waitUntil([&] {
        return log.contains(QStringLiteral("保存MCP配置失败: ") + AIConfigServiceImpl::kMcpKeyProblem) && !mcp()->isLoading;
    })) << log.text().toStdString();
    // The empty field was not taken as a wish to delete the key, which is what it means when the
    // key can be read.
    EXPECT_EQ(away->removes, 0);
    window->settle();
    EXPECT_TRUE(page->keyNotice() && page->keyNotice()->isVisible());
    window->click(page->actionButton());
    ASSERT_TRUE(test::waitUntil([&] {
        return log.contains(QStringLiteral("启动MCP服务器失败: ") + AIConfigServiceImpl::kMcpKeyProblem) && !mcp()->isLoading;
    })) << log.text().toStdString();
    EXPECT_TRUE(listener.restarts.isEmpty());
    EXPECT_FALSE(McpTestListener::reachable(port));
    EXPECT_FALSE(mcp()->isRunning);
    // With the first store back, the service reads the key as it was before the failed and the
    // empty save.
    SecretStore::setInstance(memory);
    const std::optional<MCPConfig> again = test::run(AIConfigServiceImpl::instance(spaceId).getMcpConfig());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->key, QStringLiteral("k3pt"));
}

// The page loaded while the key store could not give the key, and the keyring is unlocked while
// it shows: "启动服务" and a save that keeps the stored key open the endpoint with that key, where
// both were refused until the page was opened again.
TEST_F(MCPSettingsTest, OnceTheKeyStoreIsBackTheKeptKeyOpensTheEndpointWithoutReopeningThePage) {
    McpTestListener listener;
    listener.install();
    const int port = mcpFreePort();
    MCPConfig stored;
    stored.host = QStringLiteral("127.0.0.1");
    stored.port = port;
    stored.key = QStringLiteral("k3pt");
    auto memory = std::make_shared<MemorySecretStore>();
    SecretStore::setInstance(memory);
    test::run(AIConfigServiceImpl::instance(spaceId).saveMcpConfig(stored));
    SecretStore::setInstance(std::make_shared<test::KeyStoreAway>());
    MCPConfigView *page = openMcpTab();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->keyNotice() && page->keyNotice()->isVisible());
    // The store returns while the page still shows the notice. Nothing reloads the page here, so
    // the click below has to read the key anew.
    SecretStore::setInstance(memory);

    test::LogCapture log;
    window->click(page->actionButton());
    // The wait ends on success or on the logged failure, so a refusal shows up at once with its
    // log text instead of as a timeout.
    ASSERT_TRUE(test::waitUntil([&] { return (listener.restarts.size() == 1 || log.contains(QStringLiteral("启动MCP服务器失败"))) && !mcp()->isLoading; }))
        << log.text().toStdString();
    ASSERT_EQ(listener.restarts.size(), 1) << log.text().toStdString();
    EXPECT_EQ(listener.restarts.last().key, QStringLiteral("k3pt"));
    EXPECT_TRUE(mcp()->isRunning);
    window->settle();
    EXPECT_FALSE(page->keyNotice() && page->keyNotice()->isVisible());
    // The second half starts from a stopped server, so the running state checked at its end comes
    // from the save.
    test::run(mcp()->stopMcpServer());

    // The same with a save that leaves the key empty: on the new port, with the kept key.
    SecretStore::setInstance(std::make_shared<test::KeyStoreAway>());
    // Loading again while the store cannot answer brings the page back to the unread key, the same
    // starting point as in the first half.
    test::run(mcp()->_loadMcpConfig());
    window->settle();
    ASSERT_TRUE(page->keyNotice() && page->keyNotice()->isVisible());
    MCPConfigDialog *d = openDialog(page);
    ASSERT_TRUE(d) << "the dialog did not open";
    ASSERT_EQ(d->keyField()->text(), QString());
    // The dialog was opened while the key could not be read, and the store is back only now. Its
    // empty field therefore still stands for the stored key at the moment of saving.
    SecretStore::setInstance(memory);
    const int next = mcpFreePort();
    d->portField()->setText(QString::number(next));
    window->click(d->saveButton());
    ASSERT_TRUE(test::waitUntil([&] {
        return (listener.restarts.size() == 2 || log.contains(QStringLiteral("保存MCP配置失败"))) && !MCPConfigDialog::current() && !mcp()->isLoading;
    })) << log.text().toStdString();
    ASSERT_EQ(listener.restarts.size(), 2) << log.text().toStdString();
    EXPECT_EQ(listener.restarts.last().key, QStringLiteral("k3pt"));
    EXPECT_EQ(listener.restarts.last().port, next);
    EXPECT_TRUE(McpTestListener::reachable(next));
    EXPECT_TRUE(mcp()->isRunning);
    window->settle();
    EXPECT_FALSE(page->keyNotice() && page->keyNotice()->isVisible());
    // Saving with the field empty wrote nothing over the stored key.
    EXPECT_EQ(test::run(memory->read(AIConfigServiceImpl::kMcpSecretKey)), QStringLiteral("k3pt"));
}

// The key store could not give the key: a save that keeps it (the key left empty) for another
// machine's address is no save without a key, where it was refused as one.
TEST_F(MCPSettingsTest, AKeptUnreadKeyCountsAsSetForAnotherMachinesAddress) {
    McpTestListener listener;
    listener.install();
    MCPConfig stored;
    stored.host = QStringLiteral("127.0.0.1");
    stored.port = mcpFreePort();
    stored.key = QStringLiteral("k3pt");
    auto memory = std::make_shared<MemorySecretStore>();
    SecretStore::setInstance(memory);
    test::run(AIConfigServiceImpl::instance(spaceId).saveMcpConfig(stored));
    // The key is stored by now but cannot be read, so the dialog shows an empty field while a key
    // does exist.
    SecretStore::setInstance(std::make_shared<test::KeyStoreAway>());
    MCPConfigView *page = openMcpTab();
    ASSERT_TRUE(page);
    MCPConfigDialog *d = openDialog(page);
    ASSERT_TRUE(d) << "the dialog did not open";
    // The dialog closes after a good save and its controller may go with it. Null therefore counts
    // as finished in the wait, and the message is checked only while there is still a controller
    // to ask.
    QPointer<MCPConfigDialogController> c(d->dialogController());
    d->hostField()->setText(QStringLiteral("192.0.2.7"));
    window->click(d->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return !c || (c->saveSuccess.has_value() && !c->isSaving); }));
    if (c) {
        EXPECT_EQ(c->saveMessage.value_or(QString()), QStringLiteral("配置保存成功"));
    }
    ASSERT_TRUE(test::waitUntil([&] { return !MCPConfigDialog::current() && !mcp()->isLoading; }));
    // The message may be gone with the dialog, so the proof of the save is the host in the
    // configuration store.
    const std::optional<QString> text = configService().readConfig<QString>(AIConfigServiceImpl::kMcpConfigKey);
    ASSERT_TRUE(text && MCPConfig::fromJsonString(*text));
    EXPECT_EQ(MCPConfig::fromJsonString(*text)->host, QStringLiteral("192.0.2.7"));
    // Not opened without the key it cannot read.
    EXPECT_TRUE(listener.restarts.isEmpty());
    // The key survives in the store it was written to, although it was never read during the save.
    EXPECT_EQ(test::run(memory->read(AIConfigServiceImpl::kMcpSecretKey)), QStringLiteral("k3pt"));
}

// The dialog says "配置保存成功" once the configuration is stored, and the store's failure when
// it refuses it, the dialog staying open; it said success before the page's save had run.
TEST_F(MCPSettingsTest, TheDialogSaysItSavedOnlyOnceTheConfigurationIsStored) {
    McpTestListener listener;
    listener.install();
    const int port = mcpFreePort();
    MCPConfigView *page = openMcpTab();
    // The store is taken away only after the page has loaded, so the page itself has no unread key
    // and the failure comes from the save alone.
    SecretStore::setInstance(std::make_shared<test::KeyStoreAway>());
    MCPConfigDialog *d = openDialog(page);
    ASSERT_TRUE(d) << "the dialog did not open";
    QPointer<MCPConfigDialogController> c(d->dialogController());
    QStringList said;
    std::optional<QString> storedWhenSaid;
    // The listener looks at the store at the very moment success is said, which later checks could
    // not do. It is also called for other changes, so a message equal to the last one noted is
    // skipped; otherwise one save could be listed twice.
    c->addListener([&] {
        if (!c->saveMessage || (!said.isEmpty() && said.last() == *c->saveMessage))
            return;
        said << *c->saveMessage;
        // If nothing is stored at that moment, an empty text is noted. The variable is then set
        // but does not parse as a configuration, which keeps "said too early" apart from "never
        // said".
        if (c->saveSuccess == true)
            storedWhenSaid = configService().readConfig<QString>(AIConfigServiceImpl::kMcpConfigKey).value_or(QString());
    });
    d->hostField()->setText(QStringLiteral("127.0.0.1"));
    d->portField()->setText(QString::number(port));
    d->keyField()->setText(QStringLiteral("n3w"));
    window->click(d->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return !said.isEmpty() && (!c || !c->isSaving); }));
    EXPECT_EQ(said, QStringList{QStringLiteral("配置保存失败: 系统密钥库不可用：保存密钥失败（系统密钥库没有响应）")});
    ASSERT_EQ(MCPConfigDialog::current(), d) << "the dialog stays open";
    window->settle();
    EXPECT_EQ(d->saveMessageText(), said.first());
    EXPECT_TRUE(listener.restarts.isEmpty());
    // Nothing was stored before this test, so the refused save must leave the entry missing, not
    // merely unchanged.
    EXPECT_FALSE(configService().readConfig<QString>(AIConfigServiceImpl::kMcpConfigKey));

    // With the store there: stored by the time success is said, then applied.
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    // The list starts over so that it holds only what the second save says. The dialog is the same
    // one and its fields still have their values, so the save button alone repeats the attempt.
    said.clear();
    window->click(d->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return listener.restarts.size() == 1 && !mcp()->isLoading; }));
    EXPECT_EQ(said, QStringList{QStringLiteral("配置保存成功")});
    ASSERT_TRUE(storedWhenSaid);
    // The text noted when success was said has to be a whole configuration with the new port. One
    // written only afterwards would fail here, even though the store is right by now.
    ASSERT_TRUE(MCPConfig::fromJsonString(*storedWhenSaid));
    EXPECT_EQ(MCPConfig::fromJsonString(*storedWhenSaid)->port, port);
    EXPECT_FALSE(MCPConfigDialog::current());
    EXPECT_EQ(listener.restarts.last().key, QStringLiteral("n3w"));
    EXPECT_TRUE(McpTestListener::reachable(port));
    EXPECT_EQ(mcp()->config->port, port);
}
