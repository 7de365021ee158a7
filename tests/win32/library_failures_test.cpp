// The setup program's versions of the C++ library's failure functions: each
// failure still arrives as a std::exception, with the library's text and its
// numbers filled in, and allocation failures keep their own type.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "tarn_error.h"

namespace {

// One library failure to provoke: fail throws it, and each entry of textParts must appear in the
// resulting message.
struct FailureCase {
  const char* name;
  std::function<void()> fail;
  std::vector<std::string> textParts;
};

// Returns the message of the ETarnError that fail throws; any other exception leaves the test, and
// no throw at all records a failure and yields empty text.
std::string TextOf(const std::function<void()>& fail) {
  try {
    fail();
  } catch (const ETarnError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no ETarnError";
  return {};
}

}  // namespace

TEST(LibraryFailures, ArriveAsTheEnginesErrorWithTheLibrarysText) {
  const std::string abc = "abc";
  const std::vector<int> two(2);
  // Expected parts follow the arguments: substr(5) on the three-character abc must name 5 and 3;
  // at(7) on the two-element vector names 7 and 2.
  const std::vector<FailureCase> cases = {
      {"substr beyond the end", [&] { (void)abc.substr(5); }, {"basic_string::substr", "(which is 5)", "(which is 3)"}},
      {"vector::at beyond the end", [&] { (void)two.at(7); }, {"(which is 7)", "(which is 2)"}},
      {"string::at beyond the end", [&] { (void)abc.at(9); }, {"(which is 9)", "(which is 3)"}},
      {"vector grown beyond its limit", [] { std::vector<int>().reserve(std::vector<int>().max_size() + 1); },
       {"vector::reserve"}},
      {"string grown beyond its limit", [] { std::string().reserve(std::string().max_size() + 1); },
       {"basic_string"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = TextOf(c.fail);
    for (const std::string& part : c.textParts) EXPECT_NE(text.find(part), std::string::npos) << text;
    // No '%' may remain, so every placeholder in the library's message has been replaced by its
    // number.
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
  }
}

TEST(LibraryFailures, AreCaughtAsStdException) {
  const std::string abc = "abc";
  EXPECT_THROW((void)abc.substr(4), std::exception);
}

// The request is just under PTRDIFF_MAX bytes and must surface as std::bad_alloc, not as an
// ETarnError.
TEST(LibraryFailures, AllocationFailuresStayBadAlloc) {
  EXPECT_THROW(std::vector<char>(static_cast<size_t>(PTRDIFF_MAX) - 16), std::bad_alloc);
}
