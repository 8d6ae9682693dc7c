// The files the writing instructions write: a new file beside the target
// takes its place only when it is whole, with the old file's permissions,
// through a symbolic link; a failed or abandoned write leaves the old file
// and nothing beside it; devices and added-to files are written in place.
#include "files/writing.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "gtest/gtest.h"

namespace {

namespace fs = std::filesystem;

class Writing : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tamrin-writing-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
    mask_ = umask(022);
  }
  void TearDown() override {
    umask(mask_);
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  static void make_file(const char *name, const std::string &contents, mode_t mode = 0644) {
    std::ofstream(name, std::ios::binary) << contents;
    chmod(name, mode);
  }
  static std::string contents(const char *name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static mode_t mode_of(const char *name) {
    struct stat st {};
    return stat(name, &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // What a directory holds, so that nothing is left beside a file.
  static std::set<std::string> names(const fs::path &where = ".") {
    std::set<std::string> all;
    for (const auto &e : fs::directory_iterator(where)) all.insert(e.path().filename().string());
    return all;
  }
  // Writes `text` to `name` and finishes: the reason of a failure, or 0.
  static int write_file(const char *name, const std::string &text, bool append = false) {
    written_file f;
    if (!f.open(name, append)) return -1;
    std::fputs(text.c_str(), f.stream);
    return f.finish();
  }

  fs::path dir_, previous_;
  mode_t mask_ = 0;
};

TEST_F(Writing, ANewFileTakesTheOldOnesPlaceWithItsPermissions) {
  make_file("old", "the old text, longer than the new", 0640);
  ASSERT_EQ(write_file("old", "new"), 0);
  EXPECT_EQ(contents("old"), "new");
  EXPECT_EQ(mode_of("old"), 0640u);
  // A name not taken yet gets what a created file always got.
  umask(027);
  ASSERT_EQ(write_file("fresh", "x"), 0);
  EXPECT_EQ(mode_of("fresh"), 0640u);
  EXPECT_EQ(names(), (std::set<std::string>{"old", "fresh"}));
  // Added to, a file is written in place.
  ASSERT_EQ(write_file("old", "er", true), 0);
  EXPECT_EQ(contents("old"), "newer");
}

TEST_F(Writing, ALinkIsWrittenThroughAndStays) {
  fs::create_directory("sub");
  make_file("sub/target", "old", 0600);
  fs::create_symlink("sub/target", "link");
  fs::create_symlink("sub/absent", "dangling");
  ASSERT_EQ(write_file("link", "new"), 0);
  EXPECT_TRUE(fs::is_symlink("link"));
  EXPECT_EQ(contents("sub/target"), "new");
  EXPECT_EQ(mode_of("sub/target"), 0600u);
  // A dangling link has its target made, as an open for writing makes it.
  ASSERT_EQ(write_file("dangling", "made"), 0);
  EXPECT_TRUE(fs::is_symlink("dangling"));
  EXPECT_EQ(contents("sub/absent"), "made");
  EXPECT_EQ(names(), (std::set<std::string>{"sub", "link", "dangling"}));
  EXPECT_EQ(names("sub"), (std::set<std::string>{"target", "absent"}));
}

// Past the file-size limit every write fails with EFBIG, as on a full disk.
TEST_F(Writing, AFailedWriteLeavesTheOldFileAndNothingBeside) {
  make_file("old", "old");
  make_file("appended", "old");
  auto ignored = signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string big(10000, 'x');
  int replaced = write_file("old", big);
  int created = write_file("new", big);
  int appended = write_file("appended", big, true);
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, ignored);
  EXPECT_EQ(replaced, EFBIG);
  EXPECT_EQ(contents("old"), "old");
  EXPECT_EQ(created, EFBIG);
  EXPECT_EQ(appended, EFBIG);
  EXPECT_EQ(contents("appended").size(), 4096u);
  EXPECT_EQ(names(), (std::set<std::string>{"old", "appended"}));
}

// An unwind abandons a write half done: the old file stays as it was.
TEST_F(Writing, AWriteNeverFinishedIsGivenUp) {
  make_file("old", "old");
  {
    written_file f;
    ASSERT_TRUE(f.open("old", false));
    std::fputs("half", f.stream);
    written_file g;
    ASSERT_TRUE(g.open("new", false));
    std::fputs("half", g.stream);
  }
  EXPECT_EQ(contents("old"), "old");
  EXPECT_EQ(names(), std::set<std::string>{"old"});
}

TEST_F(Writing, DevicesAreWrittenInPlaceAndOpensFailAsFopenWould) {
  EXPECT_EQ(write_file("/dev/full", "x"), ENOSPC);
  EXPECT_EQ(write_file("/dev/null", "x"), 0);
  EXPECT_EQ(write_file("/dev/null", "x", true), 0);
  fs::create_directory("dir");
  for (const char *name : {"dir", "no/such/place", ""}) {
    EXPECT_EQ(write_file(name, "x"), -1) << name;
    EXPECT_EQ(write_file(name, "x", true), -1) << name;
  }
  EXPECT_EQ(names(), std::set<std::string>{"dir"});
}

}  // namespace
