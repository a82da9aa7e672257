/*
 * Turns stored notes and versions into the short texts, counts and change figures shown in the
 * history. Fields may be missing, blank, JSON or loose comma lists, so the functions settle on a
 * default instead of failing. recordPreviewText and notePreviewText pick the readable text of each
 * side, and estimate compares the two texts and sets the resource counts beside them.
 * previewKindOf sorts a note type into a kind of preview, which also decides its label. Apart from
 * one compiled pattern nothing is kept between calls.
 */
#include "features/note/desktop/history/desktop_note_history_texts.h"

#include "features/note/service/note_type_converter.h"
#include "core/utils/zorv_date_utils.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <QRegularExpression>
#include <QSet>

namespace zorv::notehistory {

namespace {

bool historyTextBlank(const std::optional<QString> &text) { return !text || text->trimmed().isEmpty(); }

// Removes brackets and quotes wherever they stand, so ['a','b'] becomes a,b. That lets a list that
// is not valid JSON, such as one in single quotes, still be split at its commas.
QString historyStripDelimiters(QString text) {
    text.remove(u'[');
    text.remove(u']');
    text.remove(u'"');
    text.remove(u'\'');
    return text;
}

// A JSON value as a line of text: strings as they are, other values as JSON.
QString historyJsonText(const Json &value) {
    // Null gives an empty text, which the callers skip; dump would write the word null into the
    // output.
    if (value.is_null())
        return {};
    if (value.is_string())
        return value.get<QString>();
    return QString::fromStdString(value.dump());
}

// Appends the trimmed value and a line feed. A null pointer or a blank value adds nothing, so
// callers can pass the result of a member lookup unchecked and get no empty lines.
void historyWriteValue(QString &out, const Json *value) {
    if (!value)
        return;
    const QString text = historyJsonText(*value).trimmed();
    if (text.isEmpty())
        return;
    out += text;
    out += u'\n';
}

// The pointer leads into the object passed in, so it is valid as long as that object lives
// unchanged.
const Json *historyMember(const Json &object, const char *key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The first member of those keys that is present and not null.
const Json *historyFirstMember(const Json &object, std::initializer_list<const char *> keys) {
    for (const char *key : keys)
        if (const Json *v = historyMember(object, key); v && !v->is_null())
            return v;
    return nullptr;
}

// Three cases: a note card gives a title and one preview field, a text element its text, and
// another element its label if it has one. The type checks come before each read, because an
// element may carry a value of another JSON type under these names.
void historyWriteElementText(QString &out, const Json &element) {
    const Json *type = historyMember(element, "type");
    const QString typeText = type && type->is_string() ? type->get<QString>() : QString();
    const Json *widgetType = historyMember(element, "widgetType");
    if (typeText == u"widget" && widgetType && widgetType->is_string() &&
        widgetType->get<QString>() == u"zorvline_note_card") {
        const Json *data = historyMember(element, "widgetData");
        if (!data || !data->is_object())
            return;
        // The keys stand in order of preference, and null counts as absent: with title null and
        // label "A" the line is A.
        historyWriteValue(out, historyFirstMember(*data, {"title", "label"}));
        historyWriteValue(out, historyFirstMember(*data, {"previewContent", "preview", "summary", "text"}));
        return;
    }
    if (typeText == u"text") {
        historyWriteValue(out, historyMember(element, "text"));
        return;
    }
    historyWriteValue(out, historyMember(element, "label"));
}

// Takes the candidates in order. Text that does not look like drawboard JSON is returned trimmed;
// text that does is reduced to the words in its elements, and if there are none the next candidate
// gets its turn.
std::optional<QString> historyFirstDrawboardText(std::initializer_list<std::optional<QString>> candidates) {
    for (const std::optional<QString> &candidate : candidates) {
        if (!candidate)
            continue;
        const QString trimmed = candidate->trimmed();
        if (trimmed.isEmpty())
            continue;
        if (!trimmed.startsWith(u'{') || !trimmed.contains(QStringLiteral("\"elements\"")))
            return trimmed;
        if (std::optional<QString> extracted = extractDrawboardPlainText(trimmed))
            return extracted;
    }
    return std::nullopt;
}

bool historyIsDrawboard(const std::optional<QString> &type) { return type && NoteTypeConverter::isDrawBoardNote(*type); }

} // namespace

QString recordTitle(const ZorvNoteRecord &record) {
    const QString title = record.title.value_or(QString()).trimmed();
    return title.isEmpty() ? QStringLiteral("未命名笔记") : title;
}

QString recordTimeText(const ZorvNoteRecord &record) {
    // The first time present wins, in the order update, creation, deletion.
    const std::optional<Moment> time = record.updateTime ? record.updateTime
                                       : record.createTime ? record.createTime
                                                           : record.deleteTime;
    if (!time)
        return QStringLiteral("未知时间");
    return ZorvDateUtils::getDateTimeString(*time);
}

// Compares whole names without regard to case and shows an unknown type as stored.
// recordPreviewTypeText instead follows previewKindOf, which also accepts names that merely
// contain "text".
QString recordListTypeText(const ZorvNoteRecord &record) {
    const QString type = record.noteType.value_or(QString()).trimmed();
    if (type.isEmpty())
        return QStringLiteral("未知类型");
    const QString lower = type.toLower();
    if (lower == u"rich" || lower == u"richtext" || lower == u"text")
        return QStringLiteral("富文本");
    if (lower == u"mind" || lower == u"mindmap")
        return QStringLiteral("思维导图");
    if (lower == u"draw" || lower == u"drawboard")
        return QStringLiteral("画板");
    return type;
}

QString recordPreviewTypeText(const ZorvNoteRecord &record) {
    const QString type = record.noteType.value_or(QString()).trimmed();
    if (type.isEmpty())
        return QStringLiteral("未知类型");
    // Going through previewKindOf keeps the label in step with the kind of preview chosen for the
    // same type.
    switch (previewKindOf(type)) {
    case PreviewKind::drawboard: return QStringLiteral("画板");
    case PreviewKind::mindMap: return QStringLiteral("思维导图");
    case PreviewKind::richText: return QStringLiteral("富文本");
    case PreviewKind::text: break;
    }
    return type;
}

QString operatorText(const ZorvNoteRecord &record) {
    // The numeric id is the last choice after the three names. It stays empty when missing, so no
    // made-up number appears as the operator.
    const std::optional<QString> user =
        record.userId ? std::optional<QString>(QString::number(*record.userId)) : std::nullopt;
    return firstNonEmpty({record.updateBy, record.createBy, record.deleteBy, user}).value_or(QStringLiteral("未知操作者"));
}

// Counts code points and not QChars: a character outside the basic plane takes two units, and its
// low surrogate is taken off again. A letter followed by such a character has size 3 and counts as
// 2.
qsizetype trimmedCharacterCount(const QString &text) {
    const QString trimmed = text.trimmed();
    qsizetype count = trimmed.size();
    for (const QChar c : trimmed)
        if (c.isLowSurrogate())
            --count;
    return count;
}

// Uses the length of the text and turns to the stored content, with another unit, when there is no
// text. If size is given, its numbers are used and the record's own strings are not measured.
QString recordContentSizeText(const ZorvNoteRecord &record, const std::optional<NoteRecordSize> &size) {
    const qint64 n = size ? size->text : trimmedCharacterCount(record.textContent.value_or(QString()));
    if (n > 0)
        return QString::number(n) + QStringLiteral(" 字");
    const qint64 m = size ? size->content : trimmedCharacterCount(record.noteContent.value_or(QString()));
    if (m > 0)
        return QString::number(m) + QStringLiteral(" 字符");
    return QStringLiteral("无内容");
}

// Splits at commas without a JSON parse and skips blank parts, so a, ,b counts 2.
int countDelimitedField(const std::optional<QString> &text) {
    if (historyTextBlank(text))
        return 0;
    int count = 0;
    for (const QString &part : historyStripDelimiters(*text).split(u','))
        if (!part.trimmed().isEmpty())
            ++count;
    return count;
}

QString recordSummaryText(const ZorvNoteRecord &record, const std::optional<NoteRecordSize> &size) {
    // The size is always there, while counts of zero are left out, so a version without tags and
    // images shows its size alone.
    QStringList parts{recordContentSizeText(record, size)};
    if (const int k = countDelimitedField(record.tags); k > 0)
        parts << QString::number(k) + QStringLiteral(" 个标签");
    if (const int r = countDelimitedField(record.images); r > 0)
        parts << QString::number(r) + QStringLiteral(" 个资源");
    return parts.join(QStringLiteral(" · "));
}

// The order of the arguments is the order of preference. White space alone does not count as text,
// and the winner is returned trimmed.
std::optional<QString> firstNonEmpty(std::initializer_list<std::optional<QString>> texts) {
    for (const std::optional<QString> &text : texts)
        if (text) {
            const QString trimmed = text->trimmed();
            if (!trimmed.isEmpty())
                return trimmed;
        }
    return std::nullopt;
}

// A JSON array is read as such first, which keeps commas inside an entry: ["a,b","c"] gives a,b
// and c. Anything else, also text that starts with [ but does not parse, is split at commas, and
// blank parts are dropped.
QStringList parseDelimitedField(const std::optional<QString> &text) {
    if (historyTextBlank(text))
        return {};
    const QString trimmed = text->trimmed();
    if (trimmed.startsWith(u'[')) {
        if (std::optional<Json> parsed = tryParseOutsideJson(trimmed.toUtf8()); parsed && parsed->is_array()) {
            QStringList out;
            for (const Json &element : *parsed) {
                const QString t = historyJsonText(element).trimmed();
                if (!t.isEmpty())
                    out << t;
            }
            return out;
        }
    }
    QStringList out;
    for (const QString &part : historyStripDelimiters(*text).split(u',')) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// The order of the tests decides. Drawboard and mind map come first, because the test for "text"
// further down matches any name that contains it.
PreviewKind previewKindOf(const std::optional<QString> &noteType) {
    if (!noteType)
        return PreviewKind::text;
    if (NoteTypeConverter::isDrawBoardNote(*noteType))
        return PreviewKind::drawboard;
    if (NoteTypeConverter::isMindMapNote(*noteType))
        return PreviewKind::mindMap;
    const QString lower = noteType->toLower();
    if (lower == u"rich" || lower.contains(QStringLiteral("richtext")) || lower.contains(QStringLiteral("text")))
        return PreviewKind::richText;
    return PreviewKind::text;
}

// Collects the words of all elements, one value per line. No value comes back for content that is
// not a drawboard and also for a board without words, so callers go on to their next source in
// both cases.
std::optional<QString> extractDrawboardPlainText(const QString &json) {
    if (json.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<Json> parsed = tryParseOutsideJson(json.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json *elements = historyMember(*parsed, "elements");
    if (!elements || !elements->is_array())
        return std::nullopt;
    QString out;
    for (const Json &element : *elements)
        if (element.is_object())
            historyWriteElementText(out, element);
    out = out.trimmed();
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

// Text and preview come first because they may already hold plain words. The content passes
// through extraction alone, so a board without words gives an empty string and not its JSON.
QString resolveDrawboardPlainText(const std::optional<QString> &content, const std::optional<QString> &preview,
                                  const std::optional<QString> &text) {
    if (std::optional<QString> found = historyFirstDrawboardText({text, preview}))
        return *found;
    if (content)
        if (std::optional<QString> extracted = extractDrawboardPlainText(*content))
            return *extracted;
    return {};
}

// True for a matching pair of brackets with at most white space between them: [] and { } pass, [0]
// does not. An empty string is false, as it has no brackets.
bool isEmptyDocument(const QString &content) {
    const QString trimmed = content.trimmed();
    if (trimmed.size() < 2 || !((trimmed.front() == u'[' && trimmed.back() == u']') || (trimmed.front() == u'{' && trimmed.back() == u'}')))
        return false;
    for (qsizetype i = 1; i + 1 < trimmed.size(); ++i)
        if (!trimmed.at(i).isSpace())
            return false;
    return true;
}

namespace {
// Keeps the bare brackets of an empty document from being taken for text worth showing.
std::optional<QString> historyContentText(const std::optional<QString> &content) {
    if (!content || isEmptyDocument(*content))
        return std::nullopt;
    return content;
}
} // namespace

QString recordPreviewText(const ZorvNoteRecord &record) {
    // A drawboard goes through extraction, while other kinds may fall back to the stored content
    // as it is. The nullopt holds the place of the preview text, which notePreviewText fills from
    // the note.
    if (historyIsDrawboard(record.noteType))
        return resolveDrawboardPlainText(record.noteContent, std::nullopt, record.textContent);
    return firstNonEmpty({record.textContent, historyContentText(record.noteContent)}).value_or(QString());
}

QString notePreviewText(const ZorvNote &note) {
    // Follows recordPreviewText, with the note's preview text as one more source before the
    // content. If the two drift apart, estimate counts differences between sources as if they were
    // edits.
    if (historyIsDrawboard(note.noteType))
        return resolveDrawboardPlainText(note.noteContent, note.previewContent, note.textContent);
    return firstNonEmpty({note.textContent, note.previewContent, historyContentText(note.noteContent)}).value_or(QString());
}

int paragraphCount(const QString &text) {
    int count = 0;
    const QChar *p = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    // Parts between runs of line feeds; a part counts when it holds more than white space.
    for (qsizetype i = 0; i <= n; ++i) {
        // The loop runs to i == n so that the last part, which need not end in a line feed, is
        // counted too; the test of i < n comes first so that p[n] is not compared. "a", an empty
        // line and "b" give 2.
        if (i < n && p[i] != u'\n')
            continue;
        for (qsizetype j = start; j < i; ++j)
            if (!p[j].isSpace()) {
                ++count;
                break;
            }
        start = i + 1;
    }
    return count;
}

// Takes off the common start and end and counts what is left between them on each side. abcd
// against axyd keeps a and d, so 2 are added and 2 removed. It is one linear pass and no real
// diff: with two edits far apart, everything between them counts as changed. Lengths are in UTF-16
// units.
CharDiff estimateChangedChars(const QString &current, const QString &version) {
    if (version.isEmpty())
        return {int(current.size()), 0};
    if (current.isEmpty())
        return {0, int(version.size())};
    if (current == version)
        return {0, 0};
    const QChar *a = current.constData();
    const QChar *b = version.constData();
    const qsizetype shorter = std::min(current.size(), version.size());
    qsizetype p = 0;
    while (p < shorter && a[p] == b[p])
        ++p;
    qsizetype i = current.size() - 1;
    qsizetype j = version.size() - 1;
    // The end match stops at the common start, so no character is matched twice. For aa against a,
    // p is 1 and j is 0, the loop does not run, and the result is 1 added and 0 removed.
    while (i >= p && j >= p && a[i] == b[j]) {
        --i;
        --j;
    }
    return {int(std::max<qsizetype>(0, i - p + 1)), int(std::max<qsizetype>(0, j - p + 1))};
}

int countContentResources(const std::optional<QString> &content) {
    if (!content || content->isEmpty())
        return 0;
    // Static, so the pattern is compiled once. It looks for the three keys in the raw text and so
    // works without parsing; an empty value does not match.
    static const QRegularExpression pattern(QStringLiteral(R"re("(?:file|image|assetId)"\s*:\s*"([^"]+)")re"));
    // A set, so a resource that is used twice in the content counts once.
    QSet<QString> values;
    for (auto it = pattern.globalMatch(*content); it.hasNext();)
        values.insert(it.next().captured(1));
    return int(values.size());
}

int resourceCount(const ZorvNoteRecord &record) {
    // The images field is believed when it names at least one entry; the content is scanned when
    // it names none. The overload for notes does the same, so both sides of a comparison are
    // counted alike.
    if (const qsizetype n = parseDelimitedField(record.images).size(); n > 0)
        return int(n);
    return countContentResources(record.noteContent);
}

int resourceCount(const ZorvNote &note) {
    if (const qsizetype n = parseDelimitedField(note.images).size(); n > 0)
        return int(n);
    return countContentResources(note.noteContent);
}

// QString::number writes the minus itself, so a sign is added just for positive numbers: 3 gives
// +3, 0 gives 0 and -2 gives -2.
QString signedValue(int n) { return n > 0 ? QStringLiteral("+") + QString::number(n) : QString::number(n); }

} // namespace zorv::notehistory

namespace zorv {

DesktopNoteHistoryDiffSummary DesktopNoteHistoryDiffSummary::estimate(const std::optional<ZorvNote> &note,
                                                                      const ZorvNoteRecord &record) {
    using namespace notehistory;
    if (!note)
        return {};
    const QString current = notePreviewText(*note);
    const QString version = recordPreviewText(record);
    const int noteResources = resourceCount(*note);
    const int recordResources = resourceCount(record);
    // With neither text nor resources on both sides the answer is the default summary, as for a
    // missing note.
    if (current.isEmpty() && version.isEmpty() && noteResources <= 0 && recordResources <= 0)
        return {};
    const CharDiff diff = estimateChangedChars(current, version);
    DesktopNoteHistoryDiffSummary out;
    out.addedChars = diff.added;
    out.removedChars = diff.removed;
    // Both deltas are the note minus the version: 5 paragraphs now against 3 in the version give
    // 2.
    out.paragraphDelta = paragraphCount(current) - paragraphCount(version);
    out.resourceDelta = noteResources - recordResources;
    // Set even when all figures are zero, because two equal texts can be compared and simply show
    // no change.
    out.hasComparableContent = true;
    return out;
}

} // namespace zorv
