// A space whose folder cannot be written when the program opens it, and can be again later:
// updates fail while it is read-only and succeed again without a restart. Runs in a child
// process that gives up the capabilities that let root write past the permission bits.
#include "service_fixture.h"

#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "zorvline_shared/box_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <iostream>

using namespace zorv;

namespace {

// Without these, root writes whatever the permission bits say.
bool readOnlySpaceDropOverrides() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].permitted &= ~(1u << (cap % 32));
        data[cap / 32].inheritable &= ~(1u << (cap % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Makes the database file (and the folder, when asked) read-only, opens the space, updates
// its note (which must fail), makes both writable again and updates it again (which must succeed).
const char *const kReadOnlyChild = "read-only-space-child";
const test::ChildMode readOnlyChild(kReadOnlyChild, [] {
    if (!readOnlySpaceDropOverrides())
        return 10;
    configService().resetForTests();
    test::run(configService().init(qEnvironmentVariable("ZORV_READONLY_CONFIG")));
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    const QString space = qEnvironmentVariable("ZORV_READONLY_SPACE");
    const QString note = qEnvironmentVariable("ZORV_READONLY_NOTE");
    const QString folder = qEnvironmentVariable("ZORV_READONLY_FOLDER");
    const QByteArray db = QFile::encodeName(folder + QStringLiteral("/zorvline_local.db"));
    if (::chmod(db.constData(), 0444) != 0)
        return 11;
    if (qEnvironmentVariableIntValue("ZORV_READONLY_FOLDER_TOO") != 0 && ::chmod(QFile::encodeName(folder).constData(), 0555) != 0)
        return 11;
    if (::access(db.constData(), W_OK) == 0)
        return 12; // the permission bits do not hold for this process
    NoteServiceImpl &notes = NoteServiceImpl::getInstance(space);
    std::optional<ZorvNote> stored = test::run(notes.queryNoteByUuid(note));
    if (!stored)
        return 13;
    ZorvNote changed = *stored;
    changed.title = QStringLiteral("只读时的标题");
    bool refused = false;
    try {
        test::run(notes.updateNote(changed));
    } catch (const std::exception &e) {
        refused = true;
        std::cout << "refused: " << e.what() << std::endl;
    }
    if (!refused)
        return 14;
    // The folder is writable again, the program still runs.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(db.constData(), 0644);
    changed.title = QStringLiteral("可写后的标题 ✍");
    try {
        test::run(notes.updateNote(changed));
    } catch (const std::exception &e) {
        std::cout << "still refused: " << e.what() << std::endl;
        return 15;
    }
    std::cout << "updated" << std::endl;
    test::run(LocalDatabase::close());
    return 0;
});

class ReadOnlySpaceTest : public ServiceTest {};

} // namespace

TEST_F(ReadOnlySpaceTest, UpdatesSucceedAgainOnceTheFolderIsWritableWithoutARestart) {
    const struct {
        const char *name;
        bool folderToo;
    } cases[] = {{"the folder and its files read-only", true}, {"the database file read-only", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ZorvNote n;
        n.title = QStringLiteral("原来的标题");
        const ZorvNote created = *test::run(NoteServiceImpl::getInstance(spaceId).createNote(n));
        test::run(LocalDatabase::close());
        ASSERT_TRUE(BoxStore::instance().flushAll()); // the child reads the space's configuration
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZORV_READONLY_CONFIG"), configDir.path());
        env.insert(QStringLiteral("ZORV_READONLY_SPACE"), spaceId);
        env.insert(QStringLiteral("ZORV_READONLY_NOTE"), created.uuid);
        env.insert(QStringLiteral("ZORV_READONLY_FOLDER"), spaceDir.path());
        env.insert(QStringLiteral("ZORV_READONLY_FOLDER_TOO"), c.folderToo ? QStringLiteral("1") : QStringLiteral("0"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kReadOnlyChild)});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAll());
        // Whatever happened, the test's folder and file are writable for what follows.
        QFile::setPermissions(spaceDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(spaceDir.filePath(QStringLiteral("zorvline_local.db")), QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("refused: attempt to write a readonly database"))) << output.toStdString();
        const std::optional<ZorvNote> after = test::run(NoteServiceImpl::getInstance(spaceId).queryNoteByUuid(created.uuid));
        ASSERT_TRUE(after);
        EXPECT_EQ(after->title, QStringLiteral("可写后的标题 ✍"));
        test::run(LocalDatabase::close());
    }
}
