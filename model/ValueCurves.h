/*
 * Declares the maps between stored positions and display or processing values. Names read from
 * source to result, so NormToDb takes a stored position and DbToNorm returns one.
 */
#pragma once

#include <array>
#include <string>

namespace orlo::map
{

// Input Gain anchors in dB, indexed by ten times the stored value.
extern const std::array<double, 11> kAnchorDb;

// Limits to 0..1; NaN gives 0.
double clamp01 (double x) noexcept;
double dbToLinear (double db) noexcept;

double inputGainNormToDb (double x) noexcept;
double inputGainNormToLinear (double x) noexcept;
// The inverse of inputGainNormToDb: -inf gives 0, NaN gives the default 0.7, and anything from 12
// dB up gives 1.
double inputGainDbToNorm (double db) noexcept;

double outputGainNormToDb (double x) noexcept;
double outputGainDbToNorm (double db) noexcept;

double amountNormToDisplayed (double x) noexcept;
double wetDryNormToDisplayed (double x) noexcept;
double wetFractionFromNorm (double x) noexcept;
double wetFractionFromDisplayed (double d) noexcept;
double kneeNormToDb (double x) noexcept;

double headroomNormToDb (double x) noexcept;
double headroomDbToNorm (double db) noexcept;
double headroomNormToGain (double x) noexcept;

double trimFromNorm (double x) noexcept;
double normFromTrim (double t) noexcept;

// Stored time-constant value to an index in 0..5.
int clampTimeConstantIndex (double x) noexcept;
int timeConstantDisplayed (int i) noexcept;
double timeConstantPointerAngleDeg (int i) noexcept;

// True in the off zone (0.02 or below), and also for NaN or negatives.
bool freqControlIsOff (double x) noexcept;
double freqControlNormToHz (double x) noexcept;
double freqControlHzToNorm (double hz) noexcept;

double toneShiftNormToTiltDb (double x) noexcept;
double widthNormToSideGain (double x) noexcept;
double airNormToMidShelfDb (double x) noexcept;
double airNormToSideShelfDb (double x) noexcept;

double transformerNormToDrive (double x) noexcept;
double tubeNormToDrive (double x) noexcept;
double toneNormToTubeBias (double x) noexcept;
double toneNormToResidualShelfDb (double x) noexcept;

// Input Gain text (declared here, implemented with the value text).
std::string formatInputGain (double x);
bool parseInputGain (const std::string& text, double& x);

} // namespace orlo::map
