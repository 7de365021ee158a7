/*
 * Splits a finalize command into words and runs them as a child process without a shell, waiting
 * for it to end. Splitting handles quotes and puts the output path in place of "%1". On Windows
 * each word is converted to UTF-16 and quoted so the child's argument parsing returns it
 * unchanged, and the words are joined into one command line for CreateProcessW. Elsewhere the
 * words go as argv to posix_spawnp with the current environment, and the exit status is decoded.
 */
#include "finalize_command.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <cerrno>
#include <cstring>
extern char** environ;
#endif

bool SplitFinalizeCommand(const std::string& command, const std::string& output, std::vector<std::string>& words,
                          std::string& why) {
  words.clear();
  std::string word;
  bool inWord = false;
  // Holds the character that opened the current quoted part, or 0 outside quotes; the other quote
  // character is literal inside it.
  char quote = 0;
  for (char c : command) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        word += c;
    } else if (c == '"' || c == '\'') {
      // Marks the word as started, so a bare "" or '' still yields an empty word.
      quote = c;
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote) {
    why = std::string("the finalize command has an unclosed ") + quote;
    return false;
  }
  if (inWord) words.push_back(word);
  // A first word that is empty, as from a leading "", is rejected like an empty command.
  if (words.empty() || words[0].empty()) {
    why = "the finalize command names no program";
    return false;
  }
  for (std::string& w : words) {
    // Each search resumes after the inserted text, so a "%1" inside output is not replaced again.
    // For example, output "x%1" and word "-f%1" give "-fx%1".
    for (size_t at = w.find("%1"); at != std::string::npos; at = w.find("%1", at + output.size()))
      w.replace(at, 2, output);
  }
  return true;
}

#ifdef _WIN32

namespace {
// The first call only measures the UTF-16 length; the second fills a string of exactly that size.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
  return out;
}

// One argument as the started program's argument parsing gives it back:
// quoted when needed, backslashes before a quote doubled.
std::wstring Quote(const std::wstring& argument) {
  // A non-empty argument with no blank, tab, newline, vertical tab or quote passes as it is; an
  // empty one becomes "".
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: each is doubled and one more escapes the quote. For
    // example, a\"b becomes "a\\\"b", while a\b stays a\b inside quotes.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // Trailing backslashes are doubled so the closing quote is not read as escaped.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}
}  // namespace

int RunFinalizeCommand(const std::vector<std::string>& words, std::string& why) {
  std::wstring line;
  for (const std::string& w : words) line += (line.empty() ? L"" : L" ") + Quote(Wide(w));
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command-line buffer, hence the mutable &line[0]. With no
  // application name, the program is the first token of the line, looked up by the system's search
  // rules.
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    why = "cannot start " + words[0] + " (error " + std::to_string(GetLastError()) + ")";
    return -1;
  }
  // The thread handle is not used, so it is closed at once; the process handle is kept until the
  // exit code is read.
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

#else

int RunFinalizeCommand(const std::vector<std::string>& words, std::string& why) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  // posix_spawnp returns an error number itself instead of setting errno, and it searches PATH for
  // argv[0].
  const int error = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    why = "cannot start " + words[0] + ": " + std::strerror(error);
    return -1;
  }
  int status = 0;
  // A wait interrupted by a signal is retried; any other failure gives up on the child.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      why = "lost " + words[0] + ": " + std::strerror(errno);
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // WTERMSIG is read only when the child was ended by a signal; any other status reports signal 0.
  why = words[0] + " ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return -1;
}

#endif
