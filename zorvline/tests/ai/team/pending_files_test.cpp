// The files waiting in a desktop conversation: the size limit at its exact
// edge, empty and missing files, the count limit, duplicates reported before
// the count, two picks at once run one after another, and the size texts.
#include "features/ai/ui/employee/message_tab/chat/pending_files.h"

#include "features/ai/ui/chat/chat_view_controller.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

struct PendingFilesHost {
    QTemporaryDir dir;
    desktop::ChatViewController chat{QStringLiteral("e1"), QStringLiteral("e1")};
    QStringList toasts;
    int notified = 0;
    // The program's toasts come back afterwards: later tests read them on screen.
    PendingFiles::Toast previousToast = PendingFiles::toast();
    PendingFilesHost() {
        PendingFiles::toast() = [this](ChatViewControllerBase &, const QString &t) { toasts << t; };
        chat.addListener([this] { ++notified; });
    }
    ~PendingFilesHost() { PendingFiles::toast() = previousToast; }
    QString file(const QString &name, qint64 size, char fill = 'a') {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        if (size <= 4096)
            f.write(QByteArray(int(size), fill));
        else
            EXPECT_TRUE(f.resize(size)); // sparse
        return path;
    }
    void add(const QString &path) { test::run(PendingFiles::addPendingFile(chat, path)); }
    QStringList names() const {
        QStringList out;
        for (const Json &e : chat.pendingFiles)
            out << e.at("fileName").get<QString>();
        return out;
    }
};

} // namespace

TEST(PendingFilesTest, SizeTexts) {
    const std::pair<qint64, QString> cases[] = {{0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"},
                                                {1048576, "1.0 MB"}, {524288000, "500.0 MB"}, {1073741824, "1.0 GB"}};
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(PendingFiles::sizeText(bytes), text) << bytes;
}

TEST(PendingFilesTest, TheChecksInTheirOrder) {
    PendingFilesHost h;
    const QString small = h.file(QStringLiteral("报告 😀.txt"), 5, 'x');
    h.add(small);
    ASSERT_EQ(h.chat.pendingFiles.size(), 1);
    const Json &entry = h.chat.pendingFiles[0];
    EXPECT_EQ(entry.at("fileName"), "报告 😀.txt");
    EXPECT_EQ(entry.at("filePath").get<QString>(), small);
    EXPECT_EQ(entry.at("fileSize"), 5);
    EXPECT_EQ(entry.at("sha256").get<QString>(),
              QString::fromLatin1(QCryptographicHash::hash("xxxxx", QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(entry.at("fromDeviceId"), ""); // no device client
    EXPECT_EQ(entry.at("isLocalFile"), true);
    EXPECT_EQ(entry.at("fileId").get<QString>().size(), 36);
    EXPECT_EQ(h.notified, 1);

    struct Case {
        QString path;
        QString toast;
    };
    const Case refused[] = {
        {small, QStringLiteral("文件已在发送列表中")},
        {h.dir.filePath(QStringLiteral("没有.txt")), QStringLiteral("文件不存在: ") + h.dir.filePath(QStringLiteral("没有.txt"))},
        {h.file(QStringLiteral("empty.bin"), 0), QStringLiteral("不能发送空文件")},
        {h.file(QStringLiteral("over.bin"), PendingFiles::kMaxFileSize + 1), QStringLiteral("文件大小超过500MB限制")},
    };
    for (const auto &k : refused) {
        h.toasts.clear();
        h.add(k.path);
        EXPECT_EQ(h.toasts, QStringList{k.toast});
        EXPECT_EQ(h.chat.pendingFiles.size(), 1);
    }
    EXPECT_EQ(h.notified, 1);

    // Exactly the limit is accepted; a copy under another path too.
    h.add(h.file(QStringLiteral("limit.bin"), PendingFiles::kMaxFileSize));
    h.add(h.file(QStringLiteral("copy.txt"), 5, 'x'));
    EXPECT_EQ(h.names(), (QStringList{"报告 😀.txt", "limit.bin", "copy.txt"}));
    for (int i = h.chat.pendingFiles.size(); i < 10; ++i)
        h.add(h.file(QStringLiteral("f%1.txt").arg(i), 3));
    EXPECT_EQ(h.chat.pendingFiles.size(), 10);

    // Full: a new file is refused by count; a pending one still as a duplicate; an
    // oversized one by its size.
    h.toasts.clear();
    h.add(h.file(QStringLiteral("eleventh.txt"), 3));
    h.add(small);
    h.add(h.dir.filePath(QStringLiteral("over.bin")));
    EXPECT_EQ(h.toasts, (QStringList{"待发送文件数量已达上限（10个）", "文件已在发送列表中", "文件大小超过500MB限制"}));
    EXPECT_EQ(h.chat.pendingFiles.size(), 10);

    const QString id = h.chat.pendingFiles[1].at("fileId").get<QString>();
    PendingFiles::removePendingFile(h.chat, id);
    EXPECT_EQ(h.chat.pendingFiles.size(), 9);
    EXPECT_FALSE(h.names().contains(QStringLiteral("limit.bin")));
    PendingFiles::clearPendingFiles(h.chat);
    EXPECT_TRUE(h.chat.pendingFiles.isEmpty());
}

TEST(PendingFilesTest, TwoPicksAtOnceRunOneAfterTheOther) {
    PendingFilesHost h;
    const QString big = h.file(QStringLiteral("big.bin"), 64 * 1024 * 1024); // hashing takes a while
    fireAndForget(PendingFiles::addPendingFile(h.chat, big));
    fireAndForget(PendingFiles::addPendingFile(h.chat, big));
    ASSERT_TRUE(test::waitUntil([&] { return h.chat.pendingFiles.size() == 1 && h.toasts.size() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(h.toasts, QStringList{QStringLiteral("文件已在发送列表中")});

    // With nine pending, two new files at once: the tenth is taken, the other refused.
    PendingFiles::clearPendingFiles(h.chat);
    h.toasts.clear();
    for (int i = 0; i < 9; ++i)
        h.add(h.file(QStringLiteral("n%1.txt").arg(i), 2));
    fireAndForget(PendingFiles::addPendingFile(h.chat, big));
    fireAndForget(PendingFiles::addPendingFile(h.chat, h.file(QStringLiteral("late.txt"), 2)));
    ASSERT_TRUE(test::waitUntil([&] { return h.toasts.size() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(h.chat.pendingFiles.size(), 10);
    EXPECT_EQ(h.toasts, QStringList{QStringLiteral("待发送文件数量已达上限（10个）")});
    EXPECT_EQ(h.names().last(), QStringLiteral("big.bin"));
}
