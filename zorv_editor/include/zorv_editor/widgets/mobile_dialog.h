#pragma once
// The block editor's dialogs: a card with a title, a content and a row of actions, shown
// modally over a black barrier at 54 % opacity that a tap does not dismiss.
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace zorv::ui {
class PopupWindowWidget;
}

namespace zorv::editor {

// Closes the dialog with a result (once; later calls do nothing).
using DialogClose = std::function<void(QVariant)>;
using MobileDialogBuilder = std::function<QWidget *(DialogClose close)>;

// Shows what the builder makes in the context window's popup layer and answers the popup
// (null without a window). The builder's `close` ends it with a result.
ui::PopupWindowWidget *openMobileDialog(const MobileDialogBuilder &builder, QWidget *context);
// The same, completing with the value the dialog closed with (an invalid value when its
// window went first).
QCoro::Task<QVariant> showMobileDialog(MobileDialogBuilder builder, QWidget *context);

// A dialog card: the title, the content and the actions at the bottom right. Escape acts as
// the first action; each action closes the dialog with its own label unless it says otherwise.
class EditDialogCard : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString label;
        // Runs before the close; returning false keeps the dialog open.
        std::function<bool()> onChosen;
    };

    EditDialogCard(const QString &title, QWidget *content, std::vector<Action> actions, DialogClose close,
                   int minimumContentWidth = 300, QWidget *parent = nullptr);

    // Runs the action with that label as a tap on its button would.
    void choose(const QString &label);
    QWidget *content() const { return _content; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *_content;
    std::vector<Action> _actions;
    DialogClose _close;
};

} // namespace zorv::editor
