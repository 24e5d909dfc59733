#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orlo::render
{

// Bytes at any offset of something of a known size: an open file, or memory.
struct ByteReader
{
    std::int64_t size = 0;
    // Copies up to `bytes` from `offset` into `dest`; returns how many it copied.
    std::function<std::size_t (std::int64_t offset, void* dest, std::size_t bytes)> readAt;

    // Exactly `bytes` or false.
    bool readExactly (std::int64_t offset, void* dest, std::size_t bytes) const;
};

// Bytes held in memory, which must outlive the reader.
ByteReader memoryBytes (const void* data, std::size_t size);

// An input opened for reading only when it is a regular file. A named pipe, a device or
// a socket is refused at once instead of waiting for a writer or reading without end.
class InputFile
{
public:
    ~InputFile();
    InputFile (const InputFile&) = delete;
    InputFile& operator= (const InputFile&) = delete;

    // nullptr with the reason otherwise.
    static std::unique_ptr<InputFile> open (const std::string& path, std::string& error);

    std::int64_t size() const noexcept { return length; }

    // Reads through the descriptor, which stays open while the reader lives: what was
    // checked is what is read, even if the name is replaced meanwhile.
    static ByteReader reader (std::shared_ptr<InputFile> file);

    // The whole file, when it is no larger than `limit`; otherwise the first limit + 1
    // bytes, so that a reader with that limit can tell the file is too large.
    bool readAll (std::size_t limit, std::string& bytes, std::string& error) const;

private:
    InputFile (int descriptor, std::int64_t size) : fd (descriptor), length (size) {}
    std::size_t readAt (std::int64_t offset, void* dest, std::size_t bytes) const noexcept;

    int fd;
    std::int64_t length;
};

} // namespace orlo::render
