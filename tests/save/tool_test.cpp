// shopfloor-save on good, damaged and made-up input, and the JSON form.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/save_tool/save_json.h"
#include "platform/save/nrbf.h"
#include "state/records/records.h"
#include "tests/save/test_util.h"

namespace sf {
namespace {

namespace fs = std::filesystem;

// A code of -1 means that the shell could not be started or that the command was ended by a
// signal. Checks that want merely a nonzero code accept -1 and 124 too, so the text in `out` is
// what tells a real refusal apart.
struct ToolRun {
  int code;
  std::string out;
};

// The tool is stopped after 20 s (exit code 124): a check must never wait on its file.
ToolRun tool(const std::string& args) {
  // `args` goes to the shell as it stands, so callers quote their own paths and may add a
  // redirection. Since 2>&1 comes last, a "> file" in `args` takes stderr along into that file and
  // leaves `out` empty.
  const std::string cmd = std::string("timeout 20 '") + SF_SAVE_TOOL + "' " + args + " 2>&1";
  ToolRun r{-1, {}};
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // pclose waits for the command and returns a wait status, not an exit code, so it has to be
  // unpacked first. Reading to the end of the pipe before this keeps the command from blocking on
  // a full pipe or writing to a closed one.
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Gives a test its own scratch directory, so files such as out.sav or bad.json in one test cannot
// be mistaken for those of another.
class SaveTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going at the same time apart, and the test name keeps tests
    // within one process apart.
    dir = fs::temp_directory_path() / ("sf_tool_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  // GoogleTest calls this after a failed ASSERT too, so the directory goes away whatever the
  // outcome, along with the FIFO one test makes in it.
  void TearDown() override { fs::remove_all(dir); }
  std::string at(const std::string& name) const { return (dir / name).string(); }
  // The stream is a temporary, flushed and closed at the end of the statement, so the file is
  // complete before the tool is started on it.
  void writeText(const std::string& name, const std::string& text) const { std::ofstream(at(name)) << text; }

  // An edit that spoils a good JSON document, and what the refusal says.
  struct BadEdit {
    const char* name;
    // `from` is replaced at its first occurrence only, and `reason` needs to be just a part of the
    // error message.
    std::string from, to, reason;
  };
  // Each edit of `good` is refused, by the reader and by the tool, which writes nothing.
  void refusesEach(const std::string& good, const std::vector<BadEdit>& edits) {
    for (const auto& c : edits) {
      SCOPED_TRACE(c.name);
      std::string text = good;
      // Without this assertion a pattern that no longer occurs would make replace throw
      // std::out_of_range; this way the failure prints the document that was searched. An ASSERT
      // here ends the whole helper, so later edits in the list are not tried.
      const auto pos = text.find(c.from);
      ASSERT_NE(pos, std::string::npos) << good;
      text.replace(pos, c.from.size(), c.to);
      writeText("bad.json", text);
      auto r = save::fromJsonText(text, records::schema(), "bad.json");
      ASSERT_FALSE(r);
      EXPECT_NE(r.error().message().find(c.reason), std::string::npos) << r.error().message();
      const ToolRun w = tool("write '" + at("bad.json") + "' '" + at("out.sav") + "'");
      EXPECT_NE(w.code, 0);
      EXPECT_NE(w.out.find(c.reason), std::string::npos) << w.out;
      // The edits of one test share a directory, so a file left behind by an earlier edit would
      // show up here as well.
      EXPECT_FALSE(fs::exists(at("out.sav")));
    }
  }
  fs::path dir;
};

// Both forms of every corpus file write it back byte for byte.
TEST_F(SaveTool, WriteOfDumpReproducesTheFile) {
  for (const char* name : {"wallet.sav", "shared.sav", "room.sav", "null_runs.sav", "saving_info.sav", "item.sav",
                           "room_manager.sav", "tutorial.sav"})
    for (const char* form : {"", " --graph"}) {
      SCOPED_TRACE(std::string(name) + form);
      const std::string json = at(std::string(name) + ".json");
      const ToolRun d = tool("dump" + std::string(form) + " '" + test::corpus(name) + "' > '" + json + "'");
      ASSERT_EQ(d.code, 0) << d.out;
      const ToolRun w = tool("write '" + json + "' '" + at(name) + "'");
      ASSERT_EQ(w.code, 0) << w.out;
      // Bytes are compared rather than values, so a difference in layout fails even if the records
      // would read the same.
      EXPECT_EQ(test::readAll(at(name)), test::readAll(test::corpus(name)));
    }
}

// A staff room's file as the game writes it reads at a glance: its rows by member name, the
// price tables on one line each; edited by hand, it is written back as the game would write it.
TEST_F(SaveTool, AStaffFileDumpsAsItsRowsAndAnEditWritesBack) {
  SavingInfo staff;
  // Info is filled by position: availability, speed level, speed prices, capacity level, capacity
  // prices. Both price tables hold the same numbers, so a mix-up of the two would not show in this
  // test.
  auto row = [](bool hired, int speed, int capacity) {
    return std::make_shared<Info>(
        Info{hired, speed, std::vector<std::int32_t>{1000, 2000, 4000, 8000}, capacity, std::vector<std::int32_t>{1000, 2000, 4000, 8000}});
  };
  staff.info = std::vector<Ref<Info>>{row(true, 2, 1), row(false, 0, 0)};
  {
    // No library name is passed, so the file carries records::kDefaultLibrary, which the expected
    // dump below shows in its first member.
    const auto bytes = records::encode(staff);
    std::ofstream(at("staff.save"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
  }
  const ToolRun d = tool("dump '" + at("staff.save") + "'");
  ASSERT_EQ(d.code, 0) << d.out;
  // The whole text is compared, so member order, indentation and the exact spelling of names such
  // as isAvailaible are fixed here. Correcting a spelling would break the match with the edit
  // below.
  EXPECT_EQ(d.out, "{\n"
                   "  \"library\": \"" + std::string(records::kDefaultLibrary) + "\",\n"
                   "  \"SavingInfo\": {\n"
                   "    \"info\": [\n"
                   "      {\n"
                   "        \"isAvailaible\": true,\n"
                   "        \"currentSpeedLevel\": 2,\n"
                   "        \"priceSpeed\": [1000, 2000, 4000, 8000],\n"
                   "        \"currentCapacityLevel\": 1,\n"
                   "        \"CurrentCapacityPrice\": [1000, 2000, 4000, 8000]\n"
                   "      },\n"
                   "      {\n"
                   "        \"isAvailaible\": false,\n"
                   "        \"currentSpeedLevel\": 0,\n"
                   "        \"priceSpeed\": [1000, 2000, 4000, 8000],\n"
                   "        \"currentCapacityLevel\": 0,\n"
                   "        \"CurrentCapacityPrice\": [1000, 2000, 4000, 8000]\n"
                   "      }\n"
                   "    ]\n"
                   "  }\n"
                   "}\n");
  std::string edited = d.out;
  const std::string unhired = "\"isAvailaible\": false";
  // Only the second row is unhired, so the first match is the row to change.
  edited.replace(edited.find(unhired), unhired.size(), "\"isAvailaible\": true");
  writeText("staff.json", edited);
  const ToolRun w = tool("write '" + at("staff.json") + "' '" + at("hired.save") + "'");
  ASSERT_EQ(w.code, 0) << w.out;
  // The same change is made to the records in memory; encoding them gives the bytes the edited
  // JSON must produce.
  staff.info->at(1)->isAvailaible = true;
  EXPECT_EQ(test::readAll(at("hired.save")), records::encode(staff));
}

TEST_F(SaveTool, CheckAcceptsGoodAndNamesWhatIsWrong) {
  const ToolRun good = tool("check '" + test::corpus("room.sav") + "'");
  EXPECT_EQ(good.code, 0) << good.out;
  EXPECT_NE(good.out.find("RoomSlotSaving"), std::string::npos);

  auto bytes = test::readAll(test::corpus("wallet.sav"));
  // Cutting the tail leaves a file that starts well and stops early, so the error must come from
  // reading on, and must give the file name and a byte position. The corpus file has to be longer
  // than 20 bytes or the size would wrap around.
  bytes.resize(bytes.size() - 20);
  std::ofstream(at("short.sav"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
  const ToolRun bad = tool("check '" + at("short.sav") + "'");
  EXPECT_NE(bad.code, 0);
  EXPECT_NE(bad.out.find("short.sav: byte "), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("file ends inside"), std::string::npos) << bad.out;

  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  // The exact code 1 matters: a tool that waited would be stopped by the timeout and give 124,
  // which is nonzero too.
  ASSERT_EQ(::mkfifo(at("fifo.sav").c_str(), 0644), 0);
  const ToolRun fifo = tool("check '" + at("fifo.sav") + "'");
  EXPECT_EQ(fifo.code, 1) << fifo.out;
  EXPECT_NE(fifo.out.find("not a regular file but a FIFO"), std::string::npos) << fifo.out;

  const ToolRun none = tool("check '" + at("none.sav") + "'");
  EXPECT_NE(none.code, 0);
  EXPECT_NE(none.out.find("cannot open"), std::string::npos) << none.out;
  // A command without its file and an unknown command must both fail.
  EXPECT_NE(tool("check").code, 0);
  EXPECT_NE(tool("frobnicate x").code, 0);
}

TEST_F(SaveTool, DumpShowsSharingAndNullRuns) {
  Inventory inv;
  // Both slots below hold this one pointer, so the graph should contain a single item referred to
  // twice.
  auto item = std::make_shared<Item>(Item{"Cash", 0, std::vector<Ref<ItemBuff>>{}});
  // Of 300 slots only the first and last are filled, which leaves a run of 298 nulls between them.
  std::vector<Ref<InventorySlot>> slots(300, nullptr);
  slots.front() = std::make_shared<InventorySlot>(InventorySlot{0, item, 1});
  slots.back() = std::make_shared<InventorySlot>(InventorySlot{0, item, 2});
  inv.Items = slots;
  auto g = save::decode(records::encode(inv), records::schema(), "f");
  ASSERT_TRUE(g);
  const auto j = save::toJson(*g);
  const auto& objects = j["objects"];
  // Objects are looked up by position using their ids, which works as the graph form numbers them
  // from 0 in order: the inventory is 0 and its slot array 1.
  const auto& items = objects[1]["items"];
  // One ref, one run and one ref stand for 1 + 298 + 1 = 300 elements.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1]["nulls"], 298);
  const auto first = objects[items[0]["ref"].get<std::size_t>()]["members"]["item"];
  const auto last = objects[items[2]["ref"].get<std::size_t>()]["members"]["item"];
  // Equal refs show that the item stayed shared; two copies would have different ids.
  EXPECT_EQ(first, last);
  auto back = save::fromJson(j, records::schema(), "j");
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*save::encode(*back), records::encode(inv));
}

// Null runs let a few bytes of JSON stand for a huge array; the whole document shares the
// reader's limit, so many small runs cannot add up to more than one file may hold.
TEST_F(SaveTool, NullRunsAcrossTheDocumentShareOneLimit) {
  // An inventory whose slot array is the first of `runs.size()` arrays of nulls.
  auto doc = [](const std::vector<long long>& runs) {
    // The inventory refers to id 1 alone. Arrays from id 2 on are referred to by nothing, yet
    // their elements must still count towards the limit.
    auto objects = nlohmann::ordered_json::array();
    objects.push_back({{"id", 0}, {"class", "Inventory"}, {"members", {{"Items", {{"ref", 1}}}}}});
    for (std::size_t k = 0; k < runs.size(); ++k)
      objects.push_back({{"id", k + 1},
                         {"array", "InventorySlot"},
                         {"items", nlohmann::ordered_json::array({{{"nulls", runs[k]}}})}});
    return nlohmann::ordered_json{{"library", "t"}, {"root", 0}, {"objects", objects}};
  };
  const auto limit = static_cast<long long>(save::kMaxArrayElements);
  // Exactly the limit is accepted, so the bound is inclusive.
  auto one = save::fromJson(doc({limit}), records::schema(), "one.json");
  ASSERT_TRUE(one) << one.error().message();
  // No single run here exceeds the limit, but each list adds up to limit + 1. The second does so
  // only for an even limit: with 101 it would give 50 + 50 + 1 = 101 and be accepted.
  for (const auto& runs : {std::vector<long long>{limit, 1}, std::vector<long long>{limit / 2, limit / 2, 1}}) {
    auto r = save::fromJson(doc(runs), records::schema(), "many.json");
    ASSERT_FALSE(r) << runs.size() << " runs";
    EXPECT_NE(r.error().message().find("array elements"), std::string::npos) << r.error().message();
  }
}

TEST_F(SaveTool, BadJsonIsRefusedWithTheReason) {
  auto g = save::decode(test::readAll(test::corpus("wallet.sav")), records::schema(), "w");
  ASSERT_TRUE(g);
  // The patterns contain no spaces after colons, so they match only the compact form that dump()
  // gives without an indent. 4294967296 is 2^32: cut down to 32 bits it would become 0, so the
  // range must be checked before narrowing.
  refusesEach(save::toJson(*g).dump(),
              {
                  {"not JSON", "{", "[", "not valid JSON"},
                  {"unknown class", "\"class\":\"Item\"", "\"class\":\"Thing\"", "unknown \"class\""},
                  {"missing member", "\"amount\":2500", "\"amunt\":2500", "lacks member 'amount'"},
                  {"wrong type", "\"amount\":2500", "\"amount\":true", "member 'amount' is not a valid int"},
                  {"int out of range", "\"amount\":2500", "\"amount\":4294967296", "not a valid int"},
                  {"dangling ref", "\"item\":{\"ref\":4}", "\"item\":{\"ref\":77}", "member 'item'"},
                  {"ref of the wrong class", "\"item\":{\"ref\":4}", "\"item\":{\"ref\":1}", "expected record Item"},
                  {"bad root", "\"root\":0", "\"root\":9", "\"root\" names id 9"},
              });
}

TEST_F(SaveTool, BadNestedJsonIsRefusedWithThePlace) {
  auto g = save::decode(test::readAll(test::corpus("shared.sav")), records::schema(), "s");
  ASSERT_TRUE(g);
  // Each pattern hits its first occurrence, so the paths in the reasons depend on the order of
  // objects in shared.sav: the first "buffs":null belongs to Items[1], for example. The repeated
  // id is made by giving a second object the 6 that another already has. A run of 0 nulls is
  // refused as bad in itself, while the huge one is refused by the limit on array elements.
  refusesEach(save::toNestedJson(*g, records::schema()).dump(), {
      {"unknown root class", "\"Inventory\":", "\"Inventry\":", "\"Inventry\" is not a record class"},
      {"an enumeration as the root", "\"Inventory\":", "\"StackTpye\":", "is not a record class"},
      {"missing member", ",\"amount\":1", "", "$.Inventory.Items[0]: lacks member 'amount'"},
      {"extra member", "\"amount\":1", "\"amount\":1,\"colour\":2", "has no member 'colour'"},
      {"wrong type", "\"amount\":1", "\"amount\":\"one\"", "$.Inventory.Items[0].amount: is not a valid int"},
      {"unknown enumerator", "\"Stamina\"", "\"Luck\"", ".attribute: is neither a name of Attributes"},
      {"dangling ref", "{\"$ref\":6}", "{\"$ref\":60}", "refers to \"$id\" 60, which no object has"},
      {"repeated id", "\"Name\":\"Cash\",\"Id\":1", "\"$id\":6,\"Name\":\"Cash\",\"Id\":1", "repeats \"$id\" 6"},
      {"ref of the wrong kind", "\"buffs\":null", "\"buffs\":{\"$ref\":6}", "Items[1].item.buffs: refers to \"$id\" 6, which is not a record[] of ItemBuff"},
      {"bad null run", "{\"$nulls\":2}", "{\"$nulls\":0}", "Items[3]: is a bad run of nulls"},
      {"huge null run", "{\"$nulls\":2}", "{\"$nulls\":99999999999}", "array elements"},
      {"a string for an array", "\"buffs\":null", "\"buffs\":\"none\"", "is not an array of records"},
      {"no library", "\"library\":", "\"libary\":", "\"library\" must be a string"},
  });
}

}  // namespace
}  // namespace sf
