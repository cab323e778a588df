#pragma once

/** A module slot of the unit, stored zero-based (0 center, 1 outer); -1 means none.
    The command line numbers slots from 1, the interface library from 0. */
class ModuleSlot
{
public:
    static ModuleSlot fromZeroBased (int slot) { return ModuleSlot (slot); }
    static ModuleSlot fromOneBased (int slot) { return ModuleSlot (slot - 1); }
    static ModuleSlot none() { return ModuleSlot (-1); }

    int zeroBased() const noexcept { return index; }
    int oneBased() const noexcept { return index + 1; }

private:
    explicit ModuleSlot (int zeroBasedIndex) : index (zeroBasedIndex) {}
    int index;
};
