#pragma once
// The assistant's built-in functions as groups of the dispatcher, in catalogue order:
// notes, tasks, documents, navigation, files and the shell, project skills.
#include "features/ai/service/functions/chat_functions.h"

namespace zorv {

struct AssistantFunctions {
    // The 49 definitions, built anew on every read.
    static QList<FunctionDefinition> allDefinitions();
    // Adds the six groups to the dispatcher once; the ids they were added under.
    static QList<int> install();
    // Removes what `install` added (tests).
    static void uninstall();
};

} // namespace zorv
