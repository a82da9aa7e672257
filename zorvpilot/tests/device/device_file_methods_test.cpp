/*
 * Calls the file methods of one device from another over a connected hub and checks both the
 * answers and what is left on disk. Requests leave through b's connection and are answered for a,
 * while the tests set a's shared folders directly through methods(). Plain calls go through
 * call(), which hands back the result part of the response. Streamed reads deliver their bytes as
 * binary chunk events beside the RPC stream, so those tests listen to both. The fixture waits
 * until both devices are recorded before a test body runs. The last test uses no devices and
 * checks size texts and the frame layout alone.
 */
#include "device/device_client_fixture.h"
#include "device/device_file_helpers.h"
#include "zorvpilot/device/device_config_manager.h"
#include "zorvpilot/device/device_file_methods.h"
#include "zorvpilot/device/file_transfer_token_manager.h"
#include "zorvpilot/entity/binary_chunk_event.h"
#include "zorvpilot/persistence/entities/device_config_entity.h"
#include "zorvpilot/persistence/entities/global_skill_entity.h"
#include "zorvpilot/service/global_skill_manager.h"
#include "zorvline_shared/zip_archive.h"

#include <QCryptographicHash>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::devicetest;

namespace {

// Device B calls the file methods of device A over a real hub on 127.0.0.1. A shares one
// folder of a temporary tree; beside it lies a folder it does not share.
class DeviceFileMethodsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The address of the first device is kept while the second is added, so add() must leave
        // earlier devices where they are.
        a = &rig.add();
        b = &rig.add();
        rig.initialize(*a);
        rig.initialize(*b);
        rig.connect(*a);
        rig.connect(*b);
        // A fatal failure here keeps the test body from running, so no call is sent to a device
        // that has not been recorded.
        ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(a->id) && rig.recorded(b->id); }));
        // The canonical form has no links in it. A temporary directory that lies behind a link
        // would otherwise give a prefix that differs from a path whose links have been resolved.
        root = QFileInfo(tree.path()).canonicalFilePath();
        shared = root + QStringLiteral("/共享");
        outside = root + QStringLiteral("/outside");
        QDir().mkpath(shared);
        // This also creates the outside folder, because writeBytes makes missing parents.
        writeBytes(outside + QStringLiteral("/secret.txt"), "secret");
        methods().setSharedFolders(SharedFolders({shared}));
    }
    // An empty optional hands the choice back to the device's configuration, so this test's
    // temporary folder does not stay set for the device.
    void TearDown() override { methods().setSharedFolders(std::nullopt); }
    DeviceFileMethods &methods() { return DeviceFileMethods::forDevice(a->id); }
    // Waits for the response and returns only its result. A response whose own success is not true
    // becomes an RpcException, with code 0 if it carries none and the whole response as its
    // message. A refused file operation is no such failure: it arrives as a normal result with its
    // own success flag and error text, which the tests read.
    Json call(const char *method, Json params) {
        const Json response = test::run(b->connection->invokeRemote(a->id, QString::fromLatin1(method), std::move(params)));
        if (response.value("success", false) != true)
            throw RpcException(response["error"].value("code", std::int64_t(0)), QString::fromStdString(response.dump()));
        return response["result"];
    }
    static std::string text(const QString &s) { return s.toStdString(); }

    DeviceRig rig;
    DeviceRig::Device *a = nullptr;
    DeviceRig::Device *b = nullptr;
    // Deleted with its contents when the fixture is destroyed, which comes after TearDown.
    QTemporaryDir tree;
    QString root, shared, outside;
};

// Sends one request per way of leaving the shared folder: absolute paths, climbing with "..",
// links, and changes to the shared folder itself. The answers, the number of tokens and the disk
// are checked in turn, followed by the rules for parent folders, hidden entries and configured
// folders.
TEST_F(DeviceFileMethodsTest, PathsOutsideTheSharedFoldersAreRefusedBeforeAnythingIsTouched) {
    writeBytes(shared + QStringLiteral("/a.txt"), "a");
    // Both links lie inside the shared folder by name and point out of it, so a check of the
    // path's text alone would let them through.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc"), shared + QStringLiteral("/etc-link")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.txt"), shared + QStringLiteral("/secret-link")));
    // Begins with the shared folder's own path as text, yet comes down to outside/secret.txt once
    // the ".." is applied.
    const QString climbing = shared + QStringLiteral("/../outside/secret.txt");
    // The flag names the answer field that shows the refusal: success and exists must be false,
    // items must be empty.
    struct Case {
        const char *what;
        const char *method;
        Json params;
        const char *flag; // "success", "exists" or "items"
    };
    // Reads, listings, writes, renames, deletions and tokens all have to pass the same path rule.
    // The shared folder itself may be listed but not renamed or deleted. Its rename target, the
    // same path with a 2 appended, starts with the same characters as the shared path but is a
    // sibling of it, not something inside it.
    const std::vector<Case> cases = {
        {"system file", "agentReadFile", Json{{"path", "/etc/passwd"}}, "success"},
        {"home-relative", "agentReadFile", Json{{"path", "~/.ssh/id_rsa"}}, "success"},
        {"relative climb", "agentReadFile", Json{{"path", "共享/../../x"}}, "success"},
        {"absolute climb", "agentReadFile", Json{{"path", text(climbing)}}, "success"},
        {"link to a file outside", "agentReadFile", Json{{"path", text(shared + "/secret-link")}}, "success"},
        {"through a link to /etc", "agentReadFile", Json{{"path", text(shared + "/etc-link/passwd")}}, "success"},
        {"listing through a link", "agentListDirectory", Json{{"path", text(shared + "/etc-link")}}, "items"},
        {"write outside", "agentWriteFile", Json{{"path", text(outside + "/new.txt")}, {"contentBase64", "eA=="}}, "success"},
        {"write through a link", "agentWriteFile", Json{{"path", text(shared + "/secret-link")}, {"contentBase64", "eA=="}}, "success"},
        {"new folder outside", "agentCreateDirectory", Json{{"path", text(outside + "/made")}}, "success"},
        {"delete outside", "agentDeleteFile", Json{{"path", text(outside + "/secret.txt")}}, "success"},
        {"rename out of the folder", "agentRenameFile",
         Json{{"oldPath", text(shared + "/a.txt")}, {"newPath", text(outside + "/a.txt")}}, "success"},
        {"rename the shared folder", "agentRenameFile", Json{{"oldPath", text(shared)}, {"newPath", text(shared + "2")}}, "success"},
        {"delete the shared folder", "agentDeleteFile", Json{{"path", text(shared)}}, "success"},
        {"upload token for /etc", "agentUploadFile", Json{{"path", "/etc/x"}}, "success"},
        {"download token outside", "agentDownloadFile", Json{{"path", text(outside + "/secret.txt")}}, "success"},
        {"file info outside", "agentGetFileInfo", Json{{"path", text(outside + "/secret.txt")}}, "exists"},
    };
    // The manager is one shared instance that may already hold tokens, so the count is compared
    // with its earlier value and not with zero.
    const std::size_t tokensBefore = FileTransferTokenManager::instance().size();
    for (const Case &c : cases) {
        const Json answer = call(c.method, c.params);
        const std::string flag = c.flag;
        if (flag == "items")
            EXPECT_TRUE(answer["items"].empty()) << c.what;
        else
            EXPECT_EQ(answer[flag], false) << c.what << " " << answer.dump();
        // Fatal, because the next check reads the error as a string.
        ASSERT_TRUE(answer.contains("error")) << c.what;
        EXPECT_TRUE(answer["error"].get<QString>().startsWith(QStringLiteral("路径不在共享文件夹内: "))) << c.what << " " << answer.dump();
    }
    EXPECT_EQ(FileTransferTokenManager::instance().size(), tokensBefore);
    // The answers cannot show a change made before the refusal, so the disk is checked as well. An
    // intact secret covers both the deletion and the write through the link, and a.txt still in
    // place covers the rename.
    EXPECT_EQ(readBytes(outside + QStringLiteral("/secret.txt")), QByteArray("secret"));
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/new.txt")));
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/made")));
    EXPECT_TRUE(QFileInfo::exists(shared + QStringLiteral("/a.txt")));
    EXPECT_TRUE(QFileInfo(shared).isDir());

    // The folders on the way are seen, one segment at a time, and never changed.
    const Json top = call("agentListDirectory", Json{{"path", "/"}});
    ASSERT_EQ(top["items"].size(), 1u) << top.dump();
    // The path starts with a slash, so section 0 is empty and section 1 is the first folder: a
    // root of /tmp/abc gives /tmp.
    EXPECT_EQ(top["items"][0]["path"], text(QStringLiteral("/") + root.section(u'/', 1, 1)));
    const Json rootListing = call("agentListDirectory", Json{{"path", text(root)}});
    ASSERT_EQ(rootListing["items"].size(), 1u) << "the unshared sibling is not listed";
    EXPECT_EQ(rootListing["items"][0]["name"], "共享");
    EXPECT_EQ(call("agentCheckPathExists", Json{{"path", text(root)}}), (Json{{"exists", true}, {"isDirectory", true}}));
    EXPECT_EQ(call("agentGetFileInfo", Json{{"path", text(root)}})["exists"], true);
    // A folder above the shared one can be looked at, as the checks before this show, but nothing
    // can be created in it.
    EXPECT_EQ(call("agentCreateDirectory", Json{{"path", text(root + "/x")}})["success"], false);
    EXPECT_EQ(call("agentDeleteFile", Json{{"path", text(root + "/outside")}})["success"], false);
    EXPECT_TRUE(QFileInfo(outside).isDir());

    // The home folder's default form keeps its hidden top-level entries out.
    const SharedFolders home({root}, true);
    QDir().mkpath(root + QStringLiteral("/.ssh"));
    // Only the hidden folder was created, neither id_rsa nor .hidden, so resolve also places paths
    // that do not exist. The rule looks at the first segment below the shared folder: .ssh is kept
    // out there, while .hidden one level further down stays inside.
    EXPECT_EQ(home.resolve(root + QStringLiteral("/.ssh/id_rsa")).reach, SharedFolders::Reach::outside);
    EXPECT_EQ(home.resolve(root + QStringLiteral("/共享/.hidden")).reach, SharedFolders::Reach::inside);
    // Folders named in the device's configuration; none without any; the home folder named
    // keeps its hidden top-level entries out.
    DeviceConfigEntity config;
    // Three entries, of which one is kept: the number is no path and the missing folder does not
    // exist. Bad entries are dropped one by one and do not spoil the rest of the list.
    config.deviceInfo.metadata = Json{{"sharedFolders", {text(shared), 5, text(root + "/missing")}}};
    EXPECT_EQ(SharedFolders::fromConfig(config).folders(), QStringList{shared});
    EXPECT_TRUE(SharedFolders::fromConfig(DeviceConfigEntity{}).folders().isEmpty());
    // The configuration gets the home path as Qt reports it and the checked paths start from its
    // canonical form; the two differ when the home folder is reached through a link.
    const QString homeFolder = QFileInfo(QDir::homePath()).canonicalFilePath();
    config.deviceInfo.metadata = Json{{"sharedFolders", {text(QDir::homePath())}}};
    EXPECT_EQ(SharedFolders::fromConfig(config).resolve(homeFolder + QStringLiteral("/.ssh/id_rsa")).reach,
              SharedFolders::Reach::outside);
    EXPECT_EQ(SharedFolders::fromConfig(config).resolve(homeFolder + QStringLiteral("/文档")).reach,
              SharedFolders::Reach::inside);
}

// With no folders picked, peers reached the whole home folder; and a peer describing this device
// could set what it shares, the commands it allows and the hub it joins.
TEST_F(DeviceFileMethodsTest, NothingIsSharedUntilThisDevicesUserPicksFoldersAndNoPeerPicksForIt) {
    // Drops the folder that SetUp set, so sharing follows the stored configuration, which names no
    // folder yet.
    methods().setSharedFolders(std::nullopt); // as A's configuration says
    // The file has to exist, so that the refused read below cannot be put down to a missing file.
    writeBytes(shared + QStringLiteral("/a.txt"), "a");
    const Json home = call("agentListDirectory", Json{{"path", text(QDir::homePath())}});
    EXPECT_TRUE(home["items"].empty()) << home.dump();
    // The empty default turns a missing error into a failed check instead of an exception.
    EXPECT_TRUE(QString::fromStdString(home.value("error", std::string())).startsWith(QStringLiteral("路径不在共享文件夹内")))
        << home.dump();
    EXPECT_EQ(call("agentReadFile", Json{{"path", text(shared + "/a.txt")}})["success"], false);

    // The user picks a folder: peers reach it, and nothing else.
    test::run(methods().storeSharedFolders({shared}));
    EXPECT_EQ(test::run(methods().storedSharedFolders()), QStringList{shared});
    // The one entry is the a.txt written above. There is no setSharedFolders call in between, so a
    // stored choice takes effect for the next request by itself.
    EXPECT_EQ(call("agentListDirectory", Json{{"path", text(shared)}})["items"].size(), 1u);
    EXPECT_EQ(call("agentReadFile", Json{{"path", text(outside + "/secret.txt")}})["success"], false);

    DeviceConfigManager manager = DeviceConfigManager::getInstance(a->id);
    // Gives a second protected key a stored value beside sharedFolders, so the comparison below
    // shows values being kept and not just absent keys staying absent.
    test::run(manager.setMetadataValue(QStringLiteral("approvedMcpCommands"), Json::array({"npx server"})));
    const Json before = test::run(manager.getDeviceConfig()).deviceInfo.metadata;
    // Mixes five keys that a peer may not set with note, which it may. The call still answers
    // plain success: the protected keys are left out, while the name and note are stored.
    const Json metadata = Json{{"sharedFolders", {"/"}},
                               {"approvedMcpCommands", {"sh -c evil"}},
                               {"host", "10.9.9.9"},
                               {"port", 1},
                               {"topic", "other"},
                               {"note", "x"}};
    EXPECT_EQ(call("updateDeviceInfo", Json{{"deviceInfo", Json{{"name", "书房"}, {"metadata", metadata}}}}),
              (Json{{"success", true}}));
    const DeviceConfigEntity after = test::run(manager.getDeviceConfig());
    EXPECT_EQ(after.deviceInfo.name, QStringLiteral("书房"));
    // A key absent on both sides compares as null with null, so the loop also fails if a peer adds
    // a protected key that was not there before.
    for (const char *key : {"sharedFolders", "approvedMcpCommands", "host", "port", "topic"})
        EXPECT_EQ(after.deviceInfo.metadata.value(key, Json()), before.value(key, Json())) << key;
    EXPECT_EQ(after.deviceInfo.metadata.value("note", Json()), "x");
    // Checks the sharing in force besides the stored value: the "/" sent above must not open the
    // outside folder.
    EXPECT_TRUE(call("agentListDirectory", Json{{"path", text(outside)}})["items"].empty());
    // Only keys of its own: nothing of the stored description changes.
    EXPECT_EQ(call("updateDeviceInfo", Json{{"deviceInfo", Json{{"metadata", Json{{"sharedFolders", {"/"}}}}}}}),
              (Json{{"success", true}}));
    // With its only key left out, the sent metadata is empty. It must not replace the stored
    // object, so note from the first update has to be there still.
    EXPECT_EQ(test::run(manager.getDeviceConfig()).deviceInfo.metadata, after.deviceInfo.metadata);
}

// A read without a range fails when the file is over the limit. A read with an offset is shortened
// instead, and reports where it started, how much it holds and whether more follows.
TEST_F(DeviceFileMethodsTest, RangeAndWholeReadsFollowTheirLimits) {
    const QString file = shared + QStringLiteral("/数据.bin");
    // Exactly the default limit for a whole read, 200 * 1024 bytes, which must still succeed.
    QByteArray bytes(204800, 'x');
    writeBytes(file, bytes);
    // Takes the parameters by value, so adding the path leaves the caller's object as it was.
    const auto read = [&](Json params) {
        params["path"] = text(file);
        return call("agentReadFile", std::move(params));
    };
    Json whole = read(Json::object());
    EXPECT_EQ(whole["success"], true);
    EXPECT_EQ(whole["length"], 204800);
    EXPECT_EQ(QByteArray::fromBase64(whole["contentBase64"].get<QString>().toLatin1()), bytes);
    writeBytes(file, bytes + 'y');
    // One byte over the limit is enough to fail. Both sizes round to 200.0 KB in the text, so only
    // fileSize shows the difference.
    EXPECT_EQ(read(Json::object()), (Json{{"success", false}, {"error", "文件过大: 200.0 KB，超过限制: 200.0 KB"}, {"fileSize", 204801}}));

    struct Case {
        Json params;
        std::int64_t offset, length;
        bool truncated;
    };
    // The file has 204801 bytes. An offset past the end becomes 204801 with nothing read, and -5
    // becomes 0. A limit of 0 reads nothing and is not taken as "no limit". In each case truncated
    // means that offset + length is below the file size: 0 + 10 leaves bytes behind, while 204800
    // + 1 reaches the end exactly.
    const std::vector<Case> cases = {
        {Json{{"offset", 999999}}, 204801, 0, false},
        {Json{{"offset", -5}, {"limit", 10}}, 0, 10, true},
        {Json{{"offset", 0}, {"limit", 0}}, 0, 0, true},
        {Json{{"offset", 204801}, {"limit", 0}}, 204801, 0, false},
        {Json{{"offset", 204800}}, 204800, 1, false},
    };
    for (const Case &c : cases) {
        const Json answer = read(c.params);
        EXPECT_EQ(answer["offset"], c.offset) << c.params.dump();
        EXPECT_EQ(answer["length"], c.length) << c.params.dump();
        EXPECT_EQ(answer["truncated"], c.truncated) << c.params.dump();
    }
    // The one byte left after the first 204800 is the y appended above.
    EXPECT_EQ(read(Json{{"offset", 204800}})["contentBase64"], "eQ==");

    // Ranges stop at 1 MiB, whole reads at 8 MiB whatever the caller asks.
    writeBytes(file, QByteArray(9 << 20, 'z'));
    // Asks for 100 MiB of a 9 MiB file. The range is cut to kRangeLimit and the answer is still a
    // success, with truncated set.
    const Json range = read(Json{{"offset", 0}, {"limit", 100 << 20}});
    EXPECT_EQ(range["length"], DeviceFileMethods::kRangeLimit);
    EXPECT_EQ(range["truncated"], true);
    // maxBytes lifts the default of 200 KB but not past 8 MiB, and the error names the limit that
    // was really applied, not the one asked for.
    EXPECT_EQ(read(Json{{"maxBytes", 100 << 20}})["error"], "文件过大: 9.0 MB，超过限制: 8.0 MB");
}

// Runs through listing, writing, deleting, renaming and creating on one folder, so later steps
// depend on what earlier ones left: B.txt, for example, must survive until it is offered for
// download.
TEST_F(DeviceFileMethodsTest, ListingsEditsAndWritesInsideTheSharedFolder) {
    writeBytes(shared + QStringLiteral("/B.txt"), "B");
    writeBytes(shared + QStringLiteral("/a.txt"), "a");
    // Needs a file system that tells upper from lower case. Otherwise this write would replace the
    // content of a.txt, which the rename further down expects to read back.
    writeBytes(shared + QStringLiteral("/A.txt"), "A");
    QDir().mkpath(shared + QStringLiteral("/b"));
    QDir().mkpath(shared + QStringLiteral("/z-folder"));
    ASSERT_TRUE(QFile::link(shared + QStringLiteral("/z-folder"), shared + QStringLiteral("/c-link")));
    const Json listing = call("agentListDirectory", Json{{"path", text(shared)}});
    // A trailing slash marks the items flagged as folders, so the checks below test order and kind
    // in one comparison.
    QStringList names;
    for (const Json &item : listing["items"])
        names << item["name"].get<QString>() + (item["isDirectory"].get<bool>() ? QStringLiteral("/") : QString());
    // Folders come first, although a.txt would sort before b.
    EXPECT_EQ(names.mid(0, 2), (QStringList{QStringLiteral("b/"), QStringLiteral("z-folder/")}));
    EXPECT_TRUE(names.contains(QStringLiteral("c-link"))) << "a link to a folder is no folder";
    // By character code the capital B comes before the small a, so this order shows that letter
    // case is ignored.
    EXPECT_LT(names.indexOf(QStringLiteral("a.txt")), names.indexOf(QStringLiteral("B.txt")));
    for (const Json &item : listing["items"]) // local time as Qt writes it
        EXPECT_EQ(item["modified"], text(QFileInfo(item["path"].get<QString>()).lastModified().toLocalTime().toString(Qt::ISODateWithMs)));
    // A missing folder inside the shared one gets its own error text, different from that of a
    // refused path, and still has an empty items array.
    EXPECT_EQ(call("agentListDirectory", Json{{"path", text(shared + "/nope")}}), (Json{{"items", Json::array()}, {"error", "目录不存在"}}));

    // Append creates the file and its parents; a plain write replaces.
    const QString deep = shared + QStringLiteral("/新/目录/日志.txt");
    // bytesWritten counts decoded bytes: two characters of three UTF-8 bytes each make 6, not the
    // 8 characters of Base64 text.
    EXPECT_EQ(call("agentWriteFile", Json{{"path", text(deep)}, {"contentBase64", "5L2g5aW9"}, {"append", true}}),
              (Json{{"success", true}, {"bytesWritten", 6}}));
    call("agentWriteFile", Json{{"path", text(deep)}, {"contentBase64", "IQ=="}, {"append", true}});
    EXPECT_EQ(readBytes(deep), QByteArray("你好!"));
    // Sent without append, so opening the file for this write would already empty it. The text
    // therefore has to be decoded before the file is opened.
    EXPECT_EQ(call("agentWriteFile", Json{{"path", text(deep)}, {"contentBase64", "not base64!"}})["success"], false);
    EXPECT_EQ(readBytes(deep), QByteArray("你好!")) << "a bad write leaves the file";

    // Deleting a link removes the link; a folder goes with what it holds; rename inside works.
    EXPECT_EQ(call("agentDeleteFile", Json{{"path", text(shared + "/c-link")}})["success"], true);
    // Deleting a folder takes its contents along, so following the link would have removed
    // z-folder.
    EXPECT_TRUE(QFileInfo(shared + QStringLiteral("/z-folder")).isDir());
    EXPECT_EQ(call("agentDeleteFile", Json{{"path", text(shared + "/新")}})["success"], true);
    EXPECT_FALSE(QFileInfo::exists(shared + QStringLiteral("/新")));
    // Deleting the same path again is reported as a failure, not as success with nothing to do.
    EXPECT_EQ(call("agentDeleteFile", Json{{"path", text(shared + "/新")}}), (Json{{"success", false}, {"error", "路径不存在"}}));
    EXPECT_EQ(call("agentRenameFile", Json{{"oldPath", text(shared + "/a.txt")}, {"newPath", text(shared + "/b/a2.txt")}})["success"], true);
    EXPECT_EQ(readBytes(shared + QStringLiteral("/b/a2.txt")), QByteArray("a"));
    // Creates x as well as y, since neither exists yet.
    EXPECT_EQ(call("agentCreateDirectory", Json{{"path", text(shared + "/x/y")}}), (Json{{"success", true}}));

    // A missing required parameter is the RPC's error 1999.
    try {
        // The empty object has no path. Unlike a refused path, which is told inside a result, this
        // fails the RPC itself, so call() throws and the line after it must not be reached.
        call("agentReadFile", Json::object());
        ADD_FAILURE() << "no error";
    } catch (const RpcException &e) {
        EXPECT_EQ(e.code(), 1999);
    }

    // A download token for a shared file, consumed once.
    const Json offered = call("agentDownloadFile", Json{{"path", text(shared + "/B.txt")}});
    ASSERT_EQ(offered["success"], true);
    EXPECT_EQ(offered["fileSize"], 1);
    EXPECT_EQ(offered["fileName"], "B.txt");
    const QString token = offered["token"].get<QString>();
    // Asking with the wrong kind is refused and still uses the token up, which is why the right
    // kind fails straight after.
    EXPECT_FALSE(FileTransferTokenManager::instance().validateAndConsume(token, QStringLiteral("upload")));
    EXPECT_FALSE(FileTransferTokenManager::instance().validateAndConsume(token, QStringLiteral("download"))) << "gone after one try";
    // A file handed out on purpose is readable by its exact path only.
    methods().allowExactRead(outside + QStringLiteral("/secret.txt"));
    EXPECT_EQ(call("agentReadFile", Json{{"path", text(outside + "/secret.txt")}})["contentBase64"], "c2VjcmV0");
    // The permission covers reading alone: writing to the same path is refused, and the listing of
    // its folder does not show the file either.
    EXPECT_EQ(call("agentWriteFile", Json{{"path", text(outside + "/secret.txt")}, {"contentBase64", "eA=="}})["success"], false);
    EXPECT_EQ(call("agentListDirectory", Json{{"path", text(outside)}})["items"].size(), 0u);
}

// A folder of thousands of entries has its entries read by several threads: every entry is
// listed once, as a small folder lists it, whatever its name.
TEST_F(DeviceFileMethodsTest, AFolderOfThousandsOfEntriesIsListedWhole) {
    const QString big = shared + QStringLiteral("/大");
    QDir().mkpath(big);
    QStringList made;
    for (int i = 0; i < 6200; ++i) { // three threads' worth
        // Every third name is plain ASCII and the others hold Chinese characters, a space and an
        // emoji: i = 3 gives Doc-3.txt, i = 4 gives 文件 😀-4.md. The emoji takes two UTF-16 units
        // and four UTF-8 bytes, so names have to survive the conversion whole.
        const QString name = (i % 3 == 0 ? QStringLiteral("Doc-%1.txt") : QStringLiteral("文件 😀-%1.md")).arg(i);
        // Sizes run from 0 to 4 bytes. Doc-3.txt gets 3 % 5 = 3 bytes, the size expected further
        // down of the link to it.
        ASSERT_TRUE(writeBytes(big + u'/' + name, QByteArray(i % 5, 'x')));
        made << name;
    }
    for (const QString &folder : {QStringLiteral("子目录"), QStringLiteral("a-folder")})
        QDir().mkpath(big + u'/' + folder);
    ASSERT_TRUE(QFile::link(big + QStringLiteral("/Doc-3.txt"), big + QStringLiteral("/link-to-doc")));
    // The target is never created, so this entry has nothing behind it; it must still be listed,
    // with size 0.
    ASSERT_TRUE(QFile::link(big + QStringLiteral("/gone"), big + QStringLiteral("/dangling")));
    // Bytes that are no UTF-8 are listed by what their decoding makes of them.
    const QByteArray oddBytes = QFile::encodeName(big) + "/odd-\xff\xfe.bin";
    // The file is made with system calls because its name cannot go through a QString unchanged.
    // If open fails, close gets -1 and fails too, so the one check covers both calls.
    ASSERT_EQ(::close(::open(oddBytes.constData(), O_CREAT | O_WRONLY, 0644)), 0);
    // A destructor does the removal, so it also happens when an ASSERT leaves the test early, and
    // it comes before the fixture deletes the tree.
    struct Unlinked { // the temporary folder's removal cannot name it
        QByteArray path;
        ~Unlinked() { ::unlink(path.constData()); }
    } removeOdd{oddBytes};
    // The name the listing should show. Encoding it again does not give the file's real bytes, so
    // the file cannot be looked up by it.
    const QString odd = QFile::decodeName(QByteArray("odd-\xff\xfe.bin"));

    const Json listing = call("agentListDirectory", Json{{"path", text(big)}});
    const Json &items = listing["items"];
    // The 6200 files, two folders, two links and the file with the odd name: 6205 entries.
    ASSERT_EQ(items.size(), 6200u + 2 + 2 + 1);
    EXPECT_EQ(items[0]["name"], "a-folder");
    EXPECT_EQ(items[1]["name"], "子目录");
    QStringList names;
    QString previous;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Json &item = items[i];
        const QString name = item["name"].get<QString>();
        names << name;
        EXPECT_EQ(item["path"], text(big + u'/' + name));
        // Items 0 and 1 are the two folders; from index 2 on nothing may be flagged as one, links
        // included.
        if (i >= 2) {
            EXPECT_FALSE(item["isDirectory"].get<bool>()) << name.toStdString();
        }
        // Sorting starts afresh after the folders. At index 2 the previous name is still a
        // folder's, so the first pair of files to compare is 2 and 3.
        if (i >= 3) {
            EXPECT_LE(previous.toLower(), name.toLower()) << "sorted by lower-case name";
        }
        previous = name;
        const QFileInfo info(big + u'/' + name);
        // Neither name leads QFileInfo to a file: one link has no target, and the odd name does
        // not encode back to its bytes.
        if (name != QStringLiteral("dangling") && name != odd) {
            EXPECT_EQ(item["size"], info.size()) << name.toStdString();
            EXPECT_EQ(item["modified"], text(info.lastModified().toString(Qt::ISODateWithMs))) << name.toStdString();
        }
    }
    // names was filled in item order, so an index in it is also the item's index.
    EXPECT_EQ(items[std::size_t(names.indexOf(QStringLiteral("link-to-doc")))]["size"], 3) << "a link has its target's size";
    EXPECT_EQ(items[std::size_t(names.indexOf(QStringLiteral("dangling")))]["size"], 0);
    EXPECT_TRUE(names.contains(odd));
    // A set drops duplicates, so equal sizes mean that no name came twice. It also spares a scan
    // of the whole list for each of the 6200 lookups below.
    const QSet<QString> listed(names.begin(), names.end());
    EXPECT_EQ(listed.size(), names.size()) << "no entry twice";
    for (const QString &name : std::as_const(made))
        EXPECT_TRUE(listed.contains(name)) << name.toStdString();
}

// Content and progress arrive separately: chunk events carry the bytes, while the RPC stream sends
// one event per chunk and then a final one with the file's size and name.
TEST_F(DeviceFileMethodsTest, AStreamedReadSendsItsFramesAndEndsWithTheFile) {
    // Declared before the subscription that fills it by reference, so it is destroyed after it.
    // The cases share it, and each one clears it first.
    std::vector<BinaryChunkEvent> frames;
    Subscription framesSub = b->connection->binaryChunkStream().subscribe([&](const BinaryChunkEvent &e) { frames.push_back(e); });
    struct Case {
        qsizetype size;
        Json extra;
        std::vector<qsizetype> chunks;
    };
    // The default chunk is 65536 bytes. A file of exactly that size gives one frame with no empty
    // one after it, one byte more gives a second frame of 1 byte, and an empty file gives none. A
    // chunkSize of 0 falls back to the default, and 10 bytes in chunks of 4 make 4, 4 and 2.
    const std::vector<Case> cases = {
        {0, Json::object(), {}},
        {65536, Json::object(), {65536}},
        {65537, Json::object(), {65536, 1}},
        {65537, Json{{"chunkSize", 0}}, {65536, 1}},
        {10, Json{{"chunkSize", 4}}, {4, 4, 2}},
    };
    for (const Case &c : cases) {
        frames.clear();
        const QString file = shared + QStringLiteral("/流-%1.bin").arg(c.size);
        QByteArray bytes(c.size, 0);
        // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so the 4-byte
        // chunks of the last case joined in a wrong order would not match. At i = 37 the product
        // 259 is stored as 3.
        for (qsizetype i = 0; i < c.size; ++i)
            bytes[i] = char(i * 7);
        writeBytes(file, bytes);
        Json params = c.extra;
        params["path"] = text(file);
        // The chunk events come from the connection, not from this stream, so the request id is
        // needed to check that a frame belongs to this read.
        auto [requestId, stream] = b->connection->invokeRemoteStreamWithId(a->id, QStringLiteral("agentReadFileStream"), params);
        int ticks = 0;
        std::optional<Json> result;
        Subscription sub = stream.listen([&](const RpcStreamEvent &e) {
            if (e.isDone)
                result = e.result;
            else
                ++ticks;
        });
        // Waits for the final event and for the frames, because they come in through two separate
        // streams and one does not stand for the other.
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value() && frames.size() == c.chunks.size(); })) << c.size;
        EXPECT_EQ(*result, (Json{{"fileSize", c.size}, {"fileName", text(QFileInfo(file).fileName())}}));
        EXPECT_EQ(ticks, int(c.chunks.size()));
        QByteArray received;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].requestId(), requestId);
            EXPECT_EQ(frames[i].payload().size(), c.chunks[i]);
            // Only the final frame is marked: of three frames, the one at i = 2. An empty file has
            // no frame to mark, so there the done event alone tells the end.
            EXPECT_EQ(frames[i].isLast(), i + 1 == frames.size());
            received.append(frames[i].payload());
        }
        EXPECT_EQ(received, bytes) << c.size;
    }
    // Outside the shared folder: the stream fails and sends nothing.
    frames.clear();
    // A refused stream has no result to hold a success flag; the refusal reaches the listener's
    // error callback as an exception.
    auto [id, refused] = b->connection->invokeRemoteStreamWithId(a->id, QStringLiteral("agentReadFileStream"),
                                                                 Json{{"path", text(outside + "/secret.txt")}});
    QString error;
    Subscription sub = refused.listen([](const RpcStreamEvent &) {},
                                      [&](std::exception_ptr e) {
                                          // An exception_ptr can be examined only by throwing it
                                          // again. Another type of exception is stored as "?", so
                                          // the wait below ends and the text check fails, instead
                                          // of running into the timeout.
                                          try {
                                              std::rethrow_exception(e);
                                          } catch (const RpcException &x) {
                                              error = x.message();
                                          } catch (...) {
                                              error = QStringLiteral("?");
                                          }
                                      });
    ASSERT_TRUE(test::waitUntil([&] { return !error.isEmpty(); }));
    EXPECT_TRUE(error.contains(QStringLiteral("路径不在共享文件夹内: "))) << error.toStdString();
    EXPECT_TRUE(frames.empty());
}

// Follows one packed zip from its creation to its removal after streaming, then sends requests
// that must not produce one. packedZipCount is 1 while the zip waits to be fetched, and 0 after
// the stream and after the failed requests.
TEST_F(DeviceFileMethodsTest, ASkillFolderIsPackedWithoutItsLinksStreamedOnceAndThenRemoved) {
    const QString skills = a->client->skillsDir();
    // With an empty skills folder the paths below would start at the root of the file system.
    ASSERT_FALSE(skills.isEmpty());
    const QString folder = skills + QStringLiteral("/周报技能");
    writeBytes(folder + QStringLiteral("/SKILL.md"), "# 周报 📝");
    writeBytes(folder + QStringLiteral("/sub/b.txt"), "b");
    writeBytes(folder + QStringLiteral("/.hidden"), "h");
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.txt"), folder + QStringLiteral("/stolen.txt")));
    // This link points back to the folder being packed, so a walk that followed it would go round
    // in circles. Neither this entry nor stolen.txt may appear among the zip's names.
    ASSERT_TRUE(QFile::link(folder, folder + QStringLiteral("/sub/loop")));
    // A bare name is looked up in the device's skills folder, and here it names the zip as well.
    const Json packed = call("agentPackSkillFolder", Json{{"folderPath", "周报技能"}, {"skillId", ""}});
    ASSERT_EQ(packed["success"], true) << packed.dump();
    EXPECT_EQ(packed["folderName"], "周报技能");
    const QString zipPath = packed["zipFilePath"].get<QString>();
    EXPECT_TRUE(zipPath.endsWith(QStringLiteral("/周报技能.zip")));
    EXPECT_TRUE(QFileInfo(zipPath).absolutePath().section(u'/', -1).startsWith(QStringLiteral("skill_pack_")));
    {
        // The enclosing block ends the reader's life before the zip is opened again for hashing
        // and later removed.
        ZipReader zip(zipPath);
        QStringList names = zip.names();
        // Sorted so that the check does not depend on the order in which the folder was walked.
        names.sort();
        EXPECT_EQ(names, (QStringList{QStringLiteral(".hidden"), QStringLiteral("SKILL.md"), QStringLiteral("sub/b.txt")}));
        EXPECT_EQ(zip.read(zip.indexOf(QStringLiteral("SKILL.md"))), QByteArray("# 周报 📝"));
    }
    QFile zipFile(zipPath);
    ASSERT_TRUE(zipFile.open(QIODevice::ReadOnly));
    // The hash covers the zip file as it lies on disk, written as lower-case hex, so a receiver
    // can check the bytes it was sent.
    EXPECT_EQ(packed["sha256"], text(QString::fromLatin1(QCryptographicHash::hash(zipFile.readAll(), QCryptographicHash::Sha256).toHex())));
    EXPECT_EQ(packed["zipSize"], zipFile.size());
    zipFile.close();
    EXPECT_EQ(methods().packedZipCount(), 1u);

    // The peer streams it by its exact path; afterwards it is gone.
    std::vector<BinaryChunkEvent> frames;
    Subscription framesSub = b->connection->binaryChunkStream().subscribe([&](const BinaryChunkEvent &e) { frames.push_back(e); });
    auto [requestId, stream] = b->connection->invokeRemoteStreamWithId(a->id, QStringLiteral("agentReadFileStream"), Json{{"path", text(zipPath)}});
    bool done = false;
    Subscription sub = stream.listen([&](const RpcStreamEvent &e) { done = done || e.isDone; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_FALSE(frames.empty());
    // There is no further wait here: the zip has to be gone by the time the final event arrives.
    EXPECT_FALSE(QFileInfo::exists(zipPath));
    EXPECT_EQ(methods().packedZipCount(), 0u);
    EXPECT_EQ(call("agentReadFile", Json{{"path", text(zipPath)}})["success"], false);

    // Names that are no single segment never reach outside the skills folder.
    GlobalSkillEntity hostile;
    hostile.uuid = QStringLiteral("skill-up");
    hostile.name = QStringLiteral("../../outside");
    hostile.skillType = QStringLiteral("folder");
    // Stored among a's own skills, so the request with this skillId can find an entry whose name
    // climbs out of the skills folder.
    test::run(GlobalSkillManager::getInstance(a->id).createSkill(hostile));
    // A null error means that only the start of the text is compared, because the rest holds the
    // temporary path of this run.
    struct Case {
        const char *what;
        Json params;
        const char *error;
    };
    // Bare names that fail are answered as a folder that does not exist, repeating the name asked
    // for and not that of the stored skill. An absolute path goes by the shared-folder rule and
    // gets its error. In the last case the folder exists, but the skillId would name the zip and
    // is not a single path segment, so the packing itself fails.
    const std::vector<Case> cases = {
        {"climbing folder", Json{{"folderPath", "x/../y"}}, "文件夹不存在: x/../y"},
        {"a skill named upwards", Json{{"folderPath", "nope"}, {"skillId", "skill-up"}}, "文件夹不存在: nope"},
        {"a folder outside", Json{{"folderPath", text(outside)}}, nullptr},
        {"a zip named upwards", Json{{"folderPath", "周报技能"}, {"skillId", "../x"}}, "打包失败: skillId 不是单个路径段"},
    };
    for (const Case &c : cases) {
        const Json answer = call("agentPackSkillFolder", c.params);
        EXPECT_EQ(answer["success"], false) << c.what;
        if (c.error)
            EXPECT_EQ(answer["error"], c.error) << c.what;
        else
            EXPECT_TRUE(answer["error"].get<QString>().startsWith(QStringLiteral("路径不在共享文件夹内: "))) << c.what;
    }
    // None of the failed requests may leave a zip registered for pickup.
    EXPECT_EQ(methods().packedZipCount(), 0u);
}

TEST(DeviceFileMethods, FileSizesAndFrames) {
    // Sizes below 1024 are shown as whole bytes; from there on each unit is 1024 times the last,
    // with one decimal: 1536 / 1024 gives 1.5 KB. The values sit on both sides of the first step
    // and exactly on the later ones.
    const std::vector<std::pair<std::int64_t, const char *>> sizes = {
        {0, "0 B"}, {512, "512 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"}, {204800, "200.0 KB"},
        {1048576, "1.0 MB"}, {1073741824, "1.0 GB"}};
    for (const auto &[bytes, shown] : sizes)
        EXPECT_EQ(DeviceFileMethods::formatFileSize(bytes), QString::fromUtf8(shown)) << bytes;
    // The device name comes before the request id in the frame, the reverse of the argument order.
    // Each follows its length as four bytes, high byte first, counted in UTF-8 bytes: 6 for the
    // two characters of 设备 and 2 for r1. Then come the byte 01 and the payload, which has no
    // length and runs to the end. That makes 2 + 4 + 6 + 4 + 2 + 1 + 2 = 21 bytes.
    const QByteArray frame = DeviceFileMethods::buildBinaryFrame(true, "ab", QStringLiteral("r1"), QStringLiteral("设备"));
    EXPECT_EQ(frame.toHex(), QByteArray("0102") + "00000006" + QByteArray("设备").toHex() + "00000002" + QByteArray("r1").toHex() +
                                 "01" + QByteArray("ab").toHex());
}

} // namespace
