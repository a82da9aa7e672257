#pragma once
// Reordering top-level blocks; comment anchors and revision ranges move with their blocks.
#include "zorv_richtext/editor_command.h"

namespace zorv::richtext {

// One block to the index it has after the move.
class MoveBlockCommand : public EditorCommand {
public:
    MoveBlockCommand(int fromIndex, int toIndex) : _fromIndex(fromIndex), _toIndex(toIndex) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("moveBlock"); }

private:
    int _fromIndex;
    int _toIndex;
};

// A run of blocks to an insertion boundary counted in the list before the move.
class MoveBlockRangeCommand : public EditorCommand {
public:
    MoveBlockRangeCommand(int fromIndex, int count, int toIndex)
        : _fromIndex(fromIndex), _count(count), _toIndex(toIndex) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("moveBlockRange"); }

private:
    int _fromIndex;
    int _count;
    int _toIndex;
};

} // namespace zorv::richtext
