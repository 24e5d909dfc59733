#include "tests/hosts/ArdourHome.h"

#include "tests/hosts/JuceStateString.h"
#include "tests/render/FloatWav.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace orlo::testing
{

namespace fs = std::filesystem;

namespace
{
    std::string slurp (const std::string& path)
    {
        std::ifstream f (path, std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (f), std::istreambuf_iterator<char>());
    }

    bool spill (const std::string& path, const std::string& bytes)
    {
        std::ofstream f (path, std::ios::binary | std::ios::trunc);
        f << bytes;
        return static_cast<bool> (f);
    }

    std::string script (const char* name) { return (fs::path (KORVANE_HOST_SCRIPTS) / name).string(); }

    // The binary sits in <bundle>/Contents/<arch>-linux; the bundle keeps its own name
    // because Ardour's VST3 scanner insists on it.
    fs::path vst3Bundle() { return fs::path (KORVANE_VST3_BINARY).parent_path().parent_path().parent_path(); }
    fs::path lv2Bundle() { return fs::path (KORVANE_LV2_BINARY).parent_path(); }

    // Ardour's release builds hide the Dummy backend unless the settings show it.
    constexpr const char* kConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
)";

    // The text between `open` and the next `close` after it, from `from` on, and where it ends.
    std::string between (const std::string& text, const std::string& open, const std::string& close, std::size_t& from)
    {
        const auto start = text.find (open, from);
        const auto end = start == std::string::npos ? start : text.find (close, start + open.size());
        if (end == std::string::npos)
        {
            from = std::string::npos;
            return {};
        }
        from = end;
        return text.substr (start + open.size(), end - start - open.size());
    }

    // The state file of the session's LV2 insert, as the session file names it.
    std::string lv2StatePath (const ArdourSession& session)
    {
        const auto xml = slurp ((fs::path (session.dir) / (session.name + ".ardour")).string());
        const auto insert = xml.find ("type=\"lv2\"");
        if (insert == std::string::npos)
            return {};
        auto at = xml.rfind ("<Processor id=\"", insert);
        const auto id = between (xml, "<Processor id=\"", "\"", at);
        at = insert;
        const auto stateDir = between (xml, "state-dir=\"", "\"", at);
        if (id.empty() || stateDir.empty())
            return {};
        return (fs::path (session.dir) / "plugins" / id / stateDir / "state.ttl").string();
    }

    constexpr const char* kStateStringKey = ":StateString> \"";

    // The number after `tag` at the start of a line of `text`, or -1.
    long long numberAfter (const std::string& text, const std::string& tag)
    {
        std::istringstream lines (text);
        std::string line;
        while (std::getline (lines, line))
            if (line.rfind (tag, 0) == 0)
                return std::stoll (line.substr (tag.size()));
        return -1;
    }
} // namespace

const char* bundleFormatName (BundleFormat format) noexcept { return format == BundleFormat::LV2 ? "LV2" : "VST3"; }

ArdourHome::ArdourHome()
{
    home = dir / "home";
    std::error_code ec;
    fs::create_directories (fs::path (home) / ".config" / "ardour7", ec);
    fs::create_directories (fs::path (home) / ".lv2", ec);
    fs::create_directories (fs::path (home) / ".vst3", ec);
    fs::create_directory_symlink (lv2Bundle(), fs::path (home) / ".lv2" / lv2Bundle().filename(), ec);
    fs::create_directory_symlink (vst3Bundle(), fs::path (home) / ".vst3" / vst3Bundle().filename(), ec);
    if (ec || ! spill ((fs::path (home) / ".config" / "ardour7" / "config").string(), kConfig))
    {
        trouble = "cannot set up a home in " + dir.path() + ": " + ec.message();
        return;
    }

    for (const char* tool : { KORVANE_ARDOUR_LUA, KORVANE_ARDOUR_EXPORT, KORVANE_ARDOUR_VST3_SCANNER })
        if (! fs::exists (tool))
        {
            trouble = std::string (tool) + " is missing: scripts/test installs Debian's ardour package";
            return;
        }

    // Ardour lists a VST3 plug-in only once its scanner has indexed the bundle.
    const auto scan = run ("LD_LIBRARY_PATH=" + fs::path (KORVANE_ARDOUR_VST3_SCANNER).parent_path().string(),
                           { KORVANE_ARDOUR_VST3_SCANNER, "--force", (fs::path (home) / ".vst3" / vst3Bundle().filename()).string() });
    if (scan.exitCode != 0)
        trouble = "the VST3 scanner failed:\n" + scan.out + scan.err;
}

ToolResult ArdourHome::run (const std::string& program, const std::vector<std::string>& args, const std::string& madeFolder) const
{
    // Ardour's wrappers are shell scripts that export its paths; env adds the home (and
    // takes a further VAR=value in place of the program, as the scanner needs).
    std::vector<std::string> all { "HOME=" + home, program };
    all.insert (all.end(), args.begin(), args.end());
    // Each tool takes seconds. On a loaded machine ardour7-export now and then never returns,
    // its main thread waiting on a butler that waits on the engine, with the plug-in idle. The
    // tools here read a session, overwrite files or make a folder, so such a run is stopped and,
    // without the folder it was making, tried once more.
    constexpr std::chrono::seconds kLimit { 120 };
    ToolResult result = runTool ("/usr/bin/env", all, dir.path(), kLimit);
    if (result.timedOut)
    {
        const std::string first = result.out + result.err;
        if (! madeFolder.empty())
        {
            std::error_code ec;
            fs::remove_all (madeFolder, ec);
        }
        result = runTool ("/usr/bin/env", all, dir.path(), kLimit);
        result.err = "(the first run did not end within " + std::to_string (kLimit.count()) + " s and was stopped; it said:\n" + first + ")\n" + result.err;
    }
    return result;
}

bool ArdourHome::createSession (BundleFormat format, const std::string& name, const std::string& settingsLines,
                                double recordSeconds, ArdourSession& session) const
{
    session = {};
    session.name = name;
    session.dir = dir / name;
    const auto settingsPath = dir / (name + "-settings.txt");
    if (! spill (settingsPath, settingsLines))
        return false;

    const std::string id = format == BundleFormat::LV2 ? KORVANE_LV2_URI : "Ildra's Korvane";
    const auto result = run (KORVANE_ARDOUR_LUA, { script ("create_session.lua"), session.dir, name, bundleFormatName (format), id,
                                                   settingsPath, std::to_string (recordSeconds) },
                             session.dir);
    session.log = result.out + result.err;

    session.takeLength = numberAfter (session.log, "take 0 ");
    session.latency = static_cast<int> (numberAfter (session.log, "latency "));
    return result.exitCode == 0 && session.takeLength > 0 && session.latency >= 0
        && fs::exists (fs::path (session.dir) / (name + ".ardour"));
}

bool ArdourHome::overwriteTake (ArdourSession& session, const std::vector<std::vector<float>>& channels)
{
    const fs::path folder = fs::path (session.dir) / "interchange" / session.name / "audiofiles";
    std::error_code ec;
    int written = 0;
    for (const auto& entry : fs::directory_iterator (folder, ec))
    {
        const auto file = entry.path().filename().string();
        const bool left = file.size() > 6 && file.compare (file.size() - 6, 6, "%L.wav") == 0;
        const bool right = file.size() > 6 && file.compare (file.size() - 6, 6, "%R.wav") == 0;
        if (! left && ! right)
            continue;

        const auto& samples = channels[left ? 0 : 1];
        auto bytes = slurp (entry.path().string());
        const auto take = readFloatWav (entry.path().string());
        if (take.channels.size() != 1 || take.channels[0].size() != samples.size())
        {
            session.log += "\n" + file + " is not a mono float take of " + std::to_string (samples.size()) + " frames";
            return false;
        }
        // The data are the last bytes of the chunk Ardour wrote; header and chunks stay.
        const auto data = bytes.rfind ("data");
        std::memcpy (bytes.data() + data + 8, samples.data(), samples.size() * sizeof (float));
        if (! spill (entry.path().string(), bytes))
            return false;
        ++written;
    }
    return written == 2;
}

bool ArdourHome::exportSession (ArdourSession& session, const std::string& wavPath) const
{
    const auto result = run (KORVANE_ARDOUR_EXPORT, { session.dir, session.name, "--bitdepth", "float", "--output", wavPath });
    session.log += result.out + result.err;
    return result.exitCode == 0 && fs::exists (wavPath);
}

bool ArdourHome::reloadAndReadValues (ArdourSession& session, std::vector<double>& values) const
{
    const auto result = run (KORVANE_ARDOUR_LUA, { script ("read_values.lua"), session.dir, session.name });
    session.log += result.out + result.err;
    values.clear();
    std::istringstream lines (result.out);
    std::string word;
    std::size_t index = 0;
    double value = 0.0;
    for (std::string line; std::getline (lines, line);)
        if (std::istringstream (line) >> word >> index >> value && word == "value" && index == values.size())
            values.push_back (value);
    return result.exitCode == 0;
}

bool ArdourHome::readLv2State (const ArdourSession& session, std::string& document)
{
    std::size_t at = 0;
    const auto decoded = decodeJuceState (between (slurp (lv2StatePath (session)), kStateStringKey, "\"", at));
    if (! decoded)
        return false;
    document = *decoded;
    return true;
}

bool ArdourHome::writeLv2State (const ArdourSession& session, const std::string& document)
{
    const auto path = lv2StatePath (session);
    const auto ttl = slurp (path);
    std::size_t end = 0;
    const auto old = between (ttl, kStateStringKey, "\"", end);
    if (old.empty())
        return false;
    return spill (path, ttl.substr (0, end - old.size()) + encodeJuceState (document) + ttl.substr (end));
}

} // namespace orlo::testing
