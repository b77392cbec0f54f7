/*
 * Checks how save paths are resolved inside a data folder, and how a JSON preference store keeps,
 * drops and rescues values on disk. The disk tests name a temporary folder, build a DataFolder on
 * it and hand that to a PreferenceStore, which reads its file while it is being constructed. A
 * restart is played by constructing another store on the same folder, so what that one returns
 * came from the file. Log lines are counted through a LogCapture, created before the call whose
 * lines it must see.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine/log.h"
#include "platform/services/data_folder.h"
#include "platform/services/preferences.h"

namespace fs = std::filesystem;
using namespace sf;

namespace {

// Owns a folder name and removes whatever stands there at scope end. Declared first in a test, it
// is destroyed last, after the stores that use the folder. The constructor does not create the
// folder: the code under test, or spit(), does.
class TempDir {
 public:
  TempDir() {
    // The process id keeps test processes running at once apart, the counter keeps folders within
    // one process apart: process 512 gets sf-services-512-0, then sf-services-512-1.
    path_ = fs::temp_directory_path() / fmt::format("sf-services-{}-{}", ::getpid(), counter_++);
    // Process ids are reused, so a folder left by a run that crashed could carry the same name.
    fs::remove_all(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string str() const { return path_.string(); }
  fs::path path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

// Binary mode keeps the bytes exact for comparison. A file that is empty and one that cannot be
// opened both give "".
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  // The unnamed stream is closed at the end of this statement, so the bytes are in the file before
  // a store reads it.
  std::ofstream(p, std::ios::binary) << s;
}

}  // namespace

TEST(DataFolder, JoinsSavePathsInsideTheFolderAndCreatesIt) {
  TempDir dir;
  // The trailing slash must be gone from path(), or the joined paths below would hold a double
  // one.
  DataFolder folder(dir.str() + "/data/");
  EXPECT_EQ(folder.path(), dir.str() + "/data");
  auto p = folder.savePathFor("/wallet.dat");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, dir.str() + "/data/wallet.dat");
  EXPECT_TRUE(fs::is_directory(dir.path() / "data"));
  // "a/.." cancels out, so a path with ".." in it is accepted as long as it ends inside the
  // folder.
  EXPECT_EQ(*folder.savePathFor("/rooms/a/../room1.dat"), dir.str() + "/data/rooms/room1.dat");
}

TEST(DataFolder, RefusesPathsThatLeaveTheFolder) {
  TempDir dir;
  DataFolder folder(dir.str());
  // The formatted entry resolves to a sibling whose name starts with the folder's own name, which
  // a plain prefix comparison would let through. "", "/", "/." and "/a/.." name the folder itself,
  // not a file in it. The last entry needs its explicit length 4, or the string would end at the
  // zero byte.
  const std::string bad[] = {"/../x.dat", "/a/../../x.dat", "/..", fmt::format("/../{}x", dir.path().filename().string()),
                             "x.dat",  // glued to the folder's name: a sibling file
                             "", "/", "/.", "/a/..", std::string("/a\0b", 4)};
  for (const std::string& s : bad) {
    // A new capture for each path, so the count of one error below belongs to that path alone.
    LogCapture log;
    EXPECT_FALSE(folder.savePathFor(s)) << s;
    ASSERT_EQ(log.errors().size(), 1u) << s;
    EXPECT_NE(log.errors()[0].find("Refused save path"), std::string::npos);
    EXPECT_NE(log.errors()[0].find(folder.path()), std::string::npos);
  }
  LogCapture log;
  folder.savePathFor("/../../etc/passwd");
  ASSERT_EQ(log.errors().size(), 1u);
  // The line quotes the path as it was passed in, not its resolved form.
  EXPECT_NE(log.errors()[0].find("\"/../../etc/passwd\""), std::string::npos) << log.errors()[0];
}

TEST(DataFolder, DefaultFollowsTheDataHome) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate the text getenv pointed to. Afterwards oldXdg serves only
  // as a null test, which tells an unset variable from an empty one when restoring.
  const std::string keep = oldXdg ? oldXdg : "";
  ::setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(DataFolder::defaultPath(), "/tmp/xdg-test/shopfloor");
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  const char* home = std::getenv("HOME");
  // A relative XDG_DATA_HOME falls back to HOME, which can be checked only where HOME is itself
  // absolute.
  if (home && *home == '/') {
    EXPECT_EQ(DataFolder::defaultPath(), (fs::path(home) / ".local/share/shopfloor").lexically_normal().string());
  }
  if (oldXdg)
    ::setenv("XDG_DATA_HOME", keep.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

TEST(PreferenceStore, ValuesSurviveARestart) {
  TempDir dir;
  DataFolder folder(dir.str());
  {
    PreferenceStore prefs(folder);
    EXPECT_EQ(prefs.getInt("ftp"), 0);
    EXPECT_EQ(prefs.getFloat("Sound"), 0.f);
    EXPECT_TRUE(prefs.setInt("ftp", 1));
    EXPECT_TRUE(prefs.setFloat("Sound", 0.4f));
    EXPECT_TRUE(prefs.setInt("UnlockedCharacter3", -7));
    EXPECT_TRUE(prefs.setInt("big", 2147483647));
  }
  PreferenceStore again(folder);
  EXPECT_EQ(again.getInt("ftp"), 1);
  // Exact equality on purpose: the file must hold enough digits to give back the same float.
  EXPECT_EQ(again.getFloat("Sound"), 0.4f);
  EXPECT_EQ(again.getInt("UnlockedCharacter3"), -7);
  EXPECT_EQ(again.getInt("big"), 2147483647);
  // A key holds one kind: read as the other it is 0.
  EXPECT_EQ(again.getInt("Sound"), 0);
  EXPECT_EQ(again.getFloat("ftp"), 0.f);
  EXPECT_TRUE(again.deleteKey("ftp"));
  // Opened while the previous store is still alive, so the deletion must have reached the file by
  // the time deleteKey returned.
  PreferenceStore third(folder);
  EXPECT_FALSE(third.hasKey("ftp"));
  EXPECT_EQ(third.getFloat("Sound"), 0.4f);
  // One file, replaced whole: no temporary left beside it.
  size_t files = 0;
  for (auto& e : fs::directory_iterator(dir.path())) {
    ++files;
    EXPECT_EQ(e.path().filename(), PreferenceStore::kFileName);
  }
  EXPECT_EQ(files, 1u);
}

TEST(PreferenceStore, RefusesNonFiniteFloats) {
  TempDir dir;
  DataFolder folder(dir.str());
  PreferenceStore prefs(folder);
  prefs.setFloat("Sound", 0.5f);
  LogCapture log;
  EXPECT_FALSE(prefs.setFloat("Sound", std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(log.errors().size(), 1u);
  // A new store reads the file, which shows that the refused NaN left the earlier 0.5 on disk.
  EXPECT_EQ(PreferenceStore(folder).getFloat("Sound"), 0.5f);
}

// One value that cannot be used costs its own key, never the file: the key reads as unset (with a
// line naming it), every other key stands, and the next change writes the file without it.
TEST(PreferenceStore, AValueThatCannotBeUsedIsDroppedAndTheRestStands) {
  // 99999999999 is past the int maximum of 2147483647, and 1e308 fits a double but not a float,
  // whose top is about 3.4e38. A key present in both sections, like "a", is lost from both. The
  // last two cases lose a whole section: one of the wrong kind, one with an unknown name.
  struct Case {
    std::string text;
    std::string lost;  // the key that reads as unset ("" when the section itself goes)
  } cases[] = {
      {R"({"int": {"ftp": "one", "Quality": 3}})", "ftp"},
      {R"({"int": {"ftp": 1.5, "Quality": 3}})", "ftp"},
      {R"({"int": {"ftp": 99999999999, "Quality": 3}})", "ftp"},
      {R"({"int": {"ftp": 18446744073709551615, "Quality": 3}})", "ftp"},  // would wrap round to -1
      {R"({"int": {"Quality": 3}, "float": {"Sound": 1e308}})", "Sound"},
      {R"({"int": {"Quality": 3}, "float": {"Sound": "loud"}})", "Sound"},
      {R"({"int": {"Quality": 3, "a": 1}, "float": {"a": 2.0}})", "a"},
      {R"({"int": {"Quality": 3}, "float": [1]})", ""},
      {R"({"int": {"Quality": 3}, "other": {}})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    DataFolder folder(dir.str());
    const fs::path file = dir.path() / PreferenceStore::kFileName;
    spit(file, c.text);
    LogCapture log;
    PreferenceStore prefs(folder);
    EXPECT_EQ(prefs.getInt("Quality"), 3);
    EXPECT_TRUE(prefs.movedAside().empty());
    ASSERT_EQ(log.errors().size(), 1u);
    if (!c.lost.empty()) {
      EXPECT_FALSE(prefs.hasKey(c.lost));
      EXPECT_FALSE(prefs.remembers(c.lost));
      // rfind with position 0 tests for a prefix, leaving the reason after "dropped: " free to
      // differ by case.
      EXPECT_EQ(log.errors()[0].rfind("Preference \"" + c.lost + "\" in " + file.string() + " dropped: ", 0), 0u)
          << log.errors()[0];
    }
    EXPECT_TRUE(prefs.remembers("Quality"));
    EXPECT_TRUE(prefs.setInt("Quality", 4));
    PreferenceStore again(folder);
    EXPECT_EQ(again.getInt("Quality"), 4);
    if (!c.lost.empty()) {
      EXPECT_FALSE(again.hasKey(c.lost));
    }
  }
}

TEST(PreferenceStore, AFileThatIsNotAJsonObjectIsMovedAsideAndTheStoreStartsEmpty) {
  // "[1, 2]" is valid JSON but no object. The last text is a valid object of 19 characters plus
  // two stray bytes, hence the length 21; its "ftp" must still read as 0.
  const std::string damaged[] = {
      "not json at all {",
      "",
      "[1, 2]",
      std::string("{\"int\": {\"ftp\": 1}}\0\xff", 21),
  };
  for (const std::string& text : damaged) {
    TempDir dir;
    DataFolder folder(dir.str());
    const fs::path file = dir.path() / PreferenceStore::kFileName;
    spit(file, text);
    LogCapture log;
    PreferenceStore prefs(folder);
    EXPECT_EQ(prefs.size(), 0u) << text;
    EXPECT_EQ(prefs.getInt("ftp"), 0) << text;
    EXPECT_FALSE(prefs.remembers("ftp"));
    ASSERT_EQ(log.errors().size(), 1u) << text;
    EXPECT_NE(log.errors()[0].find("Damaged preference file"), std::string::npos);
    // Moved, never deleted: the bytes are kept next to it.
    ASSERT_FALSE(prefs.movedAside().empty());
    EXPECT_EQ(slurp(prefs.movedAside()), text);
    EXPECT_FALSE(fs::exists(file));
    // The store works on: a change writes a fresh file.
    EXPECT_TRUE(prefs.setInt("ftp", 1));
    EXPECT_EQ(PreferenceStore(folder).getInt("ftp"), 1);
  }
}

// What is not a file (a folder, a FIFO, a link to a device) is left where it is, as at a save
// path; the store starts empty, and opening the FIFO would have waited for ever.
TEST(PreferenceStore, WhatIsNotAFileIsLeftWhereItIs) {
  for (const std::string kind : {"folder", "fifo", "device"}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    DataFolder folder(dir.str());
    // Neither mkfifo nor create_symlink makes parent folders, so the data folder has to exist
    // first.
    ASSERT_TRUE(folder.ensure());
    const fs::path file = dir.path() / PreferenceStore::kFileName;
    if (kind == "folder") {
      fs::create_directories(file / "inside");
    } else if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    } else {
      // Reading /dev/zero never reaches an end, so the kind must be checked on the link's target
      // before any read.
      fs::create_symlink("/dev/zero", file);
    }
    // symlink_status looks at the link itself, so replacing the link with a plain file would show.
    const auto before = fs::symlink_status(file).type();
    LogCapture log;
    ::alarm(5);  // a read that waits fails the test instead of hanging it
    PreferenceStore prefs(folder);
    ::alarm(0);
    EXPECT_EQ(prefs.size(), 0u);
    EXPECT_TRUE(prefs.movedAside().empty());
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find("left where it is"), std::string::npos) << log.errors()[0];
    EXPECT_EQ(fs::symlink_status(file).type(), before);
    for (auto& e : fs::directory_iterator(dir.path()))
      EXPECT_EQ(e.path().filename().string().find(".damaged"), std::string::npos) << e.path();
  }
}

TEST(PreferenceStore, SecondDamagedFileDoesNotOverwriteTheFirst) {
  TempDir dir;
  DataFolder folder(dir.str());
  const fs::path file = dir.path() / PreferenceStore::kFileName;
  LogCapture log;
  spit(file, "first");
  PreferenceStore a(folder);
  // The first store has moved its file away, so this creates a new one under the usual name.
  spit(file, "second");
  PreferenceStore b(folder);
  EXPECT_NE(a.movedAside(), b.movedAside());
  EXPECT_EQ(slurp(a.movedAside()), "first");
  EXPECT_EQ(slurp(b.movedAside()), "second");
}

TEST(PreferenceStore, InMemoryStoreWritesNothing) {
  // Without a folder there is no file path, yet setting a value still succeeds.
  PreferenceStore prefs;
  EXPECT_TRUE(prefs.setInt("a", 3));
  EXPECT_EQ(prefs.getInt("a"), 3);
  EXPECT_TRUE(prefs.filePath().empty());
}
