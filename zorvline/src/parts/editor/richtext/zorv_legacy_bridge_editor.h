#pragma once
// The block editor behind the legacy bridge of rich-text notes still stored in the block
// editor's format: a hidden YsEditController over the stored JSON.
#include "parts/editor/richtext/zorv_legacy_rich_text_bridge.h"

#include <QString>

#include <functional>
#include <optional>

namespace zorv {

// The Markdown address of an asset in a legacy export: the asset host's base address,
// "user_files/", the user's id, "/" and the reference (percent-encoded); none without a user.
QString legacyBridgeAssetAddress(const QString &baseUrl, const std::optional<QString> &userId, const QString &reference);

// Makes a bridge over block-editor JSON (throws when the JSON cannot be read). The user
// id of the Markdown export is asked for when an export runs.
std::unique_ptr<ZorvLegacyRichTextBridge> makeLegacyBlockEditorBridge(
    const ZorvLegacyRichTextBridgeOptions &options, std::function<std::optional<QString>()> userId = {});

// Registers the block editor as the bridge's factory.
void installLegacyRichTextBridge();

} // namespace zorv
