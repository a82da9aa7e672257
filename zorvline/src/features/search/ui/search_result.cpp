/*
 * Turns a note, document, task or task item record into a search hit with one common set of
 * display fields. Each derived constructor copies those fields into the base and only then moves
 * the whole record into its own member: the base is initialised first, so the copies are taken
 * before the move empties the record. Tags are not kept split; each tags() call splits the stored
 * text again.
 */
#include "features/search/ui/search_result.h"

namespace zorv::search {

// Order and duplicates are kept: "a, ,b,a" gives "a", "b", "a". No text gives an empty list.
QStringList splitSearchTags(const std::optional<QString> &text) {
    QStringList out;
    if (!text)
        return out;
    for (const QString &part : text->split(u','))
        if (const QString t = part.trimmed(); !t.isEmpty())
            out << t;
    return out;
}

TaskSummary TaskSummary::fromTask(const ZorvTask &task) {
    TaskSummary s;
    s.uuid = task.uuid;
    s.name = task.name;
    s.description = task.description;
    s.tags = task.tags;
    s.createTime = task.createTime;
    s.isCompleted = task.isCompleted;
    return s;
}

// A missing title and an empty one both become defaultTitle; a title of blanks only is kept as it
// is. A missing description becomes an empty string.
SearchResult::SearchResult(Kind kind, QString uuid, std::optional<QString> title, const QString &defaultTitle,
                           std::optional<QString> description, QString typeLabel, std::optional<Moment> createTime)
    : _kind(kind), _uuid(std::move(uuid)), _title(title && !title->isEmpty() ? *title : defaultTitle),
      _description(description.value_or(QString())), _typeLabel(std::move(typeLabel)),
      _createTime(std::move(createTime)) {}

NoteSearchResult::NoteSearchResult(ZorvNote note)
    : SearchResult(Kind::note, note.uuid, note.title, QStringLiteral("未命名笔记"), note.previewContent,
                   SearchTypeLabel::note, note.createTime),
      _note(std::move(note)) {}

QStringList NoteSearchResult::tags() const { return splitSearchTags(_note.tags); }

DocSearchResult::DocSearchResult(ZorvDocNodeContent docContent)
    : SearchResult(Kind::doc, docContent.uuid, docContent.title, QStringLiteral("未命名文档"),
                   docContent.previewContent, SearchTypeLabel::doc, docContent.createTime),
      _docContent(std::move(docContent)) {}

QStringList DocSearchResult::tags() const { return splitSearchTags(_docContent.tags); }

TaskSearchResult::TaskSearchResult(TaskSummary data)
    : SearchResult(Kind::task, data.uuid, data.name, QStringLiteral("未命名任务"), data.description,
                   SearchTypeLabel::task, data.createTime),
      _data(std::move(data)) {}

QStringList TaskSearchResult::tags() const { return splitSearchTags(_data.tags); }

TaskNodeSearchResult::TaskNodeSearchResult(ZorvTaskNode taskNode)
    : SearchResult(Kind::taskNode, taskNode.uuid, taskNode.name, QStringLiteral("未命名任务项"),
                   taskNode.description, SearchTypeLabel::taskNode, taskNode.createTime),
      _taskNode(std::move(taskNode)) {}

} // namespace zorv::search
