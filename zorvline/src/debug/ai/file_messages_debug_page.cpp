/*
 * Builds a page of message cards, or the Markdown reader or the full-screen video, over sample
 * files written just before the widgets that show them. The route's variant string picks both the
 * view, by its start, and the brightness, by its end. For the cards, each message carries only the
 * file's details, while its download state goes into the shared FileDownloadRegistry under the
 * same id, before the card is made. The sample files live in a temporary directory the page owns,
 * so their paths hold only as long as the page does. Each view also holds back the automatic
 * screenshot for a fixed time after it is built.
 */
#include "debug/ai/file_messages_debug_page.h"
#include "moc_file_messages_debug_page.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/theme_service.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/chat_message_bubble/file_download_registry.h"
#include "features/ai/ui/chat_message_bubble/file_message_card.h"
#include "features/ai/ui/chat_message_bubble/markdown_reader_page.h"
#include "features/ai/ui/chat_message_bubble/video_message_card.h"
#include "core/screenshot/auto_screenshot.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorvline_shared/json.h"

#include <QBuffer>
#include <QDataStream>
#include <QFileInfo>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

using namespace card_parts;

namespace {

// Replaces what the path held before. The file is closed, and so flushed, on return, so a widget
// made afterwards reads the full content.
void filesDebugWrite(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// 7.5 seconds of a falling tone, 8 kHz mono 16-bit PCM.
QByteArray filesDebugWav() {
    // 8000 * 75 / 10 gives 60000 samples, or 120000 bytes. The multiplication comes first so that
    // the half second survives integer arithmetic.
    const int rate = 8000, samples = rate * 75 / 10;
    QByteArray pcm;
    QDataStream out(&pcm, QIODevice::WriteOnly);
    // WAV data is little-endian, while QDataStream writes big-endian by default; the header's
    // stream needs the same setting.
    out.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < samples; ++i)
        out << qint16(std::lround(6000 * std::sin(2 * M_PI * (660 - i * 0.02) * i / rate)));
    QByteArray wav;
    QDataStream head(&wav, QIODevice::WriteOnly);
    head.setByteOrder(QDataStream::LittleEndian);
    head.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's head make 36. With 120000 bytes of samples the field holds 120036,
    // which is why the samples are made before the header.
    head << quint32(36 + pcm.size());
    head.writeRawData("WAVEfmt ", 8);
    // Format chunk: length 16, PCM, one channel, 8000 samples a second, 16000 bytes a second, 2
    // bytes a sample, 16 bits. The byte rate and block size follow from the channels and bits, so
    // they must change together.
    head << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    head.writeRawData("data", 4);
    head << quint32(pcm.size());
    return wav + pcm;
}

// A 2 s portrait clip, 90 × 160 at 10 frames a second: an orange band that moves down a
// navy ground (a picture of its own colours, not to be taken for an empty cover).
QByteArray filesDebugClip() {
    constexpr int w = 90, h = 160, band = 30;
    // The size and rate in this text header repeat w, h and the 10 frames a second by hand; a
    // change to the constants has to be made here too, or the frame data no longer fits the
    // header.
    QByteArray clip("YUV4MPEG2 W90 H160 F10:1 Ip A1:1 C420jpeg\n");
    for (int f = 0; f < 20; ++f) {
        clip += "FRAME\n";
        // The band moves 6 rows a frame. In the last frame, f = 19, it covers rows 114 to 143, so
        // it stays inside the 160 rows.
        const int top = f * 6, bottom = std::min(h, f * 6 + band);
        // 4:2:0 planes: 14400 bytes of luma at full size, then blue and red at half the width and
        // height, 45 × 80 = 3600 bytes each. The fills are the ground's colour.
        QByteArray luma(w * h, char(50)), blue(w * h / 4, char(170)), red(w * h / 4, char(110));
        for (int y = top; y < bottom; ++y)
            std::fill(luma.begin() + y * w, luma.begin() + (y + 1) * w, char(170));
        // The chroma planes have half the rows, so the band's limits are halved, the lower one
        // rounded up. For f = 1 luma rows 6 to 35 become chroma rows 3 to 17.
        for (int y = top / 2; y < (bottom + 1) / 2; ++y) {
            std::fill(blue.begin() + y * w / 2, blue.begin() + (y + 1) * w / 2, char(70));
            std::fill(red.begin() + y * w / 2, red.begin() + (y + 1) * w / 2, char(190));
        }
        // The plane order is fixed by the format: luma, then blue, then red.
        clip += luma;
        clip += blue;
        clip += red;
    }
    return clip;
}

QByteArray filesDebugPicture() {
    QImage image(480, 360, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor(0xFF4F8EF7));
    sky.setColorAt(1, QColor(0xFFFFD6A5));
    // A new QImage has undefined pixels; this fill covers all of them before the shapes are drawn.
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(0xFF2E7D32));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(-80, 250, 640, 260));
    p.setBrush(QColor(0xFFFFF176));
    p.drawEllipse(QRectF(360, 40, 70, 70));
    // Painting has to end before the image is saved below.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// 400 lines of Chinese Markdown: headings, paragraphs, lists, a table and code.
QByteArray filesDebugLongMarkdown() {
    QStringList lines;
    lines << QStringLiteral("# 项目周报（第 51 周）") << QString();
    int section = 0;
    // A section adds 20 lines to the 2 of the title, so the count runs 22, 42, up to 382 and then
    // 402, after 20 sections.
    while (lines.size() < 400) {
        ++section;
        lines << QStringLiteral("## %1. 进展与计划").arg(section) << QString();
        lines << QStringLiteral("本周完成了同步模块的重构，局域网传输在弱网下更稳定；下周继续优化大文件的断点续传。") << QString();
        lines << QStringLiteral("- 修复了 **笔记列表** 在 320 像素窗口里的换行问题") << QStringLiteral("- 新增 `文件卡片` 的下载超时提示 ⏱")
              << QStringLiteral("- 整理了 AI 员工的对话记录 🤖") << QString();
        lines << QStringLiteral("| 模块 | 负责人 | 状态 |") << QStringLiteral("| --- | --- | --- |")
              << QStringLiteral("| 同步 | 张三 | 完成 |") << QStringLiteral("| 文件卡片 | 李四 | 进行中 |") << QString();
        lines << QStringLiteral("```cpp") << QStringLiteral("// 下载进度每 120 毫秒最多重绘一次")
              << QStringLiteral("bool shouldRepaint(double p);") << QStringLiteral("```") << QString();
        lines << QStringLiteral("> 备注：所有数据均保存在本地空间中，离线也可以继续编辑。") << QString();
    }
    // Takes 402 lines down to exactly 400. What goes is the last section's quote and the blank
    // line after it, so the code fence above stays closed.
    while (lines.size() > 400)
        lines.removeLast();
    return lines.join(u'\n').toUtf8();
}

// The id serves as message id and as fileId, and buildCards() uses it as the registry key too, so
// it must be unique among the cards.
ChatMessage filesDebugMessage(const QString &id, const QString &name, std::int64_t size, const QString &path) {
    ChatMessage m;
    m.id = id;
    m.role = ChatMessageRole::assistant;
    m.type = ChatMessageType::file;
    Json meta = Json::object();
    meta["fileId"] = id;
    meta["fileName"] = name;
    meta["fileSize"] = size;
    // Without a path the message gets a made-up one on the sender's side, so a card that has not
    // been downloaded still names a source file.
    meta["filePath"] = path.isEmpty() ? QStringLiteral("/home/用户/共享/") + name : path;
    meta["fromDeviceId"] = "debug-device";
    m.metadata = meta;
    return m;
}

} // namespace

void FileMessagesDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(variantRoute);
    // The builder ignores the parent it is given and returns a page without one.
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return new FileMessagesDebugPage(); });
    Routes::setBuilder(variantRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new FileMessagesDebugPage(state.pathParameters.value(QStringLiteral("variant")));
    });
}

// The temporary directory is made in the initialiser list because the build methods called below
// write into it at once.
FileMessagesDebugPage::FileMessagesDebugPage(const QString &variant, QWidget *parent)
    : QWidget(parent), _files(std::make_unique<QTemporaryDir>()) {
    setObjectName(QStringLiteral("FileMessagesDebugPage"));
    // Only the ending counts here, so "dark" and "reader-dark" both give dark. Any other ending
    // leaves the brightness as it is.
    const QString brightness = variant.endsWith(QLatin1String("dark"))    ? QStringLiteral("dark")
                               : variant.endsWith(QLatin1String("light")) ? QStringLiteral("light")
                                                                          : QString();
    // Must come before the build methods: buildCards() reads the theme's colours once, and its
    // captions keep them.
    if (!brightness.isEmpty()) {
        _brightness = std::make_unique<DebugBrightness>(brightness);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // "reader-dark" goes to the reader and "fullscreen" to the video; the rest, with "dark",
    // "light" and the empty variant, shows the cards.
    if (variant.startsWith(QLatin1String("reader")))
        buildReader();
    else if (variant.startsWith(QLatin1String("fullscreen")))
        buildFullscreen();
    else
        buildCards();
}

// Ends the brightness override while the page and its children are still whole. Left to the
// members' own destruction, it would end only after _hold had been released.
FileMessagesDebugPage::~FileMessagesDebugPage() {
    _brightness.reset();
}

// The theme is read on every paint, so the ground follows a theme change at the next repaint,
// unlike the caption colours.
void FileMessagesDebugPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
}

void FileMessagesDebugPage::buildCards() {
    const CardColors c = CardColors::of(currentDesktopTheme());
    const QString dir = _files->path();
    const QString doc = dir + QStringLiteral("/季度报告（终版）.md");
    filesDebugWrite(doc, "# 季度报告\n\n正文");
    const QString picture = dir + QStringLiteral("/海边的日落.png");
    filesDebugWrite(picture, filesDebugPicture());
    // A name that says PNG over bytes that are not one, for the card whose picture cannot be
    // decoded.
    const QString broken = dir + QStringLiteral("/损坏的图片.png");
    filesDebugWrite(broken, "not a picture");
    const QString sound = dir + QStringLiteral("/语音备忘.wav");
    filesDebugWrite(sound, filesDebugWav());
    const QString clip = dir + QStringLiteral("/竖屏短片.mp4");
    filesDebugWrite(clip, filesDebugClip());

    FileDownloadRegistry &registry = FileDownloadRegistry::instance();
    // The registry is shared by the whole process and these entries are not taken out again, which
    // is why the ids carry a prefix of their own.
    const auto snap = [&](const QString &id, FileDownloadState state, double progress, std::optional<QString> error = std::nullopt,
                          std::optional<QString> path = std::nullopt) {
        registry.writeSnapshot(id, FileCardSnapshot{state, progress, std::move(error), std::move(path)});
    };
    struct Entry {
        QString caption;
        ChatMessage message;
        bool local = false;
        int column = 0;
    };
    QList<Entry> entries;
    int column = 0;
    // Captures column by reference: a card lands in the column that was set last before the call,
    // so the order of the assignments and calls below matters. The snapshot is written first, and
    // the same path goes to the registry and to the message.
    const auto add = [&](const QString &caption, const QString &id, const QString &name, std::int64_t size, FileDownloadState state,
                         double progress = 0, std::optional<QString> error = std::nullopt, std::optional<QString> path = std::nullopt) {
        snap(id, state, progress, error, path);
        entries << Entry{caption, filesDebugMessage(id, name, size, path.value_or(QString())), false, column};
    };
    add(QStringLiteral("文档 · 未下载"), QStringLiteral("dbg-doc-idle"), QStringLiteral("项目计划书_2025年度_最终确认版本.docx"), 2'457'600,
        FileDownloadState::idle);
    add(QStringLiteral("文档 · 下载中"), QStringLiteral("dbg-doc-down"), QStringLiteral("数据备份.zip"), 734'003'200, FileDownloadState::downloading, 0.45);
    add(QStringLiteral("文档 · 失败"), QStringLiteral("dbg-doc-fail"), QStringLiteral("合同.pdf"), 120'000, FileDownloadState::failed, 0.1,
        QStringLiteral("文件校验失败: SHA256 不匹配"));
    // An empty string, not std::nullopt: the error is present but has no text, which is a
    // different case for the card.
    add(QStringLiteral("文档 · 失败（无原因）"), QStringLiteral("dbg-doc-fail2"), QStringLiteral("表格.xlsx"), 5'000, FileDownloadState::failed, 0,
        QString());
    add(QStringLiteral("文档 · 下载完成"), QStringLiteral("dbg-doc-done"), QStringLiteral("季度报告（终版）.md"), QFileInfo(doc).size(),
        FileDownloadState::completed, 1, std::nullopt, doc);
    // Added by hand because add() would write a snapshot and set local to false; this card has no
    // registry entry and takes its path from the message alone.
    entries << Entry{QStringLiteral("文档 · 本地文件"), filesDebugMessage(QStringLiteral("dbg-doc-local"), QStringLiteral("季度报告（终版）.md"),
                                                                       QFileInfo(doc).size(), doc),
                     true, column};
    // Pictures take two columns: 3 for those without a file, 4 for the two whose files are on
    // disk.
    column = 3;
    add(QStringLiteral("图片 · 未下载"), QStringLiteral("dbg-img-idle"), QStringLiteral("产品截图.png"), 845'000, FileDownloadState::idle);
    add(QStringLiteral("图片 · 下载中"), QStringLiteral("dbg-img-down"), QStringLiteral("设计稿.jpg"), 3'500'000, FileDownloadState::downloading, 0.62);
    add(QStringLiteral("图片 · 失败"), QStringLiteral("dbg-img-fail"), QStringLiteral("照片.webp"), 900'000, FileDownloadState::failed, 0,
        QStringLiteral("设备未连接，请检查网络"));
    column = 4;
    add(QStringLiteral("图片 · 已下载"), QStringLiteral("dbg-img-done"), QStringLiteral("海边的日落.png"), QFileInfo(picture).size(),
        FileDownloadState::completed, 1, std::nullopt, picture);
    // The size, 13, is the length of "not a picture" written above.
    add(QStringLiteral("图片 · 无法解码"), QStringLiteral("dbg-img-broken"), QStringLiteral("损坏的图片.png"), 13, FileDownloadState::completed, 1,
        std::nullopt, broken);
    column = 1;
    add(QStringLiteral("音频 · 未下载"), QStringLiteral("dbg-aud-idle"), QStringLiteral("会议录音.m4a"), 12'400'000, FileDownloadState::idle);
    add(QStringLiteral("音频 · 未下载（长名）"), QStringLiteral("dbg-aud-idle-long"),
        QStringLiteral("二〇二五年第四季度全体员工大会现场录音（完整版，含问答环节）.m4a"), 86'000'000, FileDownloadState::idle);
    add(QStringLiteral("音频 · 下载中"), QStringLiteral("dbg-aud-down"), QStringLiteral("会议录音.m4a"), 12'400'000, FileDownloadState::downloading, 0.3);
    add(QStringLiteral("音频 · 失败"), QStringLiteral("dbg-aud-fail"), QStringLiteral("歌曲.mp3"), 4'000'000, FileDownloadState::failed, 0,
        QStringLiteral("下载超时"));
    add(QStringLiteral("音频 · 已下载"), QStringLiteral("dbg-aud-done"), QStringLiteral("语音备忘.wav"), QFileInfo(sound).size(),
        FileDownloadState::completed, 1, std::nullopt, sound);
    column = 2;
    add(QStringLiteral("视频 · 未下载"), QStringLiteral("dbg-vid-idle"), QStringLiteral("演示视频.mp4"), 52'000'000, FileDownloadState::idle);
    add(QStringLiteral("视频 · 下载中"), QStringLiteral("dbg-vid-down"), QStringLiteral("演示视频.mp4"), 52'000'000, FileDownloadState::downloading, 0.8);
    add(QStringLiteral("视频 · 失败"), QStringLiteral("dbg-vid-fail"), QStringLiteral("录屏.mov"), 8'000'000, FileDownloadState::failed, 0,
        QStringLiteral("文件来源设备 ID 为空，无法下载。请重新发送文件。"));
    add(QStringLiteral("视频 · 已下载（竖屏）"), QStringLiteral("dbg-vid-done"), QStringLiteral("竖屏短片.mp4"), QFileInfo(clip).size(),
        FileDownloadState::completed, 1, std::nullopt, clip);

    // A column per kind, each as high as its own cards.
    auto *columns = new QHBoxLayout;
    // Five cards of 280, four gaps of 14 and two margins of 16 need at least 1488 pixels in width.
    columns->setContentsMargins(16, 12, 16, 12);
    columns->setSpacing(14);
    QList<QVBoxLayout *> stacks;
    // There must be a stack for each value column takes above, 0 to 4, as that value is used as an
    // index below.
    for (int i = 0; i < 5; ++i) {
        auto *stack = new QVBoxLayout;
        stack->setSpacing(10);
        columns->addLayout(stack);
        stacks << stack;
    }
    for (const Entry &e : entries) {
        auto *cell = new QWidget;
        // This column is the cell's own layout and hides the integer of the same name.
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(3);
        column->addWidget(label(e.caption, {11, 500, c.muted}));
        auto *card = new FileMessageCard(e.message, e.local, cell);
        card->setFixedWidth(280);
        column->addWidget(card);
        stacks[e.column]->addWidget(cell);
    }
    // The stretch takes the spare height, so the cards of a short column stay at the top at their
    // own size.
    for (QVBoxLayout *stack : stacks)
        stack->addStretch();
    columns->addStretch();
    auto *host = new QWidget(this);
    // The cells were made without a parent; setting the layout gives them to host, and with it to
    // the page.
    host->setLayout(columns);
    layout()->addWidget(host);
    // The picture is decoded and the clip's frame drawn after the first paint.
    _hold = AutoScreenshotRunner::holdCapture();
    // The page is the timer's context, so nothing fires once it is gone; the hold is then released
    // with the member.
    QTimer::singleShot(3000, this, [this] { _hold.reset(); });
}

void FileMessagesDebugPage::buildReader() {
    const QString path = _files->path() + QStringLiteral("/项目周报.md");
    filesDebugWrite(path, filesDebugLongMarkdown());
    auto *frame = new QWidget(this);
    auto *centre = new QVBoxLayout(frame);
    centre->setContentsMargins(40, 40, 40, 40);
    auto *reader = new MarkdownReaderPage(QStringLiteral("项目周报.md"), path, frame);
    // Turns the reader into a plain child widget, so that it sits in the frame's layout and not in
    // a window of its own.
    reader->setWindowFlags(Qt::Widget);
    centre->addWidget(reader);
    layout()->addWidget(frame);
    _hold = AutoScreenshotRunner::holdCapture();
    // Half the time the cards get: there is only one text file to load and lay out here.
    QTimer::singleShot(1500, this, [this] { _hold.reset(); });
}

// The page's layout has no margins, so the video page fills it from edge to edge.
void FileMessagesDebugPage::buildFullscreen() {
    const QString clip = _files->path() + QStringLiteral("/竖屏短片.mp4");
    filesDebugWrite(clip, filesDebugClip());
    auto *page = new VideoFullscreenPage(clip, defaultVideoMessagePlayerHostFactory(), std::chrono::milliseconds(0), this);
    layout()->addWidget(page);
    _hold = AutoScreenshotRunner::holdCapture();
    QTimer::singleShot(2500, this, [this] { _hold.reset(); });
}

} // namespace zorv
