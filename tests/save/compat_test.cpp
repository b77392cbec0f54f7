// Files of the reference serializer under Mono against ours, both ways.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/save/nrbf.h"
#include "state/records/records.h"

namespace sf {
namespace {

namespace fs = std::filesystem;
using save::Graph;
using save::Kind;
using save::kNull;
using save::NodeKind;
using save::NodeRef;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector and no
// error, so the test that uses it asserts the result is not empty.
std::vector<std::uint8_t> readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same text the C# side prints: &n labels an object met first, *n a repeat.
class Printer {
 public:
  // Keeps only a reference, so the graph must outlive the printer. The labels and the text pile up
  // in the members, so one printer serves one graph.
  explicit Printer(const Graph& g) : g_(g) {}
  std::string print() {
    node(g_.root);
    return out_.str();
  }

 private:
  // Walks depth first, arrays in element order and objects in member order, so labels follow the
  // order of first meeting. Two graphs print alike only if they share objects alike: in
  // shared_items the root is &1, its array &2 and the first slot &3, and the same slot at the end
  // prints as *3.
  void node(NodeRef r) {
    // Tested first because the null reference is no index into the nodes.
    if (r == kNull) {
      out_ << "null";
      return;
    }
    const auto& n = g_.nodes[static_cast<std::size_t>(r)];
    // Strings return before the labelling, so the text does not tell one shared string from two
    // equal ones. That lets distinct_strings print the same on both sides although its bytes
    // differ.
    if (n.kind == NodeKind::String) {
      out_ << '"';
      for (char c : n.text) {
        // Only quotes and backslashes are escaped, and other bytes pass as they are. A line break
        // in a string would split the one line per case that the fixture reads back.
        if (c == '"' || c == '\\') out_ << '\\';
        out_ << c;
      }
      out_ << '"';
      return;
    }
    if (auto it = seen_.find(r); it != seen_.end()) {
      out_ << '*' << it->second;
      return;
    }
    const int label = static_cast<int>(seen_.size()) + 1;
    // Recorded before going into the children, so an object that refers back to itself would print
    // as a repeat instead of recursing for ever.
    seen_[r] = label;
    out_ << '&' << label;
    switch (n.kind) {
      case NodeKind::BoolArray:
      case NodeKind::Int32Array:
        out_ << '[';
        for (std::size_t i = 0; i < n.values.size(); ++i) {
          if (i) out_ << ',';
          if (n.kind == NodeKind::BoolArray)
            out_ << (n.values[i] ? "true" : "false");
          else
            out_ << n.values[i];
        }
        out_ << ']';
        break;
      case NodeKind::RecordArray:
        out_ << '[';
        for (std::size_t i = 0; i < n.elements.size(); ++i) {
          if (i) out_ << ',';
          node(n.elements[i]);
        }
        out_ << ']';
        break;
      default: {
        out_ << n.cls->name << '{';
        // The class gives each member's name and kind, and the node holds the value at the same
        // index. Enums print as their number.
        for (std::size_t i = 0; i < n.cls->members.size(); ++i) {
          const auto& m = n.cls->members[i];
          if (i) out_ << ',';
          out_ << m.name << '=';
          if (m.kind == Kind::Int32 || m.kind == Kind::Enum)
            out_ << n.members[i].i;
          else if (m.kind == Kind::Bool)
            out_ << (n.members[i].i ? "true" : "false");
          else
            node(n.members[i].ref);
        }
        out_ << '}';
      }
    }
  }
  const Graph& g_;
  std::map<NodeRef, int> seen_;
  std::ostringstream out_;
};

std::string print(const Graph& g) { return Printer(g).print(); }

// One entry per graph of the C# table, built the same way.
struct Case {
  // Also the stem of the .sav file in both folders and the key of the line in read.txt. It goes
  // unquoted onto a shell command, so it must hold no spaces, and no ": ", where the line is
  // split.
  std::string name;
  std::string rootClass;
  std::function<Graph()> graph;
  std::function<std::vector<std::uint8_t>()> encode;
  std::function<std::string(const std::vector<std::uint8_t>&)> decodeAndPrint;  // via the records
  // False skips only the byte comparison of the records writer; the graph round trip must still
  // give the same bytes.
  bool sameBytes = true;
};

// Each closure keeps its own copy of the builder and calls it anew, so no objects are shared
// between calls. T must be named by the caller, since it cannot be deduced from a lambda.
template <class T>
Case make(std::string name, std::function<T()> build, bool sameBytes = true) {
  Case c;
  c.name = std::move(name);
  c.rootClass = std::string(records::className<T>());
  c.graph = [build] { return records::toGraph(build()); };
  c.encode = [build] { return records::encode(build()); };
  c.decodeAndPrint = [](const std::vector<std::uint8_t>& bytes) -> std::string {
    auto r = records::decode<T>(bytes, "mono");
    // The failure comes back as text, so the comparison with the expected print fails and shows
    // the reason.
    if (!r) return "ERROR " + r.error().message();
    return print(records::toGraph(*r));
  };
  c.sameBytes = sameBytes;
  return c;
}

Ref<InventorySlot> slot(int id, Ref<Item> item, int amount) {
  return std::make_shared<InventorySlot>(InventorySlot{id, std::move(item), amount});
}
// A missing name and an empty one are different values, and so are missing buffs and an empty
// list; the cases below use both.
Ref<Item> item(std::optional<std::string> name, int id, Array<Ref<ItemBuff>> buffs) {
  return std::make_shared<Item>(Item{std::move(name), id, std::move(buffs)});
}
Ref<ItemBuff> buff(Attributes a, int v, int min, int max) { return std::make_shared<ItemBuff>(ItemBuff{a, v, min, max}); }
Ref<SavedStacks> section(StackTpye t, Array<Ref<SubSavedStacks>> s, bool counter) {
  return std::make_shared<SavedStacks>(SavedStacks{t, std::move(s), counter});
}
Ref<SubSavedStacks> sub(bool v) { return std::make_shared<SubSavedStacks>(SubSavedStacks{v}); }
Ref<Info> info(bool a, int s, Array<std::int32_t> ps, int c, Array<std::int32_t> cp) {
  return std::make_shared<Info>(Info{a, s, std::move(ps), c, std::move(cp)});
}
const std::vector<Ref<ItemBuff>> kNoBuffs{};
using Slots = std::vector<Ref<InventorySlot>>;

std::vector<Case> cases() {
  constexpr int kMin = INT32_MIN, kMax = INT32_MAX;
  std::vector<Case> v;
  v.push_back(make<Inventory>("wallet", [] { return Inventory{Slots{slot(0, item("Cash", 0, kNoBuffs), 2500), slot(-1, nullptr, 0)}}; }));
  v.push_back(make<Inventory>("inventory_empty", [] { return Inventory{Slots{}}; }));
  v.push_back(make<Inventory>("inventory_null", [] { return Inventory{std::nullopt}; }));
  // Sharing on two levels: three separate slots hold the item x, and the slot s0 itself stands
  // both first and last.
  v.push_back(make<Inventory>("shared_items", [] {
    auto x = item("Gem", 3, std::vector<Ref<ItemBuff>>{buff(Attributes::Stamina, 3, 1, 4), nullptr,
                                                        buff(Attributes::Strength, -5, kMin, kMax)});
    auto y = item("Gem", 4, std::nullopt);
    auto s0 = slot(3, x, 1);
    return Inventory{Slots{s0, slot(4, y, 2), slot(3, x, 3), nullptr, nullptr, slot(3, x, -1), s0}};
  }));
  // The runs lie on both sides of 255, the longest that the short null record can count, and a run
  // of 3 ends the array. That makes 1514 + 5 + 3 = 1522 elements, and a miscounted run would shift
  // the slots after it.
  v.push_back(make<Inventory>("null_runs", [] {
    Slots s;
    int k = 0;
    for (int run : {1, 2, 255, 256, 1000}) {
      s.insert(s.end(), static_cast<std::size_t>(run), nullptr);
      s.push_back(slot(k, nullptr, k));
      ++k;
    }
    s.insert(s.end(), 3, nullptr);
    return Inventory{s};
  }));
  // The first name has characters of two, three and four UTF-8 bytes, plus the quotes and the
  // backslash that the printer escapes.
  v.push_back(make<Inventory>("non_ascii", [] {
    return Inventory{Slots{slot(-5, item("Café ☕ 💰 \"q\" \\", kMin, kNoBuffs), kMax), slot(-1, item("", 0, kNoBuffs), 0),
                           slot(0, item(std::nullopt, 1, kNoBuffs), 0)}};
  }));
  v.push_back(make<RoomManagerSaving>("room_manager", [] {
    return RoomManagerSaving{std::vector<bool>{true, false, true}, std::vector<bool>{}};
  }));
  v.push_back(make<RoomManagerSaving>("room_manager_null", [] { return RoomManagerSaving{std::nullopt, std::nullopt}; }));
  v.push_back(make<RoomSlotSaving>("room", [] {
    auto s = sub(true);
    return RoomSlotSaving{std::vector<Ref<SavedStacks>>{
        section(StackTpye::pizza, std::vector<Ref<SubSavedStacks>>{s, sub(false), s}, true),
        section(StackTpye::none, std::vector<Ref<SubSavedStacks>>{}, false), nullptr,
        section(StackTpye::laptop, std::nullopt, true)}};
  }));
  v.push_back(make<SavingInfo>("saving_info", [] {
    return SavingInfo{std::vector<Ref<Info>>{info(true, 2, std::vector<std::int32_t>{100, 200, -5}, 4,
                                                  std::vector<std::int32_t>{kMin, kMax}),
                                             nullptr, info(false, 0, std::nullopt, 0, std::vector<std::int32_t>{})}};
  }));
  v.push_back(make<Savingtutdata>("tutorial", [] { return Savingtutdata{kMin, true}; }));
  v.push_back(make<Savingtutdata>("tutorial_max", [] { return Savingtutdata{kMax, false}; }));
  v.push_back(make<SavedStacks>("saved_stacks", [] {
    return *section(StackTpye::RugyBall, std::vector<Ref<SubSavedStacks>>{sub(true)}, false);
  }));
  v.push_back(make<SubSavedStacks>("sub_saved_stacks", [] { return SubSavedStacks{true}; }));
  v.push_back(make<Info>("info", [] {
    return *info(true, 4, std::vector<std::int32_t>{1}, 3, std::vector<std::int32_t>{2});
  }));
  v.push_back(make<InventorySlot>("slot", [] { return *slot(7, item("Pizza", 7, kNoBuffs), 12); }));
  v.push_back(make<Item>("item", [] {
    return *item("Buffed", 2, std::vector<Ref<ItemBuff>>{buff(Attributes::Agility, 1, 0, 2), buff(Attributes::Intellect, 2, 1, 3)});
  }));
  v.push_back(make<ItemBuff>("item_buff", [] { return ItemBuff{Attributes::Strength, 9, 5, 10}; }));
  // The records write equal names once; the reference file has two strings.
  v.push_back(make<Inventory>("distinct_strings", [] {
    return Inventory{Slots{slot(0, item("Cash", 0, std::nullopt), 1), slot(0, item("Cash", 0, std::nullopt), 2)}};
  }, false));
  return v;
}

// Single quotes keep spaces and other shell characters in a path literal; the path itself must
// hold no single quote.
std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

// The costly work is done once for the suite: compile the C# program, let it write its files,
// write ours, let it read them. The tests then only compare the results.
class MonoCompat : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test programs running at the same time apart, and a folder left under
    // the same id is cleared first.
    root = fs::temp_directory_path() / ("sf_compat_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "mono");
    fs::create_directories(root / "ours");
    const auto exe = root / "Shopfloor.exe";
    const std::string compile = std::string("'") + SF_MCS + "' -nologo -codepage:utf8 -out:" + quote(exe) + " '" +
                                SF_COMPAT_CS + "' > " + quote(root / "mcs.log") + " 2>&1";
    if (std::system(compile.c_str()) != 0) {
      // Kept for SetUp, which fails each test with this text; the steps after a failed one are not
      // run.
      setupError = "mcs failed: " + compile;
      return;
    }
    const std::string mono = std::string("'") + SF_MONO + "' " + quote(exe);
    if (std::system((mono + " write " + quote(root / "mono")).c_str()) != 0) {
      setupError = "the C# program could not write its files";
      return;
    }
    std::string names;
    for (const auto& c : cases()) {
      const auto bytes = c.encode();
      // The temporary stream closes at the end of this statement, so the file is complete before
      // the C# program opens it.
      std::ofstream(root / "ours" / (c.name + ".sav"), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      names += " " + c.name;
    }
    if (std::system((mono + " read " + quote(root / "ours") + " " + quote(root / "read.txt") + names).c_str()) != 0) {
      setupError = "the C# program could not read our files";
      return;
    }
    std::ifstream in(root / "read.txt");
    for (std::string line; std::getline(in, line);) {
      // Split at the first ": " only, so a later one stays in the text. For "wallet: &1..." the
      // colon is at 6, the key is the first 6 characters and the text starts at 8.
      const auto colon = line.find(": ");
      if (colon != std::string::npos) monoRead[line.substr(0, colon)] = line.substr(colon + 2);
    }
  }
  static void TearDownTestSuite() { fs::remove_all(root); }
  void SetUp() override { ASSERT_TRUE(setupError.empty()) << setupError; }

  static inline fs::path root;
  static inline std::string setupError;
  static inline std::map<std::string, std::string> monoRead;
};

TEST_F(MonoCompat, WeReadTheirFilesAndWriteTheSameBytes) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto theirs = readAll(root / "mono" / (c.name + ".sav"));
    ASSERT_FALSE(theirs.empty());
    // Built from the records, never from the file, so both ways of reading below are held against
    // an independent value.
    const std::string expected = print(c.graph());
    EXPECT_EQ(c.decodeAndPrint(theirs), expected);
    auto g = save::decode(theirs, records::schema(), c.name, c.rootClass);
    ASSERT_TRUE(g) << g.error().message();
    EXPECT_EQ(print(*g), expected);
    auto again = save::encode(*g);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, theirs) << "graph round trip";
    if (c.sameBytes) {
      EXPECT_EQ(c.encode(), theirs) << "records writer";
    }
  }
}

TEST_F(MonoCompat, TheyReadOurFilesToTheSameValues) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    // Checked before the lookup, because operator[] would add an empty entry and hide that the
    // line was never there.
    ASSERT_TRUE(monoRead.count(c.name)) << "no line for " << c.name;
    EXPECT_EQ(monoRead[c.name], print(c.graph()));
  }
}

}  // namespace
}  // namespace sf
