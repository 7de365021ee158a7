/*
 * Scans every argument for the four switches, ignoring case, and then chooses the package file
 * from the first argument.
 */
#include "command_line.h"

#include "ansi_text.h"

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments, const std::string& programPath,
                              const std::function<bool(const std::string&)>& fileExists) {
  TCommandLine line;
  // Arguments keeps every word, switches included.
  line.Arguments = arguments;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string word = AsciiLowerCase(arguments[i]);
    if (word == "-silent") {
      line.SilentMode = true;
    } else if (word == "-id") {
      line.CommandLineInstallDir = i + 1 < arguments.size() ? arguments[i + 1] : std::string();
    } else if (word == "-suppressmsgboxes") {
      line.SuppressMessageBoxes = true;
    } else if (word == "-log") {
      if (i + 1 < arguments.size()) line.LogFile = arguments[++i];
    }
  }
  line.PackageFile = programPath;
  // With no fileExists callback or an empty first argument, the package stays the program's own
  // file.
  if (!arguments.empty() && !arguments[0].empty() && fileExists && fileExists(arguments[0]))
    line.PackageFile = arguments[0];
  return line;
}
