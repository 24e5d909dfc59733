#include "ui/PresetFiles.h"

#include "model/DisplayText.h"
#include "model/PresetFolder.h"
#include "model/StateDocument.h"

#include <filesystem>
#include <fstream>

namespace orlo::ui::presetfile
{

juce::String load (KorvaneProcessor& processor, const juce::File& file)
{
    return load (processor, file.getFullPathName().toStdString());
}

juce::String load (KorvaneProcessor& processor, const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto status = fs::status (path, ec);
    if (ec || ! fs::exists (status) || fs::is_directory (status))
        return kNoFile;

    const auto size = fs::is_regular_file (status) ? fs::file_size (path, ec) : 0;
    if (ec || size < 1 || size > static_cast<std::uintmax_t> (kLargestFile))
        return kNotAPreset;

    // Read with a cap at the limit: the file may have grown since its size was checked,
    // and a preset never needs more.
    std::string data (static_cast<size_t> (kLargestFile) + 1, '\0');
    {
        std::ifstream in (path, std::ios::binary);
        if (! in)
            return kUnreadable;
        in.read (data.data(), static_cast<std::streamsize> (data.size()));
        const auto read = static_cast<std::uintmax_t> (in.gcount());
        if (in.bad() || read != size)
            return read > static_cast<std::uintmax_t> (kLargestFile) ? kNotAPreset : kUnreadable;
        data.resize (static_cast<size_t> (read));
    }

    auto values = processor.currentValues();
    auto meta = processor.stateMeta();
    if (loadState (data.data(), data.size(), values, meta, nullptr) == LoadStatus::Rejected)
        return kNotAPreset;

    // The file's window scale, drawer state and stored name are not used: a preset never
    // resizes the window, and it is named after its file.
    processor.applyUserSet (values, displayText (fs::path (path).stem().string()));
    return {};
}

juce::File saveTarget (const juce::File& chosen)
{
    return chosen.hasFileExtension (kExtension) ? chosen : chosen.withFileExtension (kExtension);
}

juce::String save (KorvaneProcessor& processor, const juce::File& chosen)
{
    const auto file = saveTarget (chosen);
    const auto values = processor.currentValues();
    auto meta = processor.stateMeta();
    meta.presetName = file.getFileNameWithoutExtension().toStdString();

    const auto text = serialiseState (values, meta);
    if (text.empty() || ! file.replaceWithData (text.data(), text.size()))
        return kUnwritable;

    processor.markSaved (meta, values);
    return {};
}

juce::File userFolder()
{
    const juce::File folder (juce::String::fromUTF8 (userpresets::folder().c_str()));
    if (folder != juce::File() && (folder.isDirectory() || folder.createDirectory().wasOk()))
        return folder;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File suggestedFile (const juce::File& folder, const std::string& presetName)
{
    // The name comes from a host's saved state as well as from files: keep separators
    // and ".." out of it so the suggestion always stays inside the folder.
    auto name = juce::File::createLegalFileName (juce::String::fromUTF8 (presetName.c_str()))
                    .trimCharactersAtStart (".")
                    .trim();
    if (name.isEmpty())
        name = "Init";
    return folder.getChildFile (name + kExtension);
}

} // namespace orlo::ui::presetfile
