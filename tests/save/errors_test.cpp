// Damaged, short and hostile files: each gives one clear error with the file
// name, the byte offset and the reason, and nothing crashes.
#include <gtest/gtest.h>

#include "platform/save/nrbf.h"
#include "state/records/records.h"
#include "tests/save/test_util.h"

namespace sf {
namespace {

using test::find;
using test::fromHex;

// Decodes the hex anew on each call, so a test can damage its copy without touching the next case.
std::vector<std::uint8_t> wallet() { return fromHex(test::kWalletHex); }

// Overwrites in place and never grows the buffer, so offsets found beforehand still hold. It
// returns void because ASSERT_LE leaves the function with a plain return; the calling lambda
// carries on after a failure.
void put(std::vector<std::uint8_t>& b, std::size_t at, std::string_view hex) {
  const auto p = fromHex(hex);
  ASSERT_LE(at + p.size(), b.size());
  std::copy(p.begin(), p.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

struct Damage {
  const char* name;
  // The offset is worked out on the damaged bytes: for trailing bytes the size is read after
  // push_back, so the added byte's own position is expected. A file with no end record expects
  // b.size(), one past the last byte.
  std::function<std::size_t(std::vector<std::uint8_t>&)> apply;  // returns the expected offset
  const char* reason;
};

TEST(SaveReaderErrors, EachDamageIsNamedWithItsOffset) {
  // Patterns are pieces of the wallet with little-endian numbers: 0703000000 is record type 7 with
  // id 3, and its array length lies 10 bytes in (type 1, id 4, array kind 1, rank 4). 044974656d03
  // ends in 03 to match Item's own definition, which has three members, and not the slot's earlier
  // mention of Item, which is followed by 02.
  const std::vector<Damage> cases = {
      {"not a save file", [](auto& b) { b[0] = 0x42; return std::size_t{0}; }, "header record is missing"},
      {"version", [](auto& b) { put(b, 9, "02000000"); return std::size_t{9}; }, "format version 2.0"},
      {"unknown record type",
       [](auto& b) { auto at = find(b, "0703000000"); b[at] = 0x2a; return at; }, "unknown record type 0x2A"},
      {"duplicate id",
       [](auto& b) { auto at = find(b, "0105000000"); put(b, at + 1, "04000000"); return at; }, "duplicate object id 4"},
      {"missing id",
       [](auto& b) { auto at = find(b, "0906000000"); put(b, at + 1, "63000000"); return at; },
       "refers to object id 99, which the file does not hold"},
      {"reference of the wrong class",
       [](auto& b) { auto at = find(b, "0906000000"); put(b, at + 1, "03000000"); return at; },
       "member 'InventorySlot.item' refers to object id 3, which is not a record Item"},
      {"member of the wrong type",
       [](auto& b) { auto at = find(b, "00040008044974656d"); b[at] = 0x01; return at; },
       "member 'InventorySlot.ID' has type string, expected primitive 8"},
      {"unknown class",
       [](auto& b) { auto at = find(b, "044974656d03"); b[at + 4] = 'x'; return at; }, "unknown class 'Itex'"},
      {"unknown metadata id",
       [](auto& b) { auto at = find(b, "0105000000"); put(b, at + 5, "2a000000"); return at + 5; },
       "class metadata id 42 is not known"},
      {"null run past the end",
       [](auto& b) { auto at = find(b, "0904000000"); put(b, at, "0d03"); return at; }, "passes the end of the array"},
      {"bad UTF-8", [](auto& b) { auto at = find(b, "43617368"); b[at] = 0xff; return at; }, "not valid UTF-8"},
      {"trailing bytes", [](auto& b) { b.push_back(0); return b.size() - 1; }, "1 bytes after the end record"},
      {"no end record", [](auto& b) { b.back() = 0x0c; return b.size(); }, "file ends inside"},
      {"huge primitive array",
       [](auto& b) { auto at = find(b, "0708000000"); put(b, at, "0f08000000ffffff7f08"); return at + 10; },
       "file ends inside an array's values"},
      {"huge class array",
       [](auto& b) { auto at = find(b, "0703000000"); put(b, at + 10, "ffffff7f"); return at + 10; },
       "past the limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = wallet();
    const std::size_t offset = c.apply(bytes);
    auto r = records::decode<Inventory>(bytes, "wallet.sav");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Error::Kind::Format);
    EXPECT_EQ(r.error().file, "wallet.sav");
    EXPECT_EQ(r.error().offset, offset) << r.error().message();
    EXPECT_NE(r.error().reason.find(c.reason), std::string::npos) << r.error().message();
    // rfind from position 0 can match only at the start, so this is a prefix test: "wallet.sav:
    // byte 9: " for the version case.
    EXPECT_EQ(r.error().message().rfind("wallet.sav: byte " + std::to_string(offset) + ": ", 0), 0u);
  }
}

TEST(SaveReaderErrors, RootOfAnotherClass) {
  auto r = records::decode<Savingtutdata>(wallet(), "tut.sav");
  ASSERT_FALSE(r);
  // The file is well formed and only its root class is wrong, so the error points at the root id,
  // which starts straight after the header's type byte.
  EXPECT_EQ(r.error().message(), "tut.sav: byte 1: the root record is a 'Inventory', expected 'Savingtutdata'");
}

TEST(SaveReaderErrors, BoolOtherThanZeroOrOne) {
  auto bytes = records::encode(Savingtutdata{7, true});
  // The bool is the last member, so its byte stands just before the one-byte end record, at size -
  // 2. This confirms the layout before the byte is changed.
  ASSERT_EQ(bytes[bytes.size() - 2], 1);
  bytes[bytes.size() - 2] = 2;
  auto r = records::decode<Savingtutdata>(bytes, "tut.sav");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().offset, bytes.size() - 2);
  EXPECT_NE(r.error().reason.find("Savingtutdata.isCompleted is a bool of value 2"), std::string::npos);
}

TEST(SaveReaderErrors, EveryShortFileIsRefused) {
  for (const char* name : {"wallet.sav", "shared.sav", "room.sav"}) {
    const auto full = test::readAll(test::corpus(name));
    // Stops one short of the full size, so every proper prefix is tried, from the empty file on.
    // The empty one must also say "file ends inside", not that the header is missing.
    for (std::size_t n = 0; n < full.size(); ++n) {
      std::vector<std::uint8_t> part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      auto r = save::decode(part, records::schema(), name);
      ASSERT_FALSE(r) << name << " cut at " << n;
      EXPECT_NE(r.error().reason.find("file ends inside"), std::string::npos) << r.error().message();
      EXPECT_LE(r.error().offset, n) << r.error().message();
    }
  }
}

// Every single-byte change either reads or fails cleanly; a read file writes
// back to the bytes it came from or is reported as laid out differently.
TEST(SaveReaderErrors, EveryFlippedByteIsHandled) {
  const auto full = wallet();
  for (std::size_t i = 0; i < full.size(); ++i) {
    // None of the masks is zero, so the byte always changes: 0x0b becomes 0x0a, 0x8b and 0xf4.
    for (std::uint8_t x : {0x01, 0x80, 0xff}) {
      auto bytes = full;
      bytes[i] ^= x;
      auto r = save::decode(bytes, records::schema(), "w");
      if (!r) {
        EXPECT_LE(r.error().offset, bytes.size());
        continue;
      }
      auto again = save::encode(*r);
      ASSERT_TRUE(again);
      auto reread = save::decode(*again, records::schema(), "w");
      ASSERT_TRUE(reread) << reread.error().message();
      // The first encoding is not compared with the changed bytes, since it may lay the same graph
      // out differently. What must hold is that a second pass gives the same bytes as the first.
      EXPECT_EQ(*save::encode(*reread), *again);
    }
  }
}

}  // namespace
}  // namespace sf
