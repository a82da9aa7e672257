#pragma once
// Word, character and block counts of a rich-text document.
#include "zorv_richtext/rich_text_document.h"

#include <QHashFunctions>

namespace zorv::richtext {

struct DocumentStats {
    int blockCount = 0;     // top-level blocks
    int paragraphCount = 0; // paragraphs, also inside table cells
    int headingCount = 0;   // headings, also inside table cells
    int imageCount = 0;     // image blocks, also inside table cells
    int wordCount = 0;
    int characterCount = 0; // code points, U+FFFC not counted
    int nonWhitespaceCharacterCount = 0;
    int inlineEmbedCount = 0;
    int readingMinutes = 0; // words / 275, rounded up

    static constexpr int wordsPerMinute = 275;

    // Counts every block of the document.
    static DocumentStats fromDocument(const RichTextDocument &document);
    static int readingMinutesFor(int wordCount) { return (wordCount + wordsPerMinute - 1) / wordsPerMinute; }

    bool isEmpty() const { return wordCount == 0 && nonWhitespaceCharacterCount == 0; }
    friend bool operator==(const DocumentStats &, const DocumentStats &) = default;
};

inline size_t qHash(const DocumentStats &s, size_t seed = 0) {
    return qHashMulti(seed, s.blockCount, s.paragraphCount, s.headingCount, s.imageCount, s.wordCount,
                      s.characterCount, s.nonWhitespaceCharacterCount, s.inlineEmbedCount, s.readingMinutes);
}

} // namespace zorv::richtext
