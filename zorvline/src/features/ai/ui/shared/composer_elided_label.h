#pragma once
// A one-line label of the composer's trays that cuts its text with an ellipsis at whatever
// width the layout gives it (the text is kept whole for a wider one).
#include <QLabel>

namespace zorv {

class ComposerElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ComposerElidedLabel(QString text, QWidget *parent = nullptr);
    const QString &fullText() const { return _full; }
    void setFullText(const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();
    QString _full;
};

} // namespace zorv
