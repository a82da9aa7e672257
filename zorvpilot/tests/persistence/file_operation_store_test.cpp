/*
 * Checks the log of file operations: what a saved record looks like when read back, how it is
 * paged and cleared per employee, and how its map form is read. Records are saved through a store
 * on device A's database. Reading is lenient about the operation type and the extra data, so an
 * odd row does not block a whole list, while saving is strict and refuses an id that is already
 * there.
 */
#include "persistence/agent_store_fixture.h"
#include "zorvpilot/persistence/stores/file_operation_store.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

class FileOperationStoreTest : public TwoDeviceStoreTest {
protected:
    FileOperationStore operations() { return FileOperationStore(deviceA()); }
};

// The caller sets createdMs because the lists are sorted by it. The id also goes into the path, so
// f1 gives a path ending in "f1.md" and no two records look alike.
FileOperationEntity fileOperation(const QString &id, const QString &employee, std::int64_t createdMs,
                                  std::optional<QString> message = std::nullopt) {
    FileOperationEntity op;
    op.id = id;
    op.employeeId = employee;
    op.messageId = std::move(message);
    op.toolName = QStringLiteral("file_write");
    op.operationType = FileOperationType::created;
    op.path = QStringLiteral("/项目/笔记 %1.md").arg(id);
    op.createdAt = Moment::fromMillisecondsSinceEpoch(createdMs);
    return op;
}

} // namespace

TEST_F(FileOperationStoreTest, RecordsReadBackAsTheyWereWritten) {
    FileOperationEntity full = fileOperation(QStringLiteral("f1"), QStringLiteral("e1"), 1000, QStringLiteral("m1"));
    full.toolCallId = QStringLiteral("c1");
    full.fileSize = 4096;
    full.extra = Json{{"append", true}, {"patchCount", 2}};
    // Success is the default in the map form, so a failure is the value that shows whether the
    // column is really kept.
    full.success = false;
    full.errorMessage = QStringLiteral("磁盘已满");
    test::run(operations().save(full));
    const FileOperationEntity plain = fileOperation(QStringLiteral("f2"), QStringLiteral("e1"), 1001, QStringLiteral("m1"));
    test::run(operations().save(plain));
    // The operations of a message come in rising time, 1000 before 1001, the reverse of the
    // employee list.
    EXPECT_EQ(test::run(operations().findByMessageId(QStringLiteral("m1"))), (QList<FileOperationEntity>{full, plain}));
    // An absent extra is stored as SQL NULL, not as the text "null".
    EXPECT_TRUE(rowsA(QStringLiteral("SELECT extra FROM file_operations WHERE id = 'f2'")).first().at(0).isNull());
    EXPECT_EQ(intA(QStringLiteral("SELECT success FROM file_operations WHERE id = 'f1'")), 0);
    // A plain insert: the same id twice fails.
    EXPECT_THROW(test::run(operations().save(plain)), SqliteError);
}

TEST_F(FileOperationStoreTest, UnknownTypesAndDamagedExtrasStillRead) {
    test::run(operations().save(fileOperation(QStringLiteral("f1"), QStringLiteral("e1"), 1)));
    test::run(operations().save(fileOperation(QStringLiteral("f2"), QStringLiteral("e1"), 2)));
    // Written past the store, because an entity cannot hold an unknown type or an extra that is no
    // JSON.
    execA(QStringLiteral("UPDATE file_operations SET operation_type = 'renamed', extra = 'not json' WHERE id = 'f1'"));
    execA(QStringLiteral("UPDATE file_operations SET extra = '[1]' WHERE id = 'f2'"));
    const QList<FileOperationEntity> listed = test::run(operations().findByEmployee(QStringLiteral("e1"), 10, 0));
    ASSERT_EQ(listed.size(), 2);
    // The newest comes first, so last() is f1 with the time 1. Its unknown type "renamed" reads as
    // modified.
    EXPECT_EQ(listed.last().operationType, FileOperationType::modified);
    // This is f2: '[1]' is valid JSON but no object, and it is dropped just like the broken text
    // of f1.
    EXPECT_FALSE(listed.first().extra);
    EXPECT_FALSE(listed.last().extra);
}

TEST_F(FileOperationStoreTest, PagesNewestFirstAndClearsOneEmployee) {
    // The records a0 to a24 get the times 100 to 124, so a higher number means newer.
    for (int i = 0; i < 25; ++i)
        test::run(operations().save(fileOperation(QStringLiteral("a%1").arg(i), QStringLiteral("e1"), 100 + i)));
    test::run(operations().save(fileOperation(QStringLiteral("b"), QStringLiteral("e2"), 50)));
    const QList<FileOperationEntity> newest = test::run(operations().findByEmployee(QStringLiteral("e1"), 20, 0));
    ASSERT_EQ(newest.size(), 20);
    EXPECT_EQ(newest.first().id, QStringLiteral("a24"));
    // Twenty records down from a24 end at a5, which leaves a4 to a0 for the page at offset 20.
    EXPECT_EQ(newest.last().id, QStringLiteral("a5"));
    EXPECT_EQ(test::run(operations().findByEmployee(QStringLiteral("e1"), 20, 20)).size(), 5);
    test::run(operations().deleteByEmployee(QStringLiteral("e1")));
    EXPECT_TRUE(test::run(operations().findByEmployee(QStringLiteral("e1"), 20, 0)).isEmpty());
    // Clearing e1 must leave the other employee's record in the same table.
    EXPECT_EQ(test::run(operations().findByEmployee(QStringLiteral("e2"), 20, 0)).size(), 1);
}

TEST(FileOperationEntityMap, KeysDefaultsAndTextForm) {
    FileOperationEntity op = fileOperation(QStringLiteral("f1"), QStringLiteral("e1"), 1700000000123, QStringLiteral("m1"));
    op.extra = Json{{"append", true}};
    EXPECT_EQ(op.toMap().dump(), recordFixture(QStringLiteral("file_operation.json")).dump());
    EXPECT_EQ(FileOperationEntity::fromMap(op.toMap()), op);
    // No success and no createdAt are given, and "moved" is not a known type; all three fall back
    // instead of failing.
    const FileOperationEntity sparse = FileOperationEntity::fromMap(
        Json{{"id", "x"}, {"employeeId", "e"}, {"toolName", "t"}, {"path", "/p"}, {"operationType", "moved"}});
    EXPECT_TRUE(sparse.success);
    EXPECT_EQ(sparse.operationType, FileOperationType::modified);
    EXPECT_EQ(sparse.createdAt.millisecondsSinceEpoch(), 0);
    // A required text of the wrong type does throw: the fallback for operationType does not extend
    // to toolName.
    EXPECT_THROW(FileOperationEntity::fromMap(Json{{"id", "x"}, {"employeeId", "e"}, {"toolName", 5}, {"path", "/p"}}),
                 std::invalid_argument);
    EXPECT_EQ(op.toString(), QStringLiteral("FileOperationEntity(id: f1, tool: file_write, type: FileOperationType.created, "
                                            "path: /项目/笔记 f1.md, success: true)"));
}
