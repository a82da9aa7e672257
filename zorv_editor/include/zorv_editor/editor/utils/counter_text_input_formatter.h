#pragma once
// The formatter of the table-size number fields: digits only, no more than the maximum, no
// leading zeros, and a field emptied by the user shows "1" selected.
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace zorv::editor {

// A field's text with its selection (base and extent offsets).
struct FormattedValue {
    QString text;
    int selectionBase = 0;
    int selectionExtent = 0;
    bool operator==(const FormattedValue &) const = default;
};

class CounterTextInputFormatter {
public:
    CounterTextInputFormatter(int minimum, int maximum) : minimum(minimum), maximum(maximum) {}

    int minimum;
    int maximum;

    // The value the field takes when its text would go from `oldValue` to `newValue`.
    FormattedValue formatEditUpdate(const FormattedValue &oldValue, const FormattedValue &newValue) const;
    // The number of digits the maximum has (3 for 200, 4 for 1000).
    int maxDigits() const;
    // Up to that many digits and nothing else; made on first use.
    const QRegularExpression &regExp() const;

private:
    mutable std::optional<QRegularExpression> regExp_;
};

} // namespace zorv::editor
