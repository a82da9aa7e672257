#pragma once
// The counter behind DocumentStats: one walk over blocks, words ending at white space,
// separators, pictographs, U+FFFC and the end of each text scope.
#include "zorv_richtext/controller/document_stats.h"

#include "zorv_richtext/inline_node.h"

#include <QStringView>

namespace zorv::richtext {

class BlockNode;

namespace detail {

class DocumentStatsCollector {
public:
    int words = 0;
    int characters = 0;
    int nonWhitespaceCharacters = 0;
    int paragraphs = 0;
    int headings = 0;
    int images = 0;
    int inlineEmbeds = 0;

    void visitBlock(const BlockNode &block);
    void addText(QStringView text);
    void endTextScope() { endWord(); }
    void visitInlineContent(const InlineList &nodes);
    DocumentStats result(int blockCount) const;

private:
    void endWord();
    bool _inWord = false;
};

// The statistics of a document that holds only this block.
DocumentStats statsForBlock(const BlockNode &block);

} // namespace detail
} // namespace zorv::richtext
