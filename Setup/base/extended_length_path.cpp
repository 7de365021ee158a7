/*
 * Turns a long absolute drive or UNC path into extended-length form. It splits the path into
 * names, resolves them as the usual path rules would, and rejoins them with "\" behind a "\\?\" or
 * "\\?\UNC" prefix.
 */
#include "extended_length_path.h"

#include <cctype>
#include <vector>

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
}  // namespace

std::string ExtendedLengthPath(const std::string& path) {
  if (path.size() < kLongPathLength) return path;
  if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && (path[2] == '?' || path[2] == '.') &&
      IsSeparator(path[3]))
    return path;
  std::string prefix;
  size_t rest = 0;
  size_t rootParts = 0;  // parts that name the root (server and share)
  if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && IsSeparator(path[2])) {
    prefix = "\\\\?\\" + path.substr(0, 2);
    rest = 3;
  } else if (IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2])) {
    prefix = "\\\\?\\UNC";
    rest = 2;
    rootParts = 2;
  } else {
    return path;
  }
  std::vector<std::string> parts;
  size_t start = rest;
  for (size_t i = rest; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    std::string part = path.substr(start, i - start);
    start = i + 1;
    if (parts.size() >= rootParts) {
      if (part == "..") {
        if (parts.size() > rootParts) parts.pop_back();
        continue;
      }
      // Trailing dots and blanks go, as the usual form drops them ("."
      // itself becomes empty).
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    }
    if (part.empty()) continue;
    parts.push_back(part);
  }
  if (parts.size() < rootParts) return path;  // no share named
  std::string result = prefix;
  for (const std::string& part : parts) result += "\\" + part;
  if (parts.empty()) result += "\\";  // the drive's root
  // A trailing separator on the input survives, so a folder path still ends in "\".
  if (IsSeparator(path.back()) && !parts.empty()) result += "\\";
  return result;
}
