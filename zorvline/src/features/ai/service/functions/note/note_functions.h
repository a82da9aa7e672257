/*
 * Declares static coroutines that hold no state: definitions lists the callable functions, and
 * execute takes one call by name with its JSON arguments.
 */
#pragma once
// The assistant's note functions: create from Markdown, search, delete, read the open
// note and change a note's content.
#include "features/ai/service/functions/chat_functions.h"

namespace zorv {

class NoteFunctions {
public:
    static QList<FunctionDefinition> definitions();
    // Parameters come by value because a coroutine can outlive its caller's variables; a reference
    // could dangle after the first suspension.
    static QCoro::Task<FunctionResult> execute(QString functionName, Json arguments, QString spaceId,
                                               std::optional<QString> projectUuid, std::optional<QString> sessionId);
    // Has no projectUuid, so the handlers behind it work from the space and session alone.
    static QCoro::Task<FunctionResult> _executeInternal(QString functionName, Json arguments, QString spaceId,
                                                        std::optional<QString> sessionId);

private:
    static QCoro::Task<FunctionResult> _createNote(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _searchNotes(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _deleteNote(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _currentNote(QString spaceId, std::optional<QString> sessionId);
    static QCoro::Task<FunctionResult> _updateNote(Json arguments, QString spaceId);
};

} // namespace zorv
