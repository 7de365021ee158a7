/*
 * Reads a compiled script entry back and prints each line as its position, keyword or command
 * number, and quoted parameters, followed by bracketed notes. While printing it also checks the
 * entry: line indices must match positions, commands must be known, and group numbers must run 1,
 * 2, 3… in line order. Any failed check, or an entry that ends early, makes the result false, but
 * every line that could be read is still printed.
 */
#include "compiled_script_text.h"

#include <cstdio>
#include <string>

#include "command_list.h"
#include "compiled_lines.h"
#include "text_encoding.h"

namespace {
// Wraps text in double quotes, writing an inner quote twice and any control byte or DEL as \xNN.
// For example, a"b followed by a tab becomes "a""b\x09"; bytes of 0x80 and above are copied
// unchanged.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"') {
      out += "\"\"";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}
}  // namespace

// LoadFromBuffer returns false when the entry stops part-way. The lines it did read are still
// listed, and the warning about the damaged entry is printed after them.
bool DescribeCompiledLines(const TBytes& entry, TStoredText form, std::ostream& out) {
  TCompLines script;
  const bool complete = script.LoadFromBuffer(entry.data(), static_cast<int32_t>(entry.size()), form);
  bool ok = complete;
  out << "Compiled script: " << script.Lines.size() << " lines\n";
  // Counts group-owning lines in order. It moves on after every such line, even one that
  // mismatches, so after a gap in the numbers (for example 1, 2, 4, 5) that line and every later
  // one are flagged.
  int32_t expectedGroup = 1;
  for (size_t i = 0; i < script.Lines.size(); ++i) {
    const TCompLine& line = script.Lines[i];
    std::string text = "  " + std::to_string(i) + ": ";
    std::string notes;
    // A stored index that differs from the line's position in Lines is reported, and the line is
    // still printed.
    if (line.LineIndex != static_cast<int32_t>(i)) {
      notes += "  [line index " + std::to_string(line.LineIndex) + " out of step]";
      ok = false;
    }
    // A line with a command index below 1 has no keyword: it is printed as ':' followed by its
    // first parameter, and any further parameters are quoted.
    if (line.CommandIndex < 1) {
      text += line.Params.empty() ? "(empty)" : ":" + line.Params[0];
      for (size_t p = 1; p < line.Params.size(); ++p) text += " " + Quote(line.Params[p]);
    } else {
      const TCommandInfo* info = CommandInfoAt(line.CommandIndex);
      if (!info) {
        text += "command " + std::to_string(line.CommandIndex);
        notes += "  [unknown command]";
        ok = false;
      } else {
        text += info->Keyword;
      }
      for (const std::string& p : line.Params) text += " " + Quote(p);
      // A group-owning line below its command's minimum was left as written
      // and took no group; the others carry theirs as the last parameter.
      if (info && info->Kind != 0 && line.Params.size() > static_cast<size_t>(info->MinParams)) {
        // The last parameter is compared as text with the decimal counter, so "01" does not match
        // group 1.
        const std::string& last = line.Params.back();
        notes += "  [group " + last + "]";
        if (last != std::to_string(expectedGroup)) {
          notes += " [expected group " + std::to_string(expectedGroup) + "]";
          ok = false;
        }
        ++expectedGroup;
      }
      // Jump targets are line positions; -1 means no jump.
      if (info && info->Index == ciGoto && line.Params.size() >= 1) notes += "  [jump -> " + line.Params[0] + "]";
      if (info && info->Index == ciIfFileExists && line.Params.size() >= 3)
        notes += "  [exists -> " + line.Params[1] + ", missing -> " + line.Params[2] + "]";
      if (info && info->Index == ciMessageBox && line.Params.size() >= 4)
        notes += "  [OK -> " + line.Params[2] + ", Cancel -> " + line.Params[3] + "]";
      // Only noted, not decoded: the stored second parameter of these two commands is printed as
      // it is.
      if (info && (info->Index == ciTNPUpdate || info->Index == ciTNPOfficial)) notes += "  [parameter 2 enciphered]";
    }
    out << text << notes << "\n";
  }
  // The lines are printed first so that this warning comes after everything that could be read.
  if (!complete) out << "  (entry damaged: ends before its last line)\n";
  return ok;
}
