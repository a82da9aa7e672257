/*
 * Gives the file card tests one shared setting built on ServiceTest: a temporary documents folder,
 * a download registry on a fake clock and recorded desktop calls. A test makes a message with
 * fileMessage(), often from offer() metadata, and turns it into a visible widget with card(). The
 * registry is shared by the whole process, so SetUp and TearDown both clear it. Tests that need a
 * transfer call startHub() before offer(), because offer() stamps the metadata with the id
 * startHub() creates. TearDown undoes the setting in order: widgets, downloads, device clients,
 * then the hub.
 */
#pragma once
// Chat file cards against a real LAN hub on 127.0.0.1: this space's device client and a
// second device that offers files from a folder it shares. The desktop is replaced: the save
// dialog answers what the test says, opened addresses and toasts are recorded.
#include "../../desktop_kit/kit_test_window.h"
#include "../../service/service_fixture.h"
#include "testsupport/device_work_wait.h"
#include "../../../../zorvpilot/tests/fake_agent_clock.h"

#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "features/ai/ui/chat_message_bubble/file_card_desktop.h"
#include "features/ai/ui/chat_message_bubble/file_download_registry.h"
#include "features/ai/ui/chat_message_bubble/file_message_card.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/device/device_file_methods.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace zorv::file_card_test {

using namespace std::chrono_literals;

// Creates missing parent folders first, so a test can write into the cache folder before a
// download has made it.
inline void writeBytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    f.write(bytes);
}

// A file that can't be opened gives a marker instead of empty bytes, so a missing file is not
// mistaken for an empty one.
inline QByteArray readBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline QString sha256Of(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Bytes that differ at every position of a chunk.
inline QByteArray patternBytes(qsizetype n) {
    QByteArray out(n, Qt::Uninitialized);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is (1792 + 1) & 0xff = 1. A chunk written at the wrong offset therefore shows up in a
    // comparison.
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char((i * 7 + i / 251) & 0xff);
    return out;
}

inline ChatMessage fileMessage(const QString &id, const Json &metadata, const QString &content = QString()) {
    ChatMessage m;
    m.id = id;
    m.role = ChatMessageRole::assistant;
    m.type = ChatMessageType::file;
    m.content = content;
    // A null Json leaves the message's metadata unset, while Json::object() sets it to an empty
    // object; tests use both cases.
    if (!metadata.is_null())
        m.metadata = metadata;
    return m;
}

class FileCardTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // Moves the documents folder into a temporary one, which is where cachePath() looks for
        // downloaded copies.
        SpaceUtil::setDocumentsDirForTests(documents.path());
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        FileDownloadRegistry &registry = FileDownloadRegistry::instance();
        registry.clearForTests();
        // Time limits and repaint throttling in the registry and its cards then move only when a
        // test calls clock->advance().
        registry.setClock(clock);
        savedDialog = FileCardDesktop::saveFileDialog;
        savedOpen = FileCardDesktop::openUrl;
        savedToast = FileCardDesktop::toast;
        // These lambdas capture the fixture, so they must be replaced by the saved functions
        // before it is destroyed.
        FileCardDesktop::saveFileDialog = [this](QWidget *, const QString &title, const QString &suggested) {
            dialogs << title + u'|' + suggested;
            return dialogAnswer;
        };
        FileCardDesktop::openUrl = [this](const QUrl &url) {
            opened << url;
            return openAnswer;
        };
        FileCardDesktop::toast = [this](QWidget *, const QString &text) { toasts << text; };
    }
    void TearDown() override {
        // The list holds QPointers and deletes nothing; the cards are children of the window and
        // go with it on the next line.
        cards.clear();
        window.reset();
        // Objects released with deleteLater() would otherwise wait for an event loop; this deletes
        // them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FileDownloadRegistry &registry = FileDownloadRegistry::instance();
        registry.clearForTests();
        // Waits for downloads still running while the hub, the clients, the clock and a test's
        // downloader are all in place.
        test::waitUntil([&] { return !anyRunning(); });
        registry.setClock(nullptr);
        registry.setDownloader({});
        FileCardDesktop::saveFileDialog = savedDialog;
        FileCardDesktop::openUrl = savedOpen;
        FileCardDesktop::toast = savedToast;
        // The id is empty unless startHub() ran, and then there is no sharing to undo.
        if (other.size())
            pilot::DeviceFileMethods::forDevice(other).setSharedFolders(std::nullopt);
        // Clients leave before the hub stops, and their remaining work is awaited in between.
        for (const QString &id : joined)
            test::run(pilot::DeviceClient::getInstance(id).disconnect());
        EXPECT_TRUE(test::waitForDeviceWorkToSettle(joined));
        if (hub)
            test::run(hub->stop());
        SpaceUtil::setDocumentsDirForTests(QString());
        ServiceTest::TearDown();
    }
    // Sees only the ids in startedIds. offer() adds its own; a test that writes metadata by hand
    // and starts a download must add the id itself.
    bool anyRunning() const {
        for (const QString &id : startedIds)
            if (FileDownloadRegistry::instance().isRunning(id))
                return true;
        return false;
    }

    // The hub, this space's device and the device that offers the files of `offered`.
    void startHub() {
        // The hub runs on the system clock, so advancing the fake clock does not touch its
        // connections.
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        // Device clients are looked up by id, so a fresh id for each hub keeps this device apart
        // from those of earlier tests.
        other = QUuid::createUuid().toString(QUuid::WithoutBraces);
        join(spaceId, spaceDevice.path());
        join(other, otherDevice.path());
        // A connected client may not be registered yet: both must have a device id and a topic
        // before a test can rely on them.
        ASSERT_TRUE(test::waitUntil([&] {
            std::size_t named = 0;
            for (const auto &c : hub->clients())
                named += c.deviceId && c.topic ? 1 : 0;
            return named == 2;
        }));
        pilot::DeviceFileMethods::forDevice(other).setSharedFolders(pilot::SharedFolders({offered.path()}));
    }
    // Needs a started hub, because the key and the port are read from it. The key is stored under
    // the client's own name before the client is initialized and connected.
    pilot::DeviceClient &join(const QString &id, const QString &storage) {
        test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(id);
        test::run(client.initialize(pilot::DeviceClientConfig{storage, QStringLiteral("127.0.0.1"), int(hub->hostPort()),
                                                              QStringLiteral("家")}));
        test::run(client.connect());
        joined << id;
        return client;
    }

    // The metadata of a file the other device offers.
    Json offer(const QString &fileId, const QString &fileName, const QByteArray &bytes, bool withDigest = true) {
        // Only the last part of the name is used on disk: "docs/a.txt" is written as "a.txt" in
        // the offered folder, while the metadata keeps "docs/a.txt". Two offers with the same last
        // part share one source file.
        const QString source = offered.filePath(QFileInfo(fileName).fileName());
        writeBytes(source, bytes);
        Json meta = Json::object();
        meta["fileId"] = fileId;
        meta["fileName"] = fileName;
        meta["fileSize"] = std::int64_t(bytes.size());
        meta["filePath"] = source;
        meta["fromDeviceId"] = other;
        if (withDigest)
            meta["sha256"] = sha256Of(bytes);
        startedIds << fileId;
        return meta;
    }

    // The window is made with the first card, so tests without cards open none. It owns the card;
    // the returned pointer is valid until TearDown or until the test deletes the card, which also
    // nulls the stored QPointer.
    FileMessageCard *card(const ChatMessage &message, bool isLocal = false) {
        if (!window)
            window = std::make_unique<kit_test::KitWindow>(QSize(420, 700));
        auto *c = new FileMessageCard(message, isLocal, &window->window);
        c->setFixedWidth(320);
        c->show();
        cards.emplace_back(c);
        return c;
    }
    // Stored names are the file id, an underscore and the last part of the file name, such as
    // "f-1_a.txt".
    QString cachePath(const QString &name) const {
        return QDir(documents.path()).filePath(QStringLiteral("file_cache/") + name);
    }
    bool waitState(FileMessageCard *c, FileDownloadState state, std::chrono::milliseconds timeout = 20s) {
        return test::waitUntil([&] { return c->state() == state; }, timeout);
    }

    // Each test starts from the same moment, and the registry shares this clock object.
    std::shared_ptr<pilot::fakes::FakeAgentClock> clock =
        std::make_shared<pilot::fakes::FakeAgentClock>(Moment::fromMicrosecondsSinceEpoch(1'700'000'000'000'000));
    // Declared before the hub, so the folders are removed only after the hub object is destroyed.
    QTemporaryDir documents, hubFiles, spaceDevice, otherDevice, offered, saved;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    QString other;
    QStringList joined, startedIds;
    std::unique_ptr<kit_test::KitWindow> window;
    std::vector<QPointer<FileMessageCard>> cards;
    QStringList dialogs, toasts;
    QString dialogAnswer;
    QList<QUrl> opened;
    bool openAnswer = true;
    decltype(FileCardDesktop::saveFileDialog) savedDialog;
    decltype(FileCardDesktop::openUrl) savedOpen;
    decltype(FileCardDesktop::toast) savedToast;
};

} // namespace zorv::file_card_test
