#pragma once
// Asking for a link's address: a dialog on desktop windows, a bottom sheet on phone-sized
// ones. Apply gives the trimmed text (empty for a blank field), remove the empty text, and
// cancel or dismissing gives none. Nothing is changed in a document here.
#include "zorv_richtext/widgets/editor_theme.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QAbstractButton;
class QHBoxLayout;
class QLabel;

namespace zorv::richtext {

using LinkEditResult = std::function<void(const std::optional<QString> &)>;

inline const QString kLinkEditRouteName = QStringLiteral("zorv-link-edit");

// The field, title and buttons both layouts share; finished runs at most once.
class LinkEditForm : public QWidget {
public:
    QLineEdit *field() const { return _field; }
    QAbstractButton *removeButton() const { return _remove; }
    QAbstractButton *cancelButton() const { return _cancel; }
    QAbstractButton *applyButton() const { return _apply; }
    LinkEditResult onFinished;

protected:
    LinkEditForm(const QString &initialUrl, bool canRemove, const EditorTheme &theme, bool filledApply,
                 QWidget *parent);
    void finish(const std::optional<QString> &result);
    QLabel *title(double pixelSize);
    QHBoxLayout *buttonRow();
    // Presses on the form stay on it, off the route's barrier.
    void mousePressEvent(QMouseEvent *event) override;
    EditorTheme _theme;
    QLineEdit *_field = nullptr;
    QAbstractButton *_remove = nullptr;
    QAbstractButton *_cancel = nullptr;
    QAbstractButton *_apply = nullptr;
    bool _finished = false;
};

class ZorvLinkEditDialog final : public LinkEditForm {
public:
    ZorvLinkEditDialog(const QString &initialUrl, bool canRemove, EditorTheme theme = EditorTheme::light(),
                       QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class ZorvLinkEditSheet final : public LinkEditForm {
public:
    ZorvLinkEditSheet(const QString &initialUrl, bool canRemove, EditorTheme theme = EditorTheme::light(),
                      QWidget *parent = nullptr);
    // Height of the on-screen keyboard under the sheet (the input method's, 0 on Linux).
    static std::function<double()> keyboardInset;
    // Places the sheet at the bottom of a window of the given size, above the keyboard.
    void placeIn(const QSize &window);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<double> _pressY;
};

// Shows the dialog or the sheet over the context's window, by the context's token set, and
// reports the choice once the route closes. Returns the route id (0 without a window).
quint64 showZorvLinkEditDialog(QWidget *context, const QString &initialUrl, bool canRemove, LinkEditResult onResult,
                               EditorTheme theme = EditorTheme::light());

} // namespace zorv::richtext
