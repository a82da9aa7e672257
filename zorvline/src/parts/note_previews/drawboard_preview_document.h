#pragma once
// What a drawboard note's card can show, worked out from its stored texts: the
// drawboard document to render (or why none), and a plain-text summary of the
// texts on the board. Nothing here reports an error: content that cannot be
// read yields a text fallback.
#include "zorvline_shared/json_fwd.h"

#include <QString>

#include <optional>

namespace zorv::drawboard_preview {

// JSON candidates longer than this are never decoded.
inline constexpr int maxCandidateLength = 524288;
// Documents with more element objects are not rendered and give no text.
inline constexpr int maxElementObjects = 300;

struct DecodedDocument {
    std::shared_ptr<const Json> map; // the top-level object
    int elementCount = 0;            // entries of "elements" that are objects
    bool hasRenderableElement = false;
};

struct DocumentState {
    QString previewContent; // the trimmed candidate to render, or ""
    bool hasSafePreviewFallback = false;
    bool previewUnavailable = false;
    bool operator==(const DocumentState &) const = default;
};

struct DerivedState {
    DocumentState document;
    QString plainText;
};

struct Inputs {
    std::optional<QString> noteContent;
    std::optional<QString> noteUuid;
    std::optional<QString> previewContent;
    std::optional<QString> spaceId;
    std::optional<QString> textContent;
    std::optional<QString> title;
    std::optional<qint64> updateTime; // microseconds since the epoch
};

bool isVisibleElement(const Json &element);
bool isRenderableElement(const Json &element);
// Trimmed; starts with "{" or "[".
bool isJsonCandidate(const QString &trimmed);
// The document of a JSON text: an object with an "elements" list; none otherwise.
std::optional<DecodedDocument> decode(const QString &text);
// The texts of the first 300 element objects, one per line; none when empty.
std::optional<QString> extractPlainText(const Json &map);

// Uncached.
DerivedState derive(const Inputs &inputs);
// Through the shared parse cache.
std::shared_ptr<const DerivedState> derivedState(const Inputs &inputs);

} // namespace zorv::drawboard_preview
