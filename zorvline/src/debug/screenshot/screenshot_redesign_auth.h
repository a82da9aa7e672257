#pragma once
// Five redesigns of the account pages (sign-in, verification, forgotten
// password, password reset, sign-up) in the look of the task detail pages: a
// card with a header icon tile, status badges, meta entries and the form. They
// show sample content only; their text fields take typing that nothing reads.
#include <QColor>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace zorv {

// Registers "login_redesign", "verify_redesign", "forgot_pass_redesign", "reset_pass_redesign"
// and "sign_redesign", in that order.
void registerRedesignedAuthPages();

namespace mock {
struct Look;

// The building blocks of the five pages.
struct RedesignedAuthParts {
    // A pill tinted with the colour; the optional icon and the label in the theme's primary colour.
    static QWidget *_StatusBadge(const mock::Look &look, const QString &label, const QColor &colour,
                                 const QString &icon = {});
    // A 14-px icon and a 12-px text, both dimmed.
    static QWidget *_MetaRow(const mock::Look &look, const QString &icon, const QString &text);
    // The card: header, badges, meta entries, a divider, then the body; its content scrolls.
    static QWidget *_PageCard(const mock::Look &look, const QString &title, const QString &subtitle,
                              const QString &headerIcon, std::optional<QColor> iconBackground,
                              const QList<QWidget *> &badges, const std::optional<QList<QWidget *>> &metaEntries,
                              const QList<QWidget *> &body);
    static QWidget *_buildInput(const mock::Look &look, const QString &label, const QString &hint,
                                const QString &prefixIcon, bool centerText = false, bool obscure = false);
    // The filled text field of both sign-in mocks: the hint, the prefix icon, a primary outline
    // while focused.
    static QWidget *_textField(const mock::Look &look, const QString &hint, const QString &prefixIcon, double radius,
                               bool centerText, bool obscure);
    static QWidget *_buildButton(const mock::Look &look, const QString &label);
    static QWidget *_buildFooterLink(const mock::Look &look, const QString &link, const QString &question);
    // The host of the configured account server address.
    static QString accountServerHost();
};
} // namespace mock

} // namespace zorv
