// Atomic replacing: whatever stops a write before the rename, the old file stays.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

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

  // Runs `body` in a child process and returns its exit status.
  template <class F>
  int inChild(F body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir;
  std::string path;
  std::vector<std::uint8_t> oldBytes{1, 2, 3, 4};
  std::vector<std::uint8_t> newBytes = std::vector<std::uint8_t>(5000, 7);
};

TEST_F(AtomicWrite, ReplacesTheFile) {
  ASSERT_TRUE(save::writeFileAtomic(path, newBytes));
  EXPECT_EQ(test::readAll(path), newBytes);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(AtomicWrite, AbandonedBeforeRenameLeavesOldFile) {
  save::AtomicWriteOptions opts;
  opts.beforeRename = [] { return false; };
  auto st = save::writeFileAtomic(path, newBytes, opts);
  ASSERT_FALSE(st);
  EXPECT_EQ(test::readAll(path), oldBytes);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(AtomicWrite, ProcessDeathBeforeRenameLeavesOldFile) {
  // The child dies with the new contents written but not yet renamed.
  const int code = inChild([&] {
    save::AtomicWriteOptions opts;
    opts.beforeRename = [] { ::_exit(42); return true; };
    (void)save::writeFileAtomic(path, newBytes, opts);
    return 0;
  });
  ASSERT_EQ(code, 42);
  EXPECT_EQ(test::readAll(path), oldBytes);
  // The next write goes through over the leftover temporary file.
  ASSERT_TRUE(save::writeFileAtomic(path, newBytes));
  EXPECT_EQ(test::readAll(path), newBytes);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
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
  EXPECT_FALSE(fs::exists(path + ".tmp"));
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
  EXPECT_EQ(folder.error().kind, Error::Kind::Io);
  auto removed = save::removeFile(path);
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  auto again = save::removeFile(path);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
}

}  // namespace
}  // namespace sf
