#pragma once

#include "analysis/ScopeTap.h"
#include "dsp/BlockEngine.h"
#include "model/EditHistory.h"
#include "model/LiveValues.h"
#include "model/Registry.h"
#include "model/StateDocument.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

class KorvaneProcessor : public juce::AudioProcessor,
                         public juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int kLatencySamples = orlo::BlockEngine::kLatencySamples;
    // The audio thread gives up on a consistent copy after this many tries and keeps
    // the previous block's values.
    static constexpr int kAudioReadAttempts = orlo::LiveValues::kAudioReadAttempts;

    KorvaneProcessor();
    ~KorvaneProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // A consistent copy of the current values; never called on the audio thread.
    orlo::ParameterSet currentValues() const noexcept;

    // The host parameter of registry entry `p`.
    juce::RangedAudioParameter& parameter (orlo::P p) const noexcept { return *parameters[static_cast<size_t> (orlo::toIndex (p))]; }

    const orlo::BlockEngine& getEngine() const noexcept { return engine; }

    // The live spectrum's tap: the editor enables it while the Harmonics drawer is open.
    orlo::ScopeTap& getScope() noexcept { return scope; }
    const orlo::ScopeTap& getScope() const noexcept { return scope; }

    // The main input bus has exactly one channel.
    bool isMainInputMono() const;

    // Whole-set edits, undo/redo and A/B: message thread only.
    void applyStoredSet (const orlo::ParameterSet& set, bool announce);
    void applyUserSet (const orlo::ParameterSet& set, const std::string& name);
    void applyStep (const orlo::EditStep& step, bool redo);
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    void abSwitch (orlo::AbSlot slot);
    void abCopy();
    orlo::AbSlot getAbCurrent() const;

    orlo::StateMeta stateMeta() const;
    void setStateMeta (const orlo::StateMeta& m);
    bool isModified() const;
    void markSaved (const orlo::StateMeta& m, const orlo::ParameterSet& values);

    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int index, bool gestureIsStarting) override;

private:
    static BusesProperties makeBuses();


    template <typename Sample>
    void run (juce::AudioBuffer<Sample>& buffer, bool bypassed) noexcept;

    bool restoreAwaitsBlock() const noexcept;
    void acknowledgeRestore() noexcept;

    orlo::LiveValues liveValues;
    orlo::BlockEngine engine;
    orlo::ScopeTap scope;
    orlo::ParameterSet blockValues = orlo::ParameterSet::defaults();
    std::vector<juce::RangedAudioParameter*> parameters;

    juce::CriticalSection metaLock;
    orlo::StateMeta meta;
    orlo::ParameterSet savedValues = orlo::ParameterSet::defaults();

    juce::CriticalSection historyLock;
    orlo::EditHistory history;
    std::array<std::optional<double>, orlo::kNumParams> gestureStarts {};
    std::array<orlo::ParameterSet, 2> abSlots { orlo::ParameterSet::defaults(), orlo::ParameterSet::defaults() };
    std::array<bool, 2> abVisited { false, false };
    orlo::AbSlot abCurrent = orlo::AbSlot::A;

    std::atomic<bool> applyingSet { false };

    // An LV2 host hands its parameter changes over only when it runs a block, so values
    // it set before restoring a state arrive after the restore. Each restore raises a
    // stamp that the next block takes up; host values that come in between are dropped,
    // and that block tells the host the restored values instead.
    const bool hostValuesArriveWithBlocks = wrapperType == wrapperType_LV2;
    std::atomic<std::uint32_t> restoreStamp { 0 };
    std::atomic<std::uint32_t> blockStamp { 0 };
    std::atomic<std::uint64_t> droppedHostValues { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneProcessor)
};
