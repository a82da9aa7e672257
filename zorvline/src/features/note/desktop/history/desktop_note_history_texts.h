#pragma once
// The texts the version history shows for a saved version (list item, footer, preview
// header and facts) and the change summary between the current note and a version.
// Pure functions of the records; none throws. Lengths are UTF-16 code units, but for the content
// sizes, in characters.
#include "zorvline_local/note_record_size.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zorv {

struct ZorvNote;
struct ZorvNoteRecord;

namespace notehistory {

// The title trimmed, "未命名笔记" when empty or missing.
QString recordTitle(const ZorvNoteRecord &record);
// updateTime, else createTime, else deleteTime as "2024-3-5 9:7"; "未知时间" without any.
QString recordTimeText(const ZorvNoteRecord &record);
// The list's type text: "富文本", "思维导图", "画板", the stored type, or "未知类型".
QString recordListTypeText(const ZorvNoteRecord &record);
// The preview's type text, by the note-kind rules.
QString recordPreviewTypeText(const ZorvNoteRecord &record);
// updateBy, createBy, deleteBy or userId; "未知操作者".
QString operatorText(const ZorvNoteRecord &record);
// "n 字" of the text, else "m 字符" of the content, else "无内容"; the sizes in characters without
// the white space at either end, from `size` when given (the list's versions carry a cut text and
// no content), else from the record's own texts.
QString recordContentSizeText(const ZorvNoteRecord &record, const std::optional<NoteRecordSize> &size = std::nullopt);
// Characters of a text without the white space at either end (an emoji is one).
qsizetype trimmedCharacterCount(const QString &text);
// Parts of a list-like field after removing brackets and quotes and splitting at ",".
int countDelimitedField(const std::optional<QString> &text);
// The size text, then "k 个标签", then "r 个资源", joined by " · ".
QString recordSummaryText(const ZorvNoteRecord &record, const std::optional<NoteRecordSize> &size = std::nullopt);

// The first text that is not blank, trimmed.
std::optional<QString> firstNonEmpty(std::initializer_list<std::optional<QString>> texts);
// A JSON array's elements as text, else the parts between "," without brackets and quotes.
QStringList parseDelimitedField(const std::optional<QString> &text);

// The form a version's content is previewed in.
enum class PreviewKind { richText, mindMap, drawboard, text };
PreviewKind previewKindOf(const std::optional<QString> &noteType);

// The readable text of a drawboard document's elements; none when the text is no
// such document or holds no text.
std::optional<QString> extractDrawboardPlainText(const QString &json);
QString resolveDrawboardPlainText(const std::optional<QString> &content, const std::optional<QString> &preview,
                                  const std::optional<QString> &text);
// A stored document that holds nothing: an empty list or object, white space aside ("[]" of a
// note's first, empty version).
bool isEmptyDocument(const QString &content);
// Without text, a version or note shows its content; an empty document is no text.
QString recordPreviewText(const ZorvNoteRecord &record);
QString notePreviewText(const ZorvNote &note);

int paragraphCount(const QString &text);
struct CharDiff {
    int added = 0;
    int removed = 0;
    bool operator==(const CharDiff &) const = default;
};
CharDiff estimateChangedChars(const QString &current, const QString &version);
// Distinct values of "file", "image" and "assetId" string properties in the content.
int countContentResources(const std::optional<QString> &content);
int resourceCount(const ZorvNoteRecord &record);
int resourceCount(const ZorvNote &note);
// "+n" above 0, else the plain number.
QString signedValue(int n);

} // namespace notehistory

// How the current note differs from a version.
struct DesktopNoteHistoryDiffSummary {
    int addedChars = 0;
    int removedChars = 0;
    int paragraphDelta = 0;
    int resourceDelta = 0;
    bool hasComparableContent = false;

    static DesktopNoteHistoryDiffSummary estimate(const std::optional<ZorvNote> &note, const ZorvNoteRecord &record);
    bool operator==(const DesktopNoteHistoryDiffSummary &) const = default;
};

} // namespace zorv
