#pragma once
// Stored rich-text JSON of either format, the current one or the legacy one, told apart
// by its root, decoded as the editor loads it. Pure model code: it may run on a worker.
#include <QString>

#include <memory>

namespace zorv::richtext {

class RichTextDocument;

struct JsonAutoDecoded {
    std::shared_ptr<const RichTextDocument> document;
    bool legacy = false;
};

// Throws what parsing and the codecs throw.
JsonAutoDecoded decodeRichTextJsonAuto(const QString &json);

} // namespace zorv::richtext
