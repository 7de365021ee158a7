/*
 * Supplies the command-line host's fixed status texts by number and answers every question with
 * Cancel after printing it to standard error.
 */
#include "tool_host.h"

#include <cstdio>

std::string TToolHost::GetString(int number) {
  switch (number) {
    case 19: return "Updating <%TNPNAME%> (<%FNUM%>/<%FTOTAL%>)";
    case 20: return "Writing <%TNPNAME%>";
    case 23: return "Setup failed.";
    case 29: return "Opening <%TNPNAME%>";
    // Any other number gives an empty string.
    default: return "";
  }
}

MessageAnswer TToolHost::Ask(const std::string& text, const std::string& caption, MessageButtons, MessageIcon) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  // It never waits for input, and the buttons and icon are ignored.
  return MessageAnswer::Cancel;
}
