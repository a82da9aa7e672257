#pragma once
// Texts shared by the Markdown and HTML forms of elements.
#include <QString>
#include <QtGlobal>

namespace zorv::editor {

// HTML text content: "&", U+00A0, "<" and ">" escaped; quotation marks stay.
QString htmlSerializeEscape(const QString &text);
// An HTML attribute value: "&", "<", ">", '"' and "'" escaped.
QString htmlAttributeEscape(const QString &text);
// A 32-bit ARGB colour as "#RRGGBB" (upper case; alpha dropped).
QString colorToHexWeb(qint64 argb);

} // namespace zorv::editor
