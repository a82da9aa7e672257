#include "zorv_editor/editor/utils/counter_text_input_formatter.h"

namespace zorv::editor {
namespace {

bool counterAllDigits(const QString &text) {
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

int CounterTextInputFormatter::maxDigits() const { return int(QString::number(maximum).size()); }

FormattedValue CounterTextInputFormatter::formatEditUpdate(const FormattedValue &oldValue, const FormattedValue &newValue) const {
    if (newValue.text.isEmpty())
        return FormattedValue{QStringLiteral("1"), 0, 1};
    if (newValue.text.size() >= oldValue.text.size()) {
        if (!counterAllDigits(newValue.text) || newValue.text.size() > maxDigits())
            return oldValue;
        // A value above the maximum is refused too: a digit count alone lets 999 columns through.
        bool ok = false;
        const int value = newValue.text.toInt(&ok);
        if (!ok || value > maximum)
            return oldValue;
    }
    if (newValue.text.startsWith(u'0')) {
        bool ok = false;
        const int value = newValue.text.toInt(&ok);
        if (!ok)
            return oldValue;
        const QString text = QString::number(value);
        return FormattedValue{text, int(text.size()), int(text.size())};
    }
    return newValue;
}

} // namespace zorv::editor
