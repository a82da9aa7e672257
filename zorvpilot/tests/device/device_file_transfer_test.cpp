#include "device/device_client_fixture.h"
#include "device/device_file_helpers.h"
#include "zorvline_shared/zip_archive.h"
#include "zorvpilot/device/data_sync_manager.h"
#include "zorvpilot/persistence/entities/ai_employee_skill_entity.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/device/device_agent_manager.h"
#include "zorvpilot/device/device_file_methods.h"
#include "zorvpilot/device/device_file_transfer.h"
#include "zorvpilot/entity/file_meta_message.h"
#include "zorvpilot/skill/skill_manager.h"
#include "zorvpilot/agent/impl/agent_impl.h"
#include "zorvpilot/rpc/rpc_envelopes.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/employee_store.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QRandomGenerator>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::devicetest;

namespace {

QString makeZip(const QString &path, const std::vector<std::pair<QString, QByteArray>> &entries) {
    ZipWriter writer(path);
    for (const auto &[name, bytes] : entries)
        writer.addBytes(name, bytes);
    writer.commit();
    return path;
}

QStringList filesBelow(const QString &dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

TEST(DeviceFileTransfer, ArchiveLayouts) {
    struct Case {
        const char *what;
        QStringList names;
        ZipStructure expected;
    };
    const std::vector<Case> cases = {
        {"packed by a peer", {"SKILL.md", "docs/a.md"}, {ZipLayout::flat, {QString()}, QString()}},
        {"one wrapper", {"my-skill/", "my-skill/SKILL.md", "my-skill/docs/a.md"}, {ZipLayout::singleWrapped, {QString()}, "my-skill/"}},
        {"two side by side", {"a/SKILL.md", "b/SKILL.md"}, {ZipLayout::multiSkill, {"a", "b"}, QString()}},
        {"two in a root", {"root/a/SKILL.md", "root/b/x.txt", "root/b/SKILL.md"}, {ZipLayout::multiSkill, {"a", "b"}, "root/"}},
        {"deep single", {"x\\y\\SKILL.md", "x/y/z.md"}, {ZipLayout::singleWrapped, {QString()}, "x/y/"}},
        {"no skill file", {"a.txt", "b/c.txt"}, {ZipLayout::flat, {}, QString()}},
        {"empty", {}, {ZipLayout::flat, {}, QString()}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DeviceFileTransfer::analyzeZipStructure(c.names), c.expected) << c.what;
    EXPECT_EQ(toString(ZipLayout::singleWrapped), QStringLiteral("_ZipFormat.singleWrapped"));
}

TEST(DeviceFileTransfer, UnpackingChecksEveryNameFirstAndFindsTheSkills) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("技能"));
    writeBytes(target + QStringLiteral("/old.txt"), "old");
    for (const char *bad : {"x/../y", "/y", "a/..\\b"}) {
        const QString zip = makeZip(dir.filePath(QStringLiteral("bad.zip")),
                                    {{QStringLiteral("SKILL.md"), "s"}, {QString::fromLatin1(bad), "evil"}});
        try {
            test::run(DeviceFileTransfer::unpackZip(zip, target));
            ADD_FAILURE() << bad;
        } catch (const std::exception &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("ZIP 条目包含非法路径穿越: ") + QString::fromLatin1(bad));
        }
        EXPECT_EQ(filesBelow(target), QStringList{QStringLiteral("old.txt")}) << "left as it was: " << bad;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("y"))));

    const QString wrapped = makeZip(dir.filePath(QStringLiteral("w.zip")), {{QStringLiteral("my-skill/SKILL.md"), "# 技能 ✨"},
                                                                            {QStringLiteral("my-skill/docs/a.md"), "a"},
                                                                            {QStringLiteral("my-skill/empty.txt"), QByteArray()}});
    EXPECT_EQ(test::run(DeviceFileTransfer::unpackZip(wrapped, target)), QStringList{target});
    EXPECT_EQ(filesBelow(target), (QStringList{QStringLiteral("SKILL.md"), QStringLiteral("docs/a.md"), QStringLiteral("empty.txt")}));
    EXPECT_EQ(readBytes(target + QStringLiteral("/SKILL.md")), QByteArray("# 技能 ✨"));

    const QString multi = makeZip(dir.filePath(QStringLiteral("m.zip")),
                                  {{QStringLiteral("root/a/SKILL.md"), "a"}, {QStringLiteral("root/b/SKILL.md"), "b"}});
    EXPECT_EQ(test::run(DeviceFileTransfer::unpackZip(multi, target)), (QStringList{target + QStringLiteral("/a"), target + QStringLiteral("/b")}));
    const QString none = makeZip(dir.filePath(QStringLiteral("n.zip")), {{QStringLiteral("a.txt"), "a"}});
    EXPECT_TRUE(test::run(DeviceFileTransfer::unpackZip(none, target)).isEmpty());
    EXPECT_EQ(filesBelow(target), QStringList{QStringLiteral("a.txt")});

    // Not an archive: fails before the target is touched.
    writeBytes(dir.filePath(QStringLiteral("not.zip")), "not a zip");
    EXPECT_ANY_THROW(test::run(DeviceFileTransfer::unpackZip(dir.filePath(QStringLiteral("not.zip")), target)));
    EXPECT_EQ(filesBelow(target), QStringList{QStringLiteral("a.txt")});

    // Damaged past its first entry: the unpack fails on the way, and the folder is as it was
    // (it was emptied before the first entry, so a failed sync lost the skill), with nothing
    // left beside it.
    QByteArray payload(8192, 0);
    QRandomGenerator noise(20270101);
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(noise.bounded(256)); // deflate keeps it as it is
    const QString damaged = makeZip(dir.filePath(QStringLiteral("d.zip")),
                                    {{QStringLiteral("SKILL.md"), "# 新"}, {QStringLiteral("data.bin"), payload}});
    QByteArray bytes = readBytes(damaged);
    const qsizetype at = bytes.indexOf(payload.mid(4000, 64));
    ASSERT_GT(at, 0) << "the payload is stored as it is";
    bytes[at + 10] = char(bytes[at + 10] ^ 0x5a);
    writeBytes(damaged, bytes);
    EXPECT_ANY_THROW(test::run(DeviceFileTransfer::unpackZip(damaged, target)));
    EXPECT_EQ(filesBelow(target), QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("bad.zip"), QStringLiteral("d.zip"), QStringLiteral("m.zip"), QStringLiteral("n.zip"),
                           QStringLiteral("not.zip"), QStringLiteral("w.zip"), QStringLiteral("技能")}));
    // A good archive over it takes the folder's place whole.
    EXPECT_EQ(test::run(DeviceFileTransfer::unpackZip(wrapped, target)), QStringList{target});
    EXPECT_EQ(filesBelow(target), (QStringList{QStringLiteral("SKILL.md"), QStringLiteral("docs/a.md"), QStringLiteral("empty.txt")}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 7);
}

// Device B fetches from device A over a real hub on 127.0.0.1.
class DeviceFileTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        a = &rig.add();
        b = &rig.add();
        rig.initialize(*a);
        rig.initialize(*b);
        rig.connect(*a);
        rig.connect(*b);
        ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(a->id) && rig.recorded(b->id); }));
        DeviceFileMethods::forDevice(a->id).setSharedFolders(SharedFolders({offered.path()}));
    }
    void TearDown() override { DeviceFileMethods::forDevice(a->id).setSharedFolders(std::nullopt); }

    DeviceRig rig;
    DeviceRig::Device *a = nullptr;
    DeviceRig::Device *b = nullptr;
    QTemporaryDir offered, received;
};

TEST_F(DeviceFileTransferTest, AFileIsDownloadedByItsMetaAndCheckedAgainstItsDigest) {
    QByteArray bytes(150000, 0);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    const QString source = offered.filePath(QStringLiteral("报告.pdf"));
    writeBytes(source, bytes);
    FileMetaMessage meta;
    meta.fileId = QStringLiteral("f1");
    meta.fileName = QStringLiteral("f1_报告.pdf");
    meta.fileSize = bytes.size();
    meta.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    meta.filePath = source;
    meta.fromDeviceId = a->id;
    DeviceFileTransfer transfer(b->id);
    QList<double> fractions;
    const QString path = test::run(transfer.downloadFileByMeta(meta, [&](double f) { fractions << f; }, received.path()));
    EXPECT_EQ(path, received.filePath(QStringLiteral("f1_报告.pdf")));
    EXPECT_EQ(readBytes(path), bytes);
    ASSERT_EQ(fractions.size(), 3) << "one per chunk of 64 KiB";
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);

    // A wrong digest leaves no file; no size, no progress; no digest, no check.
    meta.sha256 = QString(64, u'0');
    try {
        test::run(transfer.downloadFileByMeta(meta, {}, received.path()));
        ADD_FAILURE();
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("文件校验失败: SHA256 不匹配"));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    meta.sha256.clear();
    meta.fileSize = 0;
    fractions.clear();
    EXPECT_EQ(readBytes(test::run(transfer.downloadFileByMeta(meta, [&](double f) { fractions << f; }, received.path()))), bytes);
    EXPECT_TRUE(fractions.isEmpty());

    // A name that is no single segment writes nothing; a refused read leaves no partial file.
    meta.fileName = QStringLiteral("../escape.pdf");
    EXPECT_ANY_THROW(test::run(transfer.downloadFileByMeta(meta, {}, received.path())));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(received.path()).absolutePath() + QStringLiteral("/escape.pdf")));
    meta.fileName = QStringLiteral("passwd");
    meta.filePath = QStringLiteral("/etc/passwd");
    EXPECT_ANY_THROW(test::run(transfer.downloadFileByMeta(meta, {}, received.path())));
    EXPECT_FALSE(QFileInfo::exists(received.filePath(QStringLiteral("passwd"))));
}

TEST_F(DeviceFileTransferTest, AMissingSkillFolderIsCopiedFromAPeer) {
    const QString folder = a->client->skillsDir() + QStringLiteral("/周报技能");
    writeBytes(folder + QStringLiteral("/SKILL.md"), "# 周报");
    writeBytes(folder + QStringLiteral("/docs/模板.md"), "模板");
    DeviceFileTransfer transfer(b->id);
    const QString target = test::run(transfer.syncFolderSkillFiles(QStringLiteral("周报技能"), a->id, QStringLiteral("skill-1")));
    EXPECT_EQ(target, b->client->skillsDir() + QStringLiteral("/周报技能"));
    EXPECT_EQ(filesBelow(target), (QStringList{QStringLiteral("SKILL.md"), QStringLiteral("docs/模板.md")}));
    EXPECT_EQ(DeviceFileMethods::forDevice(a->id).packedZipCount(), 0u) << "the peer's zip went with its stream";

    try {
        test::run(transfer.syncFolderSkillFiles(QStringLiteral("没有这个"), a->id, QStringLiteral("skill-2")));
        ADD_FAILURE();
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("打包失败: 文件夹不存在: 没有这个"));
    }
    EXPECT_ANY_THROW(test::run(transfer.syncFolderSkillFiles(QStringLiteral("周报技能"), a->id, QStringLiteral("skill-1"),
                                                             std::nullopt, QStringLiteral(".."))));
    EXPECT_TRUE(QFileInfo(target).isDir());
}

// Through the device clients: a file A offers in its own file message can be read by B by that
// exact path (its neighbour stays refused), downloaded by its meta, and a folder skill missing on
// B is copied by B's data sync from the first device that has it.
TEST_F(DeviceFileTransferTest, AnOfferedFileAndAMissingFolderSkillReachTheOtherDeviceThroughItsClient) {
    QTemporaryDir elsewhere; // not shared
    const QString offeredFile = QFileInfo(elsewhere.path()).canonicalFilePath() + QStringLiteral("/会议纪要 📝.txt");
    const QString neighbour = QFileInfo(elsewhere.path()).canonicalFilePath() + QStringLiteral("/secret.txt");
    writeBytes(offeredFile, "纪要内容");
    writeBytes(neighbour, "secret");
    auto read = [&](const QString &path) {
        const Json reply = test::run(b->client->invokeFileRpc(QStringLiteral("agentReadFile"), Json{{"path", path.toStdString()}}, a->id));
        return reply.value("result", Json::object());
    };
    EXPECT_EQ(read(offeredFile).value("success", true), false) << "not offered yet";

    FileMetaMessage meta;
    meta.fileId = QStringLiteral("f-offer");
    meta.fileName = QStringLiteral("会议纪要 📝.txt");
    meta.fileSize = QFileInfo(offeredFile).size();
    meta.filePath = offeredFile;
    meta.fromDeviceId = a->id;
    LanMessage offer{.id = QStringLiteral("offer-1"), .type = LanMessageType::file, .fromId = a->id,
                     .content = QString::fromStdString(meta.toJson().dump()), .topic = QStringLiteral("t"),
                     .toDeviceId = b->id};
    EXPECT_TRUE(test::run(a->client->sendLanMessage(offer)));
    const Json readBack = read(offeredFile);
    EXPECT_EQ(readBack.value("success", false), true) << readBack.dump();
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(readBack.value("contentBase64", std::string()))),
              QByteArray("纪要内容"));
    EXPECT_EQ(read(neighbour).value("success", true), false);
    EXPECT_EQ(read(neighbour).value("error", std::string()).rfind("路径不在共享文件夹内: ", 0), 0u);
    const QString downloaded = test::run(b->client->downloadFileByMeta(meta, {}, received.path()));
    EXPECT_EQ(readBytes(downloaded), QByteArray("纪要内容"));

    // A folder skill both devices hold the record of, whose folder only A has.
    const QString folder = a->client->skillsDir() + QStringLiteral("/日报技能");
    writeBytes(folder + QStringLiteral("/SKILL.md"), "# 日报");
    AiEmployeeSkillEntity skill;
    skill.uuid = QStringLiteral("skill-daily");
    skill.employeeId = QStringLiteral("e-daily");
    skill.name = QStringLiteral("日报技能");
    skill.skillType = QStringLiteral("folder");
    test::run(SkillManager::getInstance(a->id).createSkill(skill));
    test::run(SkillManager::getInstance(b->id).createSkill(skill));
    test::run(DataSyncManager::getInstance(b->id).syncFolderSkillFiles());
    EXPECT_EQ(readBytes(b->client->skillsDir() + QStringLiteral("/日报技能/SKILL.md")), QByteArray("# 日报"));
    EXPECT_EQ(test::run(DataSyncManager::getInstance(b->id).syncSingleFolderSkill(QStringLiteral("skill-daily"), QStringLiteral("日报技能"))),
              b->client->skillsDir() + QStringLiteral("/日报技能"));
    // Through the client facade as well.
    const QString again = test::run(b->client->syncFolderSkillFiles(QStringLiteral("日报技能"), a->id, QStringLiteral("skill-daily"),
                                                                    std::nullopt, QStringLiteral("日报副本")));
    EXPECT_EQ(again, b->client->skillsDir() + QStringLiteral("/日报副本"));
    // A skill named to climb out of the skills folder gives no folder to fill.
    EXPECT_FALSE(test::run(DataSyncManager::getInstance(b->id).syncSingleFolderSkill(QStringLiteral("s-bad"), QStringLiteral("../../x"))));
}

int downloadsIn(const test::LogCapture &log) {
    return int(log.lines().filter(QStringLiteral("syncFolderSkillFiles: ZIP 下载完成")).size());
}

// A second fetch of a folder skill while the first runs (the automatic sync and a requested one)
// waits for it: one download, one unpack, and both callers get the one result or the one error.
TEST_F(DeviceFileTransferTest, ASecondFetchOfAFolderSkillWhileTheFirstRunsGetsItsResultWithoutDownloadingAgain) {
    const QString folder = a->client->skillsDir() + QStringLiteral("/周报技能 📝");
    writeBytes(folder + QStringLiteral("/SKILL.md"), "# 周报");
    writeBytes(folder + QStringLiteral("/docs/模板.md"), QByteArray(300000, 'x'));
    const QString target = b->client->skillsDir() + QStringLiteral("/周报技能 📝");
    test::LogCapture log;
    {
        DeviceFileTransfer transfer(b->id);
        auto first = transfer.syncFolderSkillFiles(QStringLiteral("周报技能 📝"), a->id, QStringLiteral("s-1"), std::nullopt,
                                                   QStringLiteral("周报技能 📝"));
        auto second = b->client->syncFolderSkillFiles(QStringLiteral("周报技能 📝"), a->id, QStringLiteral("s-1"), std::nullopt,
                                                      QStringLiteral("周报技能 📝"));
        EXPECT_EQ(test::run(std::move(second)), target);
        EXPECT_EQ(test::run(std::move(first)), target);
    }
    EXPECT_EQ(downloadsIn(log), 1);
    EXPECT_EQ(filesBelow(target), (QStringList{QStringLiteral("SKILL.md"), QStringLiteral("docs/模板.md")}));
    EXPECT_EQ(readBytes(target + QStringLiteral("/docs/模板.md")), QByteArray(300000, 'x'));
    EXPECT_EQ(QDir(b->client->skillsDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("周报技能 📝")});
    EXPECT_TRUE(test::waitUntil([&] { return DeviceFileMethods::forDevice(a->id).packedZipCount() == 0; }));

    // Two that fail get the one error; a later fetch runs on its own again.
    {
        DeviceFileTransfer transfer(b->id);
        auto first = transfer.syncFolderSkillFiles(QStringLiteral("没有这个"), a->id, QStringLiteral("s-2"));
        auto second = transfer.syncFolderSkillFiles(QStringLiteral("没有这个"), a->id, QStringLiteral("s-2"));
        for (auto *task : {&first, &second}) {
            try {
                test::run(std::move(*task));
                ADD_FAILURE();
            } catch (const std::exception &e) {
                EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("打包失败: 文件夹不存在: 没有这个"));
            }
        }
        EXPECT_EQ(log.lines().filter(QStringLiteral("同一技能正从设备")).size(), 2);
        EXPECT_EQ(test::run(transfer.syncFolderSkillFiles(QStringLiteral("周报技能 📝"), a->id, QStringLiteral("s-1"))), target);
    }
    EXPECT_EQ(downloadsIn(log), 2);

    // The automatic sync and a requested one of a skill whose folder B lacks.
    ASSERT_TRUE(QDir(target).removeRecursively());
    AiEmployeeSkillEntity skill;
    skill.uuid = QStringLiteral("s-1");
    skill.employeeId = QStringLiteral("e-1");
    skill.name = QStringLiteral("周报技能 📝");
    skill.skillType = QStringLiteral("folder");
    test::run(SkillManager::getInstance(a->id).createSkill(skill));
    test::run(SkillManager::getInstance(b->id).createSkill(skill));
    auto automatic = DataSyncManager::getInstance(b->id).syncFolderSkillFiles();
    auto requested = DataSyncManager::getInstance(b->id).syncSingleFolderSkill(QStringLiteral("s-1"), QStringLiteral("周报技能 📝"));
    EXPECT_EQ(test::run(std::move(requested)), target);
    test::run(std::move(automatic));
    EXPECT_EQ(downloadsIn(log), 3);
    EXPECT_EQ(readBytes(target + QStringLiteral("/SKILL.md")), QByteArray("# 周报"));
}

// An agent that starts on B with a folder skill whose files only A has pulls them through B's
// data sync before it loads the skill.
TEST_F(DeviceFileTransferTest, AnAgentsMissingFolderSkillIsPulledFromThePeerWhenItStarts) {
    const QString onA = a->client->skillsDir() + QStringLiteral("/巡检技能");
    writeBytes(onA + QStringLiteral("/SKILL.md"), "---\nname: 巡检技能\ndescription: 巡检\n---\n# 巡检");
    writeBytes(onA + QStringLiteral("/scripts/检查.sh"), "echo ok");
    test::run(EmployeeManager::getInstance(b->id).saveEmployee(fakes::deviceEmployee(QStringLiteral("e-fs"), b->id, b->id)));
    AiEmployeeSkillEntity skill;
    skill.uuid = QStringLiteral("sk-fs");
    skill.employeeId = QStringLiteral("e-fs");
    skill.name = QStringLiteral("巡检技能");
    skill.skillType = QStringLiteral("folder");
    test::run(SkillManager::getInstance(b->id).createSkill(skill));
    const QString onB = b->client->skillsDir() + QStringLiteral("/巡检技能");
    ASSERT_FALSE(QFileInfo::exists(onB));

    DeviceAgentManager &agents = DeviceAgentManager::getInstance(b->id);
    const auto proxy = test::run(agents.getOrCreateAgentProxy(QStringLiteral("e-fs")));
    ASSERT_TRUE(proxy);
    // The pull unpacks file by file: wait for the whole folder, not its first file.
    EXPECT_TRUE(test::waitUntil([&] {
        return readBytes(onB + QStringLiteral("/scripts/检查.sh")) == QByteArray("echo ok") &&
               readBytes(onB + QStringLiteral("/SKILL.md")) == readBytes(onA + QStringLiteral("/SKILL.md"));
    }));
    test::run(agents.destroyAgentProxy(QStringLiteral("e-fs")));
}

// A device asks another one to take its folder skill: the other device pulls it from the asker
// into its own skills folder, with its files and CJK names, replacing an older copy.
TEST_F(DeviceFileTransferTest, APushedFolderSkillIsPulledByTheOtherDeviceIntoItsSkillsFolder) {
    const QString name = QStringLiteral("周报助手 ✍️");
    const QString onA = a->client->skillsDir() + u'/' + name;
    writeBytes(onA + QStringLiteral("/SKILL.md"), "---\nname: 周报助手\n---\n# 周报 ✍️");
    writeBytes(onA + QStringLiteral("/参考资料/模板一.md"), "模板一");
    writeBytes(onA + QStringLiteral("/参考资料/子目录/说明.txt"), "说明 🙂");
    const QString onB = b->client->skillsDir() + u'/' + name;
    writeBytes(onB + QStringLiteral("/旧文件.txt"), "old");

    const QString path = test::run(a->client->pushFolderSkillToDevice(b->id, name, QStringLiteral("g-weekly")));
    EXPECT_EQ(path, onB);
    EXPECT_EQ(filesBelow(onB), filesBelow(onA));
    EXPECT_EQ(filesBelow(onB).size(), 3);
    EXPECT_EQ(readBytes(onB + QStringLiteral("/参考资料/子目录/说明.txt")), QByteArray("说明 🙂"));
    EXPECT_EQ(DeviceFileMethods::forDevice(a->id).packedZipCount(), 0u);

    // A folder the asker does not have: the other device says why.
    try {
        test::run(a->client->pushFolderSkillToDevice(b->id, QStringLiteral("没有这个技能"), QStringLiteral("g-none")));
        ADD_FAILURE();
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("从设备 ") + a->id +
                                                   QStringLiteral(" 拉取技能失败: 打包失败: 文件夹不存在: 没有这个技能"));
    }
    EXPECT_FALSE(QFileInfo::exists(b->client->skillsDir() + QStringLiteral("/没有这个技能")));
}

// Names that are not one folder below the skills folder are refused by the receiving device
// before it asks for anything or writes anything; a link in the skills folder is not followed.
TEST_F(DeviceFileTransferTest, APushNamingNoSingleFolderOrALinkIsRefusedBeforeAnythingIsWritten) {
    writeBytes(a->client->skillsDir() + QStringLiteral("/好技能/SKILL.md"), "# 好");
    const QString skills = b->client->skillsDir();
    writeBytes(skills + QStringLiteral("/已有技能/SKILL.md"), "# 已有");
    QTemporaryDir outside;
    writeBytes(outside.filePath(QStringLiteral("keep.txt")), "keep");
    ASSERT_TRUE(QFile::link(outside.path(), skills + QStringLiteral("/好技能")));
    const QStringList before = filesBelow(QFileInfo(skills).absolutePath());

    struct Case {
        Json params;
        QString error;
    };
    const std::vector<Case> cases = {
        {Json{{"skillName", "../逃出去"}, {"skillId", "g-1"}}, QStringLiteral("技能文件夹名不是单个路径段: ../逃出去")},
        {Json{{"skillName", "a/b"}, {"skillId", "g-1"}}, QStringLiteral("技能文件夹名不是单个路径段: a/b")},
        {Json{{"skillName", "a\\b"}, {"skillId", "g-1"}}, QStringLiteral("技能文件夹名不是单个路径段: a\\b")},
        {Json{{"skillName", ".."}, {"skillId", "g-1"}}, QStringLiteral("技能文件夹名不是单个路径段: ..")},
        {Json{{"skillId", "g-1"}}, QStringLiteral("技能文件夹名不是单个路径段: ")},
        {Json{{"skillName", "好技能"}, {"skillId", "../g"}}, QStringLiteral("技能 id 不是单个路径段: ../g")},
        {Json{{"skillName", "好技能"}}, QStringLiteral("技能 id 不是单个路径段: ")},
    };
    test::LogCapture log;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.params.dump());
        const Json reply = test::run(a->client->invokeFileRpc(QStringLiteral("syncFolderSkillFiles"), c.params, b->id));
        EXPECT_EQ(reply["result"], (Json{{"success", false}, {"error", c.error}}));
    }
    EXPECT_FALSE(log.contains(QStringLiteral("agentPackSkillFolder: caller=") + b->id)) << "nothing was asked of A";
    // A link where the folder would go: refused, and the link's target keeps its files.
    const Json linked = test::run(a->client->invokeFileRpc(QStringLiteral("syncFolderSkillFiles"),
                                                           Json{{"skillName", "好技能"}, {"skillId", "g-1"}}, b->id));
    EXPECT_EQ(linked["result"]["success"], false);
    EXPECT_EQ(linked["result"]["error"], "从设备 " + a->id.toStdString() + " 拉取技能失败: 技能文件夹是链接，已拒绝: 好技能");
    EXPECT_EQ(readBytes(outside.filePath(QStringLiteral("keep.txt"))), QByteArray("keep"));
    EXPECT_EQ(filesBelow(QFileInfo(skills).absolutePath()), before);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(skills).absolutePath() + QStringLiteral("/逃出去")));

    // The asking side refuses such a name itself, and pushes to no device that is itself.
    EXPECT_THROW(test::run(a->client->pushFolderSkillToDevice(b->id, QStringLiteral("../x"), QStringLiteral("g-1"))),
                 std::invalid_argument);
    EXPECT_THROW(test::run(a->client->pushFolderSkillToDevice(a->id, QStringLiteral("好技能"), QStringLiteral("g-1"))),
                 std::invalid_argument);
}

// An asker that is offline gets a clear error at once; a device asked to pull from a device
// that has gone answers with the reason once its call to that device has timed out.
TEST_F(DeviceFileTransferTest, APushWithTheAskerOfflineEndsInAClearError) {
    writeBytes(a->client->skillsDir() + QStringLiteral("/离线技能/SKILL.md"), "# 离线");
    DeviceFileTransfer onB(b->id);
    const QString gone = QStringLiteral("device-gone");
    bool done = false;
    Json answer;
    const Json params = {{"skillName", "离线技能"}, {"skillId", "g-off"}};
    fireAndForget([](DeviceFileTransfer transfer, QString gone, Json params, bool &done, Json &answer) -> QCoro::Task<> {
        answer = co_await transfer.pullFolderSkillFrom(gone, params);
        done = true;
    }(onB, gone, params, done, answer));
    test::pump();
    EXPECT_FALSE(done);
    rig.tick(std::chrono::milliseconds(kRpcDefaultTimeoutMs));
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(answer["success"], false);
    EXPECT_EQ(answer["error"].get<std::string>().rfind("从设备 device-gone 拉取技能失败: ", 0), 0u) << answer.dump();
    EXPECT_FALSE(QFileInfo::exists(b->client->skillsDir() + QStringLiteral("/离线技能")));

    test::run(a->connection->disconnect());
    try {
        test::run(a->client->pushFolderSkillToDevice(b->id, QStringLiteral("离线技能"), QStringLiteral("g-off")));
        ADD_FAILURE();
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("未连接到服务器"));
    }
}

// An agent whose employee is bound to another device pushes its folder skill there when it
// gets its skill list, and the folder arrives on that device.
TEST_F(DeviceFileTransferTest, AnAgentPushesItsFolderSkillToTheDeviceItsEmployeeIsBoundTo) {
    const QString onA = a->client->skillsDir() + QStringLiteral("/翻译技能");
    writeBytes(onA + QStringLiteral("/SKILL.md"), "---\nname: 翻译技能\ndescription: 翻译\n---\n# 翻译");
    writeBytes(onA + QStringLiteral("/词表/术语.csv"), "术语,term");
    AiEmployeeEntity employee = fakes::deviceEmployee(QStringLiteral("e-push"), a->id, a->id);
    test::run(EmployeeManager::getInstance(a->id).saveEmployee(employee));
    DeviceAgentManager &agents = DeviceAgentManager::getInstance(a->id);
    const std::shared_ptr<AgentImpl> agent = test::run(agents.ensureLocalAgentForRpc(QStringLiteral("e-push")));
    ASSERT_TRUE(agent);
    // The employee has just been bound to B while its agent still runs here.
    employee.currentDeviceId = b->id;
    test::run(EmployeeStore(DatabaseManager::getInstance(a->id)).save(employee));
    AiEmployeeSkillEntity skill;
    skill.uuid = QStringLiteral("sk-push");
    skill.employeeId = QStringLiteral("e-push");
    skill.name = QStringLiteral("翻译技能");
    skill.skillType = QStringLiteral("folder");
    skill.enabled = 1;
    test::LogCapture log;
    test::run(agent->setSkills({skill.toMap()}));
    const QString onB = b->client->skillsDir() + QStringLiteral("/翻译技能");
    EXPECT_TRUE(test::waitUntil([&] {
        return log.contains(QStringLiteral("推送 Folder Skill 成功: 翻译技能 -> device=") + b->id);
    })) << log.text().toStdString();
    EXPECT_EQ(readBytes(onB + QStringLiteral("/词表/术语.csv")), QByteArray("术语,term"));
    EXPECT_EQ(filesBelow(onB), filesBelow(onA));

    // A target that refuses answers as a failure, not as a success.
    skill.uuid = QStringLiteral("sk-bad");
    skill.name = QStringLiteral("../翻译技能");
    test::run(agent->setSkills({skill.toMap()}));
    EXPECT_TRUE(test::waitUntil([&] { return log.contains(QStringLiteral("推送 Folder Skill 失败: ../翻译技能 -> device=") + b->id); }));
    EXPECT_FALSE(log.contains(QStringLiteral("推送 Folder Skill 成功: ../翻译技能")));
    test::run(agents.destroyAgentProxy(QStringLiteral("e-push")));
}

} // namespace
