#include "zorv_editor/markdown/markdown.h"

#include "commons/util/markdown/markdown_paragraph.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_table_element.h"
#include "zorv_editor/file_utils.h"
#include "zorv_editor/image_utils.h"
#include "zorv_editor/markdown/markdown_tree.h"
#include "zorv_editor/markdown/markdown_visitors.h"
#include "zorv_richtext/codec/markdown_tree_pieces.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"

#include <QFileInfo>
#include <QUrl>

#include <exception>
#include <functional>

namespace zorv::editor {
namespace {

void markdownLog(const QString &line) { LogUtil::print(QStringLiteral("[Markdown] ") + line); }

bool markdownWebSource(const QString &source) {
    return source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
}

QString joinBasePath(const QString &base, const QString &source) {
    if (base.isEmpty())
        return source;
    return base.endsWith(u'/') ? base + source : base + u'/' + source;
}

bool failedImage(const ZovElement &element) {
    if (element.kind() != ElementKind::image)
        return false;
    const auto &image = static_cast<const ZovImageElement &>(element);
    return image.id.isEmpty() || image.width == 0 || image.height == 0;
}

// The run of a picture's stand-in, without block fields.
ZovTextElement standInRun(const MarkdownImageStandIn &standIn) {
    ZovTextElement run(standIn.text);
    run.url = standIn.url;
    run.bold = standIn.bold;
    run.italic = standIn.italic;
    run.lineThrough = standIn.lineThrough;
    return run;
}

// Each picture that was not stored gives way to its stand-in: a run in the paragraph it
// stood in (joining the parts before and after it again), else a paragraph of its own
// (a table cell); a picture without one is left out.
void placeImageStandIns(ElementList &elements) {
    ElementList out;
    out.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        std::unique_ptr<ZovElement> &element = elements[i];
        if (!failedImage(*element)) {
            out.push_back(std::move(element));
            continue;
        }
        const auto &image = static_cast<const ZovImageElement &>(*element);
        if (!image.markdownStandIn)
            continue;
        const MarkdownImageStandIn &standIn = *image.markdownStandIn;
        ZovTextElement *before = standIn.joinsBefore && !out.empty() && out.back()->kind() == ElementKind::text
                                     ? static_cast<ZovTextElement *>(out.back().get())
                                     : nullptr;
        ZovTextElement *after = standIn.joinsAfter && i + 1 < elements.size() &&
                                        elements[i + 1]->kind() == ElementKind::text
                                    ? static_cast<ZovTextElement *>(elements[i + 1].get())
                                    : nullptr;
        if (before) {
            before->children.push_back(standInRun(standIn));
            if (after) {
                for (ZovTextElement &run : after->children)
                    before->children.push_back(std::move(run));
                ++i; // the paragraph after it is one with this one again
            }
            before->calcLength();
        } else if (after) {
            after->children.insert(after->children.begin(), standInRun(standIn));
            after->calcLength();
        } else {
            ZovTextElement run = standInRun(standIn);
            run.type = standIn.blockType;
            run.indent = image.indent;
            ZovTextElement paragraph = markdown_detail::paragraphFor(run);
            markdown_detail::clearBlockFields(run);
            paragraph.children.push_back(std::move(run));
            paragraph.calcLength();
            out.push_back(std::make_unique<ZovTextElement>(std::move(paragraph)));
        }
    }
    elements = std::move(out);
}

// The asset a source stands for, or none (logged) when it is to be skipped.
QCoro::Task<std::optional<ZorvAssetsFile>> imageAsset(ZorvAssetsFileManager &fileManager, QString basePath,
                                                     QString source, MarkdownImageSources sources) {
    if (sources == MarkdownImageSources::spaceAssetsOnly) {
        const std::optional<QString> uuid = markdownAssetId(source);
        if (!uuid)
            co_return std::nullopt;
        co_return co_await fileManager.getFileInfo(*uuid);
    }
    if (markdownWebSource(source)) {
        markdownLog(QStringLiteral("检测到网络图片: ") + source);
    } else if (sources == MarkdownImageSources::webAndAssets) {
        // Only a file the user chose may bring local files in; any other text
        // may refer to the space's own assets by id.
        const std::optional<QString> uuid = markdownAssetId(source);
        if (!uuid) {
            markdownLog(QStringLiteral("未导入本地文件的图片，已跳过: ") + source);
            co_return std::nullopt;
        }
        markdownLog(QStringLiteral("检测到资源图片: ") + source);
        std::optional<ZorvAssetsFile> known = co_await fileManager.getFileInfo(*uuid);
        if (!known)
            markdownLog(QStringLiteral("图片处理失败，已跳过: ") + source);
        co_return known;
    } else if (isAbsolutePath(source)) {
        markdownLog(QStringLiteral("检测到本地绝对路径图片: ") + source);
    } else {
        const QString joined = joinBasePath(basePath, source);
        markdownLog(QStringLiteral("检测到相对路径图片: ") + source + QStringLiteral("，完整路径: ") + joined);
        source = joined;
    }
    // A path written as a link's path ("C%23 x.assets/a.png", as other programs and our export
    // write it) names the file of its unescaped name when no file has the name as written.
    if (!markdownWebSource(source) && source.contains(u'%') && !QFileInfo::exists(source)) {
        const QString unescaped = QUrl::fromPercentEncoding(source.toUtf8());
        if (QFileInfo::exists(unescaped))
            source = unescaped;
    }
    std::optional<ZorvAssetsFile> stored = co_await fileManager.parseFile(source);
    if (!stored)
        markdownLog(QStringLiteral("图片处理失败，已跳过: ") + source);
    co_return stored;
}

// A line that reads as itself in Markdown: letters (any script), digits, blanks and a few
// marks no rule gives a meaning to, no line break, no blank first, no digit first (a list
// number). Its document is one paragraph of that text without its trailing blanks.
std::optional<QString> plainMarkdownLine(const QString &text) {
    if (text.isEmpty() || text.front() == u' ' || text.front().isDigit())
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x80) {
            // A lone surrogate is no character: the parser reads it as a replacement mark.
            if (QChar::isHighSurrogate(c)) {
                if (i + 1 >= text.size() || !QChar::isLowSurrogate(text.at(i + 1).unicode()))
                    return std::nullopt;
                ++i;
            } else if (QChar::isLowSurrogate(c) || c == 0xFEFF) {
                return std::nullopt;
            }
            continue;
        }
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            continue;
        switch (c) {
        case u' ':
        case u',':
        case u'.':
        case u';':
        case u':':
        case u'?':
        case u'\'':
        case u'"':
        case u'/':
        case u'@':
        case u'%':
            continue;
        default:
            return std::nullopt;
        }
    }
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    return text.left(end);
}

} // namespace

ElementList markdownElements(const QString &text, MarkdownImageSources sources) {
    if (const std::optional<QString> line = plainMarkdownLine(text)) {
        // What the parse gives such a line: one paragraph holding the line as its one run.
        const MarkdownStyle style;
        ZovTextElement run(*line);
        run.bold = style.bold;
        run.url = style.url;
        run.itemType = style.itemType;
        run.checked = style.checked;
        run.level = 0;
        ZovTextElement paragraph = markdown_detail::paragraphFor(run);
        paragraph.children.push_back(std::move(run));
        paragraph.calcLength();
        ElementList elements;
        elements.push_back(std::make_unique<ZovTextElement>(std::move(paragraph)));
        return elements;
    }
    // A piece at a time: a long text's parse is never held whole, and no parse holds the
    // parser (one at a time in the process) for long.
    richtext::MarkdownTreePieces pieces(text.toUtf8());
    ElementList elements;
    while (!pieces.atEnd())
        for (auto &element : getElements(pieces.next(), sources))
            elements.push_back(std::move(element));
    return elements;
}

bool isAbsolutePath(const QString &path) {
    if (path.startsWith(u'/'))
        return true;
    if (path.size() <= 1)
        return false;
    const QChar first = path.at(0).toLower();
    return path.at(1) == u':' && first >= u'a' && first <= u'z';
}

std::optional<QString> markdownAssetId(const QString &source) {
    if (FileUtils::isUuidText(source))
        return source;
    const QStringList segments = source.split(u'/');
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        if (segments.at(i) != QLatin1String("assets") || !FileUtils::isUuidText(segments.at(i + 1)))
            continue;
        if (i + 3 >= segments.size())
            return segments.at(i + 1);
    }
    return std::nullopt;
}

ElementList getElements(const MarkdownTree &tree, MarkdownImageSources sources) {
    ElementList result;
    const MarkdownNode root = tree.root();
    for (int i = 0; i < root.childCount(); ++i) {
        ZovElementParseVisitor visitor;
        visitor.foreignImagesAsLinks = sources == MarkdownImageSources::spaceAssetsOnly;
        walkMarkdown(root.child(i), visitor);
        for (auto &element : visitor.getZovElements())
            result.push_back(std::move(element));
    }
    return result;
}

QCoro::Task<> readImageFile(ZorvAssetsFileManager &fileManager, QString basePath, ElementList &elements,
                            MarkdownImageSources sources) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
        ZovElement &element = *elements[i];
        if (element.kind() == ElementKind::table) {
            auto &table = static_cast<ZovTableElement &>(element);
            if (table.rows)
                for (TableRow &row : *table.rows)
                    co_await readImageFile(fileManager, basePath, row, sources);
            continue;
        }
        if (element.kind() != ElementKind::image)
            continue;
        auto &image = static_cast<ZovImageElement &>(element);
        const QString source = image.file;
        try {
            const std::optional<ZorvAssetsFile> asset = co_await imageAsset(fileManager, basePath, source, sources);
            if (!asset)
                continue;
            if (!asset->path || asset->path->isEmpty()) {
                markdownLog(QStringLiteral("图片路径为空，已跳过: ") + source);
                continue;
            }
            const ImageSize size = co_await readImageFileSize(*asset->path);
            image.id = asset->uuid;
            image.file = *asset->path;
            image.width = size.width;
            image.height = size.height;
            markdownLog(QStringLiteral("图片处理成功: ") + asset->name.value_or(QString()) + QStringLiteral(" -> ID: ") +
                        asset->uuid + QStringLiteral(", 尺寸: ") + QString::number(size.width) + u'x' +
                        QString::number(size.height));
        } catch (const std::exception &e) {
            markdownLog(QStringLiteral("处理图片时发生异常: ") + QString::fromUtf8(e.what()));
        }
    }
    placeImageStandIns(elements);
}

QCoro::Task<ElementList> parseMarkdown(ZorvAssetsFileManager &fileManager, QString text, QString basePath,
                                       MarkdownImageSources sources, qsizetype inlineLength) {
    std::function<std::shared_ptr<ElementList>()> parse = [text, sources] {
        return std::make_shared<ElementList>(markdownElements(text, sources));
    };
    std::shared_ptr<ElementList> elements;
    if (text.size() <= inlineLength)
        elements = parse();
    else
        elements = co_await zorv::onWorker(parse);
    co_await readImageFile(fileManager, basePath, *elements, sources);
    ElementList result = std::move(*elements);
    co_return result;
}

} // namespace zorv::editor
