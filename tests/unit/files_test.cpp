// The path rule, opening a file by a character value, and CLOSE and REWIND:
// which names pass, that every error leaves the stack as it was, and that a
// stream is closed exactly once.
#include "files/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "foundation/paths.h"
#include "machine/startup.h"
#include "support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
namespace fs = std::filesystem;

bool fd_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

struct attempt {
  int number;  // 0 when it ran to its end
  std::string err;
};

attempt run(const std::function<void()> &body) {
  CaptureStderr();
  int number = 0;
  int value = recover(body, &number);
  std::string err = GetCapturedStderr();
  return {value == 0 ? 0 : number, err};
}

std::string report(int number) { return std::string("\n") + errors(number) + "\n"; }

// A tree to start in, beside a directory outside it:
//   base/outside/f
//   base/tree/sub/back -> ../../outside
//   base/tree/{in -> sub, self -> ., out -> ../outside, abs -> base/outside,
//              dangling -> ../outside/new, up -> .., loop -> loop}
class Files : public Counted {
 protected:
  void SetUp() override {
    Counted::SetUp();
    std::string pattern = (fs::temp_directory_path() / "tamrin-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    fs::create_directories(base_ / "outside");
    fs::create_directories(base_ / "tree" / "sub");
    std::FILE *f = std::fopen((base_ / "outside" / "f").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    fs::path t = base_ / "tree";
    fs::create_symlink("../../outside", t / "sub" / "back");
    fs::create_symlink("sub", t / "in");
    fs::create_symlink(".", t / "self");
    fs::create_symlink("../outside", t / "out");
    fs::create_symlink(base_ / "outside", t / "abs");
    fs::create_symlink("../outside/new", t / "dangling");
    fs::create_symlink("..", t / "up");
    fs::create_symlink("loop", t / "loop");
    previous_ = fs::current_path();
    fs::current_path(t);
    record_starting_directory();
  }
  void TearDown() override {
    fs::current_path(previous_);
    record_starting_directory();
    constraindirectories = 1;
    fs::remove_all(base_);
    Counted::TearDown();
  }

  // A file value as OPEN makes it: the record holds the name and the stream.
  static pointer file_value(const char *name, const char *mode = "w+b") {
    pointer text = char_vector(name);
    pointer *top = &text;
    char *held = nullptr;
    FILE *stream = openfile(nullptr, &top, mode, &held);
    dereferencepoint(&text);
    return file_on(stream, held);
  }
  // A vector whose records are the files' own, moved out of them.
  static pointer files_vector(std::vector<pointer> files) {
    pointer p{};
    p.rank = VECTOR;
    p.type_details = ISVECTOR | HASFILE;
    p.elements = static_cast<uint32_t>(files.size());
    p.element.depth = 1;
    p.shape_pointer = shape_of({static_cast<int64_t>(files.size())});
    data *d = allocate_records(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::memcpy(static_cast<void *>(&d[i]), files[i].data_pointer, sizeof(data));
      drop_block(files[i].data_pointer);
    }
    p.data_pointer = d;
    return p;
  }
  static FILE *stream_of(const pointer &p, uint32_t i = 0) {
    return static_cast<data *>(p.data_pointer)[i].File.pointer;
  }

  fs::path base_, previous_;
};

TEST_F(Files, PathRuleReadsTheNameComponentByComponent) {
  // Nothing of these exists in the tree, so the text alone decides.
  struct {
    const char *name;
    int allowed;
  } cases[] = {
      {"x", 1},          {"a/x", 1},         {"./x", 1},          {"a/../x", 1},
      {"a/.x/../../y", 1}, {"...", 1},       {"a//b", 1},         {"", 1},
      {"..x/y", 1},      {".", 1},           {"a/..", 1},
      {"/x", 0},         {"../x", 0},        {"a/../../x", 0},    {"./../x", 0},
      {"a/./../../x", 0}, {"a//../../x", 0}, {"a/../..", 0},      {"x/../a/../../y", 0},
      {"..", 0},
  };
  for (auto &c : cases) EXPECT_EQ(checkpath(c.name), c.allowed) << '"' << c.name << '"';
}

TEST_F(Files, PathRuleFollowsLinksOutOfTheTree) {
  struct {
    const char *name;
    int allowed;
  } cases[] = {
      {"in/x", 1},       {"self/self/x", 1}, {"sub/../in", 1},    {"up/tree/x", 1},
      {"out", 0},        {"out/f", 0},       {"abs/f", 0},        {"sub/back/f", 0},
      {"in/back/x", 0},  {"dangling", 0},    {"up/x", 0},         {"loop", 0},
      {"self/out/new", 0},
  };
  for (auto &c : cases) EXPECT_EQ(checkpath(c.name), c.allowed) << '"' << c.name << '"';
}

// The tree is the starting folder itself, not the name it had: renamed,
// or with a folder above it renamed, it keeps its names, and a new folder
// of its old name lies outside it.
TEST_F(Files, PathRuleFollowsTheStartingFolderWhereverItGoes) {
  struct {
    const char *name;
    int allowed;
  } cases[] = {
      {"x", 1},          {"in/x", 1},    {"up/moved/x", 1}, {"self/x", 1},
      {"up/tree/x", 0},  {"out/f", 0},   {"up/x", 0},       {"abs/f", 0},
  };
  fs::rename(base_ / "tree", base_ / "moved");
  fs::create_directory(base_ / "tree");
  for (auto &c : cases) EXPECT_EQ(checkpath(c.name), c.allowed) << '"' << c.name << '"';
  fs::path above = base_.string() + "-above";
  fs::rename(base_, above);
  base_ = above;
  for (auto &c : cases) EXPECT_EQ(checkpath(c.name), c.allowed) << "above: \"" << c.name << '"';
}

TEST_F(Files, OpenfileErrorsLeaveTheStackAsItWas) {
  auto text = [](const char *t) { return [t] { return char_vector(t); }; };
  std::string absent = (base_ / "absent").string();
  struct {
    std::function<pointer()> make;
    uint8_t constrain;
    int number;
    const char *mode = "r+b";
  } cases[] = {
      {[] { return integer_vector({1, 2}); }, 1, 706},
      {[] {
         pointer p = char_vector("a1");
         data &d = static_cast<data *>(p.data_pointer)[1];
         d.Integer.type = INTEGER;
         d.Integer.number = 1;
         p.type_details |= HASINTEGER | COMPLEXED;
         return p;
       },
       1, 706},
      {[] {
         pointer p = char_vector("abcd");
         drop_block(p.shape_pointer);
         p.shape_pointer = shape_of({2, 2});
         p.rank = 2;
         p.type_details = ISARRAY | HASASCII;
         return p;
       },
       1, 707},
      {[] {  // a nested member among the characters is no name
         pointer p = nested_vector({char_vector("ab"), char_vector("c")});
         p.type_details |= HASASCII;
         return p;
       },
       1, 707},
      {text("absent"), 1, 712},
      {text(""), 1, 712},
      {text("/x"), 1, 720},
      {text("../x"), 1, 720},
      {text("out/f"), 1, 720},
      {text("dangling"), 1, 720, "w"},
      {text("../absent"), 0, 712},
      {[absent] { return char_vector(absent.c_str()); }, 0, 712},
  };
  for (auto &c : cases) {
    constraindirectories = c.constrain;
    pointer stack[2] = {integer_scalar(0), c.make()};
    pointer *top = &stack[1];
    pointer before = *top;
    int64_t blocks = live_blocks();
    char *name = nullptr;
    attempt a = run([&] { openfile(nullptr, &top, c.mode, &name); });
    EXPECT_EQ(a.number, c.number);
    EXPECT_EQ(a.err, report(c.number));
    EXPECT_EQ(top, &stack[1]);
    EXPECT_EQ(std::memcmp(top, &before, sizeof before), 0);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(live_blocks(), blocks);
    dereferencepoint(&stack[1]);
    dereferencepoint(&stack[0]);
  }
  EXPECT_FALSE(fs::exists(base_ / "outside" / "new"));
}

TEST_F(Files, OpenfileOpensAndHandsBackTheName) {
  // A one-character name is a scalar.
  pointer x{};
  x.rank = SCALAR;
  x.type_details = ISSCALAR | HASASCII;
  x.elements = 1;
  x.data_pointer = allocate_records(1);
  static_cast<data *>(x.data_pointer)->Ascii = {ASCII, 0, 0, nullptr, 'x'};
  pointer *top = &x;
  char *name = nullptr;
  FILE *s = openfile(nullptr, &top, "w", &name);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(name, "x");
  EXPECT_EQ(block_count(name), 1);
  EXPECT_TRUE(fs::exists("x"));
  std::fclose(s);
  drop_block(name);
  dereferencepoint(&x);

  // Without a place for the name it is released; -u reaches outside.
  constraindirectories = 0;
  pointer out = char_vector("out/f");
  top = &out;
  s = openfile(nullptr, &top, "r+b", nullptr);
  ASSERT_NE(s, nullptr);
  std::fclose(s);
  dereferencepoint(&out);
}

TEST_F(Files, CloseMarksTheRecordAndNeverClosesAgain) {
  pointer f = file_value("one");
  int fd = fileno(stream_of(f));
  pointer *top = &f;
  EXPECT_EQ(run([&] { closefile(&top, nullptr); }).number, 0);
  EXPECT_EQ(stream_of(f), nullptr);
  EXPECT_FALSE(fd_open(fd));

  // A new stream may take the old one's place; the closed file must not
  // reach it, by a second CLOSE, by REWIND or by its release.
  pointer g = file_value("two");
  int other = fileno(stream_of(g));
  attempt again = run([&] { closefile(&top, nullptr); });
  EXPECT_EQ(again.number, 0);
  EXPECT_EQ(again.err, "");
  attempt rewound = run([&] { rewindfile(&top, nullptr); });
  EXPECT_EQ(rewound.number, 728);
  EXPECT_EQ(top, &f);
  dereferencepoint(&f);
  EXPECT_TRUE(fd_open(other));
  dereferencepoint(&g);
  EXPECT_FALSE(fd_open(other));
}

TEST_F(Files, ACopyInAnotherBlockSeesTheStreamClosed) {
  pointer f = file_value("one");
  // A copy of the record in a block of its own, as a new vector holds it.
  pointer copy = f;
  copy.data_pointer = allocate_records(1);
  std::memcpy(copy.data_pointer, f.data_pointer, sizeof(data));
  referencedataelems(static_cast<data *>(copy.data_pointer), 1);
  int fd = fileno(stream_of(f));
  pointer *top = &f;
  EXPECT_EQ(run([&] { closefile(&top, nullptr); }).number, 0);
  EXPECT_FALSE(fd_open(fd));

  // The copy still holds the old pointer, but neither REWIND nor CLOSE nor
  // its release touches the closed stream again.
  pointer g = file_value("two");
  int other = fileno(stream_of(g));
  top = &copy;
  EXPECT_EQ(run([&] { rewindfile(&top, nullptr); }).number, 728);
  EXPECT_EQ(run([&] { closefile(&top, nullptr); }).number, 0);
  dereferencepoint(&f);
  dereferencepoint(&copy);
  EXPECT_TRUE(fd_open(other));
  dereferencepoint(&g);
}

TEST_F(Files, CloseAndRewindRefuseWhatHoldsNoFile) {
  struct {
    void (*act)(pointer **, pointer *);
    int number;
  } cases[] = {{closefile, 727}, {rewindfile, 728}};
  for (auto &c : cases) {
    pointer stack[2] = {integer_scalar(1), integer_scalar(2)};
    pointer *top = &stack[1];
    pointer before = *top;
    attempt a = run([&] { c.act(&top, nullptr); });
    EXPECT_EQ(a.number, c.number);
    EXPECT_EQ(a.err, report(c.number));
    EXPECT_EQ(top, &stack[1]);
    EXPECT_EQ(std::memcmp(top, &before, sizeof before), 0);
    dereferencepoint(&stack[1]);
    dereferencepoint(&stack[0]);
  }
}

TEST_F(Files, CloseVisitsEveryFileFromTheLast) {
  pointer v = files_vector({file_value("a"), file_value("b")});
  int fds[] = {fileno(stream_of(v, 0)), fileno(stream_of(v, 1))};
  pointer *top = &v;
  EXPECT_EQ(run([&] { closefile(&top, nullptr); }).number, 0);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(stream_of(v, i), nullptr);
    EXPECT_FALSE(fd_open(fds[i]));
  }
  dereferencepoint(&v);

  // Two copies of one record in one value: its stream is closed once.
  pointer one = file_value("c");
  pointer twice = files_vector({one});
  twice.elements = 2;
  twice.shape_pointer[0].Integer.number = 2;
  twice.data_pointer = resized(twice.data_pointer, 2 * sizeof(data));
  data *d = static_cast<data *>(twice.data_pointer);
  std::memcpy(static_cast<void *>(&d[1]), &d[0], sizeof(data));
  take_block(d[1].File.name_pointer);
  top = &twice;
  EXPECT_EQ(run([&] { closefile(&top, nullptr); }).number, 0);
  EXPECT_EQ(stream_of(twice, 0), nullptr);
  EXPECT_EQ(stream_of(twice, 1), nullptr);
  dereferencepoint(&twice);

  // A nested member without files stops the walk after the later ones.
  pointer n = nested_vector({integer_vector({1}), file_value("d")});
  n.type_details |= HASFILE;
  pointer *member = static_cast<pointer *>(static_cast<data *>(n.data_pointer)[1].Subarray.pointer);
  int fd = fileno(stream_of(*member));
  top = &n;
  attempt a = run([&] { closefile(&top, nullptr); });
  EXPECT_EQ(a.number, 727);
  EXPECT_EQ(stream_of(*member), nullptr);
  EXPECT_FALSE(fd_open(fd));
  dereferencepoint(&n);
}

TEST_F(Files, RewindTakesEachStreamBackToItsStart) {
  pointer n = nested_vector({file_value("a"), file_value("b")});
  n.type_details |= HASFILE;
  std::vector<FILE *> streams;
  for (uint32_t i = 0; i < 2; ++i) {
    pointer *member = static_cast<pointer *>(static_cast<data *>(n.data_pointer)[i].Subarray.pointer);
    FILE *s = stream_of(*member);
    std::fputs("abc", s);
    std::fseek(s, 0, SEEK_SET);
    while (std::fgetc(s) != EOF) {
    }
    ASSERT_TRUE(std::feof(s));
    streams.push_back(s);
  }
  pointer *top = &n;
  EXPECT_EQ(run([&] { rewindfile(&top, nullptr); }).number, 0);
  for (FILE *s : streams) {
    EXPECT_EQ(std::ftell(s), 0);
    EXPECT_FALSE(std::feof(s));
    EXPECT_EQ(std::fgetc(s), 'a');
  }
  dereferencepoint(&n);
}

}  // namespace
