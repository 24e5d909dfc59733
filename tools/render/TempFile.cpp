/*
 * Writes an output through a hidden sibling file that only this call created, and renames it over
 * the target only after commit has set its mode, flushed it to disk and closed it. Any failure
 * along the way, or destruction without a commit, closes and unlinks the temporary file. write and
 * seek keep the errno of the first failure and refuse every later call, so a caller can write a
 * whole file without checking each step and learn of any failure from commit. captureUmask should
 * run before commit, because commit takes the output's mode from the saved mask.
 */
#include "tools/render/TempFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orlo::render
{

namespace
{

// Used when captureUmask was never called: commit then grants 0666 & ~022, which is 0644.
mode_t savedUmask = 022;

std::string directoryOf (const std::string& path)
{
    // For example, "a/b.wav" gives "a", "/b.wav" gives "/" and "b.wav" gives ".", so the temporary
    // file sits in the target's own directory and the rename stays on one file system.
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr (0, slash);
}

std::string baseNameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

} // namespace

void TempFile::captureUmask()
{
    // umask can only be read by setting it, so it is set to 0 and restored at once; a file created
    // by another thread in between would get no mask.
    savedUmask = ::umask (0);
    ::umask (savedUmask);
}

TempFile::TempFile (int f, std::string temp, std::string target)
    : fd (f), tempPath (std::move (temp)), targetPath (std::move (target))
{
}

TempFile::~TempFile()
{
    if (! committed)
        discard();
}

// Can run twice, after a failed commit and again from the destructor: fd is already -1 by then,
// and the second unlink finds nothing.
void TempFile::discard() noexcept
{
    if (fd >= 0)
    {
        ::close (fd);
        fd = -1;
    }
    if (! tempPath.empty())
        ::unlink (tempPath.c_str());
}

std::unique_ptr<TempFile> TempFile::create (const std::string& target, std::string& error)
{
    // Hidden, and short enough that the six random letters always fit in a file name.
    std::string base = baseNameOf (target).substr (0, 200);
    std::string pattern = directoryOf (target) + "/." + base + ".korvane-XXXXXX";

    // mkstemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy
    // of the pattern.
    std::vector<char> name (pattern.begin(), pattern.end());
    name.push_back ('\0');
    const int fd = ::mkstemp (name.data()); // O_EXCL: never an existing file or link
    if (fd < 0)
    {
        error = std::strerror (errno);
        return nullptr;
    }
    return std::unique_ptr<TempFile> (new TempFile (fd, std::string (name.data()), target));
}

bool TempFile::write (const void* data, std::size_t bytes) noexcept
{
    if (failure != 0)
        return false;

    const auto* p = static_cast<const char*> (data);
    while (bytes > 0)
    {
        // A write may take fewer bytes than asked, so the loop carries on from where it stopped;
        // an interrupted call is simply retried.
        const ssize_t n = ::write (fd, p, bytes);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            failure = errno;
            return false;
        }
        p += n;
        bytes -= static_cast<std::size_t> (n);
        pos += n;
    }
    return true;
}

bool TempFile::seek (std::int64_t position) noexcept
{
    if (failure != 0)
        return false;
    if (::lseek (fd, static_cast<off_t> (position), SEEK_SET) < 0)
    {
        failure = errno;
        return false;
    }
    pos = position;
    return true;
}

bool TempFile::commit (std::string& error)
{
    if (failure != 0)
    {
        error = std::string ("write failed: ") + std::strerror (failure);
        discard();
        return false;
    }

    // mkstemp makes files private; outputs get the mode any new file would.
    if (::fchmod (fd, 0666 & ~savedUmask) != 0 || ::fsync (fd) != 0)
    {
        error = std::strerror (errno);
        discard();
        return false;
    }

    // fd is cleared before close, so discard never closes the descriptor a second time, even when
    // close fails.
    const int fdToClose = fd;
    fd = -1;
    if (::close (fdToClose) != 0)
    {
        error = std::strerror (errno);
        discard();
        return false;
    }

    // POSIX rename replaces the target in one step, so readers see either the old file or the
    // complete new one.
    if (::rename (tempPath.c_str(), targetPath.c_str()) != 0)
    {
        error = std::strerror (errno);
        discard();
        return false;
    }

    committed = true;
    return true;
}

bool writeFileSafely (const std::string& target, const std::string& content, std::string& error)
{
    auto file = TempFile::create (target, error);
    if (file == nullptr)
        return false;
    file->write (content.data(), content.size()); // a failure is reported by commit
    return file->commit (error);
}

} // namespace orlo::render
