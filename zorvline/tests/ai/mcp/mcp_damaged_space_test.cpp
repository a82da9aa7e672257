// MCP tools over a space whose database file is damaged: each call
// answers with a clear error that names the damage and what the user can do (not SQLite's
// "database disk image is malformed"), and nothing is written into the file.
#include "mcp_tools_fixture.h"

#include "core/space/space_util.h"
#include "zorvline_local/local_database.h"

#include <QCryptographicHash>
#include <QFile>

using namespace zorv;
using namespace zorv::test;

namespace {

// Adds a SHA-256 digest of a whole file to the MCP fixture, so a test can show that not one byte
// of the database file changed.
class McpDamagedSpaceTest : public McpToolsTest {
protected:
    QByteArray digest(const QString &path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
};

} // namespace

TEST_F(McpDamagedSpaceTest, CallsOverADamagedSpaceAnswerThatItIsDamaged) {
    const struct {
        const char *name;
        std::function<void(QFile &)> damage;
    } damages[] = {
        {"cut to half its length", [](QFile &f) { f.resize(f.size() / 2); }},
        {"its header garbled", [](QFile &f) {
             f.seek(0);
             f.write("this is no header of a database file");
         }},
    };
    const QString path = run(SpaceUtil::getDatabasePath(spaceId));
    // The bytes are read after LocalDatabase::close(), so the copy holds what the forty notes
    // wrote and no open handle gets in the way when the file is replaced.
    const QByteArray sound = [&] {
        for (int i = 0; i < 40; ++i)
            EXPECT_FALSE(call("create_note", Json{{"title", "周报 " + std::to_string(i)}, {"content", "正文"}}).isError);
        run(LocalDatabase::close());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }();
    for (const auto &d : damages) {
        SCOPED_TRACE(d.name);
        {
            // Each damage starts from the sound bytes, or the garbled header would be put on a
            // file already cut in half. The file is then reopened without Truncate, which would
            // leave nothing to damage.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(sound);
            f.close();
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            d.damage(f);
        }
        const QByteArray before = digest(path);
        // One tool that reads and one that writes: both must refuse with the same advice, and the
        // digest afterwards shows that create_note left the file alone.
        for (const auto &[tool, arguments] : {std::pair<const char *, Json>{"search_notes", Json{{"keyword", "周报"}}},
                                              std::pair<const char *, Json>{"create_note", Json{{"title", "新"}, {"content", "x"}}}}) {
            const McpToolAnswer a = call(tool, arguments);
            EXPECT_TRUE(a.isError) << tool << ": " << a.text.toStdString();
            EXPECT_TRUE(a.text.contains(QStringLiteral("空间数据库已损坏"))) << tool << ": " << a.text.toStdString();
            EXPECT_TRUE(a.text.contains(QStringLiteral("从同步后端或 ZIP 导出恢复"))) << a.text.toStdString();
            EXPECT_FALSE(a.text.contains(QStringLiteral("malformed"))) << a.text.toStdString();
        }
        EXPECT_EQ(digest(path), before);
    }
}
