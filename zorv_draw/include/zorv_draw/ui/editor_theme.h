#pragma once
// The whiteboard editor's theme record and the scope that hands it to the views below it. No
// view reads the record today: the panels and fields draw with their own fixed colours.
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace zorv::draw {

struct EditorTheme {};

class EditorThemeScope : public QWidget {
    Q_OBJECT
public:
    EditorThemeScope(std::shared_ptr<const EditorTheme> theme, QWidget *child, QWidget *parent = nullptr)
        : QWidget(parent), _theme(std::move(theme)) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (child)
            layout->addWidget(child);
    }

    const std::shared_ptr<const EditorTheme> &theme() const { return _theme; }
    // A new theme counts as a change only when it is another record.
    bool updateShouldNotify(const EditorThemeScope &old) const { return _theme != old._theme; }
    // The nearest scope above a view; none outside one.
    static const EditorThemeScope *of(const QWidget *view) {
        for (const QWidget *w = view; w; w = w->parentWidget())
            if (auto *scope = qobject_cast<const EditorThemeScope *>(w))
                return scope;
        return nullptr;
    }

private:
    std::shared_ptr<const EditorTheme> _theme;
};

} // namespace zorv::draw
