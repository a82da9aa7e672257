// Skill folders and zip packages: folder names, the extraction of a package into the
// skills directory (replacing by rename, refusing unsafe names and oversized packages,
// never linking or making executables), the skill folder test and the folder skill record.
#include "features/ai/service/skill_package/skill_package.h"
#include "skill_zip_fixture.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zorv;
using zorv::test::RawZipEntry;

namespace {

// Returns the permission bits of the path itself, or -1 when lstat fails, for instance because
// nothing is there. lstat does not follow links, so a link at the path would show its own mode and
// not that of its target.
int skillPackageModeOf(const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky:
    // 0100644 becomes 0644. An expected 0755 therefore also proves that no special bit is set.
    return int(st.st_mode & 07777);
}

// A file that cannot be opened gives a marker text instead of an empty array, so a comparison
// tells a lost file from an empty one.
QByteArray skillPackageRead(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Must return void, because ASSERT_TRUE contains a plain return. A failure leaves only this
// helper; the calling test is marked failed but keeps running.
void skillPackageWrite(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every path under a folder (links not followed), relative, sorted.
QStringList skillPackageTree(const QString &folder) {
    QStringList out;
    // Hidden and System make dot files and dangling links appear too, so leftovers of that kind
    // cannot escape the comparisons.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order. Sorting goes by character code, so expected lists put
    // capitals before small letters and Chinese names last: SKILL.md, docs, 中文.
    out.sort();
    return out;
}

// GoogleTest builds a new fixture for each test, so tests share neither the temporary folder nor
// the collected messages. The folder is removed when the fixture is destroyed.
class SkillPackageTest : public ::testing::Test {
protected:
    // Only names the skills directory and does not create it. It lies some levels below the
    // temporary folder, so entries that climb out of a skill folder by a step or two still land
    // where the tests can see them.
    QString root() const { return _work.filePath(QStringLiteral("space/skills/folder")); }
    // Writes the package under picked/, outside the skills directory. The file name matters, since
    // the target folder is named after it. The check is an EXPECT because ASSERT cannot be used in
    // a function that returns a value.
    QString package(const QString &fileName, const QList<RawZipEntry> &entries) {
        const QString path = _work.filePath(QStringLiteral("picked/") + fileName);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(test::writeRawZip(path, entries));
        return path;
    }
    std::optional<ExtractedSkill> pick(const QString &zipPath, QString skillsDir = {}) {
        // Messages are those of the latest call only; a test has to look at them before it picks
        // again.
        errors.clear();
        // Only a null string, the default argument, stands for root(). An empty string that is not
        // null goes through unchanged, which the test of the unknown skills directory depends on.
        if (skillsDir.isNull())
            skillsDir = root();
        return test::run(SkillPackage::extractPicked(zipPath, skillsDir, [this](QString e) { errors << e; }));
    }
    QTemporaryDir _work;
    QStringList errors;
};

} // namespace

TEST_F(SkillPackageTest, FolderNamesComeFromTheZipFileOrTheFolder) {
    struct Case {
        QString zip;
        std::optional<QString> name;
    };
    // Both slash and backslash end a folder part, and just one suffix is dropped, so a.zip.zip
    // gives a.zip. Names reduced to nothing, to one dot or to two dots give no name: "...zip"
    // without ".zip" is "..", which would point at the parent of the skills directory.
    const QList<Case> zips = {
        {QStringLiteral("/home/u/my-skill.ZIP"), QStringLiteral("my-skill")},
        {QStringLiteral("/home/u/my-skill.zip"), QStringLiteral("my-skill")},
        {QStringLiteral("/home/u/my-skill.Zip"), QStringLiteral("my-skill.Zip")},
        {QStringLiteral("C:\\Users\\u\\技能 包.zip"), QStringLiteral("技能 包")},
        {QStringLiteral("/home/u/.zip"), std::nullopt},
        {QStringLiteral("/home/u/..zip"), std::nullopt},
        {QStringLiteral("/home/u/...zip"), std::nullopt},
        {QStringLiteral("/home/u/a.zip.zip"), QStringLiteral("a.zip")},
    };
    for (const Case &c : zips)
        EXPECT_EQ(SkillPackage::folderNameFromZipPath(c.zip), c.name) << c.zip.toStdString();

    EXPECT_EQ(SkillPackage::folderNameFromFolderPath(QStringLiteral("/data/pdf-tools/")), QStringLiteral("pdf-tools"));
    // With the escapes resolved, the path ends in two backslashes; trailing separators are dropped
    // however many there are.
    EXPECT_EQ(SkillPackage::folderNameFromFolderPath(QStringLiteral("D:\\skills\\写作\\\\")), QStringLiteral("写作"));
    // A path of separators alone leaves an empty name, not an error. QString compares null and
    // empty as equal, so this does not pin which of the two comes back.
    EXPECT_EQ(SkillPackage::folderNameFromFolderPath(QStringLiteral("///")), QString());

    // Separators, a drive colon, control characters and the dot names are refused, since each
    // could make the name mean something other than one folder directly below the skills
    // directory.
    for (const QString &bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                               QStringLiteral("a\\b"), QStringLiteral("C:"), QStringLiteral("x\ty")})
        EXPECT_FALSE(SkillPackage::isAcceptedFolderName(bad)) << bad.toStdString();
    EXPECT_TRUE(SkillPackage::isAcceptedFolderName(QStringLiteral("pdf-tools 🧰 工具")));
}

TEST_F(SkillPackageTest, PackagesFillTheFolderOfTheirNameAndReplaceItWhole) {
    // ".ZIP" is dropped, ".Zip" kept; a top folder stays below the target.
    const std::optional<ExtractedSkill> upper =
        pick(package(QStringLiteral("my-skill.ZIP"),
                     {{"my-skill/SKILL.md", "# first"}, {"my-skill/ref/a.txt", "a"}, {"only-first.txt", "x"}}));
    // Stops the test here on failure, because the lines below dereference the optional; the
    // collected messages go into the report.
    ASSERT_TRUE(upper) << errors.join(u';').toStdString();
    EXPECT_EQ(upper->name, QStringLiteral("my-skill"));
    EXPECT_EQ(upper->path, root() + QStringLiteral("/my-skill"));
    EXPECT_EQ(skillPackageTree(upper->path),
              (QStringList{"my-skill", "my-skill/SKILL.md", "my-skill/ref", "my-skill/ref/a.txt", "only-first.txt"}));

    // The kept suffix gives this package a folder of its own, so it leaves my-skill alone and both
    // folders show in the listing at the end.
    const std::optional<ExtractedSkill> mixed = pick(package(QStringLiteral("my-skill.Zip"), {{"SKILL.md", "m"}}));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->name, QStringLiteral("my-skill.Zip"));

    // A second package of the same name replaces the folder: files only the first had are gone.
    const std::optional<ExtractedSkill> second =
        pick(package(QStringLiteral("my-skill.zip"), {{"SKILL.md", "# second"}, {"docs/", ""}}));
    ASSERT_TRUE(second);
    // The entry "docs/" has no content and ends in a slash, so it becomes an empty folder.
    EXPECT_EQ(skillPackageTree(second->path), (QStringList{"SKILL.md", "docs"}));
    EXPECT_EQ(skillPackageRead(second->path + QStringLiteral("/SKILL.md")), QByteArray("# second"));
    EXPECT_EQ(skillPackageModeOf(second->path), 0755);
    // Nothing of the work is left beside the folders.
    EXPECT_EQ(QDir(root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"my-skill", "my-skill.Zip"}));
}

TEST_F(SkillPackageTest, AFailedPackageKeepsTheOldFolder) {
    // Has the name that keep.zip resolves to, so a successful extraction would replace this
    // folder.
    const QString old = root() + QStringLiteral("/keep");
    skillPackageWrite(old + QStringLiteral("/SKILL.md"), "old");
    const QString notZip = _work.filePath(QStringLiteral("picked/keep.zip"));
    skillPackageWrite(notZip, "this is not a zip archive at all");
    struct Case {
        const char *what;
        QString zip;
    };
    const QList<Case> cases = {
        {"not a zip", notZip},
        {"a bad checksum after a good entry",
         package(QStringLiteral("keep.zip"), {{"a.txt", "fine"}, {"b.txt", "broken", 0100644, true}})},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(pick(c.zip)) << c.what;
        // One failure is reported exactly once.
        EXPECT_EQ(errors.size(), 1) << c.what;
        EXPECT_EQ(skillPackageTree(old), QStringList{"SKILL.md"}) << c.what;
        EXPECT_EQ(skillPackageRead(old + QStringLiteral("/SKILL.md")), QByteArray("old")) << c.what;
        // The listing includes hidden entries, so a work folder with a dot name left beside the
        // old one would fail the test as well.
        EXPECT_EQ(QDir(root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"keep"}) << c.what;
    }
    // A missing file or a refused name: no result and no message.
    EXPECT_FALSE(pick(_work.filePath(QStringLiteral("picked/none.zip"))));
    // Without its suffix this name is a single dot, which is not accepted as a folder name, so the
    // valid content is never used.
    EXPECT_FALSE(pick(package(QStringLiteral("..zip"), {{"SKILL.md", "x"}})));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(SkillPackageTest, UnsafeEntryNamesAreNotWrittenAndLinksBecomePlainFiles) {
    // Each name in a package of its own beside a good entry: the name is skipped and the
    // rest written, or the reader refuses the whole package (libzip does for some control
    // characters); never is anything written outside the folder.
    const QList<QByteArray> unsafe = {
        "/abs.txt",  "\\abs.txt",    "C:evil.txt",  "c:/evil.txt",   "../up.txt",
        "a\\..\\..\\b.txt", "ok/../../x.txt", "a//b.txt", "./dot.txt", "ctl\x01.txt",
        "tab\tname.txt", QByteArray("nul\0/../../n.txt", 16),
    };
    int taken = 0;
    for (const QByteArray &name : unsafe) {
        const std::optional<ExtractedSkill> done =
            pick(package(QStringLiteral("unsafe.zip"), {{"SKILL.md", "# ok"}, {name, "bad"}}));
        // Both outcomes are allowed. When the package is taken, the folder must hold the good
        // entry alone, so the unsafe name was neither cleaned up nor written under another name.
        if (done) {
            ++taken;
            EXPECT_EQ(skillPackageTree(done->path), QStringList{"SKILL.md"}) << name.toStdString();
        }
        // Searches the whole temporary folder, not just the skill folder. From the target,
        // ok/../../x.txt would land beside it in the skills directory, still within this search.
        // The pattern is tied only to the end of the path, so it matches at any depth.
        EXPECT_EQ(skillPackageTree(_work.path()).filter(QRegularExpression(QStringLiteral("(abs|evil|up|b|x|n|dot|name)\\.txt$"))),
                  QStringList()) << name.toStdString();
    }
    // Of the twelve names, three hold a control character (\x01, tab, NUL) and may make the reader
    // refuse the package; the other nine must get through.
    EXPECT_GE(taken, 9); // every name the reader lets through is skipped, not fatal

    // 0120777 marks an entry as a symbolic link whose content is the link target. Here that text
    // must end up as the content of a regular file. The script's 0100755 must lose its execute
    // bits and come out as 0644 like the rest.
    const std::optional<ExtractedSkill> done = pick(package(
        QStringLiteral("modes.zip"), {{"SKILL.md", "# ok"},
                                      {"link-out", "../../../outside.txt", 0120777},
                                      {"tools/run.sh", "#!/bin/sh\necho hi\n", 0100755},
                                      {"中文/笔记 📝.md", "你好"}}));
    ASSERT_TRUE(done) << errors.join(u';').toStdString();
    EXPECT_EQ(skillPackageTree(done->path), (QStringList{"SKILL.md", "link-out", "tools", "tools/run.sh", "中文", "中文/笔记 📝.md"}));
    const QString link = done->path + QStringLiteral("/link-out");
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(skillPackageRead(link), QByteArray("../../../outside.txt"));
    for (const QString &file : {link, done->path + QStringLiteral("/tools/run.sh"), done->path + QStringLiteral("/SKILL.md")})
        EXPECT_EQ(skillPackageModeOf(file), 0644) << file.toStdString();

    for (const char *name : {"SKILL.md", "a/b/", "dir/", "中文/x.md"})
        EXPECT_TRUE(SkillPackage::isSafeEntryName(QString::fromUtf8(name))) << name;
    bool directory = false;
    // Backslashes count as separators here too, and a trailing one sets the directory flag just as
    // a trailing slash does.
    EXPECT_TRUE(SkillPackage::isSafeEntryName(QStringLiteral("a\\b\\"), &directory));
    EXPECT_TRUE(directory);
    EXPECT_FALSE(SkillPackage::isSafeEntryName(QString()));
    EXPECT_FALSE(SkillPackage::isSafeEntryName(QStringLiteral("/")));
    // The NUL is joined in as a QChar, giving a string of three characters. A C interface would
    // cut such a name at the NUL and see only "a".
    EXPECT_FALSE(SkillPackage::isSafeEntryName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
}

TEST_F(SkillPackageTest, ALinkAtTheTargetIsReplacedNotFollowed) {
    const QString outside = _work.filePath(QStringLiteral("outside"));
    skillPackageWrite(outside + QStringLiteral("/precious.txt"), "mine");
    QDir().mkpath(root());
    // The link has the name linked.zip resolves to. If extraction went through it, the new file
    // would appear in the outside folder or precious.txt would be lost; the last two checks rule
    // out both.
    ASSERT_TRUE(QFile::link(outside, root() + QStringLiteral("/linked")));
    const std::optional<ExtractedSkill> done = pick(package(QStringLiteral("linked.zip"), {{"SKILL.md", "# new"}}));
    ASSERT_TRUE(done);
    EXPECT_FALSE(QFileInfo(done->path).isSymLink());
    EXPECT_EQ(skillPackageTree(done->path), QStringList{"SKILL.md"});
    EXPECT_EQ(skillPackageTree(outside), QStringList{"precious.txt"});
    EXPECT_EQ(skillPackageRead(outside + QStringLiteral("/precious.txt")), QByteArray("mine"));
}

TEST_F(SkillPackageTest, CapsOnSizeEntriesAndInflationRefuseThePackage) {
    const QString old = root() + QStringLiteral("/capped");
    skillPackageWrite(old + QStringLiteral("/SKILL.md"), "old");
    QList<RawZipEntry> many;
    for (int i = 0; i < 12; ++i)
        many.append(RawZipEntry{QByteArray("f") + QByteArray::number(i), "x"});
    const QString manyZip = package(QStringLiteral("many.zip"), many);
    // Each entry inflates to 4000 bytes, below the cap of 6000 used further down, but together
    // they make 8000. The cap therefore has to count the sum over the package, not single entries.
    const QString bigZip = package(QStringLiteral("big.zip"), {{"a", QByteArray(4000, 'a')}, {"b", QByteArray(4000, 'b')}});
    struct Case {
        const char *what;
        QString zip;
        SkillPackageLimits limits;
        QString error;
    };
    // Limits are given as package bytes, entry count and inflated bytes. Each row tightens one and
    // leaves the others wide, so the expected message belongs to that cap; twelve entries against
    // a cap of 10, for example.
    const QList<Case> cases = {
        {"package size", bigZip, {1000, 10000, std::int64_t(500) << 20}, QStringLiteral("压缩包超过")},
        {"entry count", manyZip, {std::int64_t(100) << 20, 10, std::int64_t(500) << 20}, QStringLiteral("压缩包条目超过 10 个")},
        {"inflated size", bigZip, {std::int64_t(100) << 20, 10000, 6000}, QStringLiteral("无法读取压缩包")},
    };
    for (const Case &c : cases) {
        try {
            // Called directly because pick has no way to pass limits. At this level a refusal is
            // an exception, while extractPicked turns it into a message and an empty result.
            SkillPackage::extractInto(c.zip, root(), QStringLiteral("capped"), c.limits);
            ADD_FAILURE() << c.what << " was taken";
        } catch (const SkillPackageError &e) {
            EXPECT_TRUE(e.text().startsWith(c.error)) << c.what << ": " << e.what();
        }
        EXPECT_EQ(skillPackageTree(old), QStringList{"SKILL.md"}) << c.what;
        EXPECT_EQ(QDir(root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"capped"}) << c.what;
    }
    // The default caps: a package over 100 MB is refused before it is read (a sparse file).
    const QString huge = _work.filePath(QStringLiteral("picked/capped.zip"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the cap: 104,857,601 against 104,857,600. The file holds only zeros and is
        // no zip, so getting the size message rather than a read error shows that the size is
        // checked first.
        ASSERT_TRUE(f.resize((std::int64_t(100) << 20) + 1));
    }
    EXPECT_FALSE(pick(huge));
    EXPECT_EQ(errors, QStringList{QStringLiteral("压缩包超过 100 MB")});
    EXPECT_EQ(SkillPackageLimits{}.maxEntries, 10000);
    EXPECT_EQ(SkillPackageLimits{}.maxInflatedBytes, std::int64_t(500) << 20);
}

TEST_F(SkillPackageTest, AnUnknownSkillsDirectoryRefusesInsteadOfUsingTheWorkingFolder) {
    const QString zip = package(QStringLiteral("early.zip"), {{"SKILL.md", "x"}});
    const QString cwd = QDir::currentPath();
    // Relative paths now resolve inside the temporary folder, so a fallback to the working folder
    // would leave a trace that the last check finds.
    QDir::setCurrent(_work.path());
    // The literal is not null, so pick hands it on instead of putting root() in its place.
    const std::optional<ExtractedSkill> done = pick(zip, QStringLiteral(""));
    // The working folder belongs to the whole process; it is restored before the checks so that
    // later tests do not inherit a folder that is about to be deleted.
    QDir::setCurrent(cwd);
    EXPECT_FALSE(done);
    EXPECT_EQ(errors, QStringList{QStringLiteral("技能目录未就绪")});
    EXPECT_FALSE(QFileInfo::exists(_work.filePath(QStringLiteral("skills"))));
}

TEST_F(SkillPackageTest, ASkillFolderHoldsSkillMdAtItsTopInAnyCase) {
    skillPackageWrite(_work.filePath(QStringLiteral("lower/skill.md")), "x");
    skillPackageWrite(_work.filePath(QStringLiteral("upper/SKILL.md")), "x");
    skillPackageWrite(_work.filePath(QStringLiteral("nested/sub/SKILL.md")), "x");
    // A directory with the entry file's name also makes the folder valid: the name decides, not
    // the type. In "nested" the file lies one level too deep and does not count.
    QDir().mkpath(_work.filePath(QStringLiteral("dir-named/Skill.MD")));
    struct Case {
        QString folder;
        bool valid;
    };
    const QList<Case> cases = {
        {_work.filePath(QStringLiteral("lower")), true},       {_work.filePath(QStringLiteral("upper")), true},
        {_work.filePath(QStringLiteral("dir-named")), true},   {_work.filePath(QStringLiteral("nested")), false},
        {_work.filePath(QStringLiteral("missing")), false},    {QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SkillPackage::isValidSkillFolder(c.folder), c.valid) << c.folder.toStdString();
    // Works on a list of names without touching the disk; a full Windows path is judged by its
    // last part, ignoring case.
    EXPECT_TRUE(SkillPackage::namesHoldEntryFile({QStringLiteral("C:\\s\\Skill.md")}));
}

TEST_F(SkillPackageTest, TheFolderSkillRecordAndItsConfig) {
    const pilot::GlobalSkillEntity a =
        SkillPackage::folderSkillRecord(QStringLiteral("pdf-tools"), QStringLiteral("读 PDF"), QStringLiteral("/s/pdf-tools"));
    const pilot::GlobalSkillEntity b =
        SkillPackage::folderSkillRecord(QStringLiteral("pdf-tools"), std::nullopt, QStringLiteral("/s/pdf-tools"), 42);
    // Compared as text, so the order of the keys and the absence of spaces are part of what is
    // fixed here. The shop keys appear only when a shop id is given.
    EXPECT_EQ(a.config, QStringLiteral("{\"folder_path\":\"/s/pdf-tools\"}"));
    EXPECT_EQ(b.config, QStringLiteral("{\"folder_path\":\"/s/pdf-tools\",\"source\":\"skill_shop\",\"shopId\":42}"));
    EXPECT_EQ(a.skillType, QStringLiteral("folder"));
    EXPECT_EQ(a.enabled, 1);
    EXPECT_EQ(a.sortOrder, 0);
    EXPECT_EQ(a.deleted, 0);
    EXPECT_EQ(a.description, QStringLiteral("读 PDF"));
    // Both fields must hold the same value, so a new record does not look as if it had been
    // changed later.
    EXPECT_EQ(a.createTime, a.updateTime);
    // Two records made at once keep two random ids.
    EXPECT_NE(a.uuid, b.uuid);
    EXPECT_EQ(QUuid::fromString(a.uuid).version(), QUuid::Random);
    EXPECT_EQ(SkillPackage::shopIdOf(b.config), 42);
    EXPECT_EQ(SkillPackage::shopIdOf(a.config), std::nullopt);
    EXPECT_EQ(SkillPackage::folderPathOf(b.config), QStringLiteral("/s/pdf-tools"));

    struct Case {
        std::optional<QString> config;
        bool map;
        QString folder;
    };
    // "map" says whether the text parses to a JSON object; an array or a string is valid JSON but
    // gives no config. Values of the wrong type are ignored, not converted: a folder_path of 3
    // reads as no path, and a shopId of "7" in quotes as no id. No row here yields a shop id.
    const QList<Case> cases = {
        {std::nullopt, false, {}},
        {QStringLiteral(""), false, {}},
        {QStringLiteral("not json"), false, {}},
        {QStringLiteral("[1,2]"), false, {}},
        {QStringLiteral("\"text\""), false, {}},
        {QStringLiteral("{}"), true, {}},
        {QStringLiteral("{\"folder_path\":3}"), true, {}},
        {QStringLiteral("{\"folder_path\":\"/技能/写作 ✍️\"}"), true, QStringLiteral("/技能/写作 ✍️")},
        {QStringLiteral("{\"source\":\"skill_shop\",\"shopId\":\"7\"}"), true, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SkillPackage::parseSkillConfig(c.config).has_value(), c.map) << c.config.value_or("<none>").toStdString();
        EXPECT_EQ(SkillPackage::folderPathOf(c.config), c.folder);
        EXPECT_EQ(SkillPackage::shopIdOf(c.config), std::nullopt);
    }
}
