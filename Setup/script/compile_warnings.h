// The codes compiler warnings carry, so that a publisher can look one up in
// docs/script-syntax.md. Shared by the compile steps and the compiler's
// driver. A code keeps its meaning for good: new warnings get new numbers,
// retired numbers are not handed out again.
#pragma once

// Script text
inline constexpr const char* WarnTooFewParameters = "W101";
inline constexpr const char* WarnFileForm = "W102";
inline constexpr const char* WarnExtraParameters = "W103";
inline constexpr const char* WarnRegistryRoot = "W104";
inline constexpr const char* WarnRedefined = "W105";
inline constexpr const char* WarnUnknownPathVariable = "W106";
inline constexpr const char* WarnConditionalDestination = "W107";
// Sources
inline constexpr const char* WarnMissingSource = "W201";
// Retired: a folder without a trailing backslash is an error now.
inline constexpr const char* WarnFolderWithoutBackslash = "W202";
// Page sets
inline constexpr const char* WarnLayoutLineEnds = "W301";
inline constexpr const char* WarnNoPages = "W302";
inline constexpr const char* WarnLanguageLineEnds = "W303";
inline constexpr const char* WarnMissingStrings = "W304";
inline constexpr const char* WarnMissingPicture = "W305";
inline constexpr const char* WarnUnknownPageType = "W306";
