// The digit keys of the default build settings: the committed fixtures (a
// known install log, enciphered update parameters) were made with them, so
// that a change of the key, or of the cipher, cannot pass unseen. Logs
// written by earlier setups must stay readable. A publisher who builds with
// keys of their own gets other bytes; the tests that pin them skip then.
#pragma once

#include <string_view>

#include "build_settings.h"

namespace FixtureKeys {

inline constexpr std::string_view InstallLog =
    "5174885823184184038189679275418093476297516838332516771712540"
    "4174706206985427453419704287658126906033379265711629504429686"
    "7853570189210047726078571438518192414915564568173930852080892"
    "2112597534751812583507783069468622071244633167562159999186224";
inline constexpr std::string_view UpdateParam =
    "1981888602331771142923872051323373587134034745940540209598050"
    "2816500803727604246593655326793899090943719846178743015713364"
    "5107610927468633266781025105087266018559087360944208656244306"
    "7566553002546307266112912689798200098181840835525844461133965";

inline bool InstallLogKeyIsDefault() { return InstallLog == BuildSettings::InstallLogKey; }
inline bool UpdateParamKeyIsDefault() { return UpdateParam == BuildSettings::UpdateParamKey; }

}  // namespace FixtureKeys
