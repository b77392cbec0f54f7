// The one error convention: Status and Result carry the error text; SF_FAIL_IF logs one error
// line and returns.
#include <gtest/gtest.h>

#include "platform/engine/log.h"
#include "platform/engine/result.h"

namespace sf {
namespace {

// An error without a file name still gets a prefix when its kind points at data: formatError with
// "" prints "<memory>", and so does invalidError. Of these rows only the formatError ones print a
// byte offset; the Failed row passes 0 and shows the file alone.
TEST(ErrorTest, MessageNamesTheFileAndWhereAsEachKindDoes) {
  struct Case {
    Error error;
    std::string message;
  };
  const Case cases[] = {
      {Error("unknown scene \"Nowhere\""), "unknown scene \"Nowhere\""},
      {Error(Error::Kind::Failed, "ads.json", 0, "no such key"), "ads.json: no such key"},
      {formatError("wallet.sav", 12, "file ends inside a record"), "wallet.sav: byte 12: file ends inside a record"},
      {formatError("", 3, "bad header"), "<memory>: byte 3: bad header"},
      {ioError("a.sav", "cannot write"), "a.sav: cannot write"},
      {ioError("b.sav", "no such file", Error::Kind::NotFound), "b.sav: no such file"},
      {invalidError("member 'x' is missing"), "<memory>: member 'x' is missing"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.message(), c.message);
}

Result<int> half(int n) {
  // For a negative odd number the remainder is -1, which also counts as true, so half(-3) would
  // fail like half(7).
  if (n % 2) return Error(fmt::format("{} is odd", n));
  return n / 2;
}

Status even(int n) {
  // Hands the error on unchanged, so even(3) carries the text half made, "3 is odd". The halved
  // value is dropped.
  if (Result<int> r = half(n); !r) return r.error();
  return {};
}

TEST(ResultTest, CarriesTheValueOrTheErrorText) {
  const Result<int> good = half(8);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 4);
  EXPECT_EQ(good.error().message(), "");  // an ok result has an empty error

  const Result<int> bad = half(7);
  EXPECT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, Error::Kind::Failed);
  EXPECT_EQ(bad.error().message(), "7 is odd");

  EXPECT_TRUE(even(2));
  const Status st = even(3);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "3 is odd");
}

// Records what runs after the check, so a test sees whether the helper returned.
std::vector<std::string> trace;

void unlock(int room, int rooms) {
  // Valid rooms run from 0 to rooms - 1. The return comes before the push, so a refused room
  // leaves no entry in trace.
  SF_FAIL_IF(room < 0 || room >= rooms, "unlockRoom: no room {} ({} rooms)", room, rooms);
  trace.push_back("unlocked " + std::to_string(room));
}

const char* entry(int i) {
  static const char* const names[] = {"first", "second"};
  // The second argument is what the caller gets on failure. The bound 2 must follow the length of
  // names.
  SF_FAIL_IF_V(i < 0 || i >= 2, nullptr, "Station {}: no entry {}", "S", i);
  return names[i];
}

TEST(FailIfTest, LogsExactlyOneErrorLineAndReturnsOnlyWhenTheConditionHolds) {
  LogCapture cap;
  // The list outlives a single test, so entries from an earlier run in the same process would
  // break the comparison below.
  trace.clear();
  unlock(1, 2);
  EXPECT_TRUE(cap.lines().empty());
  // A room equal to the count is the first invalid one.
  unlock(2, 2);
  EXPECT_EQ(trace, std::vector<std::string>{"unlocked 1"});
  ASSERT_EQ(cap.lines().size(), 1u);
  EXPECT_EQ(cap.lines()[0].level, LogLevel::error);
  EXPECT_EQ(cap.lines()[0].text, "unlockRoom: no room 2 (2 rooms)");

  cap.clear();
  EXPECT_STREQ(entry(1), "second");
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_EQ(entry(5), nullptr);
  EXPECT_EQ(cap.errors(), std::vector<std::string>{"Station S: no entry 5"});
}

}  // namespace
}  // namespace sf
