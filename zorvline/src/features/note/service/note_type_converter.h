#pragma once
// Conversions of note content between rich text and mind maps, with Markdown
// as the pivot, and the tests of a note's type. Every conversion gives the
// new content, or none when there is nothing to convert or it fails; none
// throws. The rich-text controller work runs on a worker.
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zorv {

class NoteTypeConverter {
public:
    // The rich-text content (document JSON or the older block array) as Markdown.
    static QCoro::Task<std::optional<QString>> richTextToMarkdown(QString content);
    // A mind map whose root holds the title; headings and list items hang by level.
    static QCoro::Task<std::optional<QString>> richTextToMindMap(QString content, QString title);
    // Rich-text document JSON from the map's nodes written as headings; the
    // space's asset store takes the pictures on the fallback path.
    static QCoro::Task<std::optional<QString>> mindMapToRichText(QString content, QString spaceId);

    // The type contains "mind" (any letter case).
    static bool isMindMapNote(const QString &type);
    // The normalised type is "drawboard" or "draw".
    static bool isDrawBoardNote(const QString &type);

private:
    friend class NoteTypeConverterTest;
    static std::optional<QString> _legacyRichTextToMarkdown(const QString &content);
    static std::optional<QString> _markdownToMindMap(const QString &markdown, const QString &title);
    static std::optional<QString> _mindMapToMarkdown(const QString &content);
    static QCoro::Task<std::optional<QString>> _markdownToRichText(QString markdown, QString spaceId);
    static QCoro::Task<std::optional<QString>> _legacyMarkdownToRichText(QString markdown, QString spaceId);
    static QString _normalizeNoteType(const QString &type);
};

} // namespace zorv
