/*
 * Locates the user's preset folder from environment paths, reads its tree of folders and preset
 * files under fixed depth and entry limits, resolves a slash-separated preset name to a file, and
 * flattens a listed tree into names. list() calls fill(), which reads one directory through
 * readItems, sorts it and recurses into subfolders until kDeepestLevel. find() walks the same
 * kinds of folders part by part, without list's entry limit, and accepts the extension in any
 * letter case. kindOf and the ASCII case helpers are shared, so that listing and lookup agree on
 * what counts as a preset.
 */
#include "model/PresetFolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace orlo::userpresets
{

namespace
{

namespace fs = std::filesystem;

// Lowers ASCII A–Z only; other bytes, including UTF-8 multibyte ones, compare unchanged.
char lower (char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c; }

bool endsWithIgnoringCase (const std::string& s, const std::string& end) noexcept
{
    if (s.size() < end.size())
        return false;
    return std::equal (end.begin(), end.end(), s.end() - static_cast<std::ptrdiff_t> (end.size()),
                       [] (char a, char b) { return lower (a) == lower (b); });
}

// At least one byte must precede the extension, so "x.KORVANE" qualifies.
bool isPresetFileName (const std::string& name)
{
    const std::string ext (kExtension);
    return name.size() > ext.size() && endsWithIgnoringCase (name, ext);
}

// Only a leading '/' counts, so a null, empty or relative value is rejected.
bool isAbsolute (const char* path) noexcept { return path != nullptr && path[0] == '/'; }

enum class Kind
{
    other,
    folder,
    preset
};

// Hidden names are skipped, as a file manager would. The type comes from the directory
// listing itself where the file system gives it, so a plain entry costs no extra call;
// only a symlink is followed, to see whether it names a preset (a linked folder is never
// entered).
Kind kindOf (const fs::directory_entry& entry, const std::string& name)
{
    if (name.empty() || name[0] == '.')
        return Kind::other;
    std::error_code ec;
    // A symlink is followed only to test for a regular preset file; a link to a folder falls to
    // other.
    if (entry.is_symlink (ec))
        return fs::is_regular_file (entry.status (ec)) && ! ec && isPresetFileName (name) ? Kind::preset : Kind::other;
    if (entry.is_directory (ec))
        return Kind::folder;
    return ! ec && entry.is_regular_file (ec) && isPresetFileName (name) ? Kind::preset : Kind::other;
}

struct Item
{
    std::string name; // shown name: a folder's name, a preset's name without extension
    std::string path;
    Kind kind;
};

// Folders first, then presets, each in an order people expect: letters without regard
// to case, ties by bytes so the order is total.
bool listedBefore (const Item& a, const Item& b)
{
    if (a.kind != b.kind)
        return a.kind == Kind::folder;
    const auto n = std::min (a.name.size(), b.name.size());
    for (std::size_t i = 0; i < n; ++i)
        if (lower (a.name[i]) != lower (b.name[i]))
            return lower (a.name[i]) < lower (b.name[i]);
    if (a.name.size() != b.name.size())
        return a.name.size() < b.name.size();
    return a.name < b.name;
}

std::vector<Item> readItems (const std::string& path)
{
    std::vector<Item> items;
    std::error_code ec;
    // If the folder is missing, unreadable or a file, ec is set, the loop never runs and the list
    // is empty. An error while iterating stops the loop but keeps the items read so far.
    fs::directory_iterator it (path, ec);
    const fs::directory_iterator end;
    for (; ! ec && it != end; it.increment (ec))
    {
        std::string name = it->path().filename().string();
        const Kind kind = kindOf (*it, name);
        if (kind == Kind::other)
            continue;
        if (kind == Kind::preset)
            name.resize (name.size() - std::char_traits<char>::length (kExtension));
        items.push_back ({ std::move (name), it->path().string(), kind });
    }
    // The sort comes before fill applies its entry limit, so the entries kept are the first ones
    // in listed order.
    std::sort (items.begin(), items.end(), listedBefore);
    return items;
}

void fill (Folder& folder, int level)
{
    // shown counts presets and non-empty subfolders. Once kMostEntries are shown, the next item
    // read stops the loop and sets more.
    std::size_t shown = 0;
    for (auto& item : readItems (folder.path))
    {
        if (shown == kMostEntries)
        {
            folder.more = true;
            break;
        }
        if (item.kind == Kind::preset)
        {
            folder.presets.push_back ({ std::move (item.name), std::move (item.path) });
            ++shown;
        }
        else if (level < kDeepestLevel)
        {
            Folder sub { std::move (item.name), std::move (item.path), {}, {}, false };
            fill (sub, level + 1);
            // A subfolder is kept only if something was found inside it or it was cut short.
            if (! sub.folders.empty() || ! sub.presets.empty() || sub.more)
            {
                folder.folders.push_back (std::move (sub));
                ++shown;
            }
        }
    }
}

void collectNames (const Folder& folder, const std::string& prefix, std::vector<std::string>& out)
{
    for (const auto& sub : folder.folders)
        collectNames (sub, prefix + sub.name + "/", out);
    for (const auto& preset : folder.presets)
        out.push_back (prefix + preset.name);
}

// symlink_status does not follow links, so a linked folder fails this test, as it does in list().
bool isRealFolder (const fs::path& p)
{
    std::error_code ec;
    return fs::is_directory (fs::symlink_status (p, ec)) && ! ec;
}

// status follows links, so a symlink to a regular file passes.
bool isPresetFile (const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file (fs::status (p, ec)) && ! ec;
}

} // namespace

std::string folderFor (const char* xdgDataHome, const char* home)
{
    fs::path base;
    if (isAbsolute (xdgDataHome))
        base = xdgDataHome;
    else if (isAbsolute (home))
        base = fs::path (home) / ".local" / "share";
    else
        return {};
    // For example, with XDG_DATA_HOME set to "/data//x/", lexically_normal gives
    // "/data/x/Korvane/Presets".
    return (base / "Korvane" / "Presets").lexically_normal().string();
}

std::string folder() { return folderFor (std::getenv ("XDG_DATA_HOME"), std::getenv ("HOME")); }

Folder list (const std::string& root)
{
    Folder top { {}, root, {}, {}, false };
    if (! root.empty())
        fill (top, 0);
    return top;
}

Lookup find (const std::string& root, const std::string& name)
{
    // Any ".." substring is refused, "a..b" included. Only these two refusals set error; every
    // other miss leaves both fields empty.
    if (name.find ("..") != std::string::npos)
        return { {}, "names holding \"..\" are refused" };
    if (! name.empty() && name.front() == '/')
        return { {}, "names starting with \"/\" are refused" };
    if (root.empty() || name.empty())
        return {};

    // The folders on the way are entered as list() enters them: real folders, not
    // hidden, not too deep.
    fs::path at (root);
    std::size_t start = 0;
    int level = 0;
    // Each part before a slash is one folder. In "Mine/Bar Glue", "Mine" is level 1 and "Bar Glue"
    // is the file. An empty part from "a//b", a hidden part, or a sixth level is not found.
    for (std::size_t slash; (slash = name.find ('/', start)) != std::string::npos; start = slash + 1)
    {
        const std::string part = name.substr (start, slash - start);
        if (part.empty() || part[0] == '.' || ++level > kDeepestLevel)
            return {};
        at /= part;
        if (! isRealFolder (at))
            return {};
    }
    const std::string last = name.substr (start);
    if (last.empty() || last[0] == '.')
        return {};

    // The exact lower-case extension is tried first, since it costs a single status call.
    if (const auto exact = at / (last + kExtension); isPresetFile (exact))
        return { exact.string(), {} };

    // The extension in another letter case: Mix.KORVANE is listed as Mix.
    const auto wanted = last + kExtension;
    std::error_code ec;
    // Otherwise the folder is scanned for a name of the same length whose base matches byte for
    // byte and whose extension matches in any case. kindOf still rejects hidden and non-regular
    // entries.
    for (fs::directory_iterator it (at, ec), end; ! ec && it != end; it.increment (ec))
    {
        const auto fileName = it->path().filename().string();
        if (fileName.size() == wanted.size() && endsWithIgnoringCase (fileName, kExtension)
            && fileName.compare (0, last.size(), last) == 0 && kindOf (*it, fileName) == Kind::preset)
            return { it->path().string(), {} };
    }
    return {};
}

std::vector<std::string> names (const Folder& root)
{
    std::vector<std::string> out;
    // The prefix starts empty, so presets at the top level carry no slash.
    collectNames (root, {}, out);
    return out;
}

} // namespace orlo::userpresets
