#include "plugin/PluginProcessor.h"

#include "plugin/HostParameters.h"
#include "ui/PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <iterator>

KorvaneProcessor::BusesProperties KorvaneProcessor::makeBuses()
{
    // JUCE's LV2 wrapper reads every input port, but a host may leave the ports of an
    // optional bus unconnected; an enabled sidechain makes its ports required.
    const bool sidechainOnByDefault = juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_LV2;

    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), sidechainOnByDefault);
}

namespace
{
    bool isValidIndex (int index) noexcept { return index >= 0 && index < orlo::kNumParams; }
} // namespace

KorvaneProcessor::KorvaneProcessor()
    : juce::AudioProcessor (makeBuses())
{
    parameters.reserve (orlo::kNumParams);
    for (int i = 0; i < orlo::kNumParams; ++i)
    {
        auto parameterObject = orlo::host::makeParameter (i);
        parameters.push_back (parameterObject.get());
        addParameter (parameterObject.release());
    }

    // Only once all exist: a listener must never see a partly built list.
    for (auto* p : parameters)
        p->addListener (this);

    // VST3 hosts read the latency while setting up, before the first prepare; reporting
    // it from the start spares them a wrong value and a latency-change restart.
    setLatencySamples (kLatencySamples);
}

KorvaneProcessor::~KorvaneProcessor()
{
    for (auto* p : parameters)
        p->removeListener (this);
}

const juce::String KorvaneProcessor::getName() const { return "Ildra's Korvane"; }

void KorvaneProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate, isMainInputMono());
    blockValues = currentValues();
    scope.sampleRate.store (sampleRate);

    if (getLatencySamples() != kLatencySamples)
        setLatencySamples (kLatencySamples);
}

void KorvaneProcessor::releaseResources() {}

void KorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { run (buffer, false); }
void KorvaneProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) { run (buffer, false); }
void KorvaneProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { run (buffer, true); }
void KorvaneProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) { run (buffer, true); }

bool KorvaneProcessor::isMainInputMono() const { return getMainBusNumInputChannels() == 1; }

bool KorvaneProcessor::supportsDoublePrecisionProcessing() const { return true; }
double KorvaneProcessor::getTailLengthSeconds() const { return 0.0; }
bool KorvaneProcessor::acceptsMidi() const { return false; }
bool KorvaneProcessor::producesMidi() const { return false; }
bool KorvaneProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* KorvaneProcessor::createEditor()
{
    return new orlo::ui::KorvaneEditor (*this);
}

bool KorvaneProcessor::hasEditor() const { return true; }
int KorvaneProcessor::getNumPrograms() { return 1; }
int KorvaneProcessor::getCurrentProgram() { return 0; }
void KorvaneProcessor::setCurrentProgram (int) {}
const juce::String KorvaneProcessor::getProgramName (int index) { return index == 0 ? "Init" : ""; }
void KorvaneProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
// The host's saved state is the same document as a preset file.

void KorvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto values = currentValues();
    const auto text = orlo::serialiseState (values, stateMeta());
    destData.replaceAll (text.data(), text.size());
}

void KorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto values = currentValues();
    auto m = stateMeta();
    if (orlo::loadState (data, static_cast<size_t> (sizeInBytes), values, m) == orlo::LoadStatus::Rejected)
        return;

    setStateMeta (m);
    // Every parameter is told, without gestures: a restore is neither an edit nor automation.
    applyStoredSet (values, false);

    {
        const juce::ScopedLock lock (metaLock);
        savedValues = values;
    }

    if (hostValuesArriveWithBlocks)
        restoreStamp.fetch_add (1, std::memory_order_release);

    const juce::ScopedLock lock (historyLock);
    history.clear();
    for (auto& start : gestureStarts)
        start.reset();
}

bool KorvaneProcessor::restoreAwaitsBlock() const noexcept
{
    return hostValuesArriveWithBlocks
        && restoreStamp.load (std::memory_order_acquire) != blockStamp.load (std::memory_order_acquire);
}

void KorvaneProcessor::acknowledgeRestore() noexcept
{
    const auto stamp = restoreStamp.load (std::memory_order_acquire);
    if (stamp == blockStamp.load (std::memory_order_relaxed))
        return;
    blockStamp.store (stamp, std::memory_order_release);

    // The host still shows the values it queued before the restore. Like the wrapper's own
    // hand-over of host values this notifies from the audio thread, once after a restore.
    auto dropped = droppedHostValues.exchange (0);
    for (int i = 0; dropped != 0; ++i, dropped >>= 1)
        if ((dropped & 1u) != 0)
            parameters[static_cast<size_t> (i)]->setValueNotifyingHost (
                static_cast<float> (orlo::host::storedToNormalised (orlo::def (static_cast<orlo::P> (i)), liveValues.load (i))));
}

bool KorvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::stereo() && out != juce::AudioChannelSet::mono())
        return false;

    if (layouts.getMainInputChannelSet() != out)
        return false;

    if (layouts.inputBuses.size() < 2)
        return true;

    const auto key = layouts.getChannelSet (true, 1);
    return key.isDisabled() || key == juce::AudioChannelSet::mono() || key == juce::AudioChannelSet::stereo();
}

//==============================================================================
orlo::ParameterSet KorvaneProcessor::currentValues() const noexcept
{
    return liveValues.read();
}

//==============================================================================
void KorvaneProcessor::parameterValueChanged (int index, float newValue)
{
    if (! isValidIndex (index))
        return;

    const auto& d = orlo::def (static_cast<orlo::P> (index));
    // A host echoing back what we announced must not replace the exact double we hold.
    const auto announced = static_cast<float> (orlo::host::storedToNormalised (d, liveValues.load (index)));
    if (newValue == announced)
        return;

    // A host value that arrives before the first block after a restore was queued by the
    // host before it (nothing tells it from one set in the instant after). The plug-in's
    // own edits come from the message thread and always apply.
    if (restoreAwaitsBlock() && ! juce::MessageManager::existsAndIsCurrentThread())
    {
        droppedHostValues.fetch_or (std::uint64_t { 1 } << index);
        return;
    }

    const double stored = std::isfinite (newValue) ? orlo::host::normalisedToStored (d, newValue) : d.defaultValue;
    liveValues.store (index, stored);
}

void KorvaneProcessor::parameterGestureChanged (int index, bool gestureIsStarting)
{
    if (! isValidIndex (index) || applyingSet.load())
        return;

    const juce::ScopedLock lock (historyLock);
    auto& start = gestureStarts[static_cast<size_t> (index)];
    const double now = liveValues.load (index);

    if (gestureIsStarting)
    {
        // A second start keeps the first: the step runs from before the whole touch.
        if (! start.has_value())
            start = now;
        return;
    }

    if (! start.has_value())
        return;

    const double before = *start;
    start.reset();

    history.record ({ orlo::ParamChange { static_cast<orlo::P> (index), before, now } });
}

//==============================================================================
void KorvaneProcessor::applyStoredSet (const orlo::ParameterSet& set, bool announce)
{
    const auto before = currentValues();
    liveValues.write (set);

    // The callbacks that follow find the value they are told equal to the one just stored
    // and leave the exact doubles alone.
    if (announce)
    {
        applyingSet.exchange (true);
        for (int i = 0; i < orlo::kNumParams; ++i)
        {
            if (before[i] == set[i])
                continue;
            auto* p = parameters[static_cast<size_t> (i)];
            p->beginChangeGesture();
            p->setValueNotifyingHost (static_cast<float> (orlo::host::storedToNormalised (orlo::def (static_cast<orlo::P> (i)), set[i])));
            p->endChangeGesture();
        }
        applyingSet.exchange (false);
    }
    else
    {
        for (int i = 0; i < orlo::kNumParams; ++i)
            parameters[static_cast<size_t> (i)]->setValueNotifyingHost (
                static_cast<float> (orlo::host::storedToNormalised (orlo::def (static_cast<orlo::P> (i)), set[i])));
    }
}

void KorvaneProcessor::applyUserSet (const orlo::ParameterSet& set, const std::string& name)
{
    const auto before = currentValues();
    applyStoredSet (set, true);

    orlo::EditStep step;
    for (int i = 0; i < orlo::kNumParams; ++i)
        if (! (before[i] == set[i]))
            step.push_back ({ static_cast<orlo::P> (i), before[i], set[i] });

    {
        const juce::ScopedLock lock (historyLock);
        history.record (std::move (step));
    }

    const juce::ScopedLock lock (metaLock);
    meta.presetName = orlo::sanitisePresetName (name);
    savedValues = set;
}

void KorvaneProcessor::applyStep (const orlo::EditStep& step, bool redo)
{
    // Parameters the step does not mention keep their later edits.
    auto values = currentValues();
    for (const auto& change : step)
        values[change.param] = redo ? change.after : change.before;
    applyStoredSet (values, true);
}

void KorvaneProcessor::undo()
{
    orlo::EditStep step;
    {
        const juce::ScopedLock lock (historyLock);
        if (! history.takeUndoStep (step))
            return;
    }
    applyStep (step, false);
}

void KorvaneProcessor::redo()
{
    orlo::EditStep step;
    {
        const juce::ScopedLock lock (historyLock);
        if (! history.takeRedoStep (step))
            return;
    }
    applyStep (step, true);
}

bool KorvaneProcessor::canUndo() const
{
    const juce::ScopedLock lock (historyLock);
    return history.canUndo();
}

bool KorvaneProcessor::canRedo() const
{
    const juce::ScopedLock lock (historyLock);
    return history.canRedo();
}

void KorvaneProcessor::abSwitch (orlo::AbSlot slot)
{
    orlo::ParameterSet target;
    {
        const juce::ScopedLock lock (historyLock);
        if (slot == abCurrent)
            return;

        const auto cur = currentValues();
        const auto leaving = static_cast<size_t> (abCurrent);
        const auto entering = static_cast<size_t> (slot);
        abSlots[leaving] = cur;
        abVisited[leaving] = true;

        abCurrent = slot;
        // A slot never heard before starts as a copy of what is playing, so the first
        // switch is silent.
        if (! abVisited[entering])
        {
            abSlots[entering] = cur;
            abVisited[entering] = true;
        }
        target = abSlots[entering];
    }
    applyStoredSet (target, true);
}

void KorvaneProcessor::abCopy()
{
    const juce::ScopedLock lock (historyLock);
    const auto cur = currentValues();
    abSlots = { cur, cur };
    abVisited = { true, true };
}

orlo::AbSlot KorvaneProcessor::getAbCurrent() const
{
    const juce::ScopedLock lock (historyLock);
    return abCurrent;
}

orlo::StateMeta KorvaneProcessor::stateMeta() const
{
    const juce::ScopedLock lock (metaLock);
    return meta;
}

void KorvaneProcessor::setStateMeta (const orlo::StateMeta& m)
{
    const juce::ScopedLock lock (metaLock);
    meta = m;
    meta.presetName = orlo::sanitisePresetName (meta.presetName);
    meta.uiScale = orlo::sanitiseUiScale (meta.uiScale);
}

bool KorvaneProcessor::isModified() const
{
    const auto values = currentValues();
    const juce::ScopedLock lock (metaLock);
    return values != savedValues;
}

void KorvaneProcessor::markSaved (const orlo::StateMeta& m, const orlo::ParameterSet& values)
{
    setStateMeta (m);
    const juce::ScopedLock lock (metaLock);
    savedValues = values;
}

//==============================================================================
template <typename Sample>
void KorvaneProcessor::run (juce::AudioBuffer<Sample>& buffer, bool bypassed) noexcept
{
    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;

    acknowledgeRestore();

    const int channels = buffer.getNumChannels();
    const int mainIn = getMainBusNumInputChannels();
    const int mainOut = getMainBusNumOutputChannels();
    const int keyCount = getBusCount (true) >= 2 ? getChannelCountOfBus (true, 1) : 0;

    if (mainOut < 1 || mainIn < 1 || channels < 1)
        return;

    // Input and output share their channels: the buffer is processed in place.
    Sample* outL = buffer.getWritePointer (0);
    Sample* outR = (mainOut >= 2 && channels >= 2) ? buffer.getWritePointer (1) : nullptr;
    const Sample* inL = outL;
    const Sample* inR = (mainIn >= 2 && channels >= 2) ? buffer.getReadPointer (1) : inL;

    const Sample* key1 = (keyCount >= 1 && channels > mainIn) ? buffer.getReadPointer (mainIn) : nullptr;
    const Sample* key2 = (keyCount >= 2 && key1 != nullptr && channels > mainIn + 1) ? buffer.getReadPointer (mainIn + 1) : nullptr;

    // After too many meetings with a whole-set write the block keeps the previous values.
    liveValues.tryRead (blockValues, kAudioReadAttempts);

    engine.setParameters (blockValues, bypassed);

    // Processing is in place: the input has to be tapped before the engine overwrites it.
    if (scope.isEnabled())
        scope.appendInput (inL, outR != nullptr ? inR : nullptr, n);

    const bool mono = engine.isMonoInput();
    orlo::KeyInput key {};
    key.present = key1 != nullptr;
    key.mono = key2 == nullptr;

    // The engine takes frames in short runs; these hold one on the stack. Without a key every
    // frame's key is the same, written once.
    constexpr int kChunk = 64;
    orlo::StereoFrame frames[kChunk];
    orlo::KeyInput keys[kChunk];
    orlo::StereoFrame results[kChunk];
    if (key1 == nullptr)
        std::fill (std::begin (keys), std::end (keys), key);
    const bool stereoOut = ! mono && outR != nullptr;
    for (int start = 0; start < n; start += kChunk)
    {
        const int length = std::min (kChunk, n - start);
        const Sample* l = inL + start;
        const Sample* r = mono ? l : inR + start;
        for (int j = 0; j < length; ++j)
            frames[j] = { static_cast<double> (l[j]), static_cast<double> (r[j]) };
        if (key1 != nullptr)
        {
            for (int j = 0; j < length; ++j)
            {
                keys[j] = key;
                keys[j].key1 = static_cast<double> (key1[start + j]);
                keys[j].key2 = key2 != nullptr ? static_cast<double> (key2[start + j]) : 0.0;
            }
        }

        engine.process (frames, keys, results, length);

        for (int j = 0; j < length; ++j)
            outL[start + j] = static_cast<Sample> (results[j].ch1);
        if (stereoOut)
            for (int j = 0; j < length; ++j)
                outR[start + j] = static_cast<Sample> (results[j].ch2);
    }

    if (scope.isEnabled())
        scope.appendOutput (static_cast<const Sample*> (outL), static_cast<const Sample*> (outR), n);
}

template void KorvaneProcessor::run<float> (juce::AudioBuffer<float>&, bool) noexcept;
template void KorvaneProcessor::run<double> (juce::AudioBuffer<double>&, bool) noexcept;
