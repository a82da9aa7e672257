#pragma once
// The text of a note's title field with its selection; the views bind their title
// field to it and the content controllers write titles into it.
#include <QObject>
#include <QString>

namespace zorv {

class NoteTitleController : public QObject {
    Q_OBJECT
public:
    explicit NoteTitleController(QObject *parent = nullptr) : QObject(parent) {}

    const QString &text() const { return _text; }
    int selectionStart() const { return _selectionStart; }
    int selectionEnd() const { return _selectionEnd; }
    // The text with a collapsed selection at its end.
    void setText(const QString &text);
    void setSelection(int start, int end);

Q_SIGNALS:
    void changed();

private:
    QString _text;
    int _selectionStart = 0;
    int _selectionEnd = 0;
};

} // namespace zorv
