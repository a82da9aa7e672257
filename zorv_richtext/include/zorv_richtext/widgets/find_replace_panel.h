#pragma once
// The editor's search bar: edits the query of a find controller, shows the current match
// and the count, steps between matches and switches case and whole-word matching. The
// controller finds and selects; the bar only drives and mirrors it. Desktop windows get a
// wrapping bar, phone-sized ones a single row.
#include "zorv_richtext/controller/change_notifier.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace zorv::richtext {

class ZorvFindReplaceController;
class MaterialIconButton;

class ZorvFindReplacePanel final : public QWidget {
public:
    // Without onClose the close button is disabled. The replace flag is kept for callers; the
    // bar offers no replace controls.
    ZorvFindReplacePanel(ZorvFindReplaceController *controller, bool replace = false,
                         std::function<void()> onClose = {}, EditorTheme theme = EditorTheme::light(),
                         QWidget *parent = nullptr);
    ~ZorvFindReplacePanel() override;

    void setController(ZorvFindReplaceController *controller);
    ZorvFindReplaceController *controller() const { return _controller; }
    // Reads the controller again: field text, counter, enabled states and toggles.
    void sync();
    bool isMobileLayout() const { return _mobile; }

    QLineEdit *queryField() const { return _query; }
    QLabel *counter() const { return _counter; }
    QAbstractButton *previousButton() const;
    QAbstractButton *nextButton() const;
    QAbstractButton *caseSensitiveButton() const;
    QAbstractButton *wholeWordButton() const;
    QAbstractButton *closeButton() const;
    QWidget *surface() const { return _surface; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void unsubscribe();
    void syncText(const QString &text);
    void arrange();

    ZorvFindReplaceController *_controller = nullptr;
    ChangeNotifier::ListenerId _listener = 0;
    std::function<void()> _onClose;
    EditorTheme _theme;
    bool _mobile = false;
    QWidget *_surface = nullptr;
    QLineEdit *_query = nullptr;
    QLabel *_counter = nullptr;
    MaterialIconButton *_previous = nullptr;
    MaterialIconButton *_next = nullptr;
    MaterialIconButton *_caseSensitive = nullptr;
    MaterialIconButton *_wholeWord = nullptr;
    MaterialIconButton *_close = nullptr;
};

} // namespace zorv::richtext
