#pragma once

#include <string>
#include <string_view>

namespace orlo
{

// Text from outside (a file name, a folder name) made fit to show: every byte sequence
// that is not valid UTF-8 and every control character becomes U+FFFD, so a name can
// neither break a menu line nor hand a font undecodable bytes.
std::string displayText (std::string_view raw);

} // namespace orlo
