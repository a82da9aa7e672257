#pragma once
// What the item tree uses of the terminals: the link state of an item's terminal
// (terminal id = the item's uuid), closing it, and hearing its changes. The terminal
// package fills it; while it is empty, items show no terminal button and a deleted
// item has no terminal to close (one line is logged).
#include <QString>

#include <functional>
#include <memory>

namespace zorv {

struct TaskNodeTerminals {
    // Whether the space's terminal of that id is connected.
    std::function<bool(const QString &spaceId, const QString &terminalId)> isConnected;
    // Closes the terminal of that id when the registry holds a connected one.
    std::function<void(const QString &spaceId, const QString &terminalId)> closeIfConnected;
    // Calls back after every link state change of the space until the answer is dropped.
    std::function<std::shared_ptr<void>(const QString &spaceId, std::function<void()> onChange)> listen;

    static TaskNodeTerminals &instance();
};

} // namespace zorv
