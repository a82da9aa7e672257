/*
 * Turns image, video and file blocks into render nodes. A source that can be shown as it stands is
 * used at once; otherwise the block's asset id is fetched, with one fetch shared by the blocks
 * that show the asset. Until the folders or the fetch are ready, a slot node shows a placeholder
 * whose child is swapped later. The callbacks may outlast node and resolver, so they check a
 * liveness token for the one and a weak pointer to the State for the other. Arriving contents
 * restart a failed fetch; dispose runs the remaining waiters, which then show the failure.
 */
#include "parts/editor/richtext/zorv_line_rich_text_media_resolver.h"

#include "features/files/service/file/file_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "parts/editor/richtext/zorv_line_media_render_nodes.h"
#include "parts/editor/richtext/zorv_line_media_space_folders.h"
#include "parts/editor/richtext/zorvline_richtext_assets.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/block_render_context.h"
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace zorv {

using namespace richtext_assets;
using richtext::BlockRenderNode;
using richtext::EditorViewContext;

namespace {

ZorvLineRichTextVideoPreviewProviderFactory &videoPreviewProviderFactorySetting() {
    static ZorvLineRichTextVideoPreviewProviderFactory factory;
    return factory;
}

// The stored pixel size wins, then the shown size, then a guess. For a width of 400, a picture
// stored as 800 by 600 gets 300. With neither size, 400 gives 248, while 1000 gives 620 and is cut
// to 420, and 100 gives 62 and is raised to 96.
double mediaResolverImageHeight(const richtext::ImageBlockNode &block, double width) {
    if (block.width > 0 && block.height > 0)
        return width * double(block.height) / double(block.width);
    if (block.showWidth && block.showHeight && *block.showWidth > 0 && *block.showHeight > 0)
        return width * *block.showHeight / *block.showWidth;
    return std::clamp(width * 0.62, 96.0, 420.0);
}

} // namespace

// A resolver asks for the factory once, in its constructor, so a factory set later reaches only
// resolvers made after that.
void setZorvLineRichTextVideoPreviewProviderFactory(ZorvLineRichTextVideoPreviewProviderFactory factory) {
    videoPreviewProviderFactorySetting() = std::move(factory);
}

const ZorvLineRichTextVideoPreviewProviderFactory &zorvLineRichTextVideoPreviewProviderFactory() {
    return videoPreviewProviderFactorySetting();
}

namespace richtext_assets {

QString imageFallbackLabel(const richtext::ImageBlockNode &block, const QString &defaultText) {
    return firstNonEmpty({block.caption, block.altText, block.assetId, block.file}).value_or(defaultText);
}

QString videoTitle(const richtext::VideoBlockNode &block) {
    return firstNonEmpty({block.title, block.description, fileNameFromPath(block.file),
                          fileNameFromPath(block.playbackUrl), fileNameFromPath(block.assetId)})
        .value_or(QString());
}

// The asset id is left whole here, while videoTitle cuts it to its file name like the other two
// fields.
QString videoSubtitle(const richtext::VideoBlockNode &block) {
    return firstNonEmpty({fileNameFromPath(block.file), fileNameFromPath(block.playbackUrl), block.assetId})
        .value_or(QString());
}

QString videoSourceLabel(const richtext::VideoBlockNode &block, const QString &source) {
    return firstNonEmpty({fileNameFromPath(source), videoSubtitle(block)}).value_or(QString());
}

} // namespace richtext_assets

// One fetch of an asset, shared by every block that shows it.
struct ZorvLineRichTextMediaAssetFetch {
    bool done = false;
    // Empty both while the fetch runs and after it failed; done tells the two apart.
    std::optional<ZorvLineRichTextResolvedAssetSource> result;
    std::vector<std::function<void()>> waiters;

    void finish(std::optional<ZorvLineRichTextResolvedAssetSource> value) {
        // State first, waiters after: their builders read done and result to pick what to show.
        done = true;
        result = std::move(value);
        // Moved out first, so a waiter that adds to the list cannot disturb the loop. It also lets
        // go of the waiters, which may hold this fetch.
        std::vector<std::function<void()>> toCall = std::move(waiters);
        waiters.clear();
        for (const auto &waiter : toCall)
            waiter();
    }
};
using AssetFetchPtr = std::shared_ptr<ZorvLineRichTextMediaAssetFetch>;
using AssetNodeBuild = std::function<std::unique_ptr<BlockRenderNode>(const AssetFetchPtr &)>;

// A block's view over the fetch of its asset; built again when the fetch ends or is replaced.
struct ZorvLineRichTextMediaAssetSlot {
    // Expires with the node. The plain pointer below does not own the node, so it may be used only
    // after this token was found alive.
    std::weak_ptr<int> alive;
    ZorvLineMediaSlotNode *node = nullptr;
    // Makes the child for whatever state the fetch is in, so the same function serves the first
    // build and the later ones.
    AssetNodeBuild build;

    // To be called after the child was built: for a finished fetch it does nothing and relies on
    // that child to show the outcome already.
    void follow(const AssetFetchPtr &fetch) const {
        if (fetch->done)
            return;
        // The waiter holds the fetch that holds the waiter. This ring is broken when finish or
        // dispose moves the waiters out, so a fetch must end through one of them or it stays in
        // memory.
        fetch->waiters.push_back([slot = *this, fetch] {
            if (slot.alive.lock())
                slot.node->setChild(slot.build(fetch));
        });
    }
};

// Owned by the resolver through a shared pointer. Callbacks that can run later reach it by a weak
// pointer and check the disposed flag as well, since a disposed State may still be alive.
struct ZorvLineRichTextMediaResolver::State : std::enable_shared_from_this<State> {
    std::shared_ptr<ZorvWebAssetsFileManager> fileManager;
    // Only its address matters: accepts compares the pointers, so a result carrying another
    // owner's token is refused.
    std::shared_ptr<const void> ownerToken;
    std::shared_ptr<ZorvLineMediaSpaceFolders> folders;
    DownloadFile downloadFile;
    std::unique_ptr<ZorvLineRichTextVideoPreviewProvider> videoPreviews;
    // Keyed by asset id. Finished fetches stay as well, failed ones included, so drawing a block
    // again starts no new download; onContentArrived takes out those without a usable result.
    QHash<QString, AssetFetchPtr> imageRequests;
    QHash<QString, AssetFetchPtr> videoRequests;
    // Slots whose nodes may be gone already; dead ones are dropped when the list of that asset is
    // next used.
    QHash<QString, std::vector<ZorvLineRichTextMediaAssetSlot>> imageSlots;
    QHash<QString, std::vector<ZorvLineRichTextMediaAssetSlot>> videoSlots;
    Subscription arrivals; // of asset contents fetched onto this device
    bool disposed = false;

    bool allowsLocalFile(const QString &path) const { return folders && folders->contains(path); }

    bool accepts(const std::optional<ZorvLineRichTextResolvedAssetSource> &result, const QString &assetId) const {
        if (disposed || !result)
            return false;
        return !result->source.isEmpty() && result->requestKey == assetId && result->ownerToken == ownerToken;
    }
    bool accepts(const AssetFetchPtr &fetch, const QString &assetId) const { return accepts(fetch->result, assetId); }

    // Whether a finished fetch gave what can be shown: a picture or video that is there.
    bool usable(ZorvLineRichTextResolvedAssetKind kind, const AssetFetchPtr &fetch, const QString &assetId) const {
        if (!accepts(fetch, assetId))
            return false;
        const QString &source = fetch->result->source;
        // A video has no data URI case, and a local image source is first turned into a file path
        // before the folders are asked.
        if (kind == ZorvLineRichTextResolvedAssetKind::video) {
            const QString normalized = normalizeVideoSource(source);
            return isRemoteSource(normalized) || allowsLocalFile(normalized);
        }
        const QString normalized = normalizeImageSource(source);
        return isRemoteSource(normalized) || isDataUri(normalized) || allowsLocalFile(fileForLocalSource(normalized));
    }

    // The blocks of an asset whose fetch came back without it fetch again once its contents
    // arrive (a picture that came by sync after the note was opened).
    void onContentArrived(const QString &assetId) {
        if (disposed)
            return;
        // The same id may have been asked for both as an image and as a video, and the two fetches
        // are kept apart.
        for (const auto kind : {ZorvLineRichTextResolvedAssetKind::image, ZorvLineRichTextResolvedAssetKind::video}) {
            QHash<QString, AssetFetchPtr> &requests =
                kind == ZorvLineRichTextResolvedAssetKind::image ? imageRequests : videoRequests;
            const auto found = requests.find(assetId);
            if (found == requests.end())
                continue;
            const AssetFetchPtr previous = *found;
            if (!previous->done) {
                // It may have looked before the contents were there: look again once it ends.
                std::weak_ptr<State> weak = weak_from_this();
                previous->waiters.push_back([weak, assetId] {
                    // Queued and not called directly: the waiter runs inside finish, and the retry
                    // must wait until the other waiters have run and their slots show the outcome.
                    // If that outcome is usable, the second look changes nothing.
                    QMetaObject::invokeMethod(
                        qApp, [weak, assetId] {
                            if (const auto again = weak.lock())
                                again->onContentArrived(assetId);
                        },
                        Qt::QueuedConnection);
                });
                continue;
            }
            // A fetch with a usable result is kept, so repeated arrivals do not rebuild pictures
            // that already show.
            if (usable(kind, previous, assetId))
                continue;
            // Must go before fetchFor, which would otherwise hand back the failed fetch.
            requests.erase(found);
            const AssetFetchPtr fetch = fetchFor(kind, assetId);
            std::vector<ZorvLineRichTextMediaAssetSlot> &slots = slotsOf(kind)[assetId];
            std::erase_if(slots, [](const ZorvLineRichTextMediaAssetSlot &slot) { return slot.alive.expired(); });
            for (const ZorvLineRichTextMediaAssetSlot &slot : slots) {
                if (slot.alive.expired())
                    continue;
                // Build first, then follow: a download that ended at once is already in this
                // child, and one still running swaps it later.
                slot.node->setChild(slot.build(fetch));
                slot.follow(fetch);
            }
        }
    }

    QHash<QString, std::vector<ZorvLineRichTextMediaAssetSlot>> &slotsOf(ZorvLineRichTextResolvedAssetKind kind) {
        return kind == ZorvLineRichTextResolvedAssetKind::image ? imageSlots : videoSlots;
    }

    AssetFetchPtr fetchFor(ZorvLineRichTextResolvedAssetKind kind, const QString &assetId) {
        QHash<QString, AssetFetchPtr> &requests =
            kind == ZorvLineRichTextResolvedAssetKind::image ? imageRequests : videoRequests;
        // A failed fetch is returned too; the slot then shows the failure until the contents
        // arrive.
        if (const auto found = requests.find(assetId); found != requests.end())
            return *found;
        auto fetch = std::make_shared<ZorvLineRichTextMediaAssetFetch>();
        // Entered before the download starts, so a request for the same asset made in the meantime
        // finds this fetch.
        requests.insert(assetId, fetch);
        fireAndForget(download(weak_from_this(), downloadFile, ownerToken, assetId, fetch));
        return fetch;
    }

    // Static, with a weak State and everything else by value, so a slow download does not keep a
    // dropped resolver alive. An error from the download ends in a log line, and finish still
    // runs.
    static QCoro::Task<> download(std::weak_ptr<State> weak, DownloadFile downloadFile,
                                  std::shared_ptr<const void> token, QString assetId, AssetFetchPtr fetch) {
        std::optional<ZorvLineRichTextResolvedAssetSource> result;
        // Locks the State just for the test; a lock held across the wait would keep it alive.
        const auto isLive = [&weak] {
            const auto state = weak.lock();
            return state && !state->disposed;
        };
        try {
            if (isLive()) {
                std::optional<editor::ZorvAssetsFile> record = co_await downloadFile(assetId);
                const bool live = isLive();
                if (live && record && !assetId.trimmed().isEmpty()) {
                    // The local path goes before the url, so a record with both is shown from the
                    // device.
                    const std::optional<QString> source = firstNonEmpty({record->path, record->url});
                    if (source)
                        result = ZorvLineRichTextResolvedAssetSource{*source, token, assetId};
                }
            }
        } catch (const std::exception &e) {
            LogUtil::print(QStringLiteral("富文本媒体资源获取失败: ") + assetId + QStringLiteral(", ") +
                           QString::fromUtf8(e.what()));
        } catch (...) {
            LogUtil::print(QStringLiteral("富文本媒体资源获取失败: ") + assetId);
        }
        // Reached on failure too; otherwise the slots would keep the loading text for good. After
        // dispose the waiter list is empty and this only records the end.
        fetch->finish(std::move(result));
    }
};

ZorvLineRichTextMediaResolver::ZorvLineRichTextMediaResolver(Options options) : _state(std::make_shared<State>()) {
    _state->fileManager = options.fileManager ? options.fileManager
                                              : std::make_shared<ZorvWebAssetsFileManager>(options.spaceId);
    // Without a given token each resolver gets its own object, whose address sets it apart; the
    // number in it is not read.
    _state->ownerToken = options.ownerToken ? options.ownerToken : std::make_shared<int>(0);
    _state->folders = options.spaceFolders ? options.spaceFolders
                                           : ZorvLineMediaSpaceFolders::load(_state->fileManager->spaceId());
    if (options.downloadFile) {
        _state->downloadFile = std::move(options.downloadFile);
    } else {
        std::shared_ptr<ZorvWebAssetsFileManager> manager = _state->fileManager;
        // Captures the manager and not the State, which stores this function and would then keep
        // itself alive.
        _state->downloadFile = [manager](QString assetId) { return manager->downloadFile(std::move(assetId)); };
    }
    // A factory in the options wins over the program-wide one. If both are empty there is no
    // preview provider, and videoForSource returns null for a source it could otherwise play.
    const ZorvLineRichTextVideoPreviewProviderFactory &factory =
        options.videoPreviewFactory ? options.videoPreviewFactory : zorvLineRichTextVideoPreviewProviderFactory();
    if (factory)
        _state->videoPreviews = factory();
    std::weak_ptr<State> weak = _state;
    // The State keeps this subscription, so the callback holds the State weakly, or the two could
    // keep each other alive.
    _state->arrivals = ZorvFileServiceImpl::contentArrived().subscribe([weak](const QString &uuid) {
        if (const auto state = weak.lock())
            state->onContentArrived(uuid);
    });
}

ZorvLineRichTextMediaResolver::~ZorvLineRichTextMediaResolver() { dispose(); }

// May be called more than once; the destructor calls it again, and the flag makes the later calls
// do nothing.
void ZorvLineRichTextMediaResolver::dispose() {
    if (_state->disposed)
        return;
    // Set before the waiters run: the builders read this flag and choose the failure placeholder
    // by it.
    _state->disposed = true;
    if (_state->videoPreviews)
        _state->videoPreviews->dispose();
    // Builders still waiting show the failure placeholder.
    std::vector<AssetFetchPtr> pending;
    // The fetches are gathered before the maps are cleared, so the pointers here keep them alive
    // until their waiters have run.
    for (const AssetFetchPtr &fetch : std::as_const(_state->imageRequests))
        pending.push_back(fetch);
    for (const AssetFetchPtr &fetch : std::as_const(_state->videoRequests))
        pending.push_back(fetch);
    _state->imageRequests.clear();
    _state->videoRequests.clear();
    _state->imageSlots.clear();
    _state->videoSlots.clear();
    _state->arrivals.cancel();
    for (const AssetFetchPtr &fetch : pending) {
        // done stays false here, since the downloads may still be running. They call finish later
        // and find these waiters gone.
        std::vector<std::function<void()>> waiters = std::move(fetch->waiters);
        fetch->waiters.clear();
        for (const auto &waiter : waiters)
            waiter();
    }
}

bool ZorvLineRichTextMediaResolver::isDisposed() const { return _state->disposed; }
const std::shared_ptr<const void> &ZorvLineRichTextMediaResolver::ownerToken() const { return _state->ownerToken; }
const std::shared_ptr<ZorvWebAssetsFileManager> &ZorvLineRichTextMediaResolver::fileManager() const {
    return _state->fileManager;
}
const std::shared_ptr<ZorvLineMediaSpaceFolders> &ZorvLineRichTextMediaResolver::spaceFolders() const {
    return _state->folders;
}
// Counts finished and failed fetches along with running ones; after dispose it is 0.
int ZorvLineRichTextMediaResolver::requestCount(ZorvLineRichTextResolvedAssetKind kind) const {
    return int(kind == ZorvLineRichTextResolvedAssetKind::image ? _state->imageRequests.size()
                                                                : _state->videoRequests.size());
}
bool ZorvLineRichTextMediaResolver::acceptsResolvedAsset(
    const std::optional<ZorvLineRichTextResolvedAssetSource> &result, const QString &assetId) const {
    return _state->accepts(result, assetId);
}
bool ZorvLineRichTextMediaResolver::allowsLocalFile(const QString &path) const { return _state->allowsLocalFile(path); }

// videoForSource compares its entry with the text "preview-dialog" to decide on focus, so the two
// places must keep the same spelling.
QString ZorvLineRichTextMediaResolver::entryLabel(richtext::ZorvRichTextVideoMediaResolveEntry entry) {
    return entry == richtext::ZorvRichTextVideoMediaResolveEntry::dialog ? QStringLiteral("preview-dialog")
                                                                         : QStringLiteral("inline-video");
}

namespace {

std::unique_ptr<BlockRenderNode> mediaPlaceholderNode(const EditorViewContext &view, QString icon, QString text,
                                                      QString subtitle, ZorvLineMediaHeight height) {
    return std::make_unique<ZorvLineMediaPlaceholderNode>(
        ZorvLineMediaPlaceholder{std::move(icon), std::move(text), std::move(subtitle)}, view.themeOrDefault(),
        std::move(height));
}

std::unique_ptr<BlockRenderNode> imageMediaPlaceholder(const EditorViewContext &view,
                                                       const richtext::ImageBlockNode &block, const QString &label) {
    // Copied out of the block because the height function can be called after the block is gone.
    const double w = block.width, h = block.height;
    const std::optional<double> sw = block.showWidth, sh = block.showHeight;
    return mediaPlaceholderNode(view, QStringLiteral("image-off"), label, {}, [w, h, sw, sh](double width) {
        // A throwaway block carries the four sizes, so that mediaResolverImageHeight stays the one
        // place with the height rule.
        auto fields = richtext::ImageBlockFields{};
        fields.width = qint64(w);
        fields.height = qint64(h);
        fields.showWidth = sw;
        fields.showHeight = sh;
        return mediaResolverImageHeight(*richtext::ImageBlockNode::create(QString(), fields), width);
    });
}

ZorvLineMediaHeight videoMediaHeight(const richtext::VideoBlockNode &block) {
    // Read once, when the placeholder is made. With a ratio of 16:9, a width of 640 gives a height
    // of 360.
    const double ratio = block.effectiveAspectRatio();
    return [ratio](double width) { return width / ratio; };
}

} // namespace

// The image and video rules; kept out of the header.
class ZorvLineRichTextMediaResolverRules {
public:
    using State = ZorvLineRichTextMediaResolver::State;

    static std::unique_ptr<BlockRenderNode> imageForSource(const std::shared_ptr<State> &state,
                                                           const EditorViewContext &view,
                                                           const richtext::ImageBlockNode &block, const QString &source,
                                                           const QString &failureLabel) {
        const QString normalized = normalizeImageSource(source);
        if (normalized.isEmpty())
            return imageMediaPlaceholder(view, block, failureLabel);
        // Whatever is neither remote nor a data URI is treated as a local file, and that is the
        // one kind checked against the space's folders. A file they do not contain gives the
        // placeholder, and no image node is made for it.
        ZorvLineMediaImageLoader::SourceKind kind = ZorvLineMediaImageLoader::SourceKind::localFile;
        QString target = normalized;
        if (isRemoteSource(normalized)) {
            kind = ZorvLineMediaImageLoader::SourceKind::remote;
        } else if (isDataUri(normalized)) {
            kind = ZorvLineMediaImageLoader::SourceKind::dataUri;
        } else {
            target = fileForLocalSource(normalized);
            if (!state->allowsLocalFile(target))
                return imageMediaPlaceholder(view, block, failureLabel);
        }
        const double w = block.width, h = block.height;
        const std::optional<double> sw = block.showWidth, sh = block.showHeight;
        return std::make_unique<ZorvLineMediaImageNode>(
            kind, target, ZorvLineMediaPlaceholder{QStringLiteral("image-off"), failureLabel, {}},
            view.themeOrDefault(), [w, h, sw, sh](double width) {
                richtext::ImageBlockFields fields;
                fields.width = qint64(w);
                fields.height = qint64(h);
                fields.showWidth = sw;
                fields.showHeight = sh;
                return mediaResolverImageHeight(*richtext::ImageBlockNode::create(QString(), fields), width);
            });
    }

    // Tries the way without a download first: file and then assetId as a source that can be shown
    // directly. Only when both fail is an asset id taken from the two fields and fetched.
    static std::unique_ptr<BlockRenderNode> resolveImage(const std::shared_ptr<State> &state,
                                                         const EditorViewContext &view,
                                                         const richtext::ImageBlockNode &block) {
        // These texts are last resorts. A block with the caption "Cat" shows "Cat" whether it is
        // missing, loading or failed.
        const QString missing = imageFallbackLabel(block, QStringLiteral("图片资源缺失"));
        const QString failure = imageFallbackLabel(block, QStringLiteral("图片加载失败"));
        const auto allowed = [state](const QString &path) { return state->allowsLocalFile(path); };
        std::optional<QString> direct = zorvLineRichTextDirectImageSource(block.file, allowed);
        if (!direct)
            direct = zorvLineRichTextDirectImageSource(block.assetId, allowed);
        if (direct)
            return imageForSource(state, view, block, *direct, failure);
        const std::optional<QString> assetId = zorvLineRichTextImageAssetId(block.assetId, block.file);
        if (!assetId)
            return imageMediaPlaceholder(view, block, missing);
        const AssetFetchPtr fetch = state->fetchFor(ZorvLineRichTextResolvedAssetKind::image, *assetId);
        // The builder may run long after this call, so it owns copies of the block and the theme
        // instead of references into the caller.
        auto blockCopy = std::static_pointer_cast<const richtext::ImageBlockNode>(block.copy());
        const richtext::EditorTheme theme = view.themeOrDefault();
        std::weak_ptr<State> weak = state;
        // Decides in this order: resolver gone, result accepted, still loading, failed. The test
        // for a live resolver must come before the loading test, because dispose runs the waiters
        // of fetches that are not done.
        AssetNodeBuild build = [weak, blockCopy, theme, assetId = *assetId,
                                failure](const AssetFetchPtr &fetch) -> std::unique_ptr<BlockRenderNode> {
            EditorViewContext context;
            context.theme = &theme;
            const auto live = weak.lock();
            if (!live || live->disposed)
                return imageMediaPlaceholder(context, *blockCopy, failure);
            if (live->accepts(fetch, assetId))
                return imageForSource(live, context, *blockCopy, fetch->result->source, failure);
            if (!fetch->done)
                return imageMediaPlaceholder(context, *blockCopy,
                                             imageFallbackLabel(*blockCopy, QStringLiteral("图片加载中")));
            return imageMediaPlaceholder(context, *blockCopy, failure);
        };
        return futureNode(state, ZorvLineRichTextResolvedAssetKind::image, *assetId, fetch, std::move(build));
    }

    // A slot over a fetch: built now, rebuilt when the fetch finishes, is replaced after the
    // asset's contents arrived, or the resolver goes.
    static std::unique_ptr<BlockRenderNode> futureNode(const std::shared_ptr<State> &state,
                                                       ZorvLineRichTextResolvedAssetKind kind, const QString &assetId,
                                                       const AssetFetchPtr &fetch, AssetNodeBuild build) {
        // The child is built before build is moved into the slot on the next line; the order must
        // stay.
        auto node = std::make_unique<ZorvLineMediaSlotNode>(build(fetch));
        const ZorvLineRichTextMediaAssetSlot slot{node->aliveToken(), node.get(), std::move(build)};
        slot.follow(fetch);
        std::vector<ZorvLineRichTextMediaAssetSlot> &slots = state->slotsOf(kind)[assetId];
        // Each new slot clears out the dead ones of its asset, so the list does not grow as a
        // block is drawn again and again.
        std::erase_if(slots, [](const ZorvLineRichTextMediaAssetSlot &s) { return s.alive.expired(); });
        slots.push_back(slot);
        return node;
    }

    // A remote address counts as usable unchecked, so a remote value in file keeps playbackUrl
    // from being tried even if the address cannot be reached.
    static bool isUsableVideoSource(const State &state, const QString &text) {
        const QString normalized = normalizeVideoSource(text);
        if (normalized.isEmpty())
            return false;
        if (isRemoteSource(normalized))
            return true;
        return state.allowsLocalFile(normalized);
    }

    static std::unique_ptr<BlockRenderNode> videoPlaceholder(const EditorViewContext &view,
                                                             const richtext::VideoBlockNode &block,
                                                             const QString &message) {
        const QString subtitle = firstNonEmpty({videoTitle(block), videoSubtitle(block)}).value_or(QString());
        return mediaPlaceholderNode(view, QStringLiteral("video"), message, subtitle, videoMediaHeight(block));
    }

    static std::unique_ptr<BlockRenderNode> videoForSource(const std::shared_ptr<State> &state,
                                                           const EditorViewContext &view,
                                                           const richtext::VideoBlockNode &block,
                                                           const QString &source, const QString &entry) {
        const QString normalized = normalizeVideoSource(source);
        if (normalized.isEmpty())
            return videoPlaceholder(view, block, QStringLiteral("视频资源缺失"));
        if (!isRemoteSource(normalized) && !state->allowsLocalFile(normalized))
            return videoPlaceholder(view, block, QStringLiteral("视频文件不存在"));
        // Null tells the caller that nothing can play videos here. The slot builders turn it into
        // a placeholder, while the direct route passes it on to the caller of resolve. The static
        // flag limits the log to one line for the whole run.
        if (!state->videoPreviews) {
            static bool logged = false;
            if (!logged) {
                logged = true;
                LogUtil::print(QStringLiteral("视频预览组件未注册，视频块只显示封面"));
            }
            return nullptr;
        }
        ZorvLineRichTextVideoPreviewRequest request;
        request.ownerToken = state->ownerToken;
        request.blockId = block.id();
        request.source = normalized;
        request.entry = entry;
        request.title = videoTitle(block);
        request.sourceLabel = videoSourceLabel(block, normalized);
        request.block = std::static_pointer_cast<const richtext::VideoBlockNode>(block.copy());
        request.theme = view.themeOrDefault();
        request.direction = view.direction;
        request.focusable = entry == QStringLiteral("preview-dialog");
        request.view = view.view;
        return state->videoPreviews->build(request);
    }

    static std::unique_ptr<BlockRenderNode> resolveVideo(const std::shared_ptr<State> &state,
                                                         const EditorViewContext &view,
                                                         const richtext::VideoBlockNode &block, const QString &entry) {
        // An unusable candidate is passed over without a message, so a file path from another
        // device does not hide a working playbackUrl or asset.
        for (const QString &candidate : {block.file, block.playbackUrl}) {
            const QString trimmed = candidate.trimmed();
            if (!trimmed.isEmpty() && isUsableVideoSource(*state, trimmed))
                return videoForSource(state, view, block, trimmed, entry);
        }
        const QString assetId = block.assetId.trimmed();
        if (assetId.isEmpty())
            return videoPlaceholder(view, block, QStringLiteral("视频资源缺失"));
        // An assetId field holding a remote address or a file URI is a source already. If the
        // folders do not contain that file, it ends in the missing-file placeholder and not in a
        // fetch.
        if (isRemoteSource(assetId) || isFileUri(assetId))
            return videoForSource(state, view, block, assetId, entry);
        const AssetFetchPtr fetch = state->fetchFor(ZorvLineRichTextResolvedAssetKind::video, assetId);
        auto blockCopy = std::static_pointer_cast<const richtext::VideoBlockNode>(block.copy());
        const richtext::EditorTheme theme = view.themeOrDefault();
        const Qt::LayoutDirection direction = view.direction;
        // Becomes null when the widget is destroyed, so a fetch that ends late does not hand out a
        // dangling view.
        const QPointer<const QWidget> editorView = view.view;
        std::weak_ptr<State> weak = state;
        AssetNodeBuild build = [weak, blockCopy, theme, direction, editorView, assetId,
                                entry](const AssetFetchPtr &fetch) -> std::unique_ptr<BlockRenderNode> {
            EditorViewContext context;
            context.theme = &theme;
            context.direction = direction;
            context.view = editorView.data();
            const auto live = weak.lock();
            if (!live || live->disposed)
                return videoPlaceholder(context, *blockCopy, QStringLiteral("视频加载失败"));
            if (live->accepts(fetch, assetId)) {
                std::unique_ptr<BlockRenderNode> node =
                    videoForSource(live, context, *blockCopy, fetch->result->source, entry);
                // The slot may already be on screen and needs a child, so a null for want of a
                // preview provider becomes a placeholder with the title.
                if (node)
                    return node;
                return videoPlaceholder(context, *blockCopy, videoTitle(*blockCopy));
            }
            if (!fetch->done)
                return videoPlaceholder(context, *blockCopy, QStringLiteral("视频加载中"));
            return videoPlaceholder(context, *blockCopy, QStringLiteral("视频加载失败"));
        };
        return futureNode(state, ZorvLineRichTextResolvedAssetKind::video, assetId, fetch, std::move(build));
    }

    // Until the space's folders are known no local file can be judged: a slot that waits.
    static std::unique_ptr<BlockRenderNode> afterFolders(const std::shared_ptr<State> &state,
                                                         std::unique_ptr<BlockRenderNode> waiting,
                                                         std::function<std::unique_ptr<BlockRenderNode>()> build) {
        // The caller gets a slot with the waiting child at once. The callback checks the token
        // before it touches raw, as the node may be destroyed before the folders are known.
        auto slot = std::make_unique<ZorvLineMediaSlotNode>(std::move(waiting));
        std::weak_ptr<int> alive = slot->aliveToken();
        ZorvLineMediaSlotNode *raw = slot.get();
        state->folders->whenReady([alive, raw, build] {
            if (alive.lock())
                raw->setChild(build());
        });
        return slot;
    }
};

std::unique_ptr<BlockRenderNode> ZorvLineRichTextMediaResolver::resolve(const EditorViewContext &view,
                                                                        const richtext::BlockNode &block,
                                                                        richtext::ZorvRichTextVideoMediaResolveEntry entry) {
    if (_state->disposed)
        return nullptr;
    if (const auto *file = block.as<richtext::FileBlockNode>()) {
        const QString name = file->displayName().trimmed();
        // A file block gets no preview, so its node has the fixed height of 76 whatever the width.
        return mediaPlaceholderNode(view, QStringLiteral("file"),
                                    name.isEmpty() ? QStringLiteral("文件暂不支持预览") : name,
                                    formatFileSize(file->size), [](double) { return 76.0; });
    }
    if (const auto *video = block.as<richtext::VideoBlockNode>())
        return resolveVideo(view, *video, entryLabel(entry));
    if (const auto *image = block.as<richtext::ImageBlockNode>()) {
        // Images wait here and videos in resolveVideo, since both need allowsLocalFile to choose a
        // source. Resolved too early, a local picture could be taken for a missing one.
        if (!_state->folders->isReady()) {
            auto copy = std::static_pointer_cast<const richtext::ImageBlockNode>(image->copy());
            const richtext::EditorTheme theme = view.themeOrDefault();
            std::weak_ptr<State> weak = _state;
            return ZorvLineRichTextMediaResolverRules::afterFolders(
                _state, imageMediaPlaceholder(view, *image, imageFallbackLabel(*image, QStringLiteral("图片加载中"))),
                [weak, copy, theme]() -> std::unique_ptr<BlockRenderNode> {
                    EditorViewContext context;
                    context.theme = &theme;
                    // The folders can become known after dispose; the slot then shows the failure.
                    const auto live = weak.lock();
                    if (!live || live->disposed)
                        return imageMediaPlaceholder(context, *copy,
                                                     imageFallbackLabel(*copy, QStringLiteral("图片加载失败")));
                    // This may return another slot when the picture has to be fetched; the two
                    // then sit one in the other.
                    return ZorvLineRichTextMediaResolverRules::resolveImage(live, context, *copy);
                });
        }
        return ZorvLineRichTextMediaResolverRules::resolveImage(_state, view, *image);
    }
    return nullptr;
}

std::unique_ptr<BlockRenderNode> ZorvLineRichTextMediaResolver::resolveVideo(const EditorViewContext &view,
                                                                             const richtext::VideoBlockNode &block,
                                                                             const QString &entry) {
    if (_state->disposed)
        return nullptr;
    if (!_state->folders->isReady()) {
        auto copy = std::static_pointer_cast<const richtext::VideoBlockNode>(block.copy());
        const richtext::EditorTheme theme = view.themeOrDefault();
        const Qt::LayoutDirection direction = view.direction;
        std::weak_ptr<State> weak = _state;
        return ZorvLineRichTextMediaResolverRules::afterFolders(
            _state, ZorvLineRichTextMediaResolverRules::videoPlaceholder(view, block, QStringLiteral("视频加载中")),
            [weak, copy, theme, direction, entry]() -> std::unique_ptr<BlockRenderNode> {
                EditorViewContext context;
                context.theme = &theme;
                context.direction = direction;
                const auto live = weak.lock();
                if (!live || live->disposed)
                    return ZorvLineRichTextMediaResolverRules::videoPlaceholder(context, *copy,
                                                                                QStringLiteral("视频加载失败"));
                std::unique_ptr<BlockRenderNode> node =
                    ZorvLineRichTextMediaResolverRules::resolveVideo(live, context, *copy, entry);
                // Null is replaced here because a slot is already in place, while the call at the
                // end of this method lets it through to the caller.
                return node ? std::move(node)
                            : ZorvLineRichTextMediaResolverRules::videoPlaceholder(context, *copy, videoTitle(*copy));
            });
    }
    return ZorvLineRichTextMediaResolverRules::resolveVideo(_state, view, block, entry);
}

std::unique_ptr<BlockRenderNode> ZorvLineRichTextMediaResolver::videoPlaceholder(const EditorViewContext &view,
                                                                                 const richtext::VideoBlockNode &block,
                                                                                 const QString &message) const {
    // Does not look at the disposed flag, so a placeholder can still be made after dispose.
    return ZorvLineRichTextMediaResolverRules::videoPlaceholder(view, block, message);
}

} // namespace zorv
