#pragma once
// The typing rules that decide whether a typed text is followed by a Markdown shortcut
// or by auto-linking, shared by the controller's typing and its pastes.
#include "zorv_richtext/text_attributes.h"

#include <QString>

namespace zorv::richtext {

class DocumentSession;

namespace detail {

// The text is one " ", "-" or backtick and carries no formatting.
bool shouldApplyMarkdownShortcut(const QString &text, const TextAttributes &attributes);
// "http://", "https://" or "www." anywhere, in any case.
bool hasAutoLinkCandidate(QStringView text);
// One of the 19 characters that end a typed address, tested per code point.
bool containsAutoLinkTrigger(QStringView text);
// The caret's block text or cell text holds an address candidate.
bool currentTextScopeHasAutoLinkCandidate(const DocumentSession &session);
// The typed text carries no link and either holds a candidate or ends one in its scope.
bool shouldApplyAutoLinkUrls(const QString &text, const TextAttributes &attributes, const DocumentSession &session);

} // namespace detail
} // namespace zorv::richtext
