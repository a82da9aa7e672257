#pragma once
// Lets the user write the regular expression of a remembered allow rule by
// hand: it starts from the suggested pattern, checks on every keystroke that the
// pattern compiles and tries it on sample values. It stores and sends nothing.
// It shows as a modal card on the window's popup layer, over a barrier, like the other dialogs.
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;

namespace zorv {

class CustomPermissionRuleDialog : public QWidget {
    Q_OBJECT
public:
    enum class TestOutcome { none, matched, notMatched };

    // The confirmed pattern, trimmed; none when closed any other way ("取消", the barrier, Escape).
    static QCoro::Task<std::optional<QString>> show(QWidget *context, std::optional<QString> currentValue,
                                                    QString permissionType, QString suggestedPattern);

    CustomPermissionRuleDialog(std::optional<QString> currentValue, QString permissionType, QString suggestedPattern,
                               QWidget *parent = nullptr);

    QLineEdit *patternField() const { return _patternField; }
    QLineEdit *testField() const { return _testField; }
    QPushButton *confirmButton() const { return _confirm; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *testButton() const { return _test; }
    QPushButton *copyButton() const { return _copy; }
    QPushButton *resetButton() const { return _reset; }
    bool isValid() const { return _valid; }
    std::optional<QString> errorText() const { return _error; }
    std::optional<QString> testResultText() const { return _testResult; }
    TestOutcome testOutcome() const { return _outcome; }
    QString typeDisplayName() const;
    QString patternHint() const;
    QString confirmedPattern() const;

    static QString simplifyError(const QString &error);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void validatePattern(const QString &text);
    void runTestMatch();
    void refresh();

    std::optional<QString> _currentValue;
    QString _permissionType;
    QString _suggestedPattern;
    QLineEdit *_patternField = nullptr;
    QLineEdit *_testField = nullptr;
    QPushButton *_confirm = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_test = nullptr;
    QPushButton *_copy = nullptr;
    QPushButton *_reset = nullptr;
    QLabel *_errorLabel = nullptr;
    QWidget *_errorRow = nullptr;
    QLabel *_testResultLabel = nullptr;
    bool _valid = true;
    std::optional<QString> _error;
    std::optional<QString> _testResult;
    TestOutcome _outcome = TestOutcome::none;
};

} // namespace zorv
