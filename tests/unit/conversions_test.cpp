// ASSEMBLE, DISASSEMBLE and EDIT: text into functions and back, the editor
// run on a temporary file, and what is left when things go wrong.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/tokens.h"
#include "machine/machine.h"
#include "running_support.h"

namespace {

namespace fs = std::filesystem;

class Conversions : public Running {
 protected:
  static std::string text_of(const pointer &p) {
    const data *d = static_cast<const data *>(p.data_pointer);
    std::string s;
    for (uint32_t i = 0; i < p.elements; ++i) s += static_cast<char>(d[i].Ascii.character);
    return s;
  }

  // Whether the last run reported error `number`, anywhere in what it
  // wrote: the editor's shell may complain before it (0: nothing written).
  bool reported(int number) const {
    if (number == 0) return err.empty();
    return err.find("\n" + std::to_string(number) + " - ") != std::string::npos;
  }
};

TEST_F(Conversions, AssembledTextRunsWhenExecuted) {
  const stack_case cases[] = {
      {"1 2 '3 SWAP' ASSEMBLE EXECUTE .", 0, "1 3 2"},
      // One function per unit, the first pushed first; the last unit needs
      // no full stop.
      {"'1 . 2 3' ASSEMBLE COUNTSTACK .", 0, "F F 2"},
      {"'1 . 2 3' ASSEMBLE EXECUTE .", 0, "F 2 3"},
      {"'' ASSEMBLE COUNTSTACK SWAP EXECUTE .", 0, "1"},
      // A definition is that function itself, with its own frame.
      {"1 2 'DYADIC SWAP FUNCTIONEND' ASSEMBLE EXECUTE .", 0, "2 1"},
      {"1 2 'NILADIC COUNTSTACK FUNCTIONEND 7' ASSEMBLE EXECUTE .", 0, "1 2 0"},
      // An assembled function works on its caller's whole stack.
      {"1 2 3 'CLEAR 9' ASSEMBLE EXECUTE .", 0, "9"},
  };
  expect_stacks(cases);
}

TEST_F(Conversions, AnAssembledBodyIsLaidOutLikeADefinedOne) {
  run_fresh("'1 2 SWAP' ASSEMBLE .");
  ASSERT_EQ(picture(), "F");
  const pointer &f = *top_;
  const auto *body = static_cast<const pointer *>(f.data_pointer);
  // Three cells and END, so FUNCTIONEND at 4 and END at 5.
  EXPECT_EQ(f.elements, 5u);
  EXPECT_EQ(f.element.function.arguments, -1);
  EXPECT_EQ(body[0].elements, 4u);
  EXPECT_EQ(body[0].data_pointer, body);
  EXPECT_STREQ(reinterpret_cast<const char *>(f.shape_pointer), ":");
  EXPECT_EQ(body[3].element.operator_.verb, SWAP);
  EXPECT_EQ(body[4].rank, OPERATOR);
  EXPECT_EQ(body[4].element.operator_.verb, FUNCTIONEND);
  EXPECT_EQ(body[5].type_details, 0u);
  EXPECT_EQ(block_size(body), 6 * sizeof(pointer));
  // OPERATOR gives a shared body a copy of its own, which runs as before.
  run_text("DUP OPERATOR EXECUTE .");
  EXPECT_TRUE(reported(0)) << err;
  EXPECT_EQ(picture(), "F 2 1");
}

TEST_F(Conversions, AssembleRefusesAndAbandons) {
  std::string long_unit;
  for (int i = 0; i < MAXINSTRUCTIONS + 10; ++i) long_unit += "1 ";
  const stack_case cases[] = {
      {"5 ASSEMBLE .", 981, "5"},
      {"(1 2) ASSEMBLE .", 981, "(1 2)"},
      {"ASSEMBLE .", 800, ""},
      // A unit the loader abandons ends the text: nothing of it is pushed.
      {"'1 . ARGS -5 FUNCTION 2 FUNCTIONEND . 3' ASSEMBLE COUNTSTACK .", 93, "F 1"},
  };
  expect_stacks(cases);
  clear_stack();
  push(char_vector(long_unit));
  run_text("ASSEMBLE COUNTSTACK .");
  EXPECT_TRUE(reported(807)) << err;
  EXPECT_EQ(picture(), "0");
  // A zero byte ends the text.
  clear_stack();
  push(char_vector(std::string("1 2", 3) + '\0' + "3 . 4 ."));
  run_text("ASSEMBLE COUNTSTACK SWAP EXECUTE .");
  EXPECT_TRUE(reported(0)) << err;
  EXPECT_EQ(picture(), "1 1 2");
}

TEST_F(Conversions, DisassembleWritesTextThatAssemblesBack) {
  const struct {
    const char *text;
    const char *stack;
  } cases[] = {
      // One character gives its quoted program text.
      {"'a' DISASSEMBLE .", "' 'a''"},
      {"( ) DISASSEMBLE .", "'( )\n'"},
      {"#NIL DISASSEMBLE .", "'#NIL\n'"},
      {"(1 2) DISASSEMBLE .", "' ( 1 2 )'"},
      {"(1 2) FORMTEXT .", "' 1 2'"},
  };
  for (const auto &c : cases) {
    run_fresh(c.text);
    EXPECT_TRUE(reported(0)) << c.text << "\n" << err;
    EXPECT_EQ(picture(), c.stack) << c.text;
  }
  // A function's text assembles back to a function with the same text.
  for (const char *function : {"'3 SWAP' ASSEMBLE", "DYADIC SWAP FUNCTIONEND"}) {
    run_fresh(std::string(function) + " DISASSEMBLE DUP ASSEMBLE DISASSEMBLE .");
    ASSERT_TRUE(reported(0)) << err;
    ASSERT_EQ(top_ - &stack_[0], 2);
    EXPECT_EQ(text_of(top_[-1]), text_of(top_[0])) << function;
  }
  // One character of text is a scalar.
  run_fresh("'a' FORMTEXT .");
  EXPECT_EQ(picture(), "'a'");
  EXPECT_EQ(top_->rank, SCALAR);
  EXPECT_EQ(top_->type_details, uint32_t{ISSCALAR | HASASCII});
  run_fresh("1 2 DYADIC SWAP FUNCTIONEND DISASSEMBLE ASSEMBLE EXECUTE .");
  EXPECT_EQ(picture(), "2 1");
  run_fresh("DISASSEMBLE .");
  EXPECT_TRUE(reported(800)) << err;
}

// EDIT with an editor of the test's own: a shell script in a private
// directory, with the temporary files made in a directory whose name needs
// quoting, so that a name spliced into shell text would break.
class Editing : public Conversions {
 protected:
  void SetUp() override {
    Conversions::SetUp();
    char pattern[] = "/tmp/tamrin-edit-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    temporary_ = dir_ / "temp files 'quoted' $HOME";
    fs::create_directory(temporary_);
    saved_tmpdir_ = getenv_or("TMPDIR");
    saved_editor_ = getenv_or("EDITOR");
    saved_path_ = getenv_or("PATH");
    setenv("TMPDIR", temporary_.c_str(), 1);
  }
  void TearDown() override {
    restore("TMPDIR", saved_tmpdir_);
    restore("EDITOR", saved_editor_);
    restore("PATH", saved_path_);
    fs::remove_all(dir_);
    Conversions::TearDown();
  }

  static std::string getenv_or(const char *name) {
    const char *v = std::getenv(name);
    return v != nullptr ? std::string(1, '=') + v : "";
  }
  static void restore(const char *name, const std::string &saved) {
    if (saved.empty())
      unsetenv(name);
    else
      setenv(name, saved.c_str() + 1, 1);
  }

  // An editor script: `body` runs with the file as "$1", after the file's
  // name and text are kept for the test to look at.
  std::string script(const std::string &name, const std::string &body) {
    fs::path p = dir_ / name;
    std::ofstream(p) << "#!/bin/sh\n"
                     << "printf '%s' \"$1\" > '" << (dir_ / "name").string() << "'\n"
                     << "cp \"$1\" '" << (dir_ / "seen").string() << "'\n"
                     << body << "\n";
    chmod(p.c_str(), 0700);
    return p.string();
  }
  void editor(const std::string &body) { setenv("EDITOR", script("editor", body).c_str(), 1); }

  std::string kept(const char *name) const {
    std::ifstream in(dir_ / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool no_temporary_left() const { return fs::is_empty(temporary_); }

  fs::path dir_, temporary_;
  std::string saved_tmpdir_, saved_editor_, saved_path_;
};

TEST_F(Editing, EditRunsWhatTheEditorLeaves) {
  editor("printf '4 5 SWAP .\\n6 ASSEMBLE . 9\\n' > \"$1\"");
  run_fresh("EDIT .");
  // An error ends only its own unit; the editor saw an empty file.
  EXPECT_TRUE(reported(981)) << err;
  EXPECT_EQ(picture(), "5 4 6 9");
  EXPECT_EQ(kept("seen"), "");
  EXPECT_EQ(fs::path(kept("name")).parent_path(), temporary_);
  EXPECT_FALSE(fs::exists(kept("name")));
  EXPECT_TRUE(no_temporary_left());

  editor("sed -i 's/5/7/' \"$1\"");
  run_fresh("1 5 EDIT .");
  EXPECT_TRUE(reported(0)) << err;
  EXPECT_EQ(picture(), "1 7");
  EXPECT_NE(kept("seen").find('5'), std::string::npos) << kept("seen");
  EXPECT_TRUE(no_temporary_left());

  // A function goes out as its definition and comes back as one.
  editor("sed -i 's/SWAP/SWAP DUP/' \"$1\"");
  run_fresh("1 2 DYADIC SWAP FUNCTIONEND EDIT EXECUTE .");
  EXPECT_TRUE(reported(0)) << err;
  EXPECT_EQ(picture(), "2 1 1");
}

TEST_F(Editing, TexteditTakesTheTextBack) {
  const struct {
    const char *body;
    const char *text;
    const char *stack;
  } cases[] = {
      {":", "'abc' TEXTEDIT .", "'abc'"},
      {"printf 'xy' > \"$1\"", "'abc' TEXTEDIT .", "'xy'"},  // no line end to drop
      {"printf 'q\\n' > \"$1\"", "TEXTEDIT .", "'q'"},
      {": > \"$1\"", "'abc' TEXTEDIT .", "()"},
  };
  for (const auto &c : cases) {
    editor(c.body);
    run_fresh(c.text);
    EXPECT_TRUE(reported(0)) << c.text << "\n" << err;
    EXPECT_EQ(picture(), c.stack) << c.body;
    EXPECT_TRUE(no_temporary_left()) << c.body;
  }
  EXPECT_EQ(top_->rank, VECTOR);
  EXPECT_EQ(top_->elements, 0u);
}

// An editor that fails, whatever it wrote, leaves the value as it was; how
// it ended is said before the 710 that EDIT reports, and its file goes.
TEST_F(Editing, AFailedEditorLeavesTheValueAndSaysHowItEnded) {
  const struct {
    std::string editor;
    const char *ending;
  } cases[] = {
      {script("fails", "printf '9 .' > \"$1\"; exit 3"), " exited with status 3."},
      {script("killed", "printf '9 .' > \"$1\"; kill -9 $$"), " was ended by signal 9."},
      {"false", " exited with status 1."},
      // One shell word, which names no file.
      {"'" + (dir_ / "no such editor").string() + "'", " exited with status 127."},
  };
  for (const auto &c : cases) {
    const std::string &editor = c.editor;
    setenv("EDITOR", editor.c_str(), 1);
    for (const char *text : {"5 EDIT .", "5 TEXTEDIT ."}) {
      SCOPED_TRACE(editor + ": " + text);
      run_fresh(text);
      const std::string said = "\nEDIT: the editor \"" + editor + "\"" + c.ending + "\n";
      std::size_t at = err.find(said);
      ASSERT_NE(at, std::string::npos) << err;
      EXPECT_EQ(err.substr(at + said.size()).rfind("\n710 - cannot open the file to READ.\n", 0),
                0u)
          << err;
      EXPECT_EQ(picture(), "5");
      EXPECT_TRUE(no_temporary_left());
    }
  }
}

// What the editor leaves in place of the file is no file to read: it is
// removed all the same, and nothing waits on a pipe.
TEST_F(Editing, NoPlainFileLeftIsAFailure) {
  for (const char *body : {"rm \"$1\"; mkdir \"$1\"", "rm \"$1\"; mkdir \"$1\"; : > \"$1/x\"",
                           "rm \"$1\"; mkfifo \"$1\"", "rm \"$1\"; ln -s . \"$1\""}) {
    editor(body);
    for (const char *text : {"5 EDIT .", "5 TEXTEDIT ."}) {
      run_fresh(text);
      EXPECT_TRUE(reported(710)) << body << "\n" << err;
      EXPECT_EQ(picture(), "5") << body;
      EXPECT_TRUE(no_temporary_left()) << body;
    }
  }
}

// Every allocation that can fail is made to fail once: the fixture finds
// any block left behind, and no temporary file survives.
TEST_F(Editing, FailedAllocationsLeaveNothingBehind) {
  editor("printf '4 5 SWAP . 6' > \"$1\"");
  for (const char *text : {"'1 2 . 3 SWAP' ASSEMBLE .", "5 DISASSEMBLE .", "(1 2) EDIT .",
                           "'abc' TEXTEDIT ."}) {
    // Until a run makes all its allocations.
    int64_t allocations = 0;
    for (bool failed = true; failed; ++allocations) {
      clear_stack();
      run_at(text, 1, allocations);
      failed = reported(27);
      EXPECT_TRUE(no_temporary_left()) << text << " " << allocations;
    }
    EXPECT_GT(allocations, 2) << text;
  }
}

TEST_F(Editing, WithoutAnEditorViIsRun) {
  fs::create_directory(dir_ / "bin");
  fs::rename(script("vi", "printf '6 .' > \"$1\""), dir_ / "bin" / "vi");
  setenv("PATH", ((dir_ / "bin").string() + ":" + saved_path_.substr(1)).c_str(), 1);
  for (bool set_empty : {false, true}) {
    if (set_empty)
      setenv("EDITOR", "", 1);
    else
      unsetenv("EDITOR");
    run_fresh("EDIT .");
    EXPECT_TRUE(reported(0)) << err;
    EXPECT_EQ(picture(), "6") << set_empty;
  }
  EXPECT_TRUE(no_temporary_left());
}

}  // namespace
