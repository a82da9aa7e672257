#pragma once
// What the permission and tool-call detail sheets share: the drag handle, the
// copy button, info rows, value formatting and the bottom-sheet host.
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QString>
#include <QWidget>

namespace zorv {

struct DetailSheetParts {
    // "null" for none, indented JSON for objects and lists, else the plain text.
    static QString formatValue(const Json *value);
    // The first `limit` characters and "...", or the text when it is not longer.
    static QString cut(const QString &text, int limit);
    // A bar `width` wide and 4 high, 12 below the top, in the faint neutral colour at 40 %.
    static QWidget *dragHandle(int width = 36);
    // "复制": puts the text on the clipboard and shows "已复制到剪贴板".
    static QWidget *copyButton(const QString &text);
    static QWidget *infoRow(const QString &icon, const QString &label, const QString &value);
    // A section box: soft neutral background, 1-pixel border, radius 12.
    static QFrame *section(std::optional<QColor> border = std::nullopt);
    static QWidget *sectionHeading(const QString &icon, const QString &title, std::optional<QColor> color = std::nullopt,
                                   QWidget *trailing = nullptr);
    // Selectable monospace text.
    static QWidget *codeText(const QString &text, int pixelSize, int maxHeight = 0);
    static QWidget *keyValueLine(const QString &key, const QString &value);
};

// A modal bottom sheet over the window of a context: a scrim and a panel that
// opens at a share of the height and is dragged by its handle between two shares.
class BottomSheetHost : public QWidget {
    Q_OBJECT
public:
    BottomSheetHost(QWidget *window, QWidget *panel, double initial, double minimum, double maximum);
    ~BottomSheetHost() override;
    QWidget *panel() const { return _panel; }
    double share() const { return _share; }
    void setShare(double share);
    void close();
    // Opens the host over the context's window and completes when it is closed.
    static QCoro::Task<> present(QWidget *context, QWidget *panel, double initial, double minimum, double maximum);

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void place();
    QWidget *_panel;
    double _share, _minimum, _maximum;
    int _dragStartY = -1;
    bool _closed = false;
    double _dragStartShare = 0;
};

} // namespace zorv
