/*
 * Walks the decoded JSON of a note and gathers the image sources and videos a note card can show.
 * Each object is wrapped in a view that normalises its keys, so several spellings of a field are
 * found by one lookup. The collector reads the object's type, adds an image or a video, then
 * descends into its children. Sets of seen keys drop repeats while the lists keep the order of
 * first appearance. Content that cannot be decoded gives the shared empty result.
 */
#include "service/note/note_card_media_resources.h"

#include "zorv_editor/entity/block_json.h"
#include "zorvline_shared/json.h"

#include <QSet>

#include <cctype>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace zorv {

// The order sets what counts as the same video: two blocks with one assetId share a key even if
// their paths or titles differ. Block id and title serve only when no source is filled.
QString NoteCardVideoResource::identityKey() const {
    for (const QString *v : {&assetId, &localPath, &url, &blockId, &title}) {
        const QString trimmed = v->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QString();
}

bool NoteCardVideoResource::hasPreviewSource() const {
    return !assetId.trimmed().isEmpty() || !localPath.trimmed().isEmpty() || !url.trimmed().isEmpty();
}

namespace {

using Names = std::initializer_list<std::string_view>; // normalised wanted names

// A key as compared: trimmed, lower case, without white space, "_" and "-".
std::string normalisedMediaKey(const std::string &key) {
    // For example "Asset_ID" and "asset-id" both become "assetid". The first non-ASCII byte
    // discards what was built so far and redoes the whole key through QString, since bytes of a
    // multi-byte letter cannot be lowered one by one.
    std::string out;
    out.reserve(key.size());
    for (const char c : key) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) { // rare: keys with other letters or other white space
            QString text = QString::fromStdString(key).toLower();
            text.removeIf([](QChar ch) { return ch.isSpace() || ch == u'_' || ch == u'-'; });
            return text.toStdString();
        }
        if (c == '_' || c == '-' || c == ' ' || (c >= '\t' && c <= '\r'))
            continue;
        out.push_back(c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c);
    }
    return out;
}

bool isUuidText(const QString &text) {
    if (text.size() != 36)
        return false;
    // The letter 'g' stands in for non-ASCII characters because it is no hex digit, so they fail
    // the test and std::isxdigit never receives a value outside its range.
    for (int i = 0; i < 36; ++i) {
        const QChar c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!std::isxdigit(c.unicode() < 0x80 ? c.toLatin1() : 'g')) {
            return false;
        }
    }
    return true;
}

// One object being looked at: its entries with their normalised keys.
class MediaObjectView {
public:
    // The view keeps a reference, and _keys[i] belongs to the i-th entry in iteration order, so
    // the object must outlive the view and stay unchanged meanwhile.
    explicit MediaObjectView(const Json &object) : _object(object) {
        _keys.reserve(object.size());
        for (auto it = object.begin(); it != object.end(); ++it)
            _keys.push_back(normalisedMediaKey(it.key()));
    }

    // The first non-empty trimmed text under a wanted key, in the object's own entry order.
    std::optional<QString> readString(Names wanted) const {
        std::size_t i = 0;
        for (auto it = _object.begin(); it != _object.end(); ++it, ++i) {
            // The order of the wanted names carries no priority; a caller that prefers one name
            // over another has to make separate calls.
            if (!matches(_keys[i], wanted))
                continue;
            const Json &v = it.value();
            if (v.is_null() || v.is_object() || v.is_array())
                continue;
            // Numbers and booleans are accepted as their JSON text, so an id of 42 reads as "42".
            const QString text =
                (v.is_string() ? QString::fromStdString(v.get_ref<const std::string &>()) : QString::fromStdString(v.dump()))
                    .trimmed();
            if (!text.isEmpty())
                return text;
        }
        return std::nullopt;
    }

    // Takes a number or numeric text, so 1.5 and "1.5" are equal. An entry that is zero, negative,
    // not finite or unparsable, such as "16:9", is skipped and a later matching entry may still
    // answer.
    std::optional<double> readRatio() const {
        std::size_t i = 0;
        for (auto it = _object.begin(); it != _object.end(); ++it, ++i) {
            if (!matches(_keys[i], {"aspectratio", "ratio"}))
                continue;
            const Json &v = it.value();
            double value = 0;
            if (v.is_number()) {
                value = v.get<double>();
            } else if (v.is_string()) {
                bool ok = false;
                value = QString::fromStdString(v.get_ref<const std::string &>()).trimmed().toDouble(&ok);
                if (!ok)
                    continue;
            } else {
                continue;
            }
            if (std::isfinite(value) && value > 0)
                return value;
        }
        return std::nullopt;
    }

private:
    static bool matches(const std::string &key, Names wanted) {
        for (std::string_view w : wanted)
            if (key == w)
                return true;
        return false;
    }
    const Json &_object;
    std::vector<std::string> _keys;
};

class NoteCardMediaCollector {
public:
    QStringList images;
    QList<NoteCardVideoResource> videos;

    // Depth is bounded by the decoder's nesting limit.
    void collect(const Json &value) {
        if (value.is_array()) {
            for (const Json &e : value)
                collect(e);
            return;
        }
        if (!value.is_object())
            return;
        {
            // The enclosing block ends the view before the descent below, so key lists do not pile
            // up with nesting depth.
            const MediaObjectView view(value);
            const QString type = view.readString({"type"}).value_or(QString()).toLower();
            if (type == QStringLiteral("image"))
                addImage(view);
            else if (type == QStringLiteral("video"))
                addVideo(view);
        }
        // Image and video objects are searched too, so an image object nested inside a video is
        // added to the images.
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it.value().is_object() || it.value().is_array())
                collect(it.value());
    }

private:
    void addImage(const MediaObjectView &view) {
        // Separate lookups fix the priority: {"id": "b1", "url": "u"} yields "u", and the id is
        // used only when no other source exists.
        std::optional<QString> source = view.readString({"assetid"});
        if (!source)
            source = view.readString({"image"});
        if (!source)
            source = view.readString({"file", "localfile", "path", "url", "src"});
        if (!source)
            source = view.readString({"id"});
        if (source && !_seenImages.contains(*source)) {
            _seenImages.insert(*source);
            images.append(*source);
        }
    }

    void addVideo(const MediaObjectView &view) {
        const QString blockId = view.readString({"blockid", "id"}).value_or(QString());
        const QString localPath = view.readString({"file", "localfile", "path"}).value_or(QString());
        const QString url =
            view.readString({"playbackurl", "videourl", "downloadurl", "url", "src", "source"}).value_or(QString());
        QString assetId = view.readString({"assetid", "videoid", "asset"}).value_or(QString());
        if (assetId.isEmpty()) {
            // Older content names the asset by "id": taken when nothing else points at the
            // file, or when the id has the form of a uuid.
            const QString id = view.readString({"id"}).value_or(QString());
            // With {"id": "7", "path": "/a.mp4"} the id is no uuid and a path is known, so assetId
            // stays empty, "7" remains the block id and the video is identified by "/a.mp4".
            // Without the path, "7" would become the asset id.
            if ((localPath.trimmed().isEmpty() && url.trimmed().isEmpty()) || isUuidText(id))
                assetId = id;
        }
        const QString title = view.readString({"title", "name", "filename", "description"}).value_or(QString());
        NoteCardVideoResource video(blockId, assetId, localPath, url, title, view.readRatio());
        const QString key = video.identityKey();
        // A block id or title alone gives a key but nothing to preview, so such a video is
        // dropped; the keys that get recorded are therefore an asset id, a path or a url.
        if (key.isEmpty() || !video.hasPreviewSource() || _seenVideos.contains(key))
            return;
        _seenVideos.insert(key);
        videos.append(std::move(video));
    }

    QSet<QString> _seenImages;
    QSet<QString> _seenVideos;
};

} // namespace

const NoteCardMediaResources &NoteCardMediaResources::empty() {
    static const NoteCardMediaResources value;
    return value;
}

NoteCardMediaResources NoteCardMediaResources::fromNoteContent(const QString &content) {
    if (content.trimmed().isEmpty())
        return empty();
    try {
        const std::string utf8 = content.toStdString();
        const Json decoded = editor::decodeElementJson(utf8);
        // Results leave the collector only after the whole walk succeeds; an exception on the way
        // discards what was gathered.
        NoteCardMediaCollector collector;
        collector.collect(decoded);
        NoteCardMediaResources out;
        out._imageSources = std::move(collector.images);
        out._videos = std::move(collector.videos);
        return out;
    } catch (...) {
        return empty();
    }
}

} // namespace zorv
