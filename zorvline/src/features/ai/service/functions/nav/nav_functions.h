#pragma once
// The assistant's navigation functions: they move the window to a page at once, with
// no permission check.
#include "features/ai/service/functions/chat_functions.h"

namespace zorv {

class NavFunctions {
public:
    static QList<FunctionDefinition> definitions();
    static QCoro::Task<FunctionResult> execute(QString functionName, Json arguments);

private:
    static FunctionResult _navigateTo(const Json &arguments);
    static FunctionResult _openNote(const Json &arguments);
    static FunctionResult _openTask(const Json &arguments);
    static FunctionResult _openDoc(const Json &arguments);
};

} // namespace zorv
