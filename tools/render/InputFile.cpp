/*
 * Reads input files by offset through ByteReader, a size paired with a readAt function that either
 * a memory block or an open file can supply. InputFile::open accepts only regular files and
 * otherwise gives a readable reason. reader captures a shared_ptr in the returned function, so the
 * descriptor stays open for as long as any copy of that function exists.
 */
#include "tools/render/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlo::render
{

namespace
{

const char* kindOf (mode_t mode) noexcept
{
    if (S_ISDIR (mode)) return "is a folder, not a file";
    if (S_ISFIFO (mode)) return "is a named pipe, not a regular file";
    if (S_ISCHR (mode) || S_ISBLK (mode)) return "is a device, not a regular file";
    if (S_ISSOCK (mode)) return "is a socket, not a regular file";
    return "is not a regular file";
}

} // namespace

bool ByteReader::readExactly (std::int64_t offset, void* dest, std::size_t bytes) const
{
    // A negative offset fails without calling readAt, and a short read counts as failure.
    return offset >= 0 && readAt (offset, dest, bytes) == bytes;
}

ByteReader memoryBytes (const void* data, std::size_t size)
{
    ByteReader r;
    r.size = static_cast<std::int64_t> (size);
    r.readAt = [data, size] (std::int64_t offset, void* dest, std::size_t bytes) -> std::size_t
    {
        // Offsets at or past the end yield 0, and reads are clipped to what remains: 10 bytes at
        // offset 8 of a 12-byte block copy 4.
        if (offset < 0 || static_cast<std::uint64_t> (offset) >= size)
            return 0;
        const std::size_t n = std::min (bytes, size - static_cast<std::size_t> (offset));
        std::memcpy (dest, static_cast<const char*> (data) + offset, n);
        return n;
    };
    return r;
}

InputFile::~InputFile()
{
    ::close (fd);
}

std::unique_ptr<InputFile> InputFile::open (const std::string& path, std::string& error)
{
    // Non-blocking: opening a pipe that has no writer would otherwise wait for ever.
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
    {
        error = std::strerror (errno);
        return nullptr;
    }

    struct stat st {};
    if (::fstat (fd, &st) != 0)
    {
        error = std::strerror (errno);
        ::close (fd);
        return nullptr;
    }
    if (! S_ISREG (st.st_mode))
    {
        error = kindOf (st.st_mode);
        ::close (fd);
        return nullptr;
    }
    // The size is taken once here; later changes to the file are not tracked.
    return std::unique_ptr<InputFile> (new InputFile (fd, static_cast<std::int64_t> (st.st_size)));
}

std::size_t InputFile::readAt (std::int64_t offset, void* dest, std::size_t bytes) const noexcept
{
    std::size_t done = 0;
    while (done < bytes)
    {
        // pread leaves the file position alone, so calls at different offsets do not disturb each
        // other.
        const ssize_t n = ::pread (fd, static_cast<char*> (dest) + done, bytes - done, static_cast<off_t> (offset) + static_cast<off_t> (done));
        // Retries after a signal interrupts the call; end of file (0) or any other error ends the
        // loop with the bytes read so far.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t> (n);
    }
    return done;
}

ByteReader InputFile::reader (std::shared_ptr<InputFile> file)
{
    ByteReader r;
    r.size = file->size();
    r.readAt = [file] (std::int64_t offset, void* dest, std::size_t bytes) { return file->readAt (offset, dest, bytes); };
    return r;
}

bool InputFile::readAll (std::size_t limit, std::string& bytes, std::string& error) const
{
    // Reads at most one byte past limit, so a caller can tell a file longer than limit from one
    // exactly at it: with limit 100, a 500-byte file reads 101.
    const auto wanted = static_cast<std::size_t> (std::min<std::int64_t> (length, static_cast<std::int64_t> (limit) + 1));
    bytes.assign (wanted, '\0');
    const std::size_t got = readAt (0, bytes.data(), wanted);
    if (got < wanted)
    {
        // The file shrank since it was measured, or the disk failed.
        error = "read error after " + std::to_string (got) + " of " + std::to_string (wanted) + " bytes";
        bytes.resize (got);
        return false;
    }
    return true;
}

} // namespace orlo::render
