#pragma once
// One card of the task list's card view: name, tags as filter chips, importance,
// urgency and difficulty chips, the estimate, the state and the creation time. While
// the pointer is over it the tag editor and the menu fade in.
#include "zorv_ui/mvc_view.h"

#include <QPointer>

#include <functional>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QVariantAnimation;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopText;
class TaskCardController;

class TaskCard : public ui::MvcView {
    Q_OBJECT
public:
    TaskCard(TaskCardController *controller, std::function<void()> onTap, bool isSelected, QWidget *parent = nullptr);

    TaskCardController *cardController() const;
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    bool isHovered() const { return _hovered; }
    // 0 (hidden) to 1 (shown) of the hover buttons.
    double hoverButtonsOpacity() const;
    DesktopButton *tagButton() const { return _tagButton; }
    DesktopButton *menuButton() const { return _menuButton; }
    DesktopText *titleText() const { return _title; }
    // The tag chips, attribute chips and bottom-line texts as shown.
    QList<QWidget *> tagChips() const;
    QList<QWidget *> attributeChips() const;
    QStringList bottomTexts() const;
    QWidget *tagsRow() const { return _tagsRow; }
    // Opens the menu; the chosen value is run as the menu would.
    void runMenuValue(const QString &value);
    void openTagPicker();
    void tap();

protected:
    // Taken, so that the release comes here too.
    void mousePressEvent(QMouseEvent *event) override;
    void build() override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);
    void openMenu();
    std::function<void()> _onTap;
    bool _selected;
    bool _hovered = false;
    DesktopText *_title = nullptr;
    DesktopButton *_tagButton = nullptr;
    DesktopButton *_menuButton = nullptr;
    QGraphicsOpacityEffect *_tagFade = nullptr;
    QGraphicsOpacityEffect *_menuFade = nullptr;
    QVariantAnimation *_fade = nullptr;
    QWidget *_tagsRow = nullptr;
    QHBoxLayout *_tagsLayout = nullptr;
    QHBoxLayout *_attributes = nullptr;
    QHBoxLayout *_bottom = nullptr;
    QVBoxLayout *_column = nullptr;
};

} // namespace zorv
