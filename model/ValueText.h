/*
 * Declares the conversions between a parameter's stored value and its display text.
 */
#pragma once

#include "model/Registry.h"

#include <string>

namespace orlo
{

std::string formatValue (const ParamDef& def, double x);
bool parseValue (const ParamDef& def, const std::string& text, double& x);

} // namespace orlo
