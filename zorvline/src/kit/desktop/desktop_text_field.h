#pragma once
// A one-line text field drawn with a DesktopInputDecoration: fill, outline
// borders (the focused one while the field has the focus), hint, optional
// label above, prefix and suffix icons, and an error message below that the
// caller sets (a validator's message).
#include "kit/desktop/desktop_control_style.h"

#include <QWidget>

#include <optional>

class QLineEdit;

namespace zorv {

class DesktopTextField : public QWidget {
    Q_OBJECT
public:
    explicit DesktopTextField(DesktopInputDecoration decoration, QWidget *parent = nullptr);

    QLineEdit *edit() const { return _edit; }
    QString text() const;
    void setText(const QString &text);
    const DesktopInputDecoration &decoration() const { return _decoration; }
    void setDecoration(DesktopInputDecoration decoration);
    // Shown under the field in the error colour; none hides it.
    void setErrorText(const std::optional<QString> &text);
    const std::optional<QString> &errorText() const { return _error; }

    // The box the decoration draws (without label and error line).
    QRect fieldRect() const;
    // The border colour in use now.
    QColor currentBorderColor() const;
    // Whether the fill is painted.
    bool paintsFill() const { return _decoration.filled && !_decoration.collapsed; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString &text);
    void submitted(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    // A field whose submit someone listens to keeps Enter; else Enter goes on (a dialog's
    // default button takes it).
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void applyEditPalette();
    double labelHeight() const;
    double errorHeight() const;

    DesktopInputDecoration _decoration;
    QLineEdit *_edit;
    std::optional<QString> _error;
    bool _editPaletteSet = false;
};

} // namespace zorv
