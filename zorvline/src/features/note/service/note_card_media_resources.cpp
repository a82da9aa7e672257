/*
 * Finds the images and videos in a note's JSON content by walking the whole tree and looking at
 * objects whose type is image or video. Keys are matched loosely, so several spellings of a field
 * name count as one. Finds keep their document order, and repeats are dropped by image source or
 * by the video's identity key. Blank or unreadable content gives an empty result instead of an
 * error.
 */
#include "features/note/service/note_card_media_resources.h"

#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/file_utils.h"
#include "zorvline_shared/outside_simdjson.h"

#include <QLocale>
#include <QSet>

#include <cmath>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace zorv {

// The first non-blank field in this order identifies the video, so two entries with one asset id
// are the same video even if their URLs differ.
QString NoteCardVideoResource::identityKey() const {
    for (const QString *v : {&assetId, &localPath, &url, &blockId, &title}) {
        const QString trimmed = v->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QString();
}

// A block id or a title can identify a video but gives nothing to show, so neither counts here.
bool NoteCardVideoResource::hasPreviewSource() const {
    return !assetId.trimmed().isEmpty() || !localPath.trimmed().isEmpty() || !url.trimmed().isEmpty();
}

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using MediaKeyNames = std::initializer_list<std::string_view>; // wanted names, normalised

// Whether a key, trimmed, in lower case and without white space, "_" and "-", is `wanted`.
bool mediaKeyIs(std::string_view key, std::string_view wanted) {
    // Compares in place without building a string: "Asset_ID" matches "assetid" because the
    // underscore is skipped and capitals are lowered. `wanted` must already be in that reduced
    // form.
    std::size_t at = 0;
    for (const char c : key) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) { // rare: other letters or other white space
            // One byte outside ASCII starts the whole key again as Unicode text, whatever was
            // matched so far.
            QString text = QString::fromUtf8(key.data(), qsizetype(key.size())).toLower();
            text.removeIf([](QChar ch) { return ch.isSpace() || ch == u'_' || ch == u'-'; });
            return text == QLatin1String(wanted.data(), qsizetype(wanted.size()));
        }
        if (c == '_' || c == '-' || c == ' ' || (c >= '\t' && c <= '\r'))
            continue;
        const char lower = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
        if (at >= wanted.size() || wanted[at] != lower)
            return false;
        ++at;
    }
    // All of `wanted` must be used up, or the key "asset" would match "assetid".
    return at == wanted.size();
}

bool mediaKeyIsOneOf(std::string_view key, MediaKeyNames wanted) {
    for (std::string_view w : wanted)
        if (mediaKeyIs(key, w))
            return true;
    return false;
}

// A scalar as text: strings as they are, numbers and flags as written.
QString mediaScalarText(const element &v) {
    switch (v.type()) {
    case element_type::STRING: {
        const std::string_view text = v.get_string().value_unsafe();
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    case element_type::INT64:
        return QString::number(v.get_int64().value_unsafe());
    case element_type::UINT64:
        return QString::number(v.get_uint64().value_unsafe());
    case element_type::DOUBLE: {
        const double d = v.get_double().value_unsafe();
        // Whole numbers below 1e15 keep one decimal, so 2.0 becomes "2.0" and not "2"; other
        // values take the shortest form that reads back the same.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(d, 'f', 1);
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case element_type::BOOL:
        return v.get_bool().value_unsafe() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

// The first non-empty trimmed text under a wanted key, in the object's own entry order.
std::optional<QString> mediaReadString(const simdjson::dom::object &object, MediaKeyNames wanted) {
    // The object's order decides, not the order of the wanted names: {"src": "a", "file": "b"}
    // gives "a" when both are wanted. A caller that needs a priority must make separate calls, as
    // addImage does.
    for (const auto field : object) {
        if (!mediaKeyIsOneOf(field.key, wanted))
            continue;
        const element_type type = field.value.type();
        if (type == element_type::NULL_VALUE || type == element_type::OBJECT || type == element_type::ARRAY)
            continue;
        const QString text = mediaScalarText(field.value).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

std::optional<double> mediaReadRatio(const simdjson::dom::object &object) {
    for (const auto field : object) {
        if (!mediaKeyIsOneOf(field.key, {"aspectratio", "ratio"}))
            continue;
        double value = 0;
        switch (field.value.type()) {
        case element_type::INT64:
            value = double(field.value.get_int64().value_unsafe());
            break;
        case element_type::UINT64:
            value = double(field.value.get_uint64().value_unsafe());
            break;
        case element_type::DOUBLE:
            value = field.value.get_double().value_unsafe();
            break;
        case element_type::STRING: {
            bool ok = false;
            value = mediaScalarText(field.value).trimmed().toDouble(&ok);
            // Text such as "1.5" is accepted; "16:9" is not a number, so the search goes on with
            // the next field.
            if (!ok)
                continue;
            break;
        }
        default:
            continue;
        }
        // Zero, negative and infinite ratios are passed over, so a later usable field can still
        // supply one.
        if (std::isfinite(value) && value > 0)
            return value;
    }
    return std::nullopt;
}

// Gathers the finds of one content. The lists keep the order of discovery, while the sets only
// answer whether a source was seen before.
class NoteCardMediaCollector {
public:
    QStringList images;
    QList<NoteCardVideoResource> videos;

    // Depth is bounded by the parser's nesting limit.
    void collect(const element &value) {
        if (simdjson::dom::array array; value.get_array().get(array) == simdjson::SUCCESS) {
            for (const element e : array)
                collect(e);
            return;
        }
        simdjson::dom::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS)
            return;
        // An object is added before its children are walked, so an outer item comes before those
        // nested in it. A missing type becomes empty text and matches neither kind.
        const QString type = mediaReadString(object, {"type"}).value_or(QString()).toLower();
        if (type == QStringLiteral("image"))
            addImage(object);
        else if (type == QStringLiteral("video"))
            addVideo(object);
        // Runs for media objects as well, so an image nested inside a video object is also found.
        for (const auto field : object) {
            const element_type t = field.value.type();
            if (t == element_type::OBJECT || t == element_type::ARRAY)
                collect(field.value);
        }
    }

private:
    // Tries the sources from the most specific to the least: asset id, image field, file or
    // address, and last the plain id.
    void addImage(const simdjson::dom::object &object) {
        std::optional<QString> source = mediaReadString(object, {"assetid"});
        if (!source)
            source = mediaReadString(object, {"image"});
        if (!source)
            source = mediaReadString(object, {"file", "localfile", "path", "url", "src"});
        if (!source)
            source = mediaReadString(object, {"id"});
        if (source && !_seenImages.contains(*source)) {
            _seenImages.insert(*source);
            images.append(*source);
        }
    }

    void addVideo(const simdjson::dom::object &object) {
        const QString blockId = mediaReadString(object, {"blockid", "id"}).value_or(QString());
        const QString localPath = mediaReadString(object, {"file", "localfile", "path"}).value_or(QString());
        const QString url =
            mediaReadString(object, {"playbackurl", "videourl", "downloadurl", "url", "src", "source"}).value_or(QString());
        QString assetId = mediaReadString(object, {"assetid", "videoid", "asset"}).value_or(QString());
        if (assetId.isEmpty()) {
            // Older content names the asset by "id": taken when nothing else points at the
            // file, or when the id has the form of a uuid.
            const QString id = mediaReadString(object, {"id"}).value_or(QString());
            // An id "b1" beside a URL stays only a block id; without a path or URL it becomes the
            // asset id as well.
            if ((localPath.trimmed().isEmpty() && url.trimmed().isEmpty()) || editor::FileUtils::isUuidText(id))
                assetId = id;
        }
        const QString title = mediaReadString(object, {"title", "name", "filename", "description"}).value_or(QString());
        NoteCardVideoResource video(blockId, assetId, localPath, url, title, mediaReadRatio(object));
        const QString key = video.identityKey();
        // Drops a video that has nothing to play, and one whose key was already seen; the first
        // occurrence wins.
        if (key.isEmpty() || !video.hasPreviewSource() || _seenVideos.contains(key))
            return;
        _seenVideos.insert(key);
        videos.append(std::move(video));
    }

    QSet<QString> _seenImages;
    QSet<QString> _seenVideos;
};

} // namespace

// One shared empty value that lives until the program ends, so the reference stays valid.
const NoteCardMediaResources &NoteCardMediaResources::empty() {
    static const NoteCardMediaResources value;
    return value;
}

NoteCardMediaResources NoteCardMediaResources::fromNoteContent(const QString &content) {
    if (content.trimmed().isEmpty())
        return empty();
    try {
        const QByteArray utf8 = content.toUtf8();
        // Contents nest as deep as the editor reads them.
        OutsideJsonParser parser(editor::kMaxElementJsonNesting);
        element root;
        if (parser.parse(utf8.constData(), std::size_t(utf8.size())).get(root) != simdjson::SUCCESS)
            return empty();
        NoteCardMediaCollector collector;
        collector.collect(root);
        NoteCardMediaResources out;
        out._imageSources = std::move(collector.images);
        out._videos = std::move(collector.videos);
        return out;
    } catch (...) {
        // Whatever is thrown while parsing or collecting ends here, and partial finds are
        // discarded.
        return empty();
    }
}

} // namespace zorv
