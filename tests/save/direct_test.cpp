// Records written and read straight from their structs do what the generic graph does: the
// same bytes from random records of every class (nulls, shared records, repeated and broken
// texts, null runs), and from random damage the same error or the same records.
#include <gtest/gtest.h>

#include <random>

#include "platform/save/nrbf.h"
#include "state/records/records.h"
#include "tests/save/test_util.h"

namespace sf {
namespace {

// Random records: every member of every kind, sometimes null, records sometimes shared with
// one made before, texts sometimes repeated or not UTF-8.
class Maker {
 public:
  explicit Maker(unsigned seed) : rng_(seed) {}

  template <class R>
  R make(int depth = 0) {
    R r;
    std::apply([&](auto... m) { (fill(r.*(m.member), depth), ...); }, R::members());
    return r;
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  template <class M>
  void fill(M& v, int depth) {
    constexpr save::Kind k = records::kindOf<M>();
    if constexpr (k == save::Kind::Bool) {
      v = pick(2) == 1;
    } else if constexpr (k == save::Kind::Int32) {
      const std::int32_t edges[] = {0, -1, 1, INT32_MIN, INT32_MAX, 250};
      v = pick(3) ? edges[pick(6)] : std::int32_t(rng_());
    } else if constexpr (k == save::Kind::Enum) {
      const auto& values = enumValues<M>().values;
      v = static_cast<M>(values[std::size_t(pick(int(values.size())))].second);
    } else if constexpr (k == save::Kind::String) {
      const char* texts[] = {"", "Cash", "Cash", "\xC3\xA9t\xC3\xA9", "bad \xFF byte", "a longer name than sixteen bytes"};
      if (pick(5) == 0)
        v.reset();
      else
        v = texts[pick(6)];
    } else if constexpr (k == save::Kind::Record) {
      using X = records::RecordOf<M>;
      v = record<X>(depth);
    } else if constexpr (k == save::Kind::RecordArray) {
      using X = records::RecordOf<M>;
      if (pick(6) == 0) return v.reset();
      v.emplace();
      // Now and then a run of nulls long enough for every kind of null record.
      const int n = pick(8) == 0 ? 300 : pick(5);
      for (int i = 0; i < n; ++i) v->push_back(pick(3) == 0 || i > 4 ? nullptr : record<X>(depth));
    } else {
      if (pick(6) == 0) return v.reset();
      v.emplace();
      for (int i = pick(6); i > 0; --i) v->push_back(static_cast<typename M::value_type::value_type>(pick(2) ? rng_() : pick(2)));
    }
  }

  template <class X>
  std::shared_ptr<X> record(int depth) {
    auto& made = madeOf<X>();
    if (depth > 3 || pick(4) == 0) return nullptr;
    if (!made.empty() && pick(3) == 0) return made[std::size_t(pick(int(made.size())))];
    made.push_back(std::make_shared<X>(make<X>(depth + 1)));
    return made.back();
  }
  template <class X>
  std::vector<std::shared_ptr<X>>& madeOf() {
    static thread_local std::vector<std::shared_ptr<X>> made;
    if (made.size() > 16) made.clear();
    return made;
  }

  std::mt19937 rng_;
};

template <class R>
void compare(unsigned seed) {
  SCOPED_TRACE(std::string(R::kTypeName) + " seed " + std::to_string(seed));
  const R r = Maker(seed).make<R>();
  const std::vector<std::uint8_t> bytes = records::encode(r);
  const auto viaGraph = save::encode(records::toGraph(r));
  ASSERT_TRUE(viaGraph);
  ASSERT_EQ(bytes, *viaGraph);

  const Result<R> direct = records::decode<R>(bytes, "f");
  ASSERT_TRUE(direct) << direct.error().message();
  EXPECT_EQ(records::encode(*direct), bytes);

  // Damage: the same verdict, and the same records when they read.
  std::mt19937 rng(seed);
  for (int i = 0; i < 40; ++i) {
    std::vector<std::uint8_t> d = bytes;
    const int edits = 1 + int(rng() % 3);
    for (int e = 0; e < edits; ++e) d[rng() % d.size()] = std::uint8_t(rng());
    if (rng() % 4 == 0) d.resize(rng() % d.size());
    const Result<R> a = records::decode<R>(d, "f");
    auto g = save::decode(d, records::schema(), "f", R::kTypeName);
    ASSERT_EQ(bool(a), bool(g));
    if (!a) {
      EXPECT_EQ(a.error().message(), g.error().message());
      continue;
    }
    const Result<R> b = records::fromGraph<R>(*g);
    ASSERT_TRUE(b) << b.error().message();
    EXPECT_EQ(records::encode(*a), records::encode(*b));
  }
}

TEST(SaveDirect, RecordsWriteAndReadAsTheirGraphs) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    compare<Inventory>(seed);
    compare<SavingInfo>(seed);
    compare<RoomSlotSaving>(seed);
    compare<RoomManagerSaving>(seed);
    compare<Savingtutdata>(seed);
    compare<Item>(seed);
  }
}

}  // namespace
}  // namespace sf
