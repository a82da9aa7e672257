/*
 * Changes the fields of image, file and video blocks without moving or renaming them. Each command
 * copies the current node's fields, overlays the given values, builds a new node with the same id
 * and attributes, and compares it with the old one. Only a real difference is written to the
 * session, so a repeated update leaves the document untouched and reports no change.
 */
#include "zorv_richtext/commands/media_block_commands.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/document_session.h"

namespace zorv::richtext {

namespace {

// Clearing wins over a given value, and a missing value keeps the old one. With 300 stored, a
// given 200 yields 200, nothing given yields 300, and the clear flag yields no size in both cases.
std::optional<double> sized(std::optional<double> old, std::optional<double> given, bool clear) {
    if (clear)
        return std::nullopt;
    return given ? given : old;
}

// A field that a command can change must be compared here, or an update to that field alone would
// be dropped as unchanged. The same holds for the two comparisons below.
bool sameImage(const ImageBlockNode &a, const ImageBlockNode &b) {
    return a.id() == b.id() && a.assetId == b.assetId && a.file == b.file && a.width == b.width &&
           a.height == b.height && a.showWidth == b.showWidth && a.showHeight == b.showHeight &&
           a.caption == b.caption && a.altText == b.altText && a.attributes() == b.attributes();
}

bool sameFile(const FileBlockNode &a, const FileBlockNode &b) {
    return a.id() == b.id() && a.assetId == b.assetId && a.name == b.name && a.size == b.size &&
           a.mimeType == b.mimeType && a.file == b.file && a.downloadUrl == b.downloadUrl &&
           a.uploadStatus == b.uploadStatus && a.uploadError == b.uploadError && a.attributes() == b.attributes();
}

bool sameVideo(const VideoBlockNode &a, const VideoBlockNode &b) {
    return a.id() == b.id() && a.assetId == b.assetId && a.playbackUrl == b.playbackUrl && a.file == b.file &&
           a.coverUrl == b.coverUrl && a.title == b.title && a.description == b.description &&
           a.aspectRatio == b.aspectRatio && a.showWidth == b.showWidth && a.showHeight == b.showHeight &&
           a.uploadStatus == b.uploadStatus && a.uploadError == b.uploadError && a.attributes() == b.attributes();
}

// Returns no selection of its own, since these updates do not move the caret.
CommandResult write(DocumentSession &session, int index, BlockPtr block) {
    session.setDocument(session.document()->replaceBlockAt(index, std::move(block)));
    return CommandResult::changedWith();
}

} // namespace

CommandResult UpdateImageBlockCommand::execute(DocumentSession &session) {
    auto image = blockCast<ImageBlockNode>(session.document()->blockOrNull(_blockIndex));
    if (!image)
        return CommandResult::unchanged();
    ImageBlockFields fields = *image;
    fields.showWidth = sized(image->showWidth, _fields.showWidth, _fields.clearShowWidth);
    fields.showHeight = sized(image->showHeight, _fields.showHeight, _fields.clearShowHeight);
    // A caption given as an empty string still counts as given and replaces the old one.
    if (_fields.caption)
        fields.caption = *_fields.caption;
    if (_fields.altText)
        fields.altText = *_fields.altText;
    auto updated = ImageBlockNode::create(image->id(), fields, image->attributes());
    if (sameImage(*image, *updated))
        return CommandResult::unchanged();
    return write(session, _blockIndex, updated);
}

CommandResult UpdateFileBlockCommand::execute(DocumentSession &session) {
    auto file = blockCast<FileBlockNode>(session.document()->blockOrNull(_blockIndex));
    if (!file)
        return CommandResult::unchanged();
    FileBlockFields fields = *file;
    // Status and error are independent: setting just the status leaves an earlier error text in
    // place, so a caller that wants it gone must pass an empty error.
    if (_uploadStatus)
        fields.uploadStatus = *_uploadStatus;
    if (_uploadError)
        fields.uploadError = *_uploadError;
    auto updated = FileBlockNode::create(file->id(), fields, file->attributes());
    if (sameFile(*file, *updated))
        return CommandResult::unchanged();
    return write(session, _blockIndex, updated);
}

CommandResult UpdateVideoBlockCommand::execute(DocumentSession &session) {
    auto video = blockCast<VideoBlockNode>(session.document()->blockOrNull(_blockIndex));
    if (!video)
        return CommandResult::unchanged();
    // Only the display size can change here; title, cover, upload state and the rest come from the
    // copy.
    VideoBlockFields fields = *video;
    fields.showWidth = sized(video->showWidth, _fields.showWidth, _fields.clearShowWidth);
    fields.showHeight = sized(video->showHeight, _fields.showHeight, _fields.clearShowHeight);
    auto updated = VideoBlockNode::create(video->id(), fields, video->attributes());
    if (sameVideo(*video, *updated))
        return CommandResult::unchanged();
    return write(session, _blockIndex, updated);
}

} // namespace zorv::richtext
