#include "commons/util/markdown/markdown_paragraph.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_split_element.h"
#include "zorv_editor/markdown/markdown.h"
#include "zorv_editor/markdown/markdown_visitors.h"

namespace zorv::editor {
namespace {

std::unique_ptr<ZovImageElement> markdownImage(const QString &file) {
    return std::make_unique<ZovImageElement>(QString(), file, 0, 0);
}

// The source of an "<img " block: the quoted value after the first "src", blanks,
// "=" and blanks; none when one of the searches fails.
std::optional<QString> imgBlockSource(const QString &content) {
    qsizetype at = content.indexOf(QLatin1String("src"));
    while (at >= 0) {
        qsizetype i = at + 3;
        while (i < content.size() && content.at(i).isSpace())
            ++i;
        if (i < content.size() && content.at(i) == u'=') {
            ++i;
            while (i < content.size() && content.at(i).isSpace())
                ++i;
            if (i < content.size() && (content.at(i) == u'"' || content.at(i) == u'\'')) {
                const QChar quote = content.at(i);
                const qsizetype end = content.indexOf(quote, i + 1);
                if (end < 0)
                    return std::nullopt;
                return content.mid(i + 1, end - i - 1);
            }
        }
        at = content.indexOf(QLatin1String("src"), at + 1);
    }
    return std::nullopt;
}

} // namespace

bool ZovElementParseVisitor::visitElementBefore(const MarkdownNode &element) {
    const QString &type = element.type();
    if (type == QLatin1String("image")) {
        const QString destination = element.attribute(QStringLiteral("destination")).value_or(QString());
        if (foreignImagesAsLinks && !markdownAssetId(destination)) {
            const QString alt = element.textContent().trimmed();
            auto link = std::make_unique<ZovTextElement>(alt.isEmpty() ? destination : alt);
            MarkdownStyle style = styles.empty() ? MarkdownStyle() : styles.back();
            link->bold = style.bold;
            link->url = destination;
            link->itemType = style.itemType;
            link->checked = style.checked;
            link->level = level;
            elements.push_back(std::move(link));
            return false;
        }
        elements.push_back(std::make_unique<ZovSplitElement>());
        elements.push_back(markdownImage(element.attribute(QStringLiteral("destination")).value_or(QString())));
        elements.push_back(std::make_unique<ZovSplitElement>());
        return false;
    }
    if (type == QLatin1String("htmlBlock")) {
        const QString content = element.textContent();
        if (content.startsWith(QLatin1String("<img "))) {
            const std::optional<QString> source = imgBlockSource(content);
            if (!source)
                return false;
            if (foreignImagesAsLinks && !markdownAssetId(*source)) {
                auto link = std::make_unique<ZovTextElement>(*source);
                link->url = *source;
                elements.push_back(std::make_unique<ZovSplitElement>());
                elements.push_back(std::move(link));
                elements.push_back(std::make_unique<ZovSplitElement>());
                return false;
            }
            elements.push_back(std::make_unique<ZovSplitElement>());
            elements.push_back(markdownImage(*source));
            elements.push_back(std::make_unique<ZovSplitElement>());
            return false;
        }
        if (content.startsWith(QLatin1String("</img>")))
            return false;
    }
    MarkdownStyle style = styles.empty() ? MarkdownStyle() : styles.back();
    if (const std::optional<bool> walk = markdown_detail::readCommonMarkdownNode(element, style, elements)) {
        if (!*walk)
            return false;
    } else if (type == QLatin1String("atxHeading")) {
        level = element.attribute(QStringLiteral("level")).value_or(QStringLiteral("0")).toInt();
    } else if (type == QLatin1String("fencedCodeBlock")) {
        elements.push_back(std::make_unique<ZovSplitElement>());
        elements.push_back(std::make_unique<ZovCodeElement>(
            element.textContent(), element.attribute(QStringLiteral("language")).value_or(QString())));
        elements.push_back(std::make_unique<ZovSplitElement>());
        return false;
    }
    styles.push_back(std::move(style));
    return true;
}

void ZovElementParseVisitor::visitElementAfter(const MarkdownNode &element) {
    if (!styles.empty())
        styles.pop_back();
    const QString &type = element.type();
    // Each list item is a paragraph of its own, and so is each paragraph or
    // heading inside a quote or an item: their texts are not run together.
    if (type == QLatin1String("listItem") || type == QLatin1String("paragraph") ||
        type == QLatin1String("atxHeading") || type == QLatin1String("setextHeading"))
        elements.push_back(std::make_unique<ZovSplitElement>());
}

void ZovElementParseVisitor::visitText(const MarkdownNode &text) {
    const MarkdownStyle style = styles.empty() ? MarkdownStyle() : styles.back();
    auto element = std::make_unique<ZovTextElement>(text.text());
    element->bold = style.bold;
    element->url = style.url;
    element->itemType = style.itemType;
    element->checked = style.checked;
    element->level = level;
    elements.push_back(std::move(element));
}

ElementList ZovElementParseVisitor::getZovElements() {
    ElementList result;
    std::optional<ZovTextElement> paragraph;
    const auto finish = [&] {
        if (!paragraph)
            return;
        paragraph->calcLength();
        result.push_back(std::make_unique<ZovTextElement>(std::move(*paragraph)));
        paragraph.reset();
    };
    for (std::unique_ptr<ZovElement> &element : elements) {
        if (element->kind() != ElementKind::text)
            finish();
        if (element->kind() == ElementKind::split)
            continue;
        if (element->kind() == ElementKind::text) {
            auto &run = static_cast<ZovTextElement &>(*element);
            if (!paragraph)
                paragraph = markdown_detail::paragraphFor(run);
            run.level = 0;
            paragraph->children.push_back(std::move(run));
            continue;
        }
        result.push_back(std::move(element));
    }
    finish();
    elements.clear();
    return result;
}

} // namespace zorv::editor
