// A task made from a note: one task named after the note and a tree of steps taken from
// its structure, stored one by one through the space's task service.
#include "parts/editor/provider/note_item_provider.h"

#include "features/task/service/task_service.h"
#include "parts/editor/provider/note_task_outline.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/data/mind_node.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_shared/outside_json.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace zorv {
namespace {

// Builds a task from a note's content in two stages: the task is stored first, then its steps,
// each awaited in turn. `createTaskFromContent` picks the source by note type: rich text blocks,
// the block editor's outline when the rich text path returns false, or mind map nodes. Each path
// makes a parent's step before its children's, because a child names its parent by the uuid the
// service gave the stored step. An empty uuid in an answer throws, which ends the run.
struct NoteTaskRun {
    TaskServiceImpl &tasks;
    QString taskId;

    QCoro::Task<ZorvTaskNode> createStep(QString name, std::optional<QString> parent,
                                         std::optional<bool> completed = std::nullopt) {
        ZorvTaskNode node;
        node.name = std::move(name);
        node.puuid = std::move(parent);
        node.taskId = taskId;
        node.deleted = false;
        if (completed)
            node.isCompleted = *completed;
        ZorvTaskNode stored = co_await tasks.createTaskNode(std::move(node));
        if (stored.uuid.isEmpty())
            throw std::runtime_error("任务项创建失败：未获取到任务项 UUID");
        co_return stored;
    }
};

// Stored before any step is made, since every step carries the uuid returned here as its `taskId`.
QCoro::Task<ZorvTask> noteTaskCreate(TaskServiceImpl &tasks, QString name, std::optional<QString> tags) {
    ZorvTask task;
    task.createTime = Moment::now();
    task.name = std::move(name);
    task.description = QString();
    task.tags = std::move(tags);
    ZorvTask stored = co_await tasks.createTask(std::move(task));
    if (stored.uuid.isEmpty())
        throw std::runtime_error("任务创建失败：未获取到任务 UUID");
    co_return stored;
}

// Only an object with a "blocks" array passes. Text that is not JSON, or has another shape, gives
// false and so leaves the note to the outline path.
bool noteTaskIsCurrentRichTextJson(const QString &text) {
    const std::optional<Json> parsed = tryParseOutsideJson(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return false;
    const auto blocks = parsed->find("blocks");
    return blocks != parsed->end() && blocks->is_array();
}

// ---- rich text: headings nest by level, to-do items by indent within their section

struct NoteTaskLevel {
    // The heading level (1 to 6) in the headings stack, the indent in the items stack.
    int level = 0;
    ZorvTaskNode step;
    // The heading an item was found under; none for headings themselves and for items before the
    // first heading.
    std::optional<QString> headingUuid;
};

// Walks the blocks once with two stacks whose tops are the nearest possible parents. Blocks that
// are not text, are blank, or are neither heading nor to-do item make no step.
QCoro::Task<> noteTaskStepsFromRichTextBlocks(NoteTaskRun &run, std::vector<richtext::BlockPtr> blocks) {
    std::vector<NoteTaskLevel> headings;
    std::vector<NoteTaskLevel> items;
    std::optional<ZorvTaskNode> currentHeading;
    for (const richtext::BlockPtr &block : blocks) {
        const auto *text = block->as<richtext::TextBlockNode>();
        if (!text)
            continue;
        const QString name = text->plainText().trimmed();
        if (name.isEmpty())
            continue;
        const richtext::BlockAttributes &attributes = text->attributes();
        if (text->type() == richtext::BlockType::heading) {
            const int level = std::clamp(attributes.level.value_or(1), 1, 6);
            // Pops siblings and deeper headings, so the top left is the nearest heading of a
            // smaller level. With levels 1, 3, 2 the third heading pops the 3 and goes under the
            // 1; a skipped level needs no filler step.
            while (!headings.empty() && headings.back().level >= level)
                headings.pop_back();
            std::optional<QString> parent;
            if (!headings.empty())
                parent = headings.back().step.uuid;
            ZorvTaskNode step = co_await run.createStep(name, parent);
            headings.push_back({level, step, std::nullopt});
            // A new heading starts a new section, so later items cannot nest under items of the
            // section before.
            items.clear();
            currentHeading = step;
            continue;
        }
        const bool isItem = attributes.checked.has_value() || attributes.listType == QStringLiteral("task");
        if (!isItem)
            continue;
        const int indent = std::max(0, attributes.indent.value_or(0));
        const std::optional<QString> headingUuid =
            currentHeading ? std::optional<QString>(currentHeading->uuid) : std::nullopt;
        // Leaves on top the nearest earlier item with a smaller indent. For indents 0, 2, 1 the
        // third item pops the 2 and becomes a child of the 0; an equal indent is popped too, which
        // makes siblings.
        while (!items.empty() && !(items.back().headingUuid == headingUuid && items.back().level < indent))
            items.pop_back();
        std::optional<QString> parent;
        if (!items.empty())
            parent = items.back().step.uuid;
        else if (currentHeading)
            parent = currentHeading->uuid;
        // A task-list item without a checked value is stored as not completed, while heading steps
        // leave the completed field untouched.
        ZorvTaskNode step = co_await run.createStep(name, parent, attributes.checked.value_or(false));
        items.push_back({indent, step, headingUuid});
    }
}

// False is returned only before any step is made, so the caller can turn to the outline without
// doubling steps. True means the content loaded, even if no block gave a step. A failure while
// storing steps is thrown on, not turned into false.
QCoro::Task<bool> noteTaskTryRichText(NoteTaskRun &run, QString content) {
    if (!noteTaskIsCurrentRichTextJson(content))
        co_return false;
    auto editor = std::make_unique<richtext::ZorvRichTextController>(richtext::ZorvEditorPermission::read);
    bool loaded = false;
    try {
        loaded = editor->tryLoadJsonAuto(content).succeeded();
    } catch (...) {
        loaded = false;
    }
    if (!loaded) {
        editor->dispose();
        co_return false;
    }
    std::vector<richtext::BlockPtr> blocks = editor->document()->blocks();
    // The exception is held so that the controller is disposed on both paths before it goes on to
    // the caller.
    std::exception_ptr failure;
    try {
        co_await noteTaskStepsFromRichTextBlocks(run, std::move(blocks));
    } catch (...) {
        failure = std::current_exception();
    }
    editor->dispose();
    if (failure)
        std::rethrow_exception(failure);
    co_return true;
}

// ---- block-editor notes: the outline's headings, then its check-list items

QCoro::Task<> noteTaskStepsFromOutline(NoteTaskRun &run, const std::vector<NoteTaskOutline::Heading> &nodes,
                                       std::optional<QString> parent,
                                       std::vector<std::pair<int, ZorvTaskNode>> *recorded) {
    // Depth first, so `recorded` ends up in the outline's reading order. The list is held by
    // reference across the awaits, so the caller must keep it alive until this ends.
    for (const NoteTaskOutline::Heading &node : nodes) {
        if (node.text.trimmed().isEmpty())
            continue; // the heading and its whole subtree
        ZorvTaskNode step = co_await run.createStep(node.text, parent);
        if (recorded)
            recorded->emplace_back(node.blockIndex, step);
        if (!node.children.empty())
            co_await noteTaskStepsFromOutline(run, node.children, step.uuid, recorded);
    }
}

struct NoteTaskCheckItem {
    QString text;
    bool ticked = false;
    int indent = 0;
    std::optional<ZorvTaskNode> heading;
};

// Stores all heading steps first, then the check-list items. The shared pointer is taken by value
// so the outline outlives each suspension.
QCoro::Task<> noteTaskStepsFromOutlineAndCheckboxes(NoteTaskRun &run, std::shared_ptr<const NoteTaskOutline> outline) {
    std::vector<std::pair<int, ZorvTaskNode>> recorded;
    co_await noteTaskStepsFromOutline(run, outline->roots, std::nullopt, &recorded);
    // Keyed by position in `blocks`. A heading left at the default index -1 is never matched, as
    // the loop below starts at 0, but it can still be the last one recorded.
    std::map<int, ZorvTaskNode> byIndex;
    for (const auto &[index, step] : recorded)
        byIndex.insert_or_assign(index, step);
    // Items above the first heading go under the last heading that got a step.
    std::optional<ZorvTaskNode> inForce;
    if (!recorded.empty())
        inForce = recorded.back().second;
    std::vector<NoteTaskCheckItem> items;
    for (int index = 0; index < int(outline->blocks.size()); ++index) {
        // From a heading's own block on, that heading is in force. With headings at blocks 2 and
        // 5, an item at 3 goes under the first, and items at 0 and 7 under the second.
        if (const auto found = byIndex.find(index); found != byIndex.end())
            inForce = found->second;
        const NoteTaskOutline::Block &block = outline->blocks[size_t(index)];
        if (!block.isText || block.itemType != QStringLiteral("check"))
            continue;
        const QString text = block.text.trimmed();
        if (text.isEmpty())
            continue;
        items.push_back({text, block.checked.value_or(false), block.indent.value_or(0), inForce});
    }
    // Runs parallel to `items`: `created[j]` is the step of `items[j]`, filled for every index
    // below the current one.
    std::vector<std::optional<ZorvTaskNode>> created(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const NoteTaskCheckItem &item = items[i];
        const std::optional<QString> heading =
            item.heading ? std::optional<QString>(item.heading->uuid) : std::nullopt;
        std::optional<QString> parent;
        // Searches backwards from `i - 1` for the nearest item of the same heading with a smaller
        // indent; for the first item the body never runs.
        for (size_t j = i; j-- > 0;) {
            const std::optional<QString> earlierHeading =
                items[j].heading ? std::optional<QString>(items[j].heading->uuid) : std::nullopt;
            if (earlierHeading == heading && items[j].indent < item.indent && created[j]) {
                parent = created[j]->uuid;
                break;
            }
        }
        // An item with no such predecessor hangs on its heading, or at the top level when no
        // heading got a step.
        if (!parent && heading)
            parent = heading;
        created[i] = co_await run.createStep(item.text, parent, item.ticked);
    }
}

// ---- mind maps: the first three levels below each root

struct NoteTaskMindEntry {
    QString uuid;
    QString text;
    int depth = 0;
};

// Visits a node before its children. A visitor that returns early skips just that node; its
// children are still visited.
void noteTaskVisit(const mindmap::MindNodePtr &node, const std::function<void(const mindmap::MindNode &)> &visit) {
    if (!node)
        return;
    visit(*node);
    for (const mindmap::MindNodePtr &child : node->children)
        noteTaskVisit(child, visit);
}

// Walks the tree twice, as the parent search needs `depthOf` complete, then creates the steps
// level by level.
QCoro::Task<> noteTaskStepsFromMindRoot(NoteTaskRun &run, mindmap::MindNodePtr root) {
    std::vector<NoteTaskMindEntry> entries;
    std::map<QString, int> depthOf;
    noteTaskVisit(root, [&](const mindmap::MindNode &node) {
        if (node.depth < 1 || node.depth > 3 || !node.info)
            return;
        const QString uuid = node.info->uuid;
        if (uuid.isEmpty())
            return;
        const QString text = node.info->content.value_or(QString());
        if (text.isEmpty())
            return;
        entries.push_back({uuid, text, node.depth});
        depthOf[uuid] = node.depth;
    });
    // The parent of a node: the nearest earlier visited node one level up that has an entry.
    std::map<QString, std::optional<QString>> parentOf;
    std::vector<std::pair<QString, int>> visited;
    noteTaskVisit(root, [&](const mindmap::MindNode &node) {
        if (node.depth < 1 || node.depth > 3 || !node.info || node.info->uuid.isEmpty())
            return;
        const QString uuid = node.info->uuid;
        std::optional<QString> parent;
        // At depth 1 nothing matches, since depth 0 is never recorded. A node without text is not
        // in `depthOf` and is passed over: after "A" and an empty node, both at depth 1, a depth 2
        // child of the empty node goes under "A".
        for (auto it = visited.rbegin(); it != visited.rend(); ++it) {
            const auto known = depthOf.find(it->first);
            if (known != depthOf.end() && known->second == node.depth - 1) {
                parent = it->first;
                break;
            }
        }
        parentOf[uuid] = parent;
        visited.emplace_back(uuid, node.depth);
    });
    // Puts every parent's step into `stepOf` before its children look it up; being stable, the
    // sort keeps the map's order within a level. A(1), a(2), B(1) is created as A, B, a.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const NoteTaskMindEntry &a, const NoteTaskMindEntry &b) { return a.depth < b.depth; });
    std::map<QString, QString> stepOf;
    for (const NoteTaskMindEntry &entry : entries) {
        std::optional<QString> parentStep;
        if (entry.depth > 1) {
            const std::optional<QString> parentNode = parentOf[entry.uuid];
            if (parentNode) {
                if (const auto step = stepOf.find(*parentNode); step != stepOf.end())
                    parentStep = step->second;
            }
        }
        ZorvTaskNode step = co_await run.createStep(entry.text, parentStep);
        stepOf[entry.uuid] = step.uuid;
    }
}

} // namespace

// Answers none, with no task stored, for a mind map without its controller and for types that are
// neither rich text nor mind map. A rich text note always gets its task, even if no step comes of
// its content.
QCoro::Task<std::optional<ZorvTask>> NoteItemProvider::createTaskFromContent(
    mindmap::MindMapController *mindMapEditor, std::shared_ptr<const NoteTaskOutline> outline,
    TaskServiceImpl &taskService) {
    const QString type = itemType();
    const QString name = noteTitle();
    const std::optional<QString> tags = infoTags();
    if (isRichTextNoteType(type)) {
        const ZorvTask task = co_await noteTaskCreate(taskService, name, tags);
        NoteTaskRun run{taskService, task.uuid};
        const QString content = storedContent().value_or(QString()).trimmed();
        bool done = false;
        if (!content.isEmpty())
            done = co_await noteTaskTryRichText(run, content);
        if (!done && outline) {
            // An outline bound to an editor has blocks to take check-list items from; an unbound
            // one gives heading steps only.
            if (outline->boundToEditor) {
                if (!outline->blocks.empty())
                    co_await noteTaskStepsFromOutlineAndCheckboxes(run, outline);
            } else if (!outline->roots.empty()) {
                co_await noteTaskStepsFromOutline(run, outline->roots, std::nullopt, nullptr);
            }
        }
        co_return task;
    }
    if (type.contains(QStringLiteral("mind"))) {
        if (!mindMapEditor)
            co_return std::nullopt;
        // Taken before the first await; the controller is not used after that.
        const mindmap::MindNodeList roots = mindMapEditor->roots();
        const ZorvTask task = co_await noteTaskCreate(taskService, name, tags);
        NoteTaskRun run{taskService, task.uuid};
        for (const mindmap::MindNodePtr &root : roots)
            co_await noteTaskStepsFromMindRoot(run, root);
        co_return task;
    }
    co_return std::nullopt;
}

} // namespace zorv
