// The folder picker: texts of sizes and dates, the local source on a real temp tree, the
// agent-proxy source over a real socket on 127.0.0.1, the controller and the dialog.
#include "../desktop_kit/kit_test_window.h"
#include "kit/desktop/desktop_button.h"
#include "parts/file_picker/agent_file_proxy.h"
#include "parts/file_picker/agent_proxy_file_system_adapter.h"
#include "parts/file_picker/file_icon_helper.h"
#include "parts/file_picker/file_list_view.h"
#include "parts/file_picker/file_picker_controller.h"
#include "parts/file_picker/file_picker_dialog.h"
#include "parts/file_picker/file_system_adapter.h"
#include "kit/table/scheme_colors.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/service/message_store_service.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QElapsedTimer>
#include <QSet>
#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorv;
using namespace zorv::file_picker;
using namespace zorv::kit_test;
using namespace std::chrono_literals;

namespace {

// The size comes from resize, so no content is written. The file closes when f goes out of scope,
// which means a listing taken after the call already sees the final size.
void pickerWrite(const QString &path, qint64 size = 1) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.resize(size);
}

// A device that answers the three agent calls as JSON lines on a loopback socket, listing
// a folder of this machine; drives that "exist" and per-call delays are set by the test.
class PickerDeviceServer : public QObject {
public:
    QTcpServer server;
    QStringList drives;                       // e.g. "C:\\"
    // Tests change this while the server runs. It is read once per request, when the answer is
    // scheduled, so answers that are already waiting keep their old delay.
    std::chrono::milliseconds delay{0};       // before each answer
    bool reverseDriveAnswers = false;         // answers of later letters first
    bool failListing = false;                 // the device closes the socket instead of answering
    // Requests read but not yet answered, and the highest such count so far. The peak shows
    // whether a caller sent its questions together: 26 means that all 26 were waiting at the same
    // moment.
    int maxInFlight = 0, inFlight = 0;
    PickerDeviceServer() {
        // Port 0 lets the system choose a free port, which the tests read back with serverPort(),
        // so runs side by side do not collide.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { answer(s); });
        });
    }
    // Handles every complete line the socket holds, since one readyRead can bring several
    // requests. A half-received line stays in the socket's buffer until the rest arrives and
    // readyRead fires again.
    void answer(QTcpSocket *s) {
        while (s->canReadLine()) {
            const Json request = Json::parse(s->readLine().trimmed().toStdString());
            const std::string method = request["method"];
            const QString path = request["params"]["path"].get<QString>();
            // Closing without a reply makes the client's socket leave the connected state, which
            // PickerSocketProxy::call turns into an exception. A missing folder is different: it
            // still gets a normal reply with an error text in it.
            if (method == "agentListDirectory" && failListing) {
                s->close();
                return;
            }
            Json result;
            int order = 0;
            if (method == "agentListDirectory")
                result = LocalAgentFileProxy::listNow(path).toJson();
            else if (method == "agentCreateDirectory")
                result = LocalAgentFileProxy::createNow(path).toJson();
            else {
                // Both other methods are handled above, so this branch answers the path check. It
                // compares whole strings, so a drive has to be asked for exactly as the test lists
                // it, backslash included.
                PathExistsResult r;
                r.exists = r.isDirectory = drives.contains(path);
                result = r.toJson();
                // 'Z' gives 0 and 'A' gives 25. At 3 ms a step the answer for C: (23) leaves 69 ms
                // after the one for Z:, so answers arrive in the opposite order to the letters.
                if (reverseDriveAnswers)
                    order = 'Z' - path.at(0).unicode();
            }
            Json reply = Json::object();
            reply["id"] = request["id"];
            reply["result"] = result;
            const QByteArray bytes = QByteArray::fromStdString(reply.dump()) + '\n';
            // Counted up here and down when the timer fires. Both happen on the event loop of the
            // same thread, so plain integers are enough.
            maxInFlight = std::max(maxInFlight, ++inFlight);
            // The client may be gone by the time the delay ends. The guarded pointer then reads as
            // null and the write is skipped, while inFlight still goes down.
            QPointer<QTcpSocket> sock(s);
            QTimer::singleShot(delay + std::chrono::milliseconds(order * 3), this, [this, sock, bytes] {
                --inFlight;
                if (sock)
                    sock->write(bytes);
            });
        }
    }
};

// The remote proxy's client side: one socket, requests matched to answers by id; a closed
// socket or a silent device fails the call.
class PickerSocketProxy : public AgentFileProxy {
public:
    explicit PickerSocketProxy(quint16 port) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        // Client and server share one thread, yet this blocking wait can succeed: the system
        // completes the connection from the listening queue. The server object learns of it later,
        // once the event loop runs, and requests written before that wait in the socket.
        socket.waitForConnected(2000);
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
            // Answers are stored by id and not handed over in order of arrival, because the device
            // may answer a later question first. Each waiting call then picks out its own.
            while (socket.canReadLine()) {
                const Json reply = Json::parse(socket.readLine().trimmed().toStdString());
                answers[reply["id"].get<int>()] = reply["result"];
            }
        });
    }
    QString employeeId() const override { return QStringLiteral("emp-7"); }
    bool isLocal() const override { return false; }
    // Sends one request and polls for its answer. The coroutine runs up to its first co_await as
    // soon as it is called, so several calls started in a row put all their requests on the socket
    // before one of them is awaited. The method pointer has to outlive the call; the callers here
    // pass string literals.
    QCoro::Task<Json> call(const char *method, QString path) {
        const int id = ++nextId;
        Json request = Json::object();
        request["id"] = id;
        request["method"] = method;
        request["params"] = Json{{"employeeId", "emp-7"}, {"path", path.toStdString()}};
        socket.write(QByteArray::fromStdString(request.dump()) + '\n');
        // The loop tests for the answer before it looks at the socket, so an answer that came in
        // just before a disconnect still counts. waited adds up the nominal 5 ms sleeps, not real
        // time: after 601 of them it is 3005 and the call fails.
        for (int waited = 0; !answers.contains(id); waited += 5) {
            if (socket.state() != QAbstractSocket::ConnectedState || waited > 3000)
                throw std::runtime_error("设备无响应");
            co_await QCoro::sleepFor(5ms);
        }
        // Taking the answer out of the map leaves only unclaimed ones there.
        Json result = answers.take(id);
        co_return result;
    }
    QCoro::Task<DirectoryListingResult> listDirectory(QString path) override {
        Json j = co_await call("agentListDirectory", path);
        co_return DirectoryListingResult::fromJson(j);
    }
    QCoro::Task<FileOpResult> createDirectory(QString path) override {
        Json j = co_await call("agentCreateDirectory", path);
        co_return FileOpResult::fromJson(j);
    }
    QCoro::Task<PathExistsResult> checkPathExists(QString path) override {
        Json j = co_await call("agentCheckPathExists", path);
        co_return PathExistsResult::fromJson(j);
    }
    QTcpSocket socket;
    QMap<int, Json> answers;
    int nextId = 0;
};

// Every call fails.
class PickerFailingProxy : public AgentFileProxy {
public:
    QString employeeId() const override { return QStringLiteral("emp-x"); }
    bool isLocal() const override { return false; }
    // The co_return that is never reached makes this function a coroutine. The exception is
    // therefore kept in the task and appears when the task is awaited, as with a real call,
    // instead of being thrown at the place of the call.
    QCoro::Task<DirectoryListingResult> listDirectory(QString) override { throw std::runtime_error("设备不可达"); co_return {}; }
    QCoro::Task<FileOpResult> createDirectory(QString) override { throw std::runtime_error("设备不可达"); co_return {}; }
    QCoro::Task<PathExistsResult> checkPathExists(QString) override { throw std::runtime_error("设备不可达"); co_return {}; }
};

// A source whose listings finish when the test says so.
class PickerManualSource : public FileSystemAdapter {
public:
    // A path with the value false holds its listing back until the test sets it to true. A path
    // that is not in the map is listed at once.
    QMap<QString, bool> open;
    // Looked at after the wait on open, so a path can be held back first and fail afterwards.
    QSet<QString> failing;
    QStringList created;
    bool createResult = true;
    QString id() const override { return QStringLiteral("manual"); }
    QString name() const override { return QStringLiteral("手动"); }
    // Polls every 2 ms while the path is held back, then fails or returns a single folder named
    // "sub". "/c" gives "/c/sub", so the items alone tell which folder a listing belongs to.
    QCoro::Task<QList<FileItem>> listDirectory(QString path) override {
        while (open.contains(path) && !open[path])
            co_await QCoro::sleepFor(2ms);
        if (failing.contains(path))
            throw FileSystemFailure(QStringLiteral("目录不存在"), path);
        FileItem f{QStringLiteral("sub"), path + QStringLiteral("/sub"), true};
        co_return QList<FileItem>{f};
    }
    QCoro::Task<bool> createDirectory(QString path) override {
        // Records the path before answering, even when createResult is false. An empty list
        // therefore proves that a request never got as far as the source.
        created << path;
        co_return createResult;
    }
    QString getParentPath(const QString &p) const override { return fileParentPath(p, u'/'); }
    QStringList getBreadcrumbs(const QString &p) const override { return fileBreadcrumbs(p, u'/'); }
    QCoro::Task<QList<FileItem>> getRootPaths() override {
        co_return QList<FileItem>{{QStringLiteral("/"), QStringLiteral("/"), true}};
    }
    bool isSupported() const override { return true; }
};

} // namespace

TEST(FileItem, SizeTexts) {
    const QList<QPair<qint64, QString>> cases = {
        {0, "0 B"}, {512, "512 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"}, {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"}, {1073741824, "1.0 GB"}, {5LL * 1024 * 1073741824, "5120.0 GB"}};
    for (const auto &[n, text] : cases)
        EXPECT_EQ(FileItem::sizeText(n), text) << n;
    // A folder shows no size even when it carries one, here 4096.
    FileItem folder{QStringLiteral("d"), QStringLiteral("/d"), true, 4096};
    EXPECT_EQ(folder.displaySize(), QString());
    EXPECT_EQ(FileItem{}.displayModified(), QString());
}

TEST(FileItem, DateTextsInTheTimesZone) {
    const QDateTime now(QDate(2024, 3, 10), QTime(12, 0));
    // Takes whole hours back from the fixed now, so the results do not depend on when the test
    // runs.
    const auto text = [&](qint64 hoursAgo) { return FileItem::timeText(now.addSecs(-hoursAgo * 3600), now); };
    // Age is counted in full 24-hour steps, not in calendar dates: 23 hours ago is still a clock
    // time although it fell on the day before, 25 hours is one day, and 6 × 24 + 23 = 167 hours is
    // still six. At 168 hours the date takes over.
    EXPECT_EQ(text(23), now.addSecs(-23 * 3600).toString(QStringLiteral("HH:mm")));
    EXPECT_EQ(text(25), QStringLiteral("1天前"));
    EXPECT_EQ(text(6 * 24 + 23), QStringLiteral("6天前"));
    EXPECT_EQ(text(7 * 24), now.addDays(-7).toString(QStringLiteral("MM-dd")));
    // 31 December at noon, seen on 2 and on 8 January at noon.
    const QDateTime dec31(QDate(2023, 12, 31), QTime(12, 0));
    // The day count comes before the check of the year: two days back reads "2天前" although the
    // year has changed. After eight days the date is shown, with its year because that differs
    // from the reference time's.
    EXPECT_EQ(FileItem::timeText(dec31, QDateTime(QDate(2024, 1, 2), QTime(12, 0))), QStringLiteral("2天前"));
    EXPECT_EQ(FileItem::timeText(dec31, QDateTime(QDate(2024, 1, 8), QTime(12, 0))), QStringLiteral("2023-12-31"));
    // A UTC time shows its UTC clock, whatever the local zone.
    const QDateTime utc(QDate(2024, 3, 10), QTime(1, 5), Qt::UTC);
    EXPECT_EQ(FileItem::timeText(utc, utc.addSecs(3600)), QStringLiteral("01:05"));
    // A time ahead shows its date, never a negative day count.
    EXPECT_EQ(FileItem::timeText(now.addDays(3), now), now.addDays(3).toString(QStringLiteral("MM-dd")));
    // A date in another year keeps its year when it lies ahead, too.
    EXPECT_EQ(FileItem::timeText(QDateTime(QDate(2025, 2, 1), QTime(8, 0)), now), QStringLiteral("2025-02-01"));
}

TEST(FileItem, ExtensionsSortOrderAndIcons) {
    // Builds a file, not a folder, with an empty path: the extension comes from the name alone.
    const auto ext = [](const char *name) { return FileItem{QString::fromUtf8(name), {}, false}.extension(); };
    EXPECT_EQ(ext("report.PDF"), QStringLiteral("pdf"));
    EXPECT_EQ(ext("archive.tar.gz"), QStringLiteral("gz"));
    // A leading dot marks a hidden name and starts no extension, so the result is nullopt. "end."
    // is another case: it has an extension, and that extension is the empty string.
    EXPECT_EQ(ext(".bashrc"), std::nullopt);
    EXPECT_EQ(ext("Makefile"), std::nullopt);
    EXPECT_EQ(ext("end."), QString());
    // A folder has no extension, whatever its name looks like. The extra parentheses keep the
    // macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ((FileItem{QStringLiteral("a.txt"), {}, true}.extension()), std::nullopt);
    // Mixed on purpose: folders have to come before files even where the name alone would put them
    // later, as with "zed" and ".hidden".
    QList<FileItem> items = {{"banana", "", false}, {"Cherry", "", true}, {".hidden", "", false}, {"Apple", "", false}, {"zed", "", true}};
    sortFileItems(items);
    QStringList names;
    for (const auto &i : items)
        names << i.name;
    EXPECT_EQ(names, QStringList({"Cherry", "zed", ".hidden", "Apple", "banana"}));
    const ColorScheme s = schemeOf(nullptr);
    // Icons are found without regard to case, so "JPG" and "jpg" are the same type. An unknown
    // extension and a missing one both fall back to the plain file icon.
    EXPECT_EQ(FileIconHelper::getIcon(QStringLiteral("JPG")), QStringLiteral("image"));
    EXPECT_EQ(FileIconHelper::getIconColor(s, QStringLiteral("jpg")), QColor::fromRgba(0xFF4CAF50));
    EXPECT_EQ(FileIconHelper::getIconColor(s, QStringLiteral("txt")), s.primary.toQColor());
    EXPECT_EQ(FileIconHelper::getIcon(std::nullopt), QStringLiteral("file"));
    // No extension means no colour at all, not a default one, so the caller has to handle the
    // empty value.
    EXPECT_EQ(FileIconHelper::getIconColor(s, std::nullopt), std::nullopt);
    EXPECT_EQ(FileIconHelper::getIcon(QStringLiteral("xyz")), QStringLiteral("file"));
}

TEST(LocalFileSystemAdapter, ListsARealTreeLinksAsFilesAndSkipsUnreadableEntries) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("目录"));
    QDir().mkpath(dir.filePath(".git"));
    pickerWrite(dir.filePath("b.txt"), 1536);
    pickerWrite(dir.filePath("A 😀.md"), 10);
    // A link to a real folder and a link to nothing: the first is listed as a file, without the
    // "/" the test adds to folders, and the second is left out. Listing links as files keeps the
    // picker from walking through them.
    ASSERT_EQ(::symlink(dir.filePath("目录").toLocal8Bit().constData(), dir.filePath("link").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("/nowhere/at/all", dir.filePath("dangling").toLocal8Bit().constData()), 0);
    LocalFileSystemAdapter local;
    const QList<FileItem> items = test::run(local.listDirectory(dir.path()));
    QStringList names;
    for (const auto &i : items)
        names << i.name + (i.isDirectory ? "/" : "");
    EXPECT_EQ(names, QStringList({".git/", "目录/", "A 😀.md", "b.txt", "link"}));
    // Index 3 is b.txt: two folders and "A 😀.md" come before it.
    EXPECT_EQ(items[3].size, 1536);
    EXPECT_EQ(items[3].path, dir.filePath("b.txt"));
    EXPECT_TRUE(items[3].modified.has_value());
    // Written as try and catch, not EXPECT_THROW, because the message and the path inside the
    // failure are checked as well.
    try {
        test::run(local.listDirectory(dir.filePath("gone")));
        FAIL() << "no failure";
    } catch (const FileSystemFailure &f) {
        EXPECT_EQ(f.message(), QStringLiteral("目录不存在"));
        EXPECT_EQ(f.path(), dir.filePath("gone"));
    }
    // Creates the missing parents x and y along the way. Repeating the call succeeds too, since
    // the folder is there afterwards; below b.txt it fails, because a file cannot hold a folder.
    EXPECT_TRUE(test::run(local.createDirectory(dir.filePath("x/y/新建"))));
    EXPECT_TRUE(test::run(local.createDirectory(dir.filePath("x/y/新建")))); // already there
    EXPECT_FALSE(test::run(local.createDirectory(dir.filePath("b.txt/sub"))));
    const QList<FileItem> roots = test::run(local.getRootPaths());
    ASSERT_EQ(roots.size(), 1);
    EXPECT_EQ(roots[0].path, QStringLiteral("/"));
}

// Names are bytes: "bad\xff" was listed but could not be opened, and "a\xfe" and "a\xff" had one path.
TEST(LocalFileSystemAdapter, NamesThatAreNotUtf8KeepTheirBytesInPathsAndShowAReplacementMark) {
    QTemporaryDir dir;
    // Raw bytes from here on: a QString made with fromUtf8 would replace \xff, so these folders
    // have to be created through the system calls.
    const QByteArray base = QFile::encodeName(dir.path()) + '/';
    ASSERT_EQ(::mkdir((base + "bad\xff").constData(), 0755), 0);
    // pickerWrite takes a QString, so the file is written under an ordinary name first and then
    // moved into the folder by its bytes.
    pickerWrite(QString::fromUtf8(base + "inside.txt"));
    ASSERT_EQ(::rename((base + "inside.txt").constData(), (base + "bad\xff/inside.txt").constData()), 0);
    for (const char *name : {"a\xfe", "a\xff"})
        ASSERT_EQ(::mkdir((base + name).constData(), 0755), 0);
    auto source = std::make_shared<LocalFileSystemAdapter>();
    FilePickerController c({source}, {QStringLiteral("t")});
    QCoro::Task<> init = c.initialize();
    test::run(std::move(init));
    test::run(c.navigateTo(dir.path()));
    ASSERT_FALSE(c.error().has_value());
    const QList<FileItem> items = c.items();
    ASSERT_EQ(items.size(), 3);
    // Both folders look the same on screen. Their paths have to differ all the same, or choosing,
    // opening and selecting could not tell them apart.
    EXPECT_EQ(items[0].name, QStringLiteral("a\uFFFD"));
    EXPECT_EQ(items[1].name, QStringLiteral("a\uFFFD"));
    EXPECT_EQ(items[2].name, QStringLiteral("bad\uFFFD"));
    EXPECT_NE(items[0].path, items[1].path);
    // Turned back into bytes and compared as a set, because the order of two entries with the same
    // visible name is not what is tested here.
    const QSet<QByteArray> folders{nativeNameFromText(items[0].path), nativeNameFromText(items[1].path)};
    EXPECT_EQ(folders, QSet<QByteArray>({base + "a\xfe", base + "a\xff"}));
    // Choosing one and then the other moves the selection; it does not take back the first.
    c.toggleSelection(items[0]);
    c.toggleSelection(items[1]);
    EXPECT_EQ(c.selectedPaths(), QStringList({items[1].path}));
    // The folder opens, and a new folder inside it lands in it.
    test::run(c.navigateTo(items[2].path));
    ASSERT_FALSE(c.error().has_value()) << c.error()->toStdString();
    ASSERT_EQ(c.items().size(), 1);
    EXPECT_EQ(c.items()[0].name, QStringLiteral("inside.txt"));
    EXPECT_EQ(FilePickerDialog::crumbDisplayName(c.currentPath()), QStringLiteral("bad\uFFFD"));
    EXPECT_TRUE(test::run(c.createNewDirectory(QStringLiteral("新建"))));
    // Asks the system with the raw bytes, so the check does not rely on the same name conversion
    // that it is testing.
    struct stat made {};
    EXPECT_EQ(::stat((base + "bad\xff/" + QStringLiteral("新建").toUtf8()).constData(), &made), 0);
    EXPECT_TRUE(S_ISDIR(made.st_mode));
}

TEST(FileSystemAdapter, NativeNameTextRoundTripsEveryByteString) {
    struct Case {
        QByteArray bytes;
        const char16_t *shown;
    };
    // Each byte that is not part of valid UTF-8 gets a replacement mark of its own, so a cut-off
    // three-byte character with two bytes left shows two marks. Valid characters around it stay as
    // they are, as in the last row.
    const Case cases[] = {
        {"plain", u"plain"},
        {"\xe7\x9b\xae\xe5\xbd\x95", u"目录"},
        {"\xf0\x9f\x92\xa0x", u"\U0001F4A0x"}, // a pair whose low half lies among the kept bytes' code points
        {"a\xff", u"a\uFFFD"},
        {"\xc0\xaf", u"\uFFFD\uFFFD"},         // overlong "/"
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
        {"\xe4\xb8", u"\uFFFD\uFFFD"},         // cut short
        {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"\xe4\xb8\xad\x80\xe6\x96\x87", u"中\uFFFD文"},
    };
    for (const Case &c : cases) {
        const QString text = textFromNativeName(c.bytes);
        // Two separate rules: converting back has to give exactly the original bytes, while the
        // shown text may lose information. Paths therefore have to carry the first text, and only
        // labels the second.
        EXPECT_EQ(nativeNameFromText(text), c.bytes) << c.bytes.toHex().toStdString();
        EXPECT_EQ(displayNameText(text), QString::fromUtf16(c.shown)) << c.bytes.toHex().toStdString();
    }
    EXPECT_NE(textFromNativeName("a\xfe"), textFromNativeName("a\xff"));
}

TEST(FileSystemAdapter, ParentsAndCrumbs) {
    struct Case { const char *path; char sep; const char *parent; };
    // A root is its own parent ("/" and "C:\"), as is a single relative name, so going up comes to
    // rest and never ends in an empty path. "C:\Work" goes to "C:\" with its backslash kept,
    // because "C:" alone is not the root of the drive.
    for (const Case &c : {Case{"/Users/ann/Documents", '/', "/Users/ann"}, Case{"/home", '/', "/"}, Case{"/", '/', "/"},
                          Case{"relative/dir", '/', "relative"}, Case{"relative", '/', "relative"},
                          Case{"C:\\", '\\', "C:\\"}, Case{"C:\\Work", '\\', "C:\\"}, Case{"C:\\Work\\docs", '\\', "C:\\Work"},
                          Case{"\\\\server\\share", '\\', "\\\\server"}})
        EXPECT_EQ(fileParentPath(QString::fromUtf8(c.path), QChar(c.sep)), QString::fromUtf8(c.parent)) << c.path;
    // The Unix root gets no crumb of its own, whereas a drive does. That is why "/" alone gives an
    // empty list.
    EXPECT_EQ(fileBreadcrumbs("/Users/ann/Documents", u'/'), QStringList({"/Users", "/Users/ann", "/Users/ann/Documents"}));
    EXPECT_EQ(fileBreadcrumbs("C:\\Work\\docs", u'\\'), QStringList({"C:\\", "C:\\Work", "C:\\Work\\docs"}));
    EXPECT_TRUE(fileBreadcrumbs("/", u'/').isEmpty());
    EXPECT_EQ(FilePickerDialog::crumbDisplayName("/Users/ann/"), QStringLiteral("ann"));
    EXPECT_EQ(FilePickerDialog::crumbDisplayName("C:\\"), QStringLiteral("C:"));
    EXPECT_EQ(FilePickerDialog::crumbDisplayName("C:\\Work"), QStringLiteral("Work"));
    LocalFileSystemAdapter local;
    // A proxy whose calls all fail is enough here: parent, name, id and support are worked out
    // without asking the device.
    auto remote = AgentProxyFileSystemAdapter(std::make_shared<PickerFailingProxy>(), QStringLiteral("小助手"), false);
    EXPECT_EQ(local.getParentPath("/home"), QStringLiteral("/"));
    EXPECT_EQ(remote.getParentPath("/home"), QStringLiteral("/"));
    // The adapter was built with false as its last argument, yet this path is split at
    // backslashes: the separator follows the path itself.
    EXPECT_EQ(remote.getParentPath("C:\\Work\\docs"), QStringLiteral("C:\\Work"));
    EXPECT_EQ(remote.name(), QStringLiteral("小助手 文件"));
    EXPECT_EQ(remote.id(), QStringLiteral("agent_proxy_emp-x"));
    EXPECT_TRUE(remote.isSupported());
}

TEST(AgentProxyFileSystemAdapter, OverARealSocketListsCreatesAndFindsDrivesTogether) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("docs"));
    pickerWrite(dir.filePath("z.txt"), 2048);
    // Has to exist before the proxy, whose constructor connects to its port. Being declared first,
    // it is also destroyed last.
    PickerDeviceServer device;
    auto proxy = std::make_shared<PickerSocketProxy>(device.server.serverPort());
    AgentProxyFileSystemAdapter remote(proxy, QStringLiteral("远程设备"), true);
    const QList<FileItem> items = test::run(remote.listDirectory(dir.path()));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].name, QStringLiteral("docs"));
    EXPECT_TRUE(items[1].modified.has_value());
    // The device sends its times in UTC, and they stay in UTC after decoding, so they show the
    // same clock whatever the local zone is.
    EXPECT_EQ(items[1].modified->timeSpec(), Qt::UTC);
    try {
        // The device does answer here, with an error text inside the result. The adapter has to
        // turn that into a FileSystemFailure and not into an empty folder.
        test::run(remote.listDirectory(dir.filePath("missing")));
        FAIL();
    } catch (const FileSystemFailure &f) {
        EXPECT_EQ(f.message(), QStringLiteral("目录不存在"));
    }
    EXPECT_TRUE(test::run(remote.createDirectory(dir.filePath("docs/新建"))));
    EXPECT_TRUE(QFileInfo(dir.filePath("docs/新建")).isDir());

    // 26 questions, each answered after 150 ms, later letters first: all out at once, letter order kept.
    device.drives = {"D:\\", "C:\\", "Z:\\"};
    device.delay = 150ms;
    device.reverseDriveAnswers = true;
    QElapsedTimer timer;
    timer.start();
    const QList<FileItem> drives = test::run(remote.getRootPaths());
    // Asked together, the slowest answer is due after 150 + 25 × 3 = 225 ms. One after another the
    // waits add up to at least 3900 ms, so 1500 separates the two cases with room for a slow
    // machine.
    EXPECT_LT(timer.elapsed(), 1500); // one after another would take 26 × 150 ms
    // Reaches 26 only if every question was read before the first answer went out.
    EXPECT_EQ(device.maxInFlight, 26);
    QStringList names;
    for (const auto &d : drives)
        names << d.name + u'=' + d.path;
    // The answers came as Z, D, C, so the letter order has to come from the order of the
    // questions.
    EXPECT_EQ(names, QStringList({"C:=C:\\", "D:=D:\\", "Z:=Z:\\"}));

    // A device that drops the listing: the failure propagates; a Unix root list falls back to drives.
    device.failListing = true;
    // Without the delay set back, the proxy would still work, but no wait is needed for a call
    // that gets no answer.
    device.delay = 0ms;
    EXPECT_THROW(test::run(remote.listDirectory(dir.path())), std::runtime_error);
}

TEST(AgentProxyFileSystemAdapter, FailingCallsAndDecoding) {
    AgentProxyFileSystemAdapter failing(std::make_shared<PickerFailingProxy>(), QStringLiteral("远程设备"), false);
    // Failures are handled differently per call: root lists come back empty and creating returns
    // false, but a failed listing throws. An empty list there would look like an empty folder.
    EXPECT_TRUE(test::run(failing.getRootPaths()).isEmpty());
    EXPECT_FALSE(test::run(failing.createDirectory("/x")));
    EXPECT_THROW(test::run(failing.listDirectory("/x")), std::runtime_error);
    AgentProxyFileSystemAdapter windows(std::make_shared<PickerFailingProxy>(), QStringLiteral("远程设备"), true);
    // With the drive letters, each failed check counts as a drive that is not there, so one
    // failure does not break the whole list.
    EXPECT_TRUE(test::run(windows.getRootPaths()).isEmpty());
    // The local-agent branch: lists here, and is no remote source.
    QTemporaryDir dir;
    pickerWrite(dir.filePath("a"));
    auto local = std::make_shared<LocalAgentFileProxy>(QStringLiteral("e1"));
    AgentProxyFileSystemAdapter overLocal(local, QStringLiteral("本机"), false);
    EXPECT_FALSE(overLocal.isSupported());
    EXPECT_EQ(test::run(overLocal.listDirectory(dir.path())).size(), 1);
    // A date that cannot be read leaves modified empty, while the entry and its size are kept.
    const Json j = Json::parse(R"({"items":[{"name":"n","path":"/n","isDirectory":false,"size":5,"modified":"not a date"}]})");
    const QList<FileItem> parsed = AgentProxyFileSystemAdapter::parseItems(DirectoryListingResult::fromJson(j).items);
    ASSERT_EQ(parsed.size(), 1);
    EXPECT_FALSE(parsed[0].modified.has_value());
    EXPECT_EQ(parsed[0].size, 5);
    // Missing keys decode to the careful defaults: no items, and no success.
    EXPECT_TRUE(DirectoryListingResult::fromJson(Json::object()).items.isEmpty());
    EXPECT_FALSE(FileOpResult::fromJson(Json::object()).success);
}

TEST(AgentFileProxies, TheLocalBranchAndACachedLocalProxyAnswerAlike) {
    QTemporaryDir root;
    for (const char *name : {"c", "B", "A"})
        ASSERT_TRUE(QDir(root.path()).mkdir(QString::fromLatin1(name)));
    // A file "b" next to a folder "B", so this test needs a file system that tells upper and lower
    // case apart.
    QFile file(QDir(root.path()).filePath(QStringLiteral("b")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    const QString device = QStringLiteral("picker-device");
    auto cached = pilot::CachedAgentProxy::create(pilot::AgentProxy::local(device, QStringLiteral("emp"), nullptr), device,
                                                  QStringLiteral("emp"), pilot::MessageStoreService::getInstance(device),
                                                  pilot::DatabaseManager::getInstance(device));
    CachedAgentFileProxy viaCache(cached);
    EXPECT_TRUE(viaCache.isLocal());
    EXPECT_EQ(viaCache.employeeId(), QStringLiteral("emp"));
    // The missing folder is compared as well, so both ways have to report an error with the same
    // text, not just the same entries.
    const QStringList paths = {root.path(), QDir(root.path()).filePath(QStringLiteral("missing"))};
    for (const QString &path : paths) {
        // Nothing changes in the folder between the two listings, so even the modification times
        // in the JSON have to match.
        const DirectoryListingResult local = LocalAgentFileProxy::listNow(path);
        const DirectoryListingResult cachedListing = test::run(viaCache.listDirectory(path));
        EXPECT_EQ(local.toJson(), cachedListing.toJson()) << path.toStdString();
    }
    const DirectoryListingResult listing = LocalAgentFileProxy::listNow(root.path());
    QStringList names;
    for (const DirectoryItem &item : listing.items)
        names << item.name;
    // The folders were made as c, B, A and come back sorted. The file "b" is last because folders
    // go first, although its name sorts before "c".
    EXPECT_EQ(names, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("c"), QStringLiteral("b")}));
    EXPECT_EQ(listing.items.last().size, 5);
    EXPECT_TRUE(listing.items.last().modified->endsWith(u'Z'));
    EXPECT_EQ(LocalAgentFileProxy::listNow(paths[1]).error, QStringLiteral("目录不存在"));
    EXPECT_TRUE(test::run(viaCache.checkPathExists(root.path())).isDirectory);
}

TEST(FilePickerController, HistoryCacheFailuresAndStaleListings) {
    auto source = std::make_shared<PickerManualSource>();
    FilePickerController c({source}, {QStringLiteral("t")});
    QCoro::Task<> init = c.initialize();
    test::run(std::move(init));
    // The empty path stands for the list of roots and is the first history entry.
    EXPECT_EQ(c.history(), QStringList({""}));
    test::run(c.navigateTo("/a"));
    test::run(c.navigateTo("/a/sub"));
    // Counts the listings asked of the source. Comparing it before and after a step shows whether
    // that step was served from the cache.
    const int listed = c.listingCount();
    c.goBack();
    EXPECT_EQ(c.currentPath(), QStringLiteral("/a"));
    EXPECT_EQ(c.listingCount(), listed); // from the cache
    c.goForward();
    EXPECT_EQ(c.currentPath(), QStringLiteral("/a/sub"));
    c.goBack();
    test::run(c.navigateTo("/b"));
    EXPECT_EQ(c.history(), QStringList({"", "/a", "/b"})); // forward entries dropped
    test::run(c.refresh());
    // A refresh goes to the source again and adds a second "/b" to the history. Together with the
    // first visit to "/b" that makes the two extra listings.
    EXPECT_EQ(c.history(), QStringList({"", "/a", "/b", "/b"}));
    EXPECT_EQ(c.listingCount(), listed + 2);
    // A failing folder keeps the history index and shows its error.
    source->failing.insert("/bad");
    // The failed folder becomes the current path, so the error and a retry refer to it, but it
    // gets no history entry and back still starts from the last folder that opened.
    const int index = c.historyIndex();
    test::run(c.navigateTo("/bad"));
    EXPECT_EQ(c.historyIndex(), index);
    EXPECT_EQ(c.currentPath(), QStringLiteral("/bad"));
    ASSERT_TRUE(c.error().has_value());
    EXPECT_TRUE(c.error()->startsWith(QStringLiteral("无法访问路径: 目录不存在")));
    EXPECT_TRUE(c.error()->contains("/bad"));
    // A listing of A that ends after B opened only fills the cache.
    source->open["/slow"] = false;
    // The task is kept and not awaited: it has already started and now hangs in the source, so a
    // second navigation can overtake it.
    QCoro::Task<> slow = c.navigateTo("/slow");
    EXPECT_TRUE(c.isLoading());
    test::run(c.navigateTo("/c"));
    source->open["/slow"] = true;
    // Lets the overtaken listing finish. Its result may go into the cache, but must not replace
    // the items, the path or the history of "/c".
    test::run(std::move(slow));
    EXPECT_EQ(c.currentPath(), QStringLiteral("/c"));
    EXPECT_EQ(c.items().first().path, QStringLiteral("/c/sub"));
    EXPECT_TRUE(c.isCached("/slow"));
    EXPECT_FALSE(c.history().contains("/slow"));
    EXPECT_FALSE(c.isLoading());
    // goUp from a top-level folder reaches the root folder "/".
    test::run(c.navigateTo("/c"));
    test::run(c.goUp());
    EXPECT_EQ(c.currentPath(), QStringLiteral("/"));
    // "/" is its own parent, so another goUp has nowhere to go and asks the source for nothing.
    const int before = c.listingCount();
    test::run(c.goUp());
    EXPECT_EQ(c.listingCount(), before);
}

TEST(FilePickerController, SelectionNewFoldersAndSources) {
    auto source = std::make_shared<PickerManualSource>();
    // Both sources report the id "manual". The switch further down still takes effect, so sources
    // are told apart as objects and not by their id.
    auto other = std::make_shared<PickerManualSource>();
    FilePickerController c({source, other}, {QStringLiteral("t")});
    test::run(c.initialize());
    const FileItem a{"A", "/A", true}, b{"B", "/B", true}, f{"f", "/f", false};
    // One folder at most is selected: choosing B replaces A, choosing B again clears it, and a
    // file is ignored.
    c.toggleSelection(a);
    c.toggleSelection(b);
    EXPECT_EQ(c.selectedPaths(), QStringList({"/B"}));
    c.toggleSelection(b);
    EXPECT_TRUE(c.selectedPaths().isEmpty());
    c.toggleSelection(f);
    EXPECT_TRUE(c.selectedPaths().isEmpty());
    c.toggleSelection(a);
    test::run(c.navigateTo("/x"));
    // The selection survives opening another folder: the result is still "/A" while "/x" is shown.
    EXPECT_EQ(c.getResult()->paths, QStringList({"/A"}));

    // The separator follows the current path. After "C:\" no second backslash is added, and an
    // empty path, the root list, puts the folder directly under "/".
    for (const auto &[current, expected] : {std::pair{"/Users/ann", "/Users/ann/新建"}, {"C:\\Work", "C:\\Work\\新建"},
                                            {"C:\\", "C:\\新建"}, {"", "/新建"}})
        EXPECT_EQ(FilePickerController::newFolderPath(QString::fromUtf8(current), QStringLiteral("新建")), QString::fromUtf8(expected));
    // Names that would lead out of the current folder or name no folder are turned down before the
    // source is asked, as the empty created list shows. The backslash is refused even though this
    // source separates with "/".
    for (const char *bad : {"a/b", "a\\b", ".", "..", ""}) {
        EXPECT_FALSE(test::run(c.createNewDirectory(QString::fromUtf8(bad)))) << bad;
    }
    EXPECT_TRUE(source->created.isEmpty());
    EXPECT_TRUE(test::run(c.createNewDirectory(QStringLiteral("新建"))));
    EXPECT_EQ(source->created, QStringList({"/x/新建"}));

    const int listed = c.listingCount();
    test::run(c.switchAdapter(source));
    // Switching to the source already in use does nothing, so it costs no new listing.
    EXPECT_EQ(c.listingCount(), listed);
    test::run(c.switchAdapter(other));
    EXPECT_EQ(c.currentAdapter(), other.get());
    // Paths of one source mean nothing in another, so the switch clears selection, history and
    // cache together.
    EXPECT_TRUE(c.selectedPaths().isEmpty());
    EXPECT_EQ(c.history(), QStringList({""}));
    EXPECT_FALSE(c.isCached("/x"));
}

namespace {
// Runs the picker and stores its answer. The outer optional says whether the dialog has answered
// at all, the inner one holds the folder or is empty after a cancel. out has to stay valid until
// the task ends, so the tests declare the result before the task.
QCoro::Task<> pickerPickInto(QWidget *context, QList<std::shared_ptr<FileSystemAdapter>> adapters,
                             std::optional<std::optional<QString>> *out) {
    std::optional<QString> r = co_await FilePickerService::pickDirectory(context, QStringLiteral("选择技能文件夹"), adapters);
    *out = r;
}
FilePickerDialog *pickerDialogOf(QWidget &window) { return shownInPopups<FilePickerDialog>(window); }
} // namespace

TEST(FilePickerDialog, RootListConfirmCancelPathBarQuickAccessAndCrumbs) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Documents/项目"));
    pickerWrite(dir.filePath("Documents/readme.md"));
    KitWindow w(QSize(1100, 760));
    std::optional<std::optional<QString>> result;
    QCoro::Task<> task = pickerPickInto(&w.window, {}, &result);
    w.settle();
    FilePickerDialog *d = pickerDialogOf(w.window);
    ASSERT_NE(d, nullptr);
    FilePickerController *c = d->controller();
    // The dialog appears before its first listing is done, so the root list may be checked only
    // after this wait.
    ASSERT_TRUE(test::waitUntil([&] { return c->isInitialized(); }));
    w.settle();
    EXPECT_EQ(c->items().size(), 1);
    EXPECT_TRUE(d->quickAccessPanel()->isVisible());
    EXPECT_EQ(d->quickAccessChips().size(), 6);
    EXPECT_FALSE(d->breadcrumbBar()->isVisible());
    // On the root list there is no folder to answer with, so confirming is disabled until one is
    // opened or chosen.
    EXPECT_FALSE(d->confirmButton()->isEnabled());
    EXPECT_FALSE(d->pathBar()->backButton()->isEnabled());
    // No adapters were passed in, which leaves a single source and nothing to switch between.
    EXPECT_FALSE(d->sourceList()->isVisible());
    EXPECT_TRUE(d->divider()->isVisible());
    // View mode toggles the grid and the button.
    w.click(d->viewModeButton());
    EXPECT_TRUE(c->isGridView());
    // The tooltip names the view that the next press leads to, not the one shown now.
    EXPECT_EQ(d->viewModeButton()->toolTip(), QStringLiteral("列表视图"));
    c->toggleSelection(c->items().first()); // "/" in the grid
    w.settle();
    EXPECT_EQ(d->selectionLabel()->text(), QStringLiteral("已选择 1 项"));
    // "/" counts as selected in the label, yet it does not enable confirming here.
    EXPECT_FALSE(d->confirmButton()->isEnabled());
    c->clearSelection();
    w.click(d->viewModeButton());
    EXPECT_EQ(d->viewModeButton()->toolTip(), QStringLiteral("网格视图"));
    // The path bar opens a trimmed path; the panel goes, crumbs come.
    d->pathBar()->field()->setFocus();
    d->pathBar()->field()->setText(QStringLiteral("  ") + dir.filePath("Documents") + QStringLiteral("  "));
    QTest::keyClick(d->pathBar()->field(), Qt::Key_Return);
    // Waits for both: the path alone does not tell whether its listing has finished.
    ASSERT_TRUE(test::waitUntil([&] { return c->currentPath() == dir.filePath("Documents") && !c->isLoading(); }));
    w.settle();
    EXPECT_FALSE(d->quickAccessPanel()->isVisible());
    EXPECT_EQ(d->crumbTexts().first(), QStringLiteral("根目录"));
    EXPECT_EQ(d->crumbTexts().last(), QStringLiteral("Documents"));
    // The last crumb is the folder already shown, so it has no press handler.
    EXPECT_FALSE(d->crumbButtons().last()->settings().onPressed);
    // A tap on a crumb opens it; "根目录" brings the root list and the panel back.
    w.click(d->crumbButtons()[d->crumbButtons().size() - 2]);
    // The last crumb but one belongs to the parent of Documents, which is the temp folder itself.
    ASSERT_TRUE(test::waitUntil([&] { return c->currentPath() == dir.path() && !c->isLoading(); }));
    w.click(d->crumbButtons().first());
    ASSERT_TRUE(test::waitUntil([&] { return c->currentPath().isEmpty() && !c->isLoading(); }));
    w.settle();
    EXPECT_TRUE(d->quickAccessPanel()->isVisible());
    // A missing path shows the error state with retry.
    test::run(c->navigateTo(dir.filePath("nope")));
    w.settle();
    EXPECT_TRUE(d->errorLabel()->isVisible());
    EXPECT_TRUE(d->errorLabel()->text().contains(QStringLiteral("目录不存在")));
    // A double-clicked file answers its folder.
    test::run(c->navigateTo(dir.filePath("Documents")));
    w.settle();
    // The folder holds one file, readme.md, next to a subfolder, so the loop finds exactly that
    // one.
    FileItem file;
    for (const FileItem &i : c->items())
        if (!i.isDirectory)
            file = i;
    d->handleItemDoubleTap(file);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    // The picker answers with folders, so a file stands for the folder it lies in.
    EXPECT_EQ(*result, dir.filePath("Documents"));
}

// The picker's size was fixed when it opened: at 320 x 320, or after shrinking, its buttons lay outside the window.
TEST(FilePickerDialog, FitsTheWindowAndFollowsItsResizes) {
    KitWindow w(QSize(1100, 760));
    std::optional<std::optional<QString>> result;
    QCoro::Task<> task = pickerPickInto(&w.window, {}, &result);
    w.settle();
    FilePickerDialog *d = pickerDialogOf(w.window);
    ASSERT_NE(d, nullptr);
    // Maps the widget's corner into the window's coordinates first, since geometry() of a nested
    // button is relative to its own parent.
    auto inWindow = [&](const QWidget *widget) {
        return QRect(QPoint(0, 0), w.window.size()).contains(QRect(widget->mapTo(&w.window, QPoint(0, 0)), widget->size()));
    };
    EXPECT_EQ(d->size(), QSize(800, 560));
    // Shrinks first and returns to the starting size at the end: the dialog has to give way and
    // also grow back to its full 800 x 560.
    for (const QSize size : {QSize(320, 320), QSize(480, 400), QSize(1100, 760)}) {
        w.window.resize(size);
        w.settle();
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        EXPECT_TRUE(inWindow(d)) << d->geometry().width() << " x " << d->geometry().height();
        EXPECT_TRUE(inWindow(d->confirmButton()));
        EXPECT_TRUE(inWindow(d->cancelButton()));
    }
    EXPECT_EQ(d->size(), QSize(800, 560));
    // Answers the picker so that its task ends while the window and the result still exist.
    w.click(d->cancelButton());
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
}

TEST(FilePickerDialog, CancelNewFolderAndSelectedFolder) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("A"));
    // Both ways out have to answer with an empty folder, not leave the caller waiting. Each pass
    // gets its own window, so no popup is left over from the one before.
    for (const bool useCancel : {true, false}) {
        KitWindow w(QSize(1100, 760));
        std::optional<std::optional<QString>> result;
        QCoro::Task<> task = pickerPickInto(&w.window, {}, &result);
        w.settle();
        FilePickerDialog *d = pickerDialogOf(w.window);
        ASSERT_NE(d, nullptr);
        if (useCancel)
            w.click(d->cancelButton());
        else
            w.clickAt(QPoint(5, 5)); // the barrier
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        EXPECT_FALSE(result->has_value());
    }
    KitWindow w(QSize(1100, 760));
    std::optional<std::optional<QString>> result;
    QCoro::Task<> task = pickerPickInto(&w.window, {}, &result);
    w.settle();
    FilePickerDialog *d = pickerDialogOf(w.window);
    FilePickerController *c = d->controller();
    test::run(c->navigateTo(dir.path()));
    // A name of blanks is empty after trimming and creates nothing, so the list still holds just
    // "A".
    test::run(d->createNewFolder(QStringLiteral("   ")));
    EXPECT_EQ(c->items().size(), 1);
    test::run(d->createNewFolder(QStringLiteral(" 新建 ")));
    // The new folder shows up without a refresh by the test, so creating it has to list the folder
    // anew and not take the cached entries.
    ASSERT_EQ(c->items().size(), 2);
    EXPECT_EQ(c->items()[1].name, QStringLiteral("新建"));
    test::run(d->createNewFolder(QStringLiteral("../escape")));
    EXPECT_FALSE(QFileInfo(dir.filePath("../escape")).exists());
    // A selected folder wins over the folder shown.
    c->toggleSelection(c->items()[0]);
    w.settle();
    w.click(d->confirmButton());
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    // The dialog shows the temp folder, but the answer is the chosen "A" inside it.
    EXPECT_EQ(*result, dir.filePath("A"));
}

TEST(AdaptiveFileListView, WideListCardsAndGridByWindowWidth) {
    using M = AdaptiveFileListView::Mode;
    // 600 is the first width of the wide list. The grid setting goes before the width, and an
    // empty list goes before both.
    EXPECT_EQ(AdaptiveFileListView::modeFor(600, false, false), M::wideList);
    EXPECT_EQ(AdaptiveFileListView::modeFor(599, false, false), M::cards);
    EXPECT_EQ(AdaptiveFileListView::modeFor(599, true, false), M::grid);
    EXPECT_EQ(AdaptiveFileListView::modeFor(1000, true, true), M::empty);
    // Each threshold belongs to the larger count: 720 gives six columns, 719 four; 360 gives
    // three, 359 two.
    for (const auto &[width, cols] : {std::pair{720.0, 6}, {719.0, 4}, {520.0, 4}, {360.0, 3}, {359.0, 2}})
        EXPECT_EQ(AdaptiveFileListView::gridColumnsFor(width), cols) << width;
    const QDateTime now = QDateTime::currentDateTime();
    // Without size and date the subtitle falls back to the kind of entry, so a card's second line
    // is never blank.
    EXPECT_EQ(AdaptiveFileListView::cardSubtitle({"f", "/f", false}, now), QStringLiteral("文件"));
    EXPECT_EQ(AdaptiveFileListView::cardSubtitle({"d", "/d", true}, now), QStringLiteral("文件夹"));
    EXPECT_EQ(AdaptiveFileListView::cardSubtitle({"f", "/f", false, 1536}, now), QStringLiteral("1.5 KB"));

    // A window 599 wide shows cards; a long press selects a folder there.
    KitWindow w(QSize(599, 500));
    QStringList toggled, tapped;
    AdaptiveFileListView::Settings s;
    s.items = {{"文件夹", "/文件夹", true}, {"b.txt", "/b.txt", false, 10}};
    s.onToggleSelection = [&](const FileItem &i) { toggled << i.path; };
    s.onItemTap = [&](const FileItem &i) { tapped << i.path; };
    auto *view = new AdaptiveFileListView(s, &w.window);
    view->setGeometry(0, 0, 599, 500);
    view->show();
    w.settle();
    EXPECT_EQ(view->mode(), M::cards);
    // itemRect is in viewport coordinates, while the mouse helpers expect the window's.
    const QPoint first = view->viewport()->mapTo(&w.window, view->itemRect(0).center());
    w.moveTo(first);
    w.pressAt(first);
    // Held long enough to count as a long press. The release that follows must not be taken for a
    // tap as well, or the folder would be selected and opened in one go.
    test::pump(700ms);
    w.releaseAt(first);
    EXPECT_EQ(toggled, QStringList({"/文件夹"}));
    EXPECT_TRUE(tapped.isEmpty());
    w.clickAt(view->viewport()->mapTo(&w.window, view->itemRect(1).center()));
    EXPECT_EQ(tapped, QStringList({"/b.txt"}));
}

// The list took no keys at all: arrows, Home and End move through it, Enter opens and Space selects.
TEST(AdaptiveFileListView, KeysMoveThroughTheEntriesEnterTapsAndSpaceSelects) {
    KitWindow w(QSize(1000, 600));
    QStringList toggled, tapped;
    AdaptiveFileListView::Settings s;
    for (int i = 0; i < 9; ++i)
        s.items.append({QStringLiteral("d%1").arg(i), QStringLiteral("/d%1").arg(i), true});
    s.onToggleSelection = [&](const FileItem &i) { toggled << i.path; };
    s.onItemTap = [&](const FileItem &i) { tapped << i.path; };
    auto *view = new AdaptiveFileListView(s, &w.window);
    view->setGeometry(0, 0, 1000, 200); // five rows in view
    view->show();
    w.settle();
    ASSERT_EQ(view->mode(), AdaptiveFileListView::Mode::wideList);
    view->setFocus();
    ASSERT_TRUE(view->hasFocus());
    // A key and the entry that has to be current after it. The steps build on each other, so their
    // order matters.
    struct Step {
        Qt::Key key;
        int current;
    };
    // Nothing is current at first, so the first Down lands on 0 and not on 1. At both ends the
    // position stays put and does not wrap round, and Left has no effect in a list with one
    // column.
    for (const Step &step : {Step{Qt::Key_Down, 0}, Step{Qt::Key_Down, 1}, Step{Qt::Key_Up, 0}, Step{Qt::Key_Up, 0},
                             Step{Qt::Key_End, 8}, Step{Qt::Key_Down, 8}, Step{Qt::Key_Home, 0}, Step{Qt::Key_Down, 1},
                             Step{Qt::Key_Left, 1}}) {
        // Sent to the window and not to the view, so the key takes the usual way through the
        // focused widget.
        QTest::keyClick(w.window.windowHandle(), step.key);
        EXPECT_EQ(view->currentIndex(), step.current) << QKeySequence(step.key).toString().toStdString();
    }
    QTest::keyClick(w.window.windowHandle(), Qt::Key_Space);
    QTest::keyClick(w.window.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(toggled, QStringList({"/d1"}));
    EXPECT_EQ(tapped, QStringList({"/d1"}));
    // The last entry comes into view.
    QTest::keyClick(w.window.windowHandle(), Qt::Key_End);
    // itemRect moves with the scrolling. With five rows in view, entry 8 lies inside the viewport
    // only if End has scrolled to it.
    EXPECT_TRUE(view->viewport()->rect().contains(view->itemRect(8)));
    // In the grid, Down moves a row of tiles and Right one tile.
    s.isGridView = true;
    view->setSettings(s);
    w.settle();
    int columns = AdaptiveFileListView::gridColumnsFor(view->viewport()->width());
    // With a single column, Right would have no neighbour and Down would move by just one entry,
    // so the steps below would prove nothing.
    ASSERT_GT(columns, 1);
    QTest::keyClick(w.window.windowHandle(), Qt::Key_Home);
    QTest::keyClick(w.window.windowHandle(), Qt::Key_Right);
    EXPECT_EQ(view->currentIndex(), 1);
    QTest::keyClick(w.window.windowHandle(), Qt::Key_Down);
    // One row down from tile 1 is 1 + columns, which is 7 with six columns. With more columns it
    // would pass the end, so the last entry, 8, is the limit.
    EXPECT_EQ(view->currentIndex(), std::min(8, 1 + columns));
}

// A name with line breaks was drawn on several lines inside its 40 px row.
TEST(FileItem, NamesWithLineBreaksShowOnOneLineWithAMark) {
    struct Case {
        const char16_t *name, *shown;
    };
    // "\r\n" counts as one break and gets one mark, while a lone "\r" or "\n" gets its own, also
    // at the end of the name. The last case covers the Unicode separators, vertical tab and form
    // feed.
    for (const Case &c : {Case{u"plain", u"plain"}, Case{u"a\nb", u"a⏎b"}, Case{u"a\r\nb", u"a⏎b"},
                          Case{u"a\rb\n", u"a⏎b⏎"}, Case{u"a\u2028b\u2029c\u0085d\ve\ff", u"a⏎b⏎c⏎d⏎e⏎f"}})
        EXPECT_EQ(oneLineName(QString::fromUtf16(c.name)), QString::fromUtf16(c.shown));
    EXPECT_EQ(FilePickerDialog::crumbDisplayName(QStringLiteral("/x/two\nlines")), QStringLiteral("two⏎lines"));
    // Drawn in a row, the name stays within the row's one line of text.
    KitWindow w(QSize(1000, 400));
    AdaptiveFileListView::Settings s;
    s.items = {{QStringLiteral("first\nsecond\nthird"), QStringLiteral("/x"), true}};
    auto *view = new AdaptiveFileListView(s, &w.window);
    view->setGeometry(0, 0, 1000, 300);
    view->show();
    w.settle();
    const QRect row = view->itemRect(0);
    const QImage shot = view->viewport()->grab(row).toImage();
    // A pixel near the top right corner, away from the text, serves as the background colour, so
    // the test works with light and dark schemes.
    const QColor back = shot.pixelColor(shot.width() - 2, 2);
    // Start values the wrong way round: if no text pixel is found, bottom stays at -1 and the
    // check below fails, so an empty picture cannot pass.
    int top = shot.height(), bottom = -1;
    for (int y = 0; y < shot.height() - 2; ++y)
        for (int x = 40; x < shot.width() / 2; ++x)
            if (std::abs(shot.pixelColor(x, y).lightness() - back.lightness()) > 60) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(bottom, 0);
    // One line of text is at most about one font height tall, while three lines would span more
    // than two, so 1.6 lies between them.
    EXPECT_LT(bottom - top, QFontMetrics(view->font()).height() * 1.6) << "the name spans several lines";
}

TEST(AgentFileProxy, SizesFromTheDeviceAreWholeNumbersInRangeOrNone) {
    struct Case {
        const char *json;
        std::optional<qint64> size;
    };
    // Fractions are cut off, so 1536.9 becomes 1536. Negative numbers, numbers beyond the signed
    // 64-bit range, strings and null give no size. The largest allowed value has to come through
    // exactly, which rules out a detour through double, where it would round up to 2^63.
    for (const Case &c : {Case{"1536", 1536}, Case{"0", 0}, Case{"1536.9", 1536}, Case{"1e300", std::nullopt},
                          Case{"-5", std::nullopt}, Case{"-1.5", std::nullopt}, Case{"18446744073709551615", std::nullopt},
                          Case{"9223372036854775807", std::numeric_limits<qint64>::max()},
                          Case{"9.3e18", std::nullopt}, Case{"\"12\"", std::nullopt}, Case{"null", std::nullopt}}) {
        Json item = Json::object();
        item["name"] = "a";
        item["size"] = Json::parse(c.json);
        EXPECT_EQ(DirectoryItem::fromJson(item).size, c.size) << c.json;
    }
}
