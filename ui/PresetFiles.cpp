#include "ui/PresetFiles.h"

#include "model/StateDocument.h"

namespace orlo::ui::presetfile
{

juce::String load (KorvaneProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile())
        return kNoFile;

    const auto size = file.getSize();
    if (size < 1 || size > kLargestFile)
        return kNotAPreset;

    // Read through a stream capped at the limit: the file may have grown since its size
    // was checked, and a preset never needs more.
    juce::MemoryBlock data;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return kUnreadable;
        const auto read = in.readIntoMemoryBlock (data, kLargestFile + 1);
        if (read != static_cast<size_t> (size))
            return read > static_cast<size_t> (kLargestFile) ? kNotAPreset : kUnreadable;
    }

    auto values = processor.currentValues();
    auto meta = processor.stateMeta();
    if (loadState (data.getData(), data.getSize(), values, meta, nullptr) == LoadStatus::Rejected)
        return kNotAPreset;

    // The file's window scale, drawer state and stored name are not used: a preset never
    // resizes the window, and it is named after its file.
    processor.applyUserSet (values, file.getFileNameWithoutExtension().toStdString());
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
