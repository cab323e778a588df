#include "UserProcessSignaller.h"
#include "ScopedDescriptor.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
juce::String systemText (int error)
{
    return juce::String (std::strerror (error));
}

/** The process id named by a /proc entry, or 0 when the entry is no process. */
int processIdOf (const char* entryName)
{
    const juce::String name (entryName);
    return name.isNotEmpty() && name.containsOnly ("0123456789") && name.length() < 10 ? name.getIntValue() : 0;
}

// Process descriptors, called directly: not every C library declares them.
int openProcess (int processId)
{
    return (int) ::syscall (SYS_pidfd_open, processId, 0);
}

int signalProcess (int processDescriptor, int signalNumber)
{
    return (int) ::syscall (SYS_pidfd_send_signal, processDescriptor, signalNumber, nullptr, 0);
}

}

UserProcessSignaller::UserProcessSignaller (juce::String name)
    : executableFileName (std::move (name))
{
}

juce::String UserProcessSignaller::fileNameOfExecutableLink (const juce::String& linkTarget, bool fileWasRemoved)
{
    static const juce::String removedSuffix (" (deleted)");
    auto path = linkTarget;

    if (fileWasRemoved && path.endsWith (removedSuffix))
        path = path.dropLastCharacters (removedSuffix.length());

    return path.fromLastOccurrenceOf ("/", false, false);
}

UserProcessSignaller::Outcome UserProcessSignaller::signalAll (Request request) const
{
    Outcome outcome;
    auto* directory = ::opendir (processFolder.toRawUTF8());

    if (directory == nullptr)
    {
        outcome.listingError = systemText (errno);
        return outcome;
    }

    for (;;)
    {
        errno = 0;
        auto* entry = ::readdir (directory);

        if (entry == nullptr)
        {
            if (errno != 0)
                outcome.listingError = systemText (errno);
            break;
        }

        if (const int processId = processIdOf (entry->d_name); processId > 0 && processId != (int) ::getpid())
            examine (processId, request, outcome);
    }

    ::closedir (directory);
    return outcome;
}

void UserProcessSignaller::examine (int processId, Request request, Outcome& outcome) const
{
    const auto folder = processFolder + "/" + juce::String (processId);
    struct stat info
    {};

    // A process that ended since the listing, or one of another user, is passed over silently.
    if (::stat (folder.toRawUTF8(), &info) != 0 || info.st_uid != ::geteuid())
        return;

    if (parentFilter != 0 && parentOf (processId) != parentFilter)
        return;

    // The descriptor names this very process, so a process id reused after the check below
    // can never receive the signal.
    ScopedDescriptor process ((int) openProcess (processId));

    if (process.fd < 0 && errno != ENOSYS)
    {
        if (errno != ESRCH)
            outcome.openErrors.add (systemText (errno));
        return;
    }

    const auto link = folder + "/exe";
    char target[4096];
    const auto length = ::readlink (link.toRawUTF8(), target, sizeof (target) - 1);

    if (length <= 0)
        return; // no readable executable (a kernel thread, a zombie): not the program sought

    target[length] = 0;
    struct stat executable
    {};
    const bool removed = ::stat (link.toRawUTF8(), &executable) == 0 && executable.st_nlink == 0;

    if (fileNameOfExecutableLink (juce::String::fromUTF8 (target, (int) length), removed) != executableFileName)
        return;

    ++outcome.matched;
    const int signalNumber = request == Request::endSession ? SIGTERM : SIGKILL;

    if (process.fd >= 0)
        signalProcess (process.fd, signalNumber);
    else
        ::kill ((pid_t) processId, signalNumber);
}

int UserProcessSignaller::parentOf (int processId) const
{
    // /proc/PID/stat: "pid (name) state ppid ..."; the name may itself hold blanks and parentheses.
    const auto text = juce::File (processFolder + "/" + juce::String (processId) + "/stat").loadFileAsString();
    const auto afterName = text.fromLastOccurrenceOf (")", false, false).trimStart();
    const auto fields = juce::StringArray::fromTokens (afterName, " ", "");
    return fields.size() > 1 ? fields[1].getIntValue() : 0;
}
