#pragma once
// A tile of the phone chat's tools sheet: an outlined tile 54 px high with the icon and, under
// it, the label; a count pill on the primary colour over the icon's top-right corner when the
// count is above 0 ("99+" from 100).
#include <QString>
#include <QWidget>

#include <functional>

namespace zorv {

class ToolTrayButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileHeight = 54;
    ToolTrayButton(QString icon, QString label, std::function<void()> onTap, QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return _count; }
    // The pill's text, empty without one.
    QString badgeText() const;
    const QString &label() const { return _label; }
    QSize sizeHint() const override { return QSize(96, tileHeight); }

    // The count text of the phone badges and tabs: the number up to 99, "99+" from 100.
    static QString countText(int count);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _icon, _label;
    std::function<void()> _onTap;
    int _count = 0;
    bool _hovered = false;
};

} // namespace zorv
