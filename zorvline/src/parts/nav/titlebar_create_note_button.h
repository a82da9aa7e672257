#pragma once
// The title bar's "+" button: a click creates a rich-text note and opens it;
// resting the pointer on it opens a menu of the three note kinds. The menu
// closes 420 ms after the pointer has left both the button and the menu.
// While a note is being created the button and the entries are disabled.
#include "features/note/service/desktop_note_create_service.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace zorv {

class DesktopButton;

class TitlebarCreateNoteButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCloseDelayMs = 420;
    using Creator = std::function<QCoro::Task<std::optional<ZorvNote>>(DesktopNoteCreateType)>;

    explicit TitlebarCreateNoteButton(QWidget *parent = nullptr);
    ~TitlebarCreateNoteButton() override;

    // The note service of the current space by default.
    void setCreator(Creator creator) { _creator = std::move(creator); }

    DesktopButton *button() const { return _button; }
    // The open menu panel, or null.
    QWidget *menu() const { return _menu; }
    QList<DesktopButton *> menuEntries() const;
    bool isCreating() const { return _creating; }
    bool isMenuOpen() const { return _menu != nullptr; }

    // The hover rules; the pointer events call them.
    void onButtonEnter();
    void onButtonExit();
    void onMenuEnter();
    void onMenuExit();
    void openMenu();
    void closeMenu();
    // Creates a note of the kind and opens it; a second call while one runs does nothing.
    QCoro::Task<> createNote(DesktopNoteCreateType type);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleClose();
    void setCreating(bool creating);
    DesktopButton *_button;
    QPointer<QWidget> _menu;
    QTimer *_closeTimer;
    bool _hoveringButton = false, _hoveringMenu = false, _creating = false;
    Creator _creator;
};

} // namespace zorv
