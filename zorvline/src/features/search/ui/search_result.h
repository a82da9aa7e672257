#pragma once
// One hit of the global search (its own namespace: the document tree has a SearchResult too). Every kind keeps the record it was built from;
// the dialog shows the common fields and hands the result to whoever chose it.
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_shared/moment.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorv::search {

// The summary of a task that a task result carries: its consumers read id, tags
// and completion from here, not from a task record.
struct TaskSummary {
    QString uuid;
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> tags; // as stored
    std::optional<Moment> createTime;
    bool isCompleted = false;

    static TaskSummary fromTask(const ZorvTask &task);
};

class SearchResult {
public:
    enum class Kind { note, doc, task, taskNode };
    virtual ~SearchResult() = default;

    Kind kind() const { return _kind; }
    const QString &uuid() const { return _uuid; }
    const QString &title() const { return _title; }
    const QString &description() const { return _description; }
    const QString &typeLabel() const { return _typeLabel; }
    const std::optional<Moment> &createTime() const { return _createTime; }

    // The result's tags: split at ",", trimmed, empty ones dropped (task items have none).
    virtual QStringList tags() const { return {}; }
    // Completion, for tasks and task items.
    virtual bool isCompleted() const { return false; }

protected:
    SearchResult(Kind kind, QString uuid, std::optional<QString> title, const QString &defaultTitle,
                 std::optional<QString> description, QString typeLabel, std::optional<Moment> createTime);

private:
    Kind _kind;
    QString _uuid;
    QString _title;
    QString _description;
    QString _typeLabel;
    std::optional<Moment> _createTime;
};

using SearchResultPtr = std::shared_ptr<const SearchResult>;

class NoteSearchResult : public SearchResult {
public:
    explicit NoteSearchResult(ZorvNote note);
    const ZorvNote &note() const { return _note; }
    QStringList tags() const override;

private:
    ZorvNote _note;
};

class DocSearchResult : public SearchResult {
public:
    explicit DocSearchResult(ZorvDocNodeContent docContent);
    const ZorvDocNodeContent &docContent() const { return _docContent; }
    QStringList tags() const override;

private:
    ZorvDocNodeContent _docContent;
};

class TaskSearchResult : public SearchResult {
public:
    explicit TaskSearchResult(TaskSummary data);
    const TaskSummary &data() const { return _data; }
    QStringList tags() const override;
    bool isCompleted() const override { return _data.isCompleted; }

private:
    TaskSummary _data;
};

class TaskNodeSearchResult : public SearchResult {
public:
    explicit TaskNodeSearchResult(ZorvTaskNode taskNode);
    const ZorvTaskNode &taskNode() const { return _taskNode; }
    bool isCompleted() const override { return _taskNode.isCompleted.value_or(false); }

private:
    ZorvTaskNode _taskNode;
};

// The labels of the searched types; stored and compared values, not only texts.
namespace SearchTypeLabel {
inline const QString note = QStringLiteral("笔记");
inline const QString doc = QStringLiteral("文档");
inline const QString task = QStringLiteral("任务");
inline const QString taskNode = QStringLiteral("任务项");
} // namespace SearchTypeLabel

// A tags text split at ",", each part trimmed, empty parts dropped.
QStringList splitSearchTags(const std::optional<QString> &text);

} // namespace zorv::search
