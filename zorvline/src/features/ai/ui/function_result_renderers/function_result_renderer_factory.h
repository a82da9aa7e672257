#pragma once
// The renderer of a function's results, and the Chinese names of the functions.
#include "features/ai/ui/function_result_renderers/function_result_renderer.h"

#include <memory>

namespace zorv {

struct FunctionResultRendererFactory {
    // A new renderer; the default one for a name the table lacks (the empty name too).
    static std::unique_ptr<FunctionResultRenderer> getRenderer(const QString &functionName);
    // The name itself when the table lacks it.
    static QString getFunctionChineseName(const QString &functionName);
};

} // namespace zorv
