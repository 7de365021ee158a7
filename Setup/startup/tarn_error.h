// The base of the engine's own errors: their text in an ordinary string.
//
// The standard library's runtime_error and logic_error keep their text in a
// reference-counted string type of their own; deriving from them would carry
// that type's whole code into the setup program for a few messages.
#pragma once

#include <exception>
#include <string>
#include <utility>

class ETarnError : public std::exception {
 public:
  explicit ETarnError(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};
