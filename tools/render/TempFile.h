#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orlo::render
{

// A new file beside its target, created exclusively under a name nobody else holds,
// renamed over the target only once it is complete. Dropped without commit(), it is
// removed, so a failed or interrupted write never leaves a partial target behind.
class TempFile
{
public:
    ~TempFile();
    TempFile (const TempFile&) = delete;
    TempFile& operator= (const TempFile&) = delete;

    static std::unique_ptr<TempFile> create (const std::string& target, std::string& error);

    // Call once, early and single-threaded: the mode new files get depends on it.
    static void captureUmask();

    bool write (const void* data, std::size_t bytes) noexcept;
    bool seek (std::int64_t position) noexcept;
    std::int64_t position() const noexcept { return pos; }
    bool failed() const noexcept { return failure != 0; }

    // Flushes to disk and renames over the target.
    bool commit (std::string& error);

    const std::string& path() const noexcept { return tempPath; }

private:
    TempFile (int fd, std::string tempPath, std::string target);
    void discard() noexcept;

    int fd = -1;
    std::string tempPath, targetPath;
    std::int64_t pos = 0;
    int failure = 0; // errno of the first failed write or seek
    bool committed = false;
};

// Writes a whole small file (a state document) through a TempFile.
bool writeFileSafely (const std::string& target, const std::string& content, std::string& error);

} // namespace orlo::render
