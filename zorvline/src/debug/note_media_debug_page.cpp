/*
 * Shows video, picture and file blocks in read-only form for a capture, or a single clip on the
 * fullscreen video page. The constructor picks the path: buildFullscreen() runs straight through,
 * while buildNote() is a coroutine that waits for the fixture space, builds two editors and starts
 * a timer. That timer polls the previews through phaseOf(), scrolls one video into view once its
 * player has been let go, and ends with report() and the release of the capture hold. Whatever the
 * editors depend on is kept in the Fixture, and the destructor takes it down in dependency order.
 */
#include "debug/note_media_debug_page.h"
#include "moc_note_media_debug_page.cpp"
#include "core/screenshot/auto_screenshot.h"
#include "core/screenshot/screenshot_wait.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "debug/richtext_gallery_theme.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_service.h"
#include "debug/note/note_media_debug_section.h"
#include "debug/note/note_media_fixture_space.h"
#include "parts/editor/richtext/zorv_line_rich_text_media_resolver.h"
#include "parts/editor/richtext/zorv_line_rich_text_video_fullscreen.h"
#include "parts/editor/richtext/zorv_line_rich_text_video_preview.h"
#include "parts/video/video_player.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"
#include "zorv_richtext/widgets/block_render_context.h"
#include "zorv_richtext/widgets/block_render_node.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QDir>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

using namespace zorv::richtext;

namespace {

// Image, video and file blocks through the editor's media resolver, where the editor has no
// renderer of its own for them yet.
class NoteMediaDebugRenderer : public BlockRenderer {
public:
    // Returns null when the context has no resolver or no block; otherwise the resolver alone
    // decides what is drawn for the block.
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &view, const BlockRenderContext &context) const override {
        if (!context.mediaResolver || !context.block)
            return nullptr;
        return context.mediaResolver->resolve(view, *context.block, ZorvRichTextVideoMediaResolveEntry::inlineFrame);
    }
};

InlineList noteMediaRuns(const QString &text) { return InlineList({TextRun::create(text)}); }

// A 3 s, 160 × 120 clip at 25 frames a second: bright, then dark.
bool noteMediaWriteClip(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The clip is a raw YUV4MPEG2 stream, written without any encoder, even though the callers
    // give it an .mp4 name.
    file.write("YUV4MPEG2 W160 H120 F25:1 Ip A1:1 C420jpeg\n");
    // In 4:2:0 the two colour planes are 80 x 60 each, together 9600 bytes or half the luma plane.
    // The value 128 is neutral, so the frames have no colour.
    const QByteArray chroma(160 * 120 / 2, char(128));
    // 75 frames at 25 a second make 3 s. Frames 0 to 36 have luma 235 (white) and the rest 16
    // (black), so the change comes at 37 / 25 = 1.48 s. Each frame must carry exactly 19200 luma
    // and 9600 chroma bytes after its marker, or the reader loses step with the stream.
    for (int i = 0; i < 75; ++i) {
        file.write("FRAME\n");
        file.write(QByteArray(160 * 120, char(i < 37 ? 235 : 16)));
        file.write(chroma);
    }
    return true;
}

} // namespace

// The two paths fill different members: the fullscreen page uses the temporary folder and
// fullscreenOwner, the note page the fixture space, resolver, bootstraps and views. Members that
// were not filled stay null or empty, which the destructor allows for.
struct NoteMediaDebugPage::Fixture {
    QTemporaryDir space;
    std::shared_ptr<NoteMediaFixtureSpace> fixtureSpace;
    std::shared_ptr<ZorvLineRichTextMediaResolver> resolver;
    std::vector<std::unique_ptr<ZorvEditorBootstrap>> bootstraps;
    std::vector<ZorvRichTextEditor *> views;
    // Also an entry of views, which is where the destructor deletes it; this is only a second
    // pointer to it.
    ZorvRichTextEditor *releasedView = nullptr;
    std::shared_ptr<ZorvLineRichTextVideoPlaybackOwner> fullscreenOwner;
};

void NoteMediaDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(fullscreenRoute);
    RouteTable::addExtraRoute(variantRoute);
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return new NoteMediaDebugPage(); });
    Routes::setBuilder(variantRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        // One path segment serves two purposes: "fullscreen" selects the fullscreen page without a
        // brightness, and any other value is passed on as the brightness, where only "dark" and
        // "light" have an effect.
        const QString variant = state.pathParameters.value(QStringLiteral("variant"));
        if (variant == u"fullscreen")
            return new NoteMediaDebugPage({}, true);
        return new NoteMediaDebugPage(variant);
    });
    Routes::setBuilder(fullscreenRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new NoteMediaDebugPage(state.pathParameters.value(QStringLiteral("brightness")), true);
    });
}

NoteMediaDebugPage::NoteMediaDebugPage(const QString &brightness, bool fullscreen, QWidget *parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>()) {
    setObjectName(QStringLiteral("NoteMediaDebugPage"));
    if (brightness == u"dark" || brightness == u"light") {
        // Shown, not stored: the setting comes back when the page goes.
        _brightness = std::make_unique<DebugBrightness>(brightness);
    }
    // Comes before both paths, since each of them goes on to create video players.
    VideoPlayer::initializeLibrary();
    if (fullscreen)
        buildFullscreen();
    else
        fireAndForget(buildNote());
}

// Editors go first, then the bootstraps that built them, then the resolver that both editors
// share, and the playback owner last. The views are children of the page by then, so leaving them
// to the QWidget destructor would delete them after everything they use.
NoteMediaDebugPage::~NoteMediaDebugPage() {
    for (ZorvRichTextEditor *view : _fixture->views)
        delete view;
    for (auto &bootstrap : _fixture->bootstraps)
        bootstrap->dispose();
    if (_fixture->resolver)
        _fixture->resolver->dispose();
    if (_fixture->fullscreenOwner)
        _fixture->fullscreenOwner->dispose();
    _brightness.reset();
}

QCoro::Task<> NoteMediaDebugPage::buildNote() {
    // The page may be destroyed while the space is being made; nothing of it may be touched after
    // the wait until this pointer has been checked.
    QPointer<NoteMediaDebugPage> self(this);
    NoteMediaFixtureSpace space = co_await NoteMediaFixtureSpace::make();
    if (!self)
        co_return;
    Fixture &f = *_fixture;
    // The page keeps its own copy, because the local one ends with this coroutine while the
    // editors stay on screen.
    f.fixtureSpace = std::make_shared<NoteMediaFixtureSpace>(space);
    const QString clip = space.spaceRoot + QStringLiteral("/videos/clip.mp4");
    QDir().mkpath(QFileInfo(clip).absolutePath());
    noteMediaWriteClip(clip);
    // The file exists and holds 2400 bytes of text, so the failure shown comes from its content
    // and not from a missing path.
    const QString broken = space.writeFile(QStringLiteral("videos/损坏的视频.mp4"),
                                           QByteArray("not a video, only words\n").repeated(100));
    f.resolver = space.makeResolver();

    const AppTheme app = AppTheme::build(themeService(), AppTheme::platformBrightness());
    const EditorTheme editorTheme = richTextGalleryEditorTheme(app);
    // Filled only to be asked which block types already have a default renderer; it is not handed
    // to the editors.
    BlockRendererRegistry defaults;
    installZorvEditorDefaultRenderers(defaults);
    // Captures the locals by reference, so it must not be called after this function ends. Each
    // call adds one bootstrap and one view to the fixture.
    const auto makeEditor = [&](std::vector<BlockPtr> blocks) {
        ZorvEditorConfiguration configuration;
        configuration.permission = ZorvEditorPermission::read;
        configuration.mediaResolver = f.resolver;
        const auto bridge = std::make_shared<NoteMediaDebugRenderer>();
        // Only types without a default renderer get the bridge, so a built-in one is never
        // replaced.
        for (BlockType type : {BlockType::image, BlockType::video, BlockType::file})
            if (!defaults.has(type))
                configuration.blockRenderers.set(type, bridge);
        auto bootstrap = ZorvEditorBootstrap::create(std::move(configuration));
        bootstrap->controller().replaceDocument(RichTextDocument::create(1, BlockVector(blocks)));
        ZorvEditorBuildOptions build;
        build.readOnly = true;
        build.padding = QMarginsF(20, 12, 20, 12);
        build.theme = editorTheme;
        build.textColor = editorTheme.onSurface;
        // The view is taken while the local still owns the bootstrap, which is empty after the
        // move below.
        ZorvRichTextEditor *view = bootstrap->buildEditor(build);
        f.bootstraps.push_back(std::move(bootstrap));
        f.views.push_back(view);
        return view;
    };
    const auto heading = [](const QString &id, const QString &text) {
        BlockAttributes a;
        a.level = 3;
        return TextBlockNode::create(id, BlockType::heading, noteMediaRuns(text), a);
    };
    // Wider than the clip, so that its bright frame stands between black bars.
    const auto video = [](const QString &id, const QString &path, const QString &title) {
        // At 360 wide, 16:9 gives a height of 202.5. The 4:3 clip fills 270 of that width, which
        // leaves a bar of 45 on each side.
        VideoBlockFields fields;
        fields.file = path;
        fields.title = title;
        fields.aspectRatio = 16.0 / 9.0;
        fields.showWidth = 360;
        return VideoBlockNode::create(id, fields);
    };
    // The block ids matter beyond the document: the timer, phaseOf() and report() find the
    // previews by "v-ready", "v-failed" and "v-released".
    ZorvRichTextEditor *videos = makeEditor({heading(QStringLiteral("h-video"), QStringLiteral("视频")),
                                             video(QStringLiteral("v-ready"), clip, QStringLiteral("明暗片段")),
                                             video(QStringLiteral("v-failed"), broken, QStringLiteral("损坏的视频"))});
    std::vector<BlockPtr> releasedBlocks;
    QString gap;
    // Fourteen lines of text push the last video below the visible part of its editor, which is
    // what makes its player be let go. Fewer lines or a taller editor could leave it in view.
    for (int i = 1; i <= 14; ++i)
        gap += QStringLiteral("离开视口的视频在这一段之后（第 %1 行）\n").arg(i);
    // The loop ends with a line break; trimming it avoids an empty last line in the paragraph.
    releasedBlocks.push_back(TextBlockNode::paragraph(QStringLiteral("p-gap"), noteMediaRuns(gap.trimmed())));
    releasedBlocks.push_back(video(QStringLiteral("v-released"), clip, QStringLiteral("滚出视口的片段")));
    f.releasedView = makeEditor(releasedBlocks);

    const auto caption = [&app](const QString &text) {
        auto *label = new QLabel(text);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, app.scheme.onSurfaceVariant.toQColor());
        label->setPalette(palette);
        return label;
    };
    // Pictures and files as the resolver shows them, in the shared section of the fixture.
    auto *section = new NoteMediaDebugSection(space, editorTheme);
    auto *sectionScroll = new QScrollArea;
    sectionScroll->setWidget(section);
    sectionScroll->setWidgetResizable(true);
    sectionScroll->setFrameShape(QFrame::NoFrame);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    auto *left = new QVBoxLayout;
    left->addWidget(caption(QStringLiteral("图片与文件：已载入、缺失、同步中，中文名称与大小")));
    left->addWidget(sectionScroll, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(caption(QStringLiteral("视频：一帧画面与失败")));
    // The two editors share the height 3 to 2. The smaller part goes to the released video, which
    // helps to keep it out of view at first.
    right->addWidget(videos, 3);
    right->addWidget(caption(QStringLiteral("滚出视口而暂停的视频")));
    right->addWidget(f.releasedView, 2);
    row->addLayout(left, 5);
    row->addLayout(right, 4);

    // The released video: below the view at first, so its player is let go; then brought
    // into view without a scroll notification, so the page shows it paused.
    // Once it has let its player go, it is brought into view without a scroll notification;
    // then, once the three have settled (or after a while), the page reports them.
    auto *settle = new QTimer(this);
    settle->setInterval(100);
    // Both values are shared pointers because the timer goes on firing after this coroutine and
    // its locals have ended.
    auto released = std::make_shared<bool>(false);
    auto ticks = std::make_shared<int>(0);
    connect(settle, &QTimer::timeout, this, [self, settle, released, ticks] {
        if (!self)
            return;
        ++*ticks;
        // The flag makes this happen once. A preview that does not exist yet gives no phase, which
        // compares unequal, so the poll simply continues.
        if (!*released && self->phaseOf(QStringLiteral("v-released")) == ZorvLineVideoPreviewPhase::released) {
            *released = true;
            ZorvRichTextEditor *view = self->_fixture->releasedView;
            // With the scroll bar's signals blocked, the jump moves the content without telling
            // the listeners, which could otherwise start the player again. The repaint then has to
            // be asked for by hand.
            const QSignalBlocker blockVertical(view->verticalScrollBar());
            view->jumpToScrollOffset(view->verticalScrollBar()->maximum());
            view->viewport()->update();
        }
        // The phase of the released video is not asked for again after the jump; having seen it
        // released once is enough.
        const bool settled = *released &&
                             self->phaseOf(QStringLiteral("v-ready")) == ZorvLineVideoPreviewPhase::ready &&
                             self->phaseOf(QStringLiteral("v-failed")) == ZorvLineVideoPreviewPhase::failed;
        // 40 ticks of 100 ms cap the wait at about 4 s. After that the page reports whatever state
        // the videos are in, so a stuck one cannot hold the capture for good.
        if (settled || *ticks >= 40) {
            // Stopped before the delayed report is scheduled, so that there is only one report.
            settle->stop();
            // A moment for the paint of what settled.
            screenshotLater(std::chrono::milliseconds(150), self, [self] {
                if (!self)
                    return;
                self->report();
                // Let go after the log line is printed, so the console already has the states when
                // the capture goes ahead.
                self->_hold.reset();
            });
        }
    });
    // Taken before the timer starts, so the capture is held back from the first tick on.
    _hold = AutoScreenshotRunner::holdCapture();
    settle->start();
}

std::optional<ZorvLineVideoPreviewPhase> NoteMediaDebugPage::phaseOf(const QString &blockId) const {
    // The list of live states is not limited to this page, so the block id picks the right one.
    // Unmounted states are skipped, and the result is empty when none matches.
    for (ZorvLineRichTextVideoPreviewState *state : ZorvLineRichTextVideoPreviewState::liveStates())
        if (state->isMounted() && state->preview().identity.blockId == blockId)
            return state->phase();
    return std::nullopt;
}

void NoteMediaDebugPage::report() {
    QStringList states;
    const auto live = ZorvLineRichTextVideoPreviewState::liveStates();
    // The fixed id order keeps the log line stable whatever order the live states come in. An id
    // without a mounted preview is left out of the line.
    for (const QString &id : {QStringLiteral("v-ready"), QStringLiteral("v-failed"), QStringLiteral("v-released")})
        for (ZorvLineRichTextVideoPreviewState *state : live)
            if (state->isMounted() && state->preview().identity.blockId == id) {
                const QString message = state->message();
                // An empty message stands for a preview with nothing to say, logged as
                // "v-ready=video"; otherwise the message itself is printed.
                states << id + QLatin1Char('=') + (message.isEmpty() ? QStringLiteral("video") : message);
                break;
            }
    LogUtil::print(QStringLiteral("[NoteMediaDebugPage] videos %1 players %2").arg(states.join(QLatin1Char(' '))).arg(VideoPlayer::liveCount()));
}

void NoteMediaDebugPage::buildFullscreen() {
    Fixture &f = *_fixture;
    const AppTheme app = AppTheme::build(themeService(), AppTheme::platformBrightness());
    const EditorTheme theme = richTextGalleryEditorTheme(app);
    // Held by the fixture as well as by the session, so that the destructor can dispose of it.
    f.fullscreenOwner = std::make_shared<ZorvLineRichTextVideoPlaybackOwner>();
    QDir().mkpath(f.space.path() + QStringLiteral("/videos"));
    noteMediaWriteClip(f.space.path() + QStringLiteral("/videos/clip.mp4"));
    ZorvLineRichTextVideoFullscreenSession session;
    // The path has to be the one the clip was just written to; the block id is the same as that of
    // the ready video on the note page.
    session.identity = {makeZorvLineRichTextOwnerToken(), QStringLiteral("v-ready"),
                        f.space.path() + QStringLiteral("/videos/clip.mp4"), ZorvLineRichTextVideoEntry::fullscreen};
    session.playbackOwner = f.fullscreenOwner;
    session.title = QStringLiteral("明暗片段");
    session.sourceLabel = QStringLiteral("clip.mp4");
    session.createPlayback = createZorvLineRichTextPlayerVideoPlayback;
    session.handoff = {false, std::chrono::milliseconds(800)};
    // The container colours are optional in the theme: without them the plain surface and its text
    // colour are used.
    session.colors = {theme.surfaceContainer.value_or(theme.surface), theme.onSurfaceVariant.value_or(theme.onSurface)};
    session.windowFullScreen = false; // the capture keeps the window's size
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new ZorvLineRichTextVideoFullscreenPage(session, this);
    layout->addWidget(page);
    QPointer<ZorvLineRichTextVideoFullscreenPage> fullscreen(page);
    // A fixed delay of 1.8 s instead of a poll: the line is printed once with the state reached by
    // then. The page is guarded because it may be gone before the delay ends.
    screenshotLater(std::chrono::milliseconds(1800), this, [fullscreen] {
        if (fullscreen)
            LogUtil::print(QStringLiteral("[NoteMediaDebugPage] fullscreen %1 players %2")
                               .arg(fullscreen->message().isEmpty() ? QStringLiteral("video") : fullscreen->message())
                               .arg(VideoPlayer::liveCount()));
    });
}

} // namespace zorv
