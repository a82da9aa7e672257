#pragma once
// The assistant and the agent split shell lines the same way: one tokenizer and
// splitter, the agent package's.
#include "zorvpilot/agent/tool/command_splitter.h"

namespace zorv {
using pilot::CommandSplitter;
using pilot::ShellSeparator;
using pilot::ShellSeparators;
using pilot::ShellTokenizer;
} // namespace zorv
