/*
 * Keeps each region of a unit's simulated memory in its own file, named by folder, key and a
 * suffix for the region. Reads prefill the buffer with 0xFF and overlay whatever the file holds,
 * so a missing or short file reads as erased. Writes create the folder and file on demand, pad any
 * gap before the address with 0xFF and write the data in place. Both check the range against the
 * region size first, and removeFiles deletes all four files.
 */
#include "SimMemory.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SimText.h"

namespace qelsim
{
namespace
{
    // Keeps only [A-Za-z0-9._-], so no '/' survives and the files stay inside the folder. An empty
    // key or one starting with '.' gets a "unit" prefix, so "" becomes "unit" and ".." becomes
    // "unit..". Example: "usb:1/2" becomes "usb_1_2".
    std::string sanitizeKey (const std::string& key)
    {
        std::string out;
        for (char c : key)
        {
            const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                               || c == '.' || c == '_' || c == '-';
            out += plain ? c : '_';
        }
        if (out.empty() || out[0] == '.')
            out.insert (0, "unit");
        return out;
    }

    const char* suffixOf (SimMemory::Region region)
    {
        switch (region)
        {
            case SimMemory::Region::moduleFlash0: return ".module0.flash";
            case SimMemory::Region::moduleFlash1: return ".module1.flash";
            case SimMemory::Region::extendedFlash: return ".extended.flash";
            case SimMemory::Region::sectorBuffer: return ".sector.buffer";
        }
        return ".unknown";
    }

    // Closes a descriptor when it goes out of scope.
    struct FileDescriptor
    {
        int fd = -1;
        ~FileDescriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }
    };

    // pwrite may write fewer bytes than asked, so the loop advances data, length and offset until
    // all is written. It retries on EINTR and fails on any other error.
    bool fullWrite (int fd, const uint8_t* data, size_t length, off_t offset)
    {
        while (length > 0)
        {
            const ssize_t n = ::pwrite (fd, data, length, offset);
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += n;
            length -= static_cast<size_t> (n);
            offset += n;
        }
        return true;
    }
} // namespace

SimMemory::SimMemory (std::string folderPath, std::string unitKey)
    : folder (std::move (folderPath)), key (sanitizeKey (unitKey))
{
}

uint32_t SimMemory::regionSize (Region region)
{
    switch (region)
    {
        case Region::moduleFlash0:
        case Region::moduleFlash1: return moduleFlashSize;
        case Region::extendedFlash: return extendedFlashSize;
        case Region::sectorBuffer: return sectorSize;
    }
    return 0;
}

SimResult SimMemory::checkRange (Region region, uint32_t address, size_t length)
{
    // The sum is taken in 64 bits so that a large address plus length cannot wrap below the size.
    // Example: the sector buffer at 4000 with 100 bytes ends at 4100, above 4096, and fails.
    if (static_cast<uint64_t> (address) + length <= regionSize (region))
        return SimResult::success();
    return SimResult::failure ("Address range outside the memory");
}

std::string SimMemory::pathOf (Region region) const
{
    return folder + "/" + key + suffixOf (region);
}

SimResult SimMemory::read (Region region, uint32_t address, uint8_t* data, size_t length) const
{
    if (auto range = checkRange (region, address, length); ! range)
        return range;
    // The buffer is filled before the file is opened. Bytes the file does not hold, because it is
    // missing or ends early, therefore come back as erased.
    std::memset (data, erasedByte, length);
    const std::string path = pathOf (region);
    FileDescriptor file { ::open (path.c_str(), O_RDONLY | O_CLOEXEC) };
    if (file.fd < 0)
    {
        if (errno == ENOENT)
            return SimResult::success(); // never written: all erased
        return SimResult::failure (systemError ("Cannot open", path));
    }
    size_t done = 0;
    while (done < length)
    {
        // The offset is address plus bytes done, so a short read resumes where it stopped.
        const ssize_t n = ::pread (file.fd, data + done, length - done, static_cast<off_t> (address + done));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return SimResult::failure (systemError ("Cannot read", path));
        }
        if (n == 0)
            break; // beyond the end of the file: erased
        done += static_cast<size_t> (n);
    }
    return SimResult::success();
}

SimResult SimMemory::write (Region region, uint32_t address, const uint8_t* data, size_t length)
{
    if (auto range = checkRange (region, address, length); ! range)
        return range;
    // An empty write touches no file and creates no folder.
    if (length == 0)
        return SimResult::success();
    ::mkdir (folder.c_str(), 0700);
    const std::string path = pathOf (region);
    FileDescriptor file { ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600) };
    if (file.fd < 0)
    {
        return SimResult::failure (systemError ("Cannot open", path));
    }
    struct stat info
    {};
    if (::fstat (file.fd, &info) != 0)
    {
        return SimResult::failure (systemError ("Cannot examine", path));
    }
    // A gap between the file's end and the address is erased flash, not zeros.
    const uint64_t fileEnd = static_cast<uint64_t> (info.st_size);
    if (fileEnd < address)
    {
        // Example: a 100-byte file written at 4096 first gets 3996 bytes of 0xFF at offset 100.
        // Without this, writing past the end would leave zeros in that gap.
        const std::vector<uint8_t> erased (address - fileEnd, erasedByte);
        if (! fullWrite (file.fd, erased.data(), erased.size(), static_cast<off_t> (fileEnd)))
        {
            return SimResult::failure (systemError ("Cannot write", path));
        }
    }
    if (! fullWrite (file.fd, data, length, static_cast<off_t> (address)))
        return SimResult::failure (systemError ("Cannot write", path));
    return SimResult::success();
}

void SimMemory::removeFiles()
{
    // unlink results are ignored, since a region never written has no file.
    for (Region region : { Region::moduleFlash0, Region::moduleFlash1, Region::extendedFlash, Region::sectorBuffer })
        ::unlink (pathOf (region).c_str());
}
} // namespace qelsim
