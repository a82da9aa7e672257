// The cards of the document functions.
#include "features/ai/ui/function_result_renderers/result_card_builder.h"
#include "kit/theme/text_scale.h"
#include "features/ai/ui/function_result_renderers/result_renderers.h"

#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

using namespace card_parts;
using R = FunctionResultRenderer;

namespace {

using DocOpen = std::function<void(QWidget *context)>;

// Title and id lines, then an open button when `open` is given.
QWidget *docCard(FunctionResultRenderer &renderer, QWidget *context, const ChatMessage &message, bool withTitle,
                 const char *idKey, const char *buttonLabel,
                 const std::function<std::optional<DocOpen>(const std::optional<Json> &)> &open) {
    ResultCardBuilder card(renderer, context, message);
    if (card.result) {
        bool gapDone = false;
        if (withTitle)
            if (const auto title = R::shown(card.result, "title")) {
                card.gap(6);
                gapDone = true;
                card.titleLine(*title);
            }
        if (idKey)
            if (const auto id = R::shown(card.result, idKey)) {
                card.gap(gapDone ? 2 : 6);
                card.secondaryLine(QStringLiteral("ID: ") + *id);
            }
    }
    if (open)
        if (const std::optional<DocOpen> action = open(card.result)) {
            QPointer<QWidget> where(context);
            const DocOpen run = *action;
            card.openButton(QString::fromUtf8(buttonLabel), [where, run] { run(where); });
        }
    return card.finish();
}

std::optional<DocOpen> openRepositoryOf(const std::optional<Json> &result) {
    const auto id = R::shown(result, "repositoryId");
    if (!id)
        return std::nullopt;
    const QString value = *id;
    return DocOpen([value](QWidget *where) { R::openRepository(where, value); });
}

std::optional<DocOpen> openGroupOf(const std::optional<Json> &result) {
    const auto id = R::shown(result, "groupId");
    if (!id)
        return std::nullopt;
    const QString value = *id;
    return DocOpen([value](QWidget *where) { R::openDocument(where, value); });
}

QWidget *docLineCard(FunctionResultRenderer &renderer, QWidget *context, const ChatMessage &message,
                     const QString &line) {
    ResultCardBuilder card(renderer, context, message);
    if (card.result) {
        card.gap(6);
        card.secondaryLine(line);
    }
    return card.finish();
}

QString lengthLine(const ChatMessage &message) {
    return QStringLiteral("内容长度: ") + R::shown(R::parseResult(message), "length").value_or(QString()) +
           QStringLiteral(" 字符");
}

struct DocSearch {
    const char *key;
    int cap;
    const char *unit;
    const char *none;
};

QWidget *docSearchCard(FunctionResultRenderer &renderer, QWidget *context, const ChatMessage &message,
                       const DocSearch &search,
                       const std::function<void(QVBoxLayout *, const std::optional<Json> &)> &item) {
    ResultCardBuilder card(renderer, context, message);
    const Json entries = R::list(card.result, search.key);
    const qint64 n = qint64(entries.size());
    card.gap(6);
    card.smallText(n >= 1 ? QStringLiteral("找到 ") + QString::number(n) + QString::fromUtf8(search.unit)
                          : QString::fromUtf8(search.none));
    if (n >= 1)
        card.gap(6);
    for (qint64 i = 0; i < std::min<qint64>(n, search.cap); ++i) {
        const Json &entry = entries[size_t(i)];
        item(card.itemCard(), entry.is_object() ? std::optional<Json>(entry) : std::optional<Json>(Json::object()));
    }
    return card.finish();
}

// Title, a two-line secondary text and an open button.
void docItem(QWidget *context, QVBoxLayout *item, const std::optional<Json> &entry, const char *secondKey,
             const char *buttonLabel, const std::optional<DocOpen> &open) {
    const CardColors c = CardColors::of(currentDesktopTheme());
    const QString title = R::shown(entry, "title").value_or(QStringLiteral("无标题"));
    QLabel *name = label(title, {12, 500, c.text, false, false, true});
    name->setObjectName(QStringLiteral("itemTitle"));
    name->setProperty("fullText", title);
    item->addWidget(name);
    if (const auto second = R::shown(entry, secondKey)) {
        QFont font = name->font();
        font.setPixelSize(scaledTextPixels(11));
        font.setWeight(QFont::Normal);
        QLabel *line = clampedLabel(*second, font, CardColors::at(c.onSurface, 0.6), 2);
        line->setObjectName(QStringLiteral("itemDescription"));
        item->addWidget(line);
    }
    if (open) {
        item->addSpacing(4);
        QPointer<QWidget> where(context);
        const DocOpen run = *open;
        auto *holder = new QHBoxLayout;
        holder->addWidget(R::buildOpenButton(QString::fromUtf8(buttonLabel), [where, run] { run(where); }));
        holder->addStretch();
        item->addLayout(holder);
    }
}

} // namespace

QWidget *CreateDocRepositoryRenderer::build(QWidget *context, const ChatMessage &message) {
    return docCard(*this, context, message, true, "repositoryId", "打开文档仓库", openRepositoryOf);
}
QWidget *DeleteDocRepositoryRenderer::build(QWidget *context, const ChatMessage &message) {
    return docCard(*this, context, message, false, nullptr, nullptr, nullptr);
}
QWidget *CreateDocGroupRenderer::build(QWidget *context, const ChatMessage &message) {
    return docCard(*this, context, message, true, "groupId", "打开文档分组", openGroupOf);
}
QWidget *DeleteDocGroupRenderer::build(QWidget *context, const ChatMessage &message) {
    return docCard(*this, context, message, false, nullptr, nullptr, nullptr);
}
QWidget *CreateDocNodeRenderer::build(QWidget *context, const ChatMessage &message) {
    return docCard(*this, context, message, true, "nodeId", "打开文档", [](const std::optional<Json> &result) {
        const auto group = R::shown(result, "groupId");
        if (!group)
            return std::optional<DocOpen>();
        const QString g = *group;
        const std::optional<QString> node = R::shown(result, "nodeId");
        return std::optional<DocOpen>([g, node](QWidget *where) { R::openDocument(where, g, node); });
    });
}
QWidget *DeleteDocNodeRenderer::build(QWidget *context, const ChatMessage &message) {
    return docCard(*this, context, message, false, nullptr, nullptr, nullptr);
}
QWidget *GetDocTreeRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message);
    if (card.result)
        if (const auto total = R::shown(card.result, "totalNodes")) {
            card.gap(6);
            card.secondaryLine(QStringLiteral("包含 ") + *total + QStringLiteral(" 个节点"));
        }
    if (const std::optional<DocOpen> open = openGroupOf(card.result)) {
        QPointer<QWidget> where(context);
        const DocOpen run = *open;
        card.openButton(QStringLiteral("打开文档"), [where, run] { run(where); });
    }
    return card.finish();
}
QWidget *GetDocNodeContentRenderer::build(QWidget *context, const ChatMessage &message) {
    if (!has(parseResult(message), "length"))
        return docCard(*this, context, message, false, nullptr, nullptr, nullptr);
    return docLineCard(*this, context, message, lengthLine(message));
}
QWidget *CurrentDocNodeContentRenderer::build(QWidget *context, const ChatMessage &message) {
    if (!has(parseResult(message), "length"))
        return docCard(*this, context, message, false, nullptr, nullptr, nullptr);
    return docLineCard(*this, context, message, lengthLine(message));
}
QWidget *SetDocNodeContentRenderer::build(QWidget *context, const ChatMessage &message) {
    return docLineCard(*this, context, message,
                       isTrue(parseResult(message), "appended") ? QStringLiteral("模式: 追加内容")
                                                                : QStringLiteral("模式: 替换内容"));
}
QWidget *UpdateDocNodeRenderer::build(QWidget *context, const ChatMessage &message) {
    return docCard(*this, context, message, true, nullptr, nullptr, nullptr);
}
QWidget *CurrentDocRepositoryRenderer::build(QWidget *context, const ChatMessage &message) {
    return docCard(*this, context, message, true, nullptr, "打开仓库", openRepositoryOf);
}
QWidget *CurrentDocGroupRenderer::build(QWidget *context, const ChatMessage &message) {
    return docCard(*this, context, message, true, nullptr, "打开分组", openGroupOf);
}
QWidget *CurrentDocNodeRenderer::build(QWidget *context, const ChatMessage &message) {
    return docCard(*this, context, message, true, nullptr, "打开节点", [](const std::optional<Json> &result) {
        const auto group = R::shown(result, "groupId");
        const auto node = R::shown(result, "nodeId");
        if (!group || !node)
            return std::optional<DocOpen>();
        const QString g = *group, n = *node;
        return std::optional<DocOpen>([g, n](QWidget *where) { R::openDocument(where, g, n); });
    });
}

QWidget *SearchDocRepositoriesRenderer::build(QWidget *context, const ChatMessage &message) {
    return docSearchCard(*this, context, message, {"repositories", 10, " 个文档仓库", "未找到相关文档仓库"},
                         [context](QVBoxLayout *item, const std::optional<Json> &entry) {
                             docItem(context, item, entry, "description", "打开仓库", openRepositoryOf(entry));
                         });
}
QWidget *SearchDocGroupsRenderer::build(QWidget *context, const ChatMessage &message) {
    return docSearchCard(*this, context, message, {"groups", 10, " 个文档分组", "未找到相关文档分组"},
                         [context](QVBoxLayout *item, const std::optional<Json> &entry) {
                             docItem(context, item, entry, "description", "打开分组", openGroupOf(entry));
                         });
}
QWidget *SearchDocsRenderer::build(QWidget *context, const ChatMessage &message) {
    return docSearchCard(*this, context, message, {"docs", 10, " 个文档", "未找到相关文档"},
                         [context](QVBoxLayout *item, const std::optional<Json> &entry) {
                             std::optional<DocOpen> open;
                             const auto group = R::shown(entry, "groupId");
                             const auto doc = R::shown(entry, "documentId");
                             if (group && doc) {
                                 const QString g = *group, d = *doc;
                                 open = DocOpen([g, d](QWidget *where) { R::openDocument(where, g, d); });
                             }
                             docItem(context, item, entry, "preview", "打开文档", open);
                         });
}
QWidget *SearchDocNodeContentRenderer::build(QWidget *context, const ChatMessage &message) {
    return docSearchCard(*this, context, message, {"results", 5, " 处匹配", "未找到匹配内容"},
                         [](QVBoxLayout *item, const std::optional<Json> &entry) {
                             const CardColors c = CardColors::of(currentDesktopTheme());
                             QLabel *preview = clampedLabel(R::shown(entry, "preview").value_or(QStringLiteral("匹配内容")),
                                                            monospaceFont(10), c.text, 2);
                             preview->setObjectName(QStringLiteral("matchPreview"));
                             item->addWidget(preview);
                         });
}
QWidget *SearchDocNodesRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message);
    card.gap(6);
    card.smallText(QStringLiteral("未找到相关文档节点"));
    return card.finish();
}

} // namespace zorv
