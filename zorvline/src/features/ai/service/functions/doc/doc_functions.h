#pragma once
// The assistant's document functions: repositories, groups, the nodes of a group and
// their Markdown content, content search, a group's node tree and the page open now.
#include "features/ai/service/functions/chat_functions.h"
#include "zorvline_shared/moment.h"

#include <functional>

namespace zorv {

struct ZorvDocNode;
struct ZorvDocNodeContent;

class DocFunctions {
public:
    static QList<FunctionDefinition> definitions();
    static QCoro::Task<FunctionResult> execute(QString functionName, Json arguments, QString spaceId,
                                               std::optional<QString> projectUuid, std::optional<QString> sessionId);
    static QCoro::Task<FunctionResult> _executeInternal(QString functionName, Json arguments, QString spaceId,
                                                        std::optional<QString> sessionId);

    // The Markdown of a content record: its text, else its JSON, else "".
    static QString storedText(const std::optional<ZorvDocNodeContent> &content);
    // {"nodeId", "content", "length", "truncated"}: the stored text cut to a positive
    // `maxLength`; truncated when `maxLength` is below the length of the Markdown text.
    static Json contentResult(const QString &nodeId, const std::optional<ZorvDocNodeContent> &content,
                              const std::optional<qint64> &maxLength);

private:
    static QCoro::Task<FunctionResult> _createDocRepository(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _searchDocRepositories(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _deleteDocRepository(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _createDocGroup(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _searchDocGroups(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _deleteDocGroup(Json arguments, QString spaceId);

    static QCoro::Task<FunctionResult> _createDocNode(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _updateDocNode(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _deleteDocNode(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _getDocContent(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _setDocContent(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _searchDocContent(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _searchDocs(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _getDocTree(Json arguments, QString spaceId);

    static QCoro::Task<FunctionResult> _currentPage(Json arguments);
    static QCoro::Task<FunctionResult> _currentDocRepository(QString spaceId, std::optional<QString> sessionId);
    static QCoro::Task<FunctionResult> _currentDocGroup(QString spaceId, std::optional<QString> sessionId);
    static QCoro::Task<FunctionResult> _currentDocNode(QString spaceId, std::optional<QString> sessionId = std::nullopt);
    static QCoro::Task<FunctionResult> _currentDocNodeContent(Json arguments, QString spaceId);

    // Markdown stored as the node's content: JSON, text and preview.
    static QCoro::Task<> writeContent(QString spaceId, QString markdown, ZorvDocNode node,
                                      std::optional<Moment> time = std::nullopt);
    // The Markdown `compose` makes of the page's stored content written as its content, over the
    // page as read: when another writer (a sync merge) committed between the read and the write,
    // the page is read again and the Markdown made again. The page as written, none when it is
    // not there (or was deleted meanwhile); `written` takes the Markdown stored.
    static QCoro::Task<std::optional<ZorvDocNode>> writeContentOverStored(
        QString spaceId, QString nodeId, std::function<QString(const std::optional<ZorvDocNodeContent> &)> compose,
        QString *written);
};

} // namespace zorv
