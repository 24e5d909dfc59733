/*
 * Creates a uniquely named folder under the system temp directory with mkdtemp, hands out paths
 * inside it through operator/, and deletes the folder and everything in it when the object is
 * destroyed. write and read move raw bytes to and from files by name, and names lists the folder's
 * entries so that tests can check exactly which files exist. Tests keep one on the stack, so
 * cleanup happens when the test's scope ends.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace orlo::testing
{

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvane-render-test-XXXXXX").string();
        // mkdtemp overwrites the trailing XXXXXX in place, so it needs a writable, null-terminated
        // buffer rather than the string's own storage.
        std::vector<char> name (pattern.begin(), pattern.end());
        name.push_back ('\0');
        // If mkdtemp fails, dir stays empty and the destructor then removes nothing.
        if (::mkdtemp (name.data()) != nullptr)
            dir = name.data();
    }

    ~TempDir()
    {
        // The error_code overload keeps remove_all from throwing out of a destructor.
        std::error_code ec;
        if (! dir.empty())
            std::filesystem::remove_all (dir, ec);
    }

    // Two copies would both delete the same folder, so copying is forbidden.
    TempDir (const TempDir&) = delete;
    TempDir& operator= (const TempDir&) = delete;

    std::string operator/ (const std::string& name) const { return (std::filesystem::path (dir) / name).string(); }
    const std::string& path() const { return dir; }

    // Every name in the folder, hidden ones included.
    std::set<std::string> names() const
    {
        std::set<std::string> result;
        std::error_code ec;
        // With an error code, a folder that cannot be opened gives an empty set instead of an
        // exception.
        for (const auto& e : std::filesystem::directory_iterator (dir, ec))
            result.insert (e.path().filename().string());
        return result;
    }

    void write (const std::string& name, const std::string& bytes) const
    {
        // The file is created or truncated, and written in binary mode so the bytes land
        // unchanged.
        std::ofstream f (*this / name, std::ios::binary);
        f << bytes;
    }

    std::string read (const std::string& name) const
    {
        std::ifstream f (*this / name, std::ios::binary);
        // A missing or unreadable file gives an empty string.
        return std::string (std::istreambuf_iterator<char> (f), std::istreambuf_iterator<char>());
    }

private:
    std::string dir;
};

} // namespace orlo::testing
