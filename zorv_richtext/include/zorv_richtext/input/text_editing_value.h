#pragma once
// The plain-text field the platform's text input sees: the text of the scope under the
// caret, a selection and a composing (input method) range, in UTF-16 offsets; and the
// changes the platform reports to it.
#include <QString>

#include <algorithm>

namespace zorv::richtext {

// Two ends; both -1 is no range.
struct TextRange {
    int start = -1;
    int end = -1;

    static TextRange none() { return {}; }
    bool isValid() const { return start >= 0 && end >= 0; }
    bool isEmpty() const { return start == end; }
    int length() const { return end - start; }
    // Offsets that are none stay none.
    TextRange shifted(int by) const { return isValid() ? TextRange{start + by, end + by} : *this; }
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

struct TextEditingValue {
    QString text;
    int baseOffset = -1; // a negative offset is no selection
    int extentOffset = -1;
    TextRange composing;

    bool hasSelection() const { return baseOffset >= 0 && extentOffset >= 0; }
    friend bool operator==(const TextEditingValue &, const TextEditingValue &) = default;
};

struct TextEditingDelta {
    enum class Kind { insertion, deletion, replacement, nonTextUpdate };

    Kind kind = Kind::nonTextUpdate;
    QString text;             // inserted or replacing text
    int insertionOffset = -1; // insertion
    TextRange range;          // deleted or replaced range
    int baseOffset = -1;      // the selection afterwards
    int extentOffset = -1;
    TextRange composing; // afterwards

    static TextEditingDelta insertion(QString text, int offset, int base, int extent, TextRange composing = {}) {
        return {Kind::insertion, std::move(text), offset, {}, base, extent, composing};
    }
    static TextEditingDelta deletion(TextRange range, int base, int extent, TextRange composing = {}) {
        return {Kind::deletion, {}, -1, range, base, extent, composing};
    }
    static TextEditingDelta replacement(TextRange range, QString text, int base, int extent,
                                        TextRange composing = {}) {
        return {Kind::replacement, std::move(text), -1, range, base, extent, composing};
    }
    static TextEditingDelta nonTextUpdate(int base, int extent, TextRange composing = {}) {
        return {Kind::nonTextUpdate, {}, -1, {}, base, extent, composing};
    }
    friend bool operator==(const TextEditingDelta &, const TextEditingDelta &) = default;
};

// How a whole new text differs from the old: [start, end) of the old text replaced by
// inserted. The common prefix is taken first, then the common suffix of what is left; neither
// ends inside a surrogate pair (two emoji may share a half), so the change is whole characters.
struct TextDiff {
    int start = 0;
    int end = 0;
    QString inserted;

    static TextDiff between(const QString &oldText, const QString &newText) {
        const int oldLength = int(oldText.size());
        const int newLength = int(newText.size());
        int start = 0;
        const int shortest = std::min(oldLength, newLength);
        while (start < shortest && oldText[start] == newText[start])
            ++start;
        if (start > 0 && oldText[start - 1].isHighSurrogate())
            --start;
        int endOld = oldLength;
        int endNew = newLength;
        while (endOld > start && endNew > start && oldText[endOld - 1] == newText[endNew - 1]) {
            --endOld;
            --endNew;
        }
        if (endOld < oldLength && oldText[endOld].isLowSurrogate()) {
            ++endOld;
            ++endNew;
        }
        return {start, endOld, newText.mid(start, endNew - start)};
    }
    friend bool operator==(const TextDiff &, const TextDiff &) = default;
};

} // namespace zorv::richtext
