/*
 * Declares the plain result of resolve(): one struct per channel and one for the whole set, every
 * field already in processing units.
 */
#pragma once

#include "model/Registry.h"

namespace orlo
{

struct ResolvedChannel
{
    double inputGain;
    double outputGain;
    double amount;
    int timeConstant;
    double balance;
    double dcThreshold;
};

struct ResolvedSettings
{
    ResolvedChannel channel1;
    // When linked, this is a copy of the Left/Mid settings, and its balance is 0 in Mid/Side mode.
    ResolvedChannel channel2;
    bool linked;
    bool midSide;
    bool modern;
    bool externalKey;
    double kneeDb;
    double calibration;
    double headroomGain;
    double compWet;
    double stereoLink;
    double lowCutHz;
    double tiltDb;
    double satWet;
    double transformerDrive;
    double tone;
    double tubeStages;
    double airMidDb;
    double airSideDb;
    double sideGain;
    double monoBassHz;
    bool compressorOn;
    bool saturatorOn;
    bool spatializerOn;
};

ResolvedSettings resolve (const ParameterSet& set) noexcept;

} // namespace orlo
