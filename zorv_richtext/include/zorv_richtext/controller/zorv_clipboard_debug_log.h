#pragma once
// The clipboard's diagnostic log. The clipboard code reports every step to it (copy
// requests, the payload kind chosen, parse routes, formats read and written); it has no
// output, so it writes nothing and never builds the records it is given. Its value
// formats are fixed, for a log that is given an output one day.
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/document_position.h"

#include <optional>
#include <vector>

namespace zorv::richtext {

class ZorvClipboardDebugLog {
public:
    // The switch of the log; there is no output whichever way it stands.
    static inline bool enabled = false;

    // "<null>", or "length:<n>,preview:\"<preview>\"".
    static QString text(const std::optional<QString> &value);
    // Line breaks as "\n", runs of tabs and spaces as one space, trimmed, at most 240
    // characters followed by "…".
    static QString preview(const QString &value);
    // "<null>", or "collapsed:<bool>,start:<index>/<id>/<path>@<offset>,end:...,tableRange:<range or null>".
    static QString selection(const std::optional<DocumentSelection> &selection);
    // "[{id:...,type:...,listType:...,checked:...,indent:...,textLength:...,text:...},...]",
    // the first 20 blocks and ",…+<n> blocks" for the rest.
    static QString blocks(const std::vector<BlockPtr> &blocks);

    // A record of one step; the record is built only by a log with an output.
    template <typename Fields>
    static void record(const char *event, Fields &&fields) {
        Q_UNUSED(event);
        Q_UNUSED(fields);
    }
};

} // namespace zorv::richtext
