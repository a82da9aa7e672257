/*
 * Builds a desktop text field and decorates it again at each theme change, from a copy of the
 * options kept in the handler.
 */
#include "features/ai/ui/shared/composer_text_field.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_text_field.h"

namespace zorv {

DesktopTextField *composerTextField(const DesktopFieldDecorationOptions &options, QWidget *parent) {
    auto *field = new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), options), parent);
    // With the field as context, the connection ends when the field is destroyed.
    QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, field, [field, options] {
        field->setDecoration(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), options));
    });
    return field;
}

} // namespace zorv
