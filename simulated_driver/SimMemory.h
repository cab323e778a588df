// The bulky memories of one simulated unit, kept in binary files beside the shared state
// file: the flash of each module slot, the interface's extended flash and its sector
// buffer. Files are created lazily; bytes never written read as erased (0xFF).
// Writes are pwrite calls into the file at the byte's own offset, so an interrupted
// process leaves at worst a partly written range, as a real flash would.
// Not thread-safe on its own: callers hold the simulator's state lock for each request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "SimResult.h"

namespace qelsim
{
class SimMemory
{
public:
    enum class Region
    {
        moduleFlash0,  // flash of the module in slot 0, 24-bit address space
        moduleFlash1,  // flash of the module in slot 1
        extendedFlash, // the interface's flash beyond its own firmware (QEL-T image at 0x30000)
        sectorBuffer   // the 4096-byte buffer that a sector commit copies into extended flash
    };

    static constexpr uint32_t moduleFlashSize = 0x1000000;
    static constexpr uint32_t extendedFlashSize = 0x80000;
    static constexpr uint32_t sectorSize = 4096;
    static constexpr uint8_t erasedByte = 0xFF;

    // folder: where the files live (created when missing); unitKey: names the unit's files,
    // any character outside [A-Za-z0-9._-] is replaced by '_'.
    SimMemory (std::string folder, std::string unitKey);

    static uint32_t regionSize (Region region);
    static Region moduleFlash (int slot) { return slot == 0 ? Region::moduleFlash0 : Region::moduleFlash1; }

    // Reads length bytes at address; fails when the range lies outside the region or the
    // file cannot be read.
    SimResult read (Region region, uint32_t address, uint8_t* data, size_t length) const;
    // Writes length bytes at address (plain overwrite).
    SimResult write (Region region, uint32_t address, const uint8_t* data, size_t length);

    // Removes every file of this unit (the unit was unplugged for good).
    void removeFiles();

    std::string pathOf (Region region) const;

private:
    // Fails when the range does not lie within the region.
    static SimResult checkRange (Region region, uint32_t address, size_t length);

    std::string folder;
    std::string key;
};
} // namespace qelsim
