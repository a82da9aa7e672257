#pragma once
// Markdown from the model turned into the block editor's stored JSON, with the preview
// of its first six non-empty texts. Pictures are taken only from the web and the
// space's own assets.
#include <QCoro/QCoroTask>
#include <QString>

namespace zorv {

struct StoredMarkdown {
    QString json;
    QString preview;
};

struct FunctionMarkdown {
    static QCoro::Task<StoredMarkdown> convert(QString markdown, QString spaceId);
};

} // namespace zorv
