// The parameter text last accepted in the panel, remembered per effect
// under HKEY_CURRENT_USER so that the next panel and apply start from it.
#pragma once

#include <string>

// `effect` is the module's file name without its folder ("GAMMA.zfx").
bool RecallParms(const std::string& effect, std::string* text);
bool RememberParms(const std::string& effect, const std::string& text, std::string* error);
// Removes the text remembered for `effect`; `forgotten` says whether there was one.
bool ForgetParms(const std::string& effect, bool* forgotten, std::string* error);
