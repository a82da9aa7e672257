#pragma once
// The paragraph that gathers Markdown runs.
#include "zorv_editor/entity/zov_text_element.h"

namespace zorv::editor::markdown_detail {

// A text element without text or children carrying the run's block fields
// (type, level, checked, item type, alignment, indent). The run's inline style
// (colours, bold, italic, underline, line-through, link) stays on the run: a
// child without a style value takes its parent's, so a paragraph holding the
// first run's style would spread it over every later run.
inline ZovTextElement paragraphFor(const ZovTextElement &run) {
    ZovTextElement paragraph;
    paragraph.type = run.type;
    paragraph.level = run.level;
    paragraph.checked = run.checked;
    paragraph.itemType = run.itemType;
    paragraph.alignment = run.alignment;
    paragraph.indent = run.indent;
    return paragraph;
}

} // namespace zorv::editor::markdown_detail
