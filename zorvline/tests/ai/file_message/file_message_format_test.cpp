/*
 * Pins down the texts, kinds, icons and menu actions that file cards show, using tables of inputs
 * and expected results. The functions are called statically with plain values, so no window, hub
 * or fixture is needed. Each loop uses non-fatal checks, so one wrong row does not hide the rows
 * after it.
 */
#include "features/ai/ui/chat_message_bubble/file_action_menu.h"
#include "features/ai/ui/chat_message_bubble/file_message_format.h"

#include <gtest/gtest.h>

#include <optional>

using namespace zorv;

TEST(FileMessageFormat, SizeTexts) {
    // Zero and negative sizes read "0 B" without a decimal; other sizes have one decimal and steps
    // of 1024, so 1536 / 1024 gives "1.5 KB". GB is the largest unit, so 1 << 40 bytes stay
    // "1024.0 GB".
    const std::pair<std::int64_t, const char *> cases[] = {
        {0, "0 B"},           {-5, "0 B"},         {500, "500.0 B"},          {1023, "1023.0 B"},
        {1024, "1.0 KB"},     {1536, "1.5 KB"},    {2048, "2.0 KB"},          {5 * 1024 * 1024, "5.0 MB"},
        {std::int64_t(3) << 30, "3.0 GB"}, {std::int64_t(1) << 40, "1024.0 GB"}, {std::int64_t(1) << 50, "1048576.0 GB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(FileMessageFormat::formatFileSize(bytes), QString::fromUtf8(text)) << bytes;
}

TEST(FileMessageFormat, DurationTextsShowHoursFromOneHourOn) {
    using namespace std::chrono;
    // Part seconds are dropped, not rounded: 999 ms is still "00:00". 65 s is 1 * 60 + 5, so
    // "01:05". The hour field appears at exactly 60 minutes and may grow past two digits; a
    // negative duration counts as zero.
    const std::pair<milliseconds, const char *> cases[] = {
        {0ms, "00:00"},
        {999ms, "00:00"},
        {seconds(65), "01:05"},
        {minutes(59) + seconds(59), "59:59"},
        {minutes(60), "01:00:00"},
        {minutes(61), "01:01:00"},
        {hours(1) + minutes(2) + seconds(5), "01:02:05"},
        {minutes(75), "01:15:00"}, // the audio card once dropped the hour and read 15:00
        {hours(100), "100:00:00"},
        {-5000ms, "00:00"},
    };
    for (const auto &[duration, text] : cases)
        EXPECT_EQ(FileMessageFormat::formatDuration(duration), QString::fromUtf8(text)) << duration.count();
}

TEST(FileMessageFormat, KindsAndIcons) {
    struct Case {
        const char *name;
        std::optional<QString> mime;
        FileMessageType kind;
        const char *icon;
    };
    // The kind follows a telling MIME type before the suffix: "a.txt" sent as image/png is an
    // image. A generic type such as application/octet-stream leaves the choice to the suffix, so
    // "clip.mov" stays a video. The icon depends on the name alone, and its suffixes are a
    // separate set: "song.ogg" is audio but has the plain "file" icon. Suffixes match in either
    // case.
    const Case cases[] = {
        {"a.txt", QStringLiteral("image/png"), FileMessageType::image, "file-text"},
        {"notes.md", QStringLiteral("text/x-markdown"), FileMessageType::markdown, "file-text"},
        {"x.bin", QStringLiteral("text/markdown"), FileMessageType::markdown, "file"},
        {"README.MD", std::nullopt, FileMessageType::markdown, "file-text"},
        {"README", std::nullopt, FileMessageType::other, "file"},
        {"notes.markdown", std::nullopt, FileMessageType::markdown, "file"},
        {"song.ogg", std::nullopt, FileMessageType::audio, "file"},
        {"song.MP3", std::nullopt, FileMessageType::audio, "file-audio"},
        {"clip.webm", std::nullopt, FileMessageType::video, "file"},
        {"clip.mov", QStringLiteral("application/octet-stream"), FileMessageType::video, "file-video"},
        {"voice.m4a", QStringLiteral("audio/mp4"), FileMessageType::audio, "file"},
        {"diagram.svg", std::nullopt, FileMessageType::image, "file"},
        {"photo.JPEG", std::nullopt, FileMessageType::image, "image"},
        {"报表.xlsx", std::nullopt, FileMessageType::other, "table"},
        {"slides.pptx", std::nullopt, FileMessageType::other, "play"},
        {"backup.tar.gz", std::nullopt, FileMessageType::other, "file-archive"},
        {"report.pdf", QStringLiteral("application/pdf"), FileMessageType::other, "file-text"},
        {"movie.mp4", QStringLiteral("video/mp4"), FileMessageType::video, "file-video"},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(FileMessageFormat::fileTypeOf(name, c.mime), c.kind) << c.name;
        EXPECT_EQ(FileMessageFormat::fileIconOf(name), QString::fromUtf8(c.icon)) << c.name;
    }
    // Only the last suffix is cut, and a name without a dot stays whole.
    EXPECT_EQ(FileMessageFormat::titleOf(QStringLiteral("周报.final.md")), QStringLiteral("周报.final"));
    EXPECT_EQ(FileMessageFormat::titleOf(QStringLiteral("README")), QStringLiteral("README"));
    // Rounded to the nearest whole percent: 45.6 becomes 46, where cutting would give 45.
    EXPECT_EQ(FileMessageFormat::percentText(0.456), QStringLiteral("46%"));
    EXPECT_EQ(FileMessageFormat::percentText(1.0), QStringLiteral("100%"));
}

TEST(FileMessageFormat, ActionsOfferedPerKind) {
    using A = FileAction;
    // The four actions that all the kinds tested below share, in menu order; the other actions
    // come before them.
    const QList<A> tail = {A::saveToLocal, A::openWithSystem, A::openDirectory, A::copyPath};
    EXPECT_EQ(FileActionMenu::_getAvailableActions(QStringLiteral("image")), QList<A>{A::read} + tail);
    // The extra parentheses are needed because the macro would split its arguments at the comma
    // inside the braces.
    EXPECT_EQ(FileActionMenu::_getAvailableActions(QStringLiteral("markdown")), (QList<A>{A::read, A::saveToNote} + tail));
    EXPECT_EQ(FileActionMenu::_getAvailableActions(QStringLiteral("other")), (QList<A>{A::read, A::saveToNote} + tail));
    // Audio gets neither reading nor saving to a note, just the shared actions.
    EXPECT_EQ(FileActionMenu::_getAvailableActions(QStringLiteral("audio")), tail);
    // None of the lists above contains the share action, so its icon, label and group are checked
    // only through this table.
    const std::tuple<A, const char *, const char *, int> configs[] = {
        {A::read, "scroll-text", "阅读文件", 1},          {A::saveToNote, "file-plus", "存到笔记", 1},
        {A::saveToLocal, "download", "保存到本地", 2},    {A::openWithSystem, "external-link", "用系统应用打开", 2},
        {A::openDirectory, "folder-open", "打开所在目录", 2}, {A::copyPath, "copy", "复制文件路径", 3},
        {A::share, "share-2", "分享文件", 3},
    };
    for (const auto &[action, icon, text, group] : configs) {
        const FileActionConfig config = FileActionMenu::configOf(action);
        EXPECT_EQ(config.icon, QString::fromUtf8(icon));
        EXPECT_EQ(config.label, QString::fromUtf8(text));
        EXPECT_EQ(config.group, group);
    }
}
