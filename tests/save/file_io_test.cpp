// Atomic replacing: whatever stops a write before the rename, the old file stays.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <fstream>
#include <functional>
#include <set>

#include "platform/save/file_io.h"
#include "tests/save/test_util.h"

namespace sf {
namespace {

namespace fs = std::filesystem;

class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("sf_atomic_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "wallet.sav").string();
    ASSERT_TRUE(save::writeFileAtomic(path, oldBytes));
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs `body` in a child process and returns its exit status; -1 when it was killed (a
  // child that waits longer than five seconds is).
  template <class F>
  int inChild(F body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(5);
      ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Temporaries of writes in the folder.
  std::set<std::string> temporaries() const {
    std::set<std::string> out;
    for (auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().find(".tmp") != std::string::npos) out.insert(e.path().filename().string());
    return out;
  }

  fs::path dir;
  std::string path;
  std::vector<std::uint8_t> oldBytes{1, 2, 3, 4};
  std::vector<std::uint8_t> newBytes = std::vector<std::uint8_t>(5000, 7);
};

TEST_F(AtomicWrite, ReplacesTheFile) {
  ASSERT_TRUE(save::writeFileAtomic(path, newBytes));
  EXPECT_EQ(test::readAll(path), newBytes);
  EXPECT_TRUE(temporaries().empty());
}

// The old file is let go of after the rename, off the writing thread: a long run of writes
// keeps no more than a few handles open, and what stood at the path (a FIFO too) is replaced
// without waiting.
TEST_F(AtomicWrite, ManyReplacementsKeepFewHandlesOpen) {
  auto openHandles = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const auto before = openHandles();
  for (int i = 0; i < 2000; ++i) {
    newBytes[0] = std::uint8_t(i);
    ASSERT_TRUE(save::writeFileAtomic(path, newBytes));
  }
  EXPECT_EQ(test::readAll(path), newBytes);
  EXPECT_LE(openHandles(), before + 66);
  EXPECT_TRUE(temporaries().empty());

  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(inChild([&] { return save::writeFileAtomic(fifo, newBytes) ? 0 : 1; }), 0);
  EXPECT_EQ(test::readAll(fifo), newBytes);
}

TEST_F(AtomicWrite, AbandonedBeforeRenameLeavesOldFile) {
  save::AtomicWriteOptions opts;
  opts.beforeRename = [] { return false; };
  auto st = save::writeFileAtomic(path, newBytes, opts);
  ASSERT_FALSE(st);
  EXPECT_EQ(test::readAll(path), oldBytes);
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(AtomicWrite, ProcessDeathBeforeRenameLeavesOldFile) {
  // The child dies with the new contents written but not yet renamed, the way a killed run
  // would; this process has not written the file yet, as a new run would not have.
  const std::string other = (dir / "shelf.sav").string();
  ASSERT_EQ(inChild([&] { return save::writeFileAtomic(other, oldBytes) ? 0 : 1; }), 0);
  const int code = inChild([&] {
    save::AtomicWriteOptions opts;
    opts.beforeRename = [] { ::_exit(42); return true; };
    (void)save::writeFileAtomic(other, newBytes, opts);
    return 0;
  });
  ASSERT_EQ(code, 42);
  EXPECT_EQ(test::readAll(other), oldBytes);
  ASSERT_EQ(temporaries().size(), 1u);
  // The next run's first write goes through and takes the leftover temporary away.
  ASSERT_TRUE(save::writeFileAtomic(other, newBytes));
  EXPECT_EQ(test::readAll(other), newBytes);
  EXPECT_TRUE(temporaries().empty());
}

// Nothing at an earlier temporary name stops a write: each write takes a fresh name beside the
// file, and what stands at an old name is left as it is.
TEST_F(AtomicWrite, EachWriteTakesAFreshTemporaryName) {
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directory(elsewhere);
  fs::create_symlink(elsewhere / "target", path + ".tmp");
  std::vector<std::set<std::string>> seen;
  save::setRenameHookForTests([&](const std::string& p) {
    EXPECT_EQ(p, path);
    seen.push_back(temporaries());
    return true;
  });
  for (int i = 0; i < 3; ++i) {
    newBytes[0] = std::uint8_t(i);
    EXPECT_TRUE(save::writeFileAtomic(path, newBytes));
    EXPECT_EQ(test::readAll(path), newBytes);
  }
  save::setRenameHookForTests({});
  ASSERT_EQ(seen.size(), 3u);
  std::set<std::string> names;
  for (auto& s : seen) {
    s.erase("wallet.sav.tmp");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s.begin()->rfind("wallet.sav.tmp-", 0), 0u) << *s.begin();
    names.insert(*s.begin());
  }
  EXPECT_EQ(names.size(), 3u);
  EXPECT_TRUE(fs::is_symlink(path + ".tmp"));
  EXPECT_FALSE(fs::exists(elsewhere / "target"));
  EXPECT_EQ(temporaries(), std::set<std::string>{"wallet.sav.tmp"});
}

// A FIFO would keep an open waiting for a writer for ever; nothing that is not a regular file
// is opened for reading, and each says what it is.
TEST_F(AtomicWrite, ReadFileRefusesWhatIsNotARegularFileWithoutWaiting) {
  const std::string fifo = (dir / "fifo.sav").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string loop = (dir / "loop.sav").string();
  fs::create_symlink(loop, loop);
  const std::string toFifo = (dir / "link.sav").string();
  fs::create_symlink(fifo, toFifo);
  struct Case {
    std::string path;
    const char* says;
  } cases[] = {{fifo, "a FIFO"}, {toFifo, "a FIFO"}, {dir.string(), "a folder"}, {"/dev/zero", "a device"},
               {loop, "cannot open"}};
  for (const Case& c : cases) {
    const int code = inChild([&] {
      auto r = save::readFile(c.path);
      if (r) return 1;
      if (r.error().kind != Error::Kind::NotRegular) return 2;
      return r.error().message().find(c.says) != std::string::npos ? 0 : 3;
    });
    EXPECT_EQ(code, 0) << c.path << " (-1: the read waited)";
  }
}

TEST_F(AtomicWrite, FailedWriteLeavesOldFile) {
  // A file-size limit makes the write itself fail part way.
  const int code = inChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    auto st = save::writeFileAtomic(path, newBytes);
    return st ? 0 : (st.error().message().find("cannot write") != std::string::npos ? 3 : 4);
  });
  ASSERT_EQ(code, 3);
  EXPECT_EQ(test::readAll(path), oldBytes);
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(AtomicWrite, MissingFolderIsAnError) {
  auto st = save::writeFileAtomic((dir / "no" / "such.sav").string(), newBytes);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("cannot create"), std::string::npos);
}

TEST_F(AtomicWrite, ReadFileReportsWhatWentWrong) {
  auto ok = save::readFile(path);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, oldBytes);
  auto missing = save::readFile((dir / "none.sav").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, Error::Kind::NotFound);
  auto folder = save::readFile(dir.string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind, Error::Kind::NotRegular);
  auto removed = save::removeFile(path);
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  auto again = save::removeFile(path);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
}

// Writes handed to the save thread: the game reads back at once what it handed over, the files
// are replaced in the order of the calls, a synchronous write waits for those before it, and a
// failed write is reported afterwards, once.
TEST_F(AtomicWrite, WritesHandedOverLandInOrderAndReadBackAtOnce) {
  const std::string b = (dir / "b.sav").string();
  const std::string missing = (dir / "no" / "such.sav").string();
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  std::vector<std::string> renamed;
  save::setRenameHookForTests([&](const std::string& p) {
    std::unique_lock lock(m);
    renamed.push_back(fs::path(p).filename().string());
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
    return true;
  });
  auto waitFor = [&](std::size_t n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return renamed.size() >= n; });
  };
  save::writeFileSoon(path, newBytes);
  save::writeFileSoon(b, {9});
  save::writeFileSoon(missing, {1});
  save::writeFileSoon(path, {5, 5});
  ASSERT_TRUE(waitFor(1));
  EXPECT_EQ(test::readAll(path), oldBytes) << "the thread has not replaced it yet";
  EXPECT_EQ(*save::readFile(path), (std::vector<std::uint8_t>{5, 5})) << "the latest bytes handed over";
  EXPECT_TRUE(save::fileExists(b));
  const std::vector<std::uint8_t> eight{8};
  std::thread sync([&] { EXPECT_TRUE(save::writeFileAtomic(b, eight)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    std::lock_guard lock(m);
    EXPECT_EQ(renamed.size(), 1u) << "the synchronous write went ahead of writes handed over before it";
    open = true;
    cv.notify_all();
  }
  sync.join();
  save::setRenameHookForTests({});
  EXPECT_EQ(renamed, (std::vector<std::string>{"wallet.sav", "b.sav", "wallet.sav", "b.sav"}));
  EXPECT_EQ(test::readAll(path), (std::vector<std::uint8_t>{5, 5}));
  EXPECT_EQ(test::readAll(b), std::vector<std::uint8_t>{8});
  const std::vector<Error> failed = save::takeWriteFailures();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].message().find("such.sav"), std::string::npos) << failed[0].message();
  EXPECT_TRUE(save::takeWriteFailures().empty());
}

// Several files as one commit: a group's writes join it, nest, read back at once, and a file
// written twice in it is written once.
class Commit : public AtomicWrite {
 protected:
  void SetUp() override {
    AtomicWrite::SetUp();
    for (const char* name : {"a.sav", "b.sav", "c.sav"}) {
      files.push_back((dir / name).string());
      ASSERT_TRUE(save::writeFileAtomic(files.back(), oldBytes));
    }
  }
  void commitAll(const std::vector<std::uint8_t>& bytes) {
    save::CommitGroup group;
    for (const std::string& f : files) save::writeFileSoon(f, bytes);
  }
  // "old", "new" or "mixed"
  std::string state() const {
    int fresh = 0;
    for (const std::string& f : files) fresh += test::readAll(f) == newBytes;
    return fresh == 0 ? "old" : fresh == int(files.size()) ? "new" : "mixed";
  }
  std::vector<std::string> files;
};

TEST_F(Commit, AGroupIsWrittenOnceWhenItEnds) {
  std::vector<std::string> renamed;
  save::setRenameHookForTests([&](const std::string& p) {
    renamed.push_back(fs::path(p).filename().string());
    return true;
  });
  {
    save::CommitGroup outer;
    save::writeFileSoon(files[0], {9});
    {
      save::CommitGroup inner(save::Durability::kill);
      save::writeFileSoon(files[1], newBytes);
      EXPECT_TRUE(save::writeFileAtomic(files[2], newBytes)) << "joins the group";
    }
    EXPECT_TRUE(save::inCommitGroup());
    save::writeFileSoon(files[0], newBytes);
    EXPECT_EQ(*save::readFile(files[0]), newBytes) << "a read finds the group's bytes";
    save::finishWrites();
    EXPECT_EQ(test::readAll(files[0]), oldBytes) << "nothing is written before the group ends";
  }
  save::finishWrites();
  save::setRenameHookForTests({});
  EXPECT_EQ(state(), "new");
  EXPECT_EQ(renamed, (std::vector<std::string>{"a.sav", "b.sav", "c.sav"})) << "each file once, in the order first written";
  EXPECT_FALSE(fs::exists(dir / save::kIntentName));
  EXPECT_TRUE(temporaries().empty());
}

// A kill before any rename, after the intent record is whole, leaves the commit for the next
// start to complete; a record torn while it was written (cut anywhere) means it never began.
TEST_F(Commit, AKillLeavesTheOldFilesOrACommitTheNextStartCompletes) {
  for (std::size_t renames = 0; renames < files.size(); ++renames) {
    SCOPED_TRACE(renames);
    for (const std::string& f : files) ASSERT_TRUE(save::writeFileAtomic(f, oldBytes));
    const int code = inChild([&] {
      std::size_t n = 0;
      save::setRenameHookForTests([&](const std::string&) {
        if (n++ == renames) ::_exit(9);  // killed at the entry of this rename
        return true;
      });
      commitAll(newBytes);
      save::finishWrites();
      return 0;
    });
    ASSERT_EQ(code, 9);
    EXPECT_EQ(state(), renames == 0 ? "old" : "mixed");
    ASSERT_TRUE(fs::exists(dir / save::kIntentName));
    const Result<save::Recovery> r = save::completeInterruptedCommit(dir.string());
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->completed.size(), files.size() - renames);
    EXPECT_EQ(state(), "new");
    EXPECT_FALSE(fs::exists(dir / save::kIntentName));
    EXPECT_TRUE(temporaries().empty());
  }
  // The record cut short at every length: the old files stand, nothing is renamed.
  for (const std::string& f : files) ASSERT_TRUE(save::writeFileAtomic(f, oldBytes));
  const int code = inChild([&] {
    save::setRenameHookForTests([](const std::string&) -> bool { ::_exit(9); });
    commitAll(newBytes);
    save::finishWrites();
    return 0;
  });
  ASSERT_EQ(code, 9);
  const std::vector<std::uint8_t> record = test::readAll((dir / save::kIntentName).string());
  const std::set<std::string> staged = temporaries();
  for (std::size_t cut = 0; cut < record.size(); ++cut) {
    {
      std::ofstream out(dir / save::kIntentName, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(record.data()), std::streamsize(cut));
    }
    const Result<save::Recovery> r = save::completeInterruptedCommit(dir.string());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->discarded) << cut;
    EXPECT_EQ(state(), "old") << cut;
    EXPECT_EQ(temporaries(), staged) << "left for the next write's sweep";
  }
}

// A power cut can take the bytes of a commit that was not flushed: a temporary that does not
// match its record before any rename is made means none of it, never a part.
TEST_F(Commit, ATornTemporaryBeforeAnyRenameMeansNoneOfIt) {
  const int code = inChild([&] {
    save::setRenameHookForTests([](const std::string&) -> bool { ::_exit(9); });
    {
      save::CommitGroup group(save::Durability::kill);
      for (const std::string& f : files) save::writeFileSoon(f, newBytes);
    }
    save::finishWrites();
    return 0;
  });
  ASSERT_EQ(code, 9);
  const std::string torn = dir.string() + "/" + *temporaries().begin();
  fs::resize_file(torn, 10);
  const Result<save::Recovery> r = save::completeInterruptedCommit(dir.string());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->discarded);
  EXPECT_TRUE(r->completed.empty());
  EXPECT_EQ(state(), "old");
  EXPECT_TRUE(temporaries().empty());
}

// A folder standing at one of the paths stops the whole commit before it begins, and a full
// disk's failures are told once per file until the file is written again.
TEST_F(Commit, AFailingFileStopsTheCommitAndIsToldOncePerFile) {
  fs::remove(files[1]);
  fs::create_directories(files[1] + "/inside");
  for (int i = 0; i < 3; ++i) commitAll(newBytes);
  save::finishWrites();
  EXPECT_EQ(test::readAll(files[0]), oldBytes);
  EXPECT_EQ(test::readAll(files[2]), oldBytes);
  std::vector<Error> failed = save::takeWriteFailures();
  ASSERT_EQ(failed.size(), 3u) << "one per file of the first commit";
  EXPECT_EQ(failed[0].file, files[1]);
  EXPECT_NE(failed[0].message().find("a folder stands where the file goes"), std::string::npos);
  fs::remove_all(files[1]);
  commitAll(newBytes);
  save::finishWrites();
  EXPECT_TRUE(save::takeWriteFailures().empty());
  EXPECT_EQ(state(), "new");
  fs::remove(files[1]);
  fs::create_directories(files[1] + "/inside");
  commitAll(oldBytes);
  save::finishWrites();
  EXPECT_EQ(save::takeWriteFailures().size(), 3u) << "written since: told again";
  fs::remove_all(files[1]);
}

// Commits that wait while the save thread is busy, and write a file again, are written as one
// commit, each file once with its latest bytes: a kill at any of its renames finds the intent
// record whole, so the next start makes it the moment after them all, never a newer file beside
// an older one. Commits that write no file twice are written one by one.
TEST_F(Commit, CommitsWaitingThatWriteAFileAgainAreWrittenAsOne) {
  std::mutex m;
  std::condition_variable cv;
  bool held = false, open = false;
  std::vector<std::string> renamed;
  std::vector<bool> intentWhole;
  save::setRenameHookForTests([&](const std::string& p) {
    std::unique_lock lock(m);
    renamed.push_back(fs::path(p).filename().string());
    intentWhole.push_back(fs::exists(dir / save::kIntentName));
    held = true;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
    return true;
  });
  auto holdThenRelease = [&](const std::function<void()>& meanwhile) {
    {
      std::unique_lock lock(m);
      held = open = false;
    }
    save::writeFileSoon((dir / "d.sav").string(), {1});  // the thread holds at its rename
    {
      std::unique_lock lock(m);
      ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return held; }));
    }
    meanwhile();
    {
      std::lock_guard lock(m);
      open = true;
      cv.notify_all();
    }
    save::finishWrites();
  };
  const std::uint64_t before = save::filesReplaced();
  holdThenRelease([&] {
    save::writeFileSoon(files[0], {2});
    save::writeFileSoon(files[1], {3});
    save::writeFileSoon(files[0], {4});
    EXPECT_EQ(*save::readFile(files[0]), (std::vector<std::uint8_t>{4}));
    commitAll(newBytes);
  });
  EXPECT_EQ(renamed, (std::vector<std::string>{"d.sav", "a.sav", "b.sav", "c.sav"}));
  EXPECT_EQ(intentWhole, (std::vector<bool>{false, true, true, true}));
  EXPECT_EQ(save::filesReplaced() - before, 4u) << "six writes handed over";
  EXPECT_EQ(state(), "new");
  EXPECT_FALSE(fs::exists(dir / save::kIntentName));

  renamed.clear();
  holdThenRelease([&] {
    save::writeFileSoon(files[0], oldBytes);
    save::writeFileSoon(files[1], oldBytes);
  });
  save::setRenameHookForTests({});
  EXPECT_EQ(renamed, (std::vector<std::string>{"d.sav", "a.sav", "b.sav"}));
  EXPECT_EQ(intentWhole.back(), false) << "each a plain replace";
  EXPECT_TRUE(temporaries().empty());
}

// Once writing is stopped (a start that could not read a file) nothing more is written, by the
// thread or at once; what was handed over before still is.
TEST_F(Commit, StoppedWritingRefusesEverythingAfter) {
  save::writeFileSoon(files[0], newBytes);
  save::stopWriting(Error("cannot read x"));
  save::writeFileSoon(files[1], newBytes);
  const Status now = save::writeFileAtomic(files[2], newBytes);
  save::finishWrites();
  const std::vector<Error> refused = save::takeWriteFailures();
  save::resumeWritingForTests();
  EXPECT_EQ(test::readAll(files[0]), newBytes);
  EXPECT_EQ(test::readAll(files[1]), oldBytes);
  EXPECT_EQ(test::readAll(files[2]), oldBytes);
  ASSERT_FALSE(now);
  EXPECT_NE(now.error().message().find("not written: cannot read x"), std::string::npos) << now.error().message();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].file, files[1]);
}

}  // namespace
}  // namespace sf
