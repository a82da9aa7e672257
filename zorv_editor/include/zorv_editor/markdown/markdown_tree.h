#pragma once
// The block editor reads Markdown through the rich-text codec's tree (one reading of
// Markdown for both models).
#include "zorv_richtext/codec/markdown_tree.h"

namespace zorv::editor {

using richtext::MarkdownNode;
using richtext::MarkdownNodeVisitor;
using richtext::MarkdownTree;
using richtext::parseMarkdownTree;
using richtext::parseMarkdownTreeUtf8;
using richtext::walkMarkdown;

} // namespace zorv::editor
