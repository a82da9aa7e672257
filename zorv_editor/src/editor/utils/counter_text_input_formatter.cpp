#include "zorv_editor/editor/utils/counter_text_input_formatter.h"

#include <algorithm>

namespace zorv::editor {

int CounterTextInputFormatter::maxDigits() const { return int(QString::number(maximum).size()); }

const QRegularExpression &CounterTextInputFormatter::regExp() const {
    if (!regExp_)
        regExp_ = QRegularExpression(QStringLiteral("^\\d{0,%1}?$").arg(maxDigits()));
    return *regExp_;
}

FormattedValue CounterTextInputFormatter::formatEditUpdate(const FormattedValue &oldValue, const FormattedValue &newValue) const {
    if (newValue.text.isEmpty())
        return FormattedValue{QStringLiteral("1"), 0, 1};
    if (newValue.text.size() >= oldValue.text.size()) {
        // ASCII digits only (\d alone would take other scripts' digits too).
        if (!regExp().match(newValue.text).hasMatch() ||
            std::any_of(newValue.text.begin(), newValue.text.end(), [](QChar c) { return c < u'0' || c > u'9'; }))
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
