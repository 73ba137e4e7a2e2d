// File dialogs and the question box, against a stand-in zenity that the
// tests put on PATH and through the terminal with scripted standard input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <limits.h>
#include <stdio_ext.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"
#include "support/env_guard.h"
#include "support/test_support.h"

namespace {

using vexlor_test::EnvGuard;
using vexlor_test::read_file;
using vexlor_test::temp_dir;
using vexlor_test::write_file;

// A zenity stand-in: records its arguments (NUL-separated, so that texts
// with line ends stay whole), prints a preset answer and exits with a preset
// status.  PATH holds only its folder, so the real zenity never runs.
class FakeZenity {
public:
    // The fake lives in a fresh folder from temp_dir(), and the same folder collects its arguments
    // and holds its answer, so two fakes do not mix their records. The env reference is used only
    // during construction; the changed variables belong to the caller's EnvGuard, which each test
    // declares before the fake.
    explicit FakeZenity(EnvGuard &env) : dir_(temp_dir())
    {
        // The folder's path is pasted into the script when it is written. cat is called by its
        // full path because PATH will hold nothing but this folder. Arguments are appended with
        // >>, so they pile up over several runs: a test that runs more than one dialog and
        // compares arguments must remove the args file in between.
        write_file(dir_ + "/zenity", "#!/bin/sh\n"
                                     "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"" +
                                         dir_ +
                                         "/args\"; done\n"
                                         "/bin/cat \"" +
                                         dir_ +
                                         "/answer\"\n"
                                         "exit $(/bin/cat \"" +
                                         dir_ + "/status\")\n");
        chmod((dir_ + "/zenity").c_str(), 0755);
        // The default is a cancel: no output and status 1. Both files must exist before the first
        // run because the script reads them, and tests that look only at the arguments need not
        // choose an answer.
        answer("", 1);
        env.set("PATH", dir_);
        // No X server is needed at this display, since the script does not open it; the variable
        // only has to be set for the zenity back-end to be chosen. With WAYLAND_DISPLAY removed as
        // well, unsetting DISPLAY alone is enough to switch to the terminal.
        env.set("DISPLAY", ":77");
        env.unset("WAYLAND_DISPLAY");
    }
    // The script reads both files at run time, so a new answer counts from the next dialog on. The
    // output is stored exactly as given: the line end that closes a file name has to be part of
    // out.
    void answer(const std::string &out, int status)
    {
        write_file(dir_ + "/answer", out);
        write_file(dir_ + "/status", std::to_string(status) + "\n");
    }
    // The args file appears with the first argument recorded, so its existence shows that the
    // script was started since the file was last removed.
    bool ran() const { return access((dir_ + "/args").c_str(), F_OK) == 0; }
    std::vector<std::string> args() const
    {
        std::vector<std::string> out;
        std::string all = read_file(dir_ + "/args"), cur;
        // A NUL ends an argument rather than standing between two, so nothing is left over after
        // the last one, and an empty argument still counts as an entry. For example,
        // "--save\0--title=x\0" gives two strings.
        for (char c : all) {
            if (c == '\0') {
                out.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        return out;
    }
    // The folder the last file dialog was told to open in ("" for none),
    // and the arguments without it.
    std::string start_folder() const
    {
        std::string folder;
        // rfind with position 0 tests for a prefix only. sizeof counts the closing NUL, hence the
        // minus one: "--filename=" has 11 characters, so "--filename=/work/" yields "/work/". When
        // several arguments match, the last one wins.
        for (const std::string &a : args())
            if (a.rfind(kFolderArg, 0) == 0)
                folder = a.substr(sizeof kFolderArg - 1);
        return folder;
    }
    std::vector<std::string> args_besides_folder() const
    {
        std::vector<std::string> out;
        for (const std::string &a : args())
            if (a.rfind(kFolderArg, 0) != 0)
                out.push_back(a);
        return out;
    }
    const std::string &dir() const { return dir_; }

private:
    // Kept as an array, not a pointer, because start_folder() takes the prefix length from sizeof.
    static constexpr const char kFolderArg[] = "--filename=";
    std::string dir_;
};

// Runs fn with standard input reading the file input_path and standard
// output captured; returns what fn printed.
std::string on_terminal_from(const std::string &input_path, const std::function<void()> &fn)
{
    std::string dir = temp_dir();
    // Text still in the stdio buffer must go out to the old standard output first; otherwise it
    // would land in the capture file and be taken for something fn printed.
    std::fflush(stdout);
    int saved_in = dup(STDIN_FILENO), saved_out = dup(STDOUT_FILENO);
    int in = open(input_path.c_str(), O_RDONLY);
    int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    close(in);
    close(out);
    // Changing the descriptor does not touch the stdin stream itself. Input buffered from the
    // earlier source would be read before the new file, and an end-of-file mark left by an earlier
    // run could make the first read fail.
    __fpurge(stdin);
    clearerr(stdin);
    fn();
    // This must happen before the descriptor is put back, or the buffered end of fn's output would
    // go to the real standard output and be missing from the result.
    std::fflush(stdout);
    dup2(saved_in, STDIN_FILENO);
    dup2(saved_out, STDOUT_FILENO);
    close(saved_in);
    close(saved_out);
    // fn may stop before the end of its input, as with an empty answer followed by a second line.
    // The unread rest is dropped here so that it does not reach a later reader.
    __fpurge(stdin);
    clearerr(stdin);
    return read_file(dir + "/out");
}

// The same with input typed.
std::string on_terminal(const std::string &input, const std::function<void()> &fn)
{
    // Input ends after the given text, so a dialog that asks once more meets end of file instead
    // of waiting for a person. Zenity tests pass "" for this reason: an unexpected fall back to
    // the terminal cannot hang them.
    std::string dir = temp_dir();
    write_file(dir + "/in", input);
    return on_terminal_from(dir + "/in", fn);
}

// No desktop: the terminal back-end answers.
void use_terminal(EnvGuard &env)
{
    env.unset("DISPLAY");
    env.unset("WAYLAND_DISPLAY");
}

// The order matters, since the argument test expects the filters in this sequence. The patterns
// are lower case only; the upper-case forms seen in zenity's arguments are added by the dialog
// code.
const std::vector<FileFilter> kMeshFilters = {{"Archivos PLY (*.ply)", "*.ply"},
                                              {"Archivos WRML (*.wrl)", "*.wrl"},
                                              {"Archivos OBJ (*.obj)", "*.obj"}};

// A name made to break any shell that saw it.
const std::string kNastyName = "/tmp/my scans/it's \"x\" $(touch pwned) `id` ;|&<>*?.ply";

// One answer of the fake and what the caller should get from it. out is the raw output with its
// line end, and path is looked at only when ok is true.
struct DialogCase {
    const char *name;
    std::string out;
    int status;
    bool ok;
    std::string path; // expected path when ok
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of the bytes of the struct.
void PrintTo(const DialogCase &c, std::ostream *os) { *os << c.name; }

// The parameterised cases are registered as Answers/ZenityFileDialog, so the plain TESTs below can
// use the same suite name without clashing with this fixture.
class ZenityFileDialog : public ::testing::TestWithParam<DialogCase> {};

TEST_P(ZenityFileDialog, AnswerBecomesPathOrCancel)
{
    const DialogCase &c = GetParam();
    EnvGuard env;
    FakeZenity zenity(env);
    zenity.answer(c.out, c.status);
    // Opening and saving must treat an answer alike, so each case runs through both. The path
    // starts with a marker text, which shows that a refused answer leaves the caller's string
    // untouched.
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        std::string path = "unchanged";
        std::string printed = on_terminal("", [&] {
            bool ok = save ? save_file_dialog(kMeshFilters, path)
                           : open_file_dialog(kMeshFilters, path);
            EXPECT_EQ(ok, c.ok);
        });
        EXPECT_EQ(path, c.ok ? c.path : std::string("unchanged"));
        // This prompt belongs to the terminal back-end. Its absence shows that even a failed or
        // cancelled zenity counts as the final answer and does not lead to a second question on
        // the terminal.
        EXPECT_EQ(printed.find("Nombre del fichero"), std::string::npos) << "fell back";
    }
    EXPECT_EQ(access((zenity.dir() + "/pwned").c_str(), F_OK), -1);
}

// The two sides of the length limit: 259 characters is the longest name accepted, 260 the first
// one refused. The limit counts the name without its line end, so 259 letters plus "\n" still
// pass.
const std::string k259(259, 'n'), k260(260, 'n');

// The exit status is decisive: a name printed with status 1 or 5 is ignored, and status 0 without
// a name is a cancel too. Only the final line end is cut, so "/data/a b.ply  \n" keeps its two
// trailing blanks.
INSTANTIATE_TEST_SUITE_P(
    Answers, ZenityFileDialog,
    ::testing::Values(DialogCase{"plain", "/data/mesh.ply\n", 0, true, "/data/mesh.ply"},
                      DialogCase{"nasty_name", kNastyName + "\n", 0, true, kNastyName},
                      DialogCase{"only_final_line_end_cut", "/data/a b.ply  \n", 0, true,
                                 "/data/a b.ply  "},
                      DialogCase{"utf8_name", "/home/jos\xC3\xA9/cara.ply\n", 0, true,
                                 "/home/jos\xC3\xA9/cara.ply"},
                      DialogCase{"cancel", "", 1, false, ""},
                      DialogCase{"cancel_with_output", "/data/mesh.ply\n", 1, false, ""},
                      DialogCase{"timeout_or_error", "/data/mesh.ply\n", 5, false, ""},
                      DialogCase{"ok_without_name", "", 0, false, ""},
                      DialogCase{"longest_name_fits", k259 + "\n", 0, true, k259},
                      DialogCase{"name_too_long", k260 + "\n", 0, false, ""}),
    [](const ::testing::TestParamInfo<DialogCase> &i) { return std::string(i.param.name); });

TEST(ZenityFileDialog, TooLongNameIsRefusedWithNotice)
{
    EnvGuard env;
    FakeZenity zenity(env);
    zenity.answer(k260 + "\n", 0);
    std::string path = "keep";
    // The refusal is announced on standard output even though zenity gave the answer, which is why
    // a zenity test captures the terminal here.
    std::string printed = on_terminal("",
                                      [&] { EXPECT_FALSE(open_file_dialog(kMeshFilters, path)); });
    EXPECT_EQ(path, "keep");
    EXPECT_NE(printed.find("demasiado largo (260 caracteres; el maximo es 259)"), std::string::npos)
        << printed;
}

TEST(ZenityFileDialog, ArgumentsCarryTitleAndFiltersInOrder)
{
    EnvGuard env;
    FakeZenity zenity(env);
    std::string path;
    open_file_dialog(kMeshFilters, path);
    // The start folder depends on what earlier tests in the same process chose, so only its
    // presence is checked here and the remaining arguments are compared exactly.
    EXPECT_NE(zenity.start_folder(), "");
    EXPECT_EQ(zenity.args_besides_folder(),
              (std::vector<std::string>{"--file-selection", "--title=Abrir",
                                        "--file-filter=Archivos PLY (*.ply) | *.ply *.PLY",
                                        "--file-filter=Archivos WRML (*.wrl) | *.wrl *.WRL",
                                        "--file-filter=Archivos OBJ (*.obj) | *.obj *.OBJ"}));
}

TEST(ZenityFileDialog, SaveAcceptsNewNamesAndNeverAsksToOverwrite)
{
    EnvGuard env;
    FakeZenity zenity(env);
    std::string existing = zenity.dir() + "/old.zlb";
    write_file(existing, "x");
    for (const std::string &name : {zenity.dir() + "/new name.zlb", existing}) {
        SCOPED_TRACE(name);
        // Without this the second round would see the arguments of both runs, because the script
        // appends.
        unlink((zenity.dir() + "/args").c_str());
        zenity.answer(name + "\n", 0);
        std::string path;
        EXPECT_TRUE(
            save_file_dialog({{"Archivos zlb (*.zlb)", "*.zlb"}, {"*.txt", "*.txt;*.Log"}}, path));
        EXPECT_EQ(path, name);
        // A pattern list is split at the semicolon, and each pattern is given as written, in lower
        // case and in upper case, without repeats: "*.Log" becomes three patterns, "*.txt" only
        // two. The exact comparison also shows that no option asking for confirmation is passed,
        // although the second name exists.
        EXPECT_EQ(
            zenity.args_besides_folder(),
            (std::vector<std::string>{"--file-selection", "--title=Guardar como", "--save",
                                      "--file-filter=Archivos zlb (*.zlb) | *.zlb *.ZLB",
                                      "--file-filter=*.txt | *.txt *.TXT *.Log *.log *.LOG"}));
    }
}

TEST(ZenityFileDialog, OpenAndSaveEachStartInTheFolderOfTheirOwnLastChoice)
{
    EnvGuard env;
    FakeZenity zenity(env);
    // The working directory belongs to the whole process and is the fallback start folder tested
    // here, so it is saved and put back at the end.
    char saved_cwd[PATH_MAX];
    ASSERT_NE(getcwd(saved_cwd, sizeof saved_cwd), nullptr);
    const std::string work = temp_dir(), inputs = temp_dir() + "/build.tree",
                      results = temp_dir() + "/my results", gone = temp_dir();
    for (const std::string &d : {inputs, results, work + "/sub"})
        ASSERT_EQ(mkdir(d.c_str(), 0700), 0) << d;
    ASSERT_EQ(chdir(work.c_str()), 0);

    // Whatever earlier tests chose: folders that are gone no longer count.
    std::string path;
    // The remembered folders outlive a test. Both kinds of dialog are made to remember a folder
    // that is then removed, so the steps below start from a known state whichever tests ran
    // before.
    for (bool save : {false, true}) {
        zenity.answer(gone + "/a.ply\n", 0);
        ASSERT_TRUE(save ? save_file_dialog(kMeshFilters, path)
                         : open_file_dialog(kMeshFilters, path));
    }
    ASSERT_EQ(rmdir(gone.c_str()), 0);

    struct Step {
        const char *what;
        bool on_terminal, save;
        std::string answer; // zenity's output, or the line typed on the terminal
        int status;
        std::string start; // folder zenity is told to open in ("" on the terminal)
    };
    const std::vector<FileFilter> filters = {{"Archivos zlb (*.zlb)", "*.zlb"}};
    // The steps form one sequence, and each relies on what the earlier ones left behind. After the
    // input is opened, opening starts in inputs while saving stays in work; the cancelled save
    // changes nothing although it names a file in results; the accepted save then moves saving to
    // results. The typed "sub/typed.zlb" is resolved against the working directory, giving work +
    // "/sub/" for the next save.
    for (const Step &step :
         {Step{"open_in_working_directory", false, false, "", 1, work + "/"},
          Step{"save_in_working_directory", false, true, "", 1, work + "/"},
          Step{"open_a_stored_input", false, false, inputs + "/sample.zlb\n", 0, work + "/"},
          Step{"open_again_there", false, false, "", 1, inputs + "/"},
          Step{"save_not_sent_to_the_inputs", false, true, "", 1, work + "/"},
          Step{"cancel_remembers_nothing", false, true, results + "/x.zlb\n", 1, work + "/"},
          Step{"save_a_result", false, true, results + "/run.zlb\n", 0, work + "/"},
          Step{"save_again_there", false, true, "", 1, results + "/"},
          Step{"open_keeps_its_own", false, false, "", 1, inputs + "/"},
          Step{"typed_relative_name", true, true, "sub/typed.zlb\n", 0, ""},
          Step{"save_after_typed_name", false, true, "", 1, work + "/sub/"},
          Step{"open_after_typed_name", false, false, "", 1, inputs + "/"}}) {
        SCOPED_TRACE(step.what);
        // Clears the record of the step before. For the terminal step, which must not start
        // zenity, it also ensures that an old folder argument is not mistaken for a new one.
        unlink((zenity.dir() + "/args").c_str());
        zenity.answer(step.answer, step.status);
        std::string typed = step.on_terminal ? step.answer : std::string();
        if (step.on_terminal)
            env.unset("DISPLAY");
        on_terminal(typed, [&] {
            step.save ? save_file_dialog(filters, path) : open_file_dialog(filters, path);
        });
        // Back to the zenity back-end for the next step; after a zenity step this changes nothing.
        env.set("DISPLAY", ":77");
        EXPECT_EQ(zenity.start_folder(), step.start);
    }

    // A remembered folder removed since: back to the working directory,
    // for that kind of dialog only.
    ASSERT_EQ(rmdir((work + "/sub").c_str()), 0);
    // Only the save dialog had remembered the removed folder, so it returns to work while the open
    // dialog still starts in inputs. Both rounds are cancelled and leave the memories as they are.
    for (bool save : {true, false}) {
        SCOPED_TRACE(save ? "save after its folder went" : "open beside it");
        unlink((zenity.dir() + "/args").c_str());
        zenity.answer("", 1);
        save ? save_file_dialog(filters, path) : open_file_dialog(filters, path);
        EXPECT_EQ(zenity.start_folder(), save ? work + "/" : inputs + "/");
    }
    ASSERT_EQ(chdir(saved_cwd), 0);
}

// The byte \xBF is an inverted question mark in Latin-1 and must reach zenity as the UTF-8 pair
// \xC2\xBF. It stands in a literal of its own because a hex escape takes in all hex digits that
// follow, and "De" would be read as part of it.
TEST(ZenityQuestion, YesOnlyOnStatusZeroAndTextsAsUtf8)
{
    EnvGuard env;
    FakeZenity zenity(env);
    // The text names a file whose name Pango would read as markup.
    const std::string text = "Imposible abrir el fichero: /tmp/<b>a&b</b> $(x).ply\n"
                             "\xBF"
                             "Desea buscarlo manualmente?";
    for (auto [status, expected] : {std::pair{0, MESSAGE_YES}, {1, MESSAGE_NO}, {5, MESSAGE_NO}}) {
        SCOPED_TRACE(status);
        unlink((zenity.dir() + "/args").c_str());
        zenity.answer("", status);
        EXPECT_EQ(yes_no_box(text, "Error de lectura"), expected);
    }
    // The record was removed before each round, so these are the arguments of the last run alone.
    // The line end inside the text stays within a single argument.
    EXPECT_EQ(zenity.args(), (std::vector<std::string>{
                                 "--question", "--no-markup", "--default-cancel",
                                 "--icon-name=dialog-information", "--title=Error de lectura",
                                 "--text=Imposible abrir el fichero: /tmp/<b>a&b</b> $(x).ply\n"
                                 "\xC2\xBF"
                                 "Desea buscarlo manualmente?"}));
}

TEST(DialogBackend, TerminalWithoutDisplayOrWithoutZenity)
{
    // Each row breaks one condition for using zenity. In the no_zenity row PATH points to another
    // empty folder, so the fake's own file mode plays no part there.
    struct Setup {
        const char *name;
        bool display;
        bool zenity_on_path;
        bool zenity_executable;
        bool zenity_startable;
    };
    for (const Setup &s : {Setup{"no_display", false, true, true, true},
                           Setup{"no_zenity", true, false, false, true},
                           Setup{"zenity_not_executable", true, true, false, true},
                           Setup{"zenity_cannot_start", true, true, true, false}}) {
        SCOPED_TRACE(s.name);
        EnvGuard env;
        FakeZenity zenity(env);
        zenity.answer("/data/from_zenity.ply\n", 0);
        if (!s.display)
            use_terminal(env);
        if (!s.zenity_on_path)
            env.set("PATH", temp_dir());
        if (!s.zenity_executable)
            chmod((zenity.dir() + "/zenity").c_str(), 0644);
        // The explicit length 6 is needed because the content includes a NUL, where a plain
        // literal would end. \x7f is kept apart from "ELF" since E is itself a hex digit.
        if (!s.zenity_startable) // neither a program nor a script
            write_file(zenity.dir() + "/zenity", std::string("\x7f"
                                                             "ELF\0\1",
                                                             6));
        std::string path;
        // The single typed line is used up by the save dialog, so the question after it finds no
        // input. The typed name differs from the one the fake would print, so the path shows which
        // back-end answered.
        std::string printed = on_terminal("typed name.zlb\n", [&] {
            EXPECT_TRUE(save_file_dialog({{"Archivos zlb (*.zlb)", "*.zlb"}}, path));
            EXPECT_EQ(yes_no_box("Sigo?", "Salir"), MESSAGE_NO); // end of input
        });
        EXPECT_EQ(path, "typed name.zlb");
        EXPECT_FALSE(zenity.ran());
        EXPECT_NE(printed.find("Guardar como - Archivos zlb (*.zlb)"), std::string::npos);
    }
}

struct TerminalCase {
    const char *name;
    std::string input;
    bool ok;
    std::string path; // relative to the test's folder when it does not start with '/'
};

void PrintTo(const TerminalCase &c, std::ostream *os) { *os << c.name; }

class TerminalFileDialog : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalFileDialog, TypedNameOrCancel)
{
    const TerminalCase &c = GetParam();
    EnvGuard env;
    use_terminal(env);
    std::string dir = temp_dir();
    // The typed names are relative, so the files must be in the working directory. A shell running
    // the command hidden in the nasty name would also leave its pwned file here, where the check
    // below looks.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    write_file(kNastyName.substr(kNastyName.rfind('/') + 1), "ply");
    write_file("with blank.ply", "ply");
    std::string path = "unchanged";
    on_terminal(c.input, [&] { EXPECT_EQ(open_file_dialog(kMeshFilters, path), c.ok); });
    EXPECT_EQ(path, c.ok ? c.path : std::string("unchanged"));
    EXPECT_EQ(access("pwned", F_OK), -1);
    // Steps out of the temporary folder so that later tests do not have it as their working
    // directory.
    ASSERT_EQ(chdir("/"), 0);
}

// Opening insists on an existing file: a missing one leads to another prompt, until a good name or
// end of input. An empty line cancels at once, even when the next line names a file that exists. A
// carriage return before the line end is dropped, and a last line without a line end still counts.
INSTANTIATE_TEST_SUITE_P(
    Answers, TerminalFileDialog,
    ::testing::Values(TerminalCase{"blank_in_name", "with blank.ply\n", true, "with blank.ply"},
                      TerminalCase{"shell_characters",
                                   kNastyName.substr(kNastyName.rfind('/') + 1) + "\n", true,
                                   kNastyName.substr(kNastyName.rfind('/') + 1)},
                      TerminalCase{"crlf_line_end", "with blank.ply\r\n", true, "with blank.ply"},
                      TerminalCase{"no_line_end_at_eof", "with blank.ply", true, "with blank.ply"},
                      TerminalCase{"missing_file_asks_again", "nothere.ply\nwith blank.ply\n", true,
                                   "with blank.ply"},
                      TerminalCase{"missing_file_then_eof", "nothere.ply\n", false, ""},
                      TerminalCase{"empty_answer", "\nwith blank.ply\n", false, ""},
                      TerminalCase{"end_of_input", "", false, ""}),
    [](const ::testing::TestParamInfo<TerminalCase> &i) { return std::string(i.param.name); });

TEST(TerminalFileDialog, SaveKeepsNameExactlyAndRefusesTooLong)
{
    EnvGuard env;
    use_terminal(env);
    // Unlike opening, saving takes a name whose file does not exist. The nasty name must come back
    // character for character, and the pair of 259 and 260 letters tests the limit as in the
    // zenity cases.
    for (auto [typed, ok] : {std::pair{kNastyName, true}, {k259, true}, {k260, false}}) {
        SCOPED_TRACE(typed.size());
        std::string path = "unchanged";
        // ok is captured by a copy of its own because C++17 does not let a lambda capture a
        // structured binding directly.
        std::string printed = on_terminal(typed + "\n", [&, ok = ok] {
            EXPECT_EQ(save_file_dialog({{"Archivos zlb (*.zlb)", "*.zlb"}}, path), ok);
        });
        EXPECT_EQ(path, ok ? typed : std::string("unchanged"));
        EXPECT_EQ(printed.find("demasiado largo") != std::string::npos, !ok) << printed;
    }
}

// A device that never sends a line end is read only up to a bound: the name
// is refused as too long and the question is a No, and both return.
TEST(TerminalDialogs, AnInputWithoutLineEndsIsReadOnlyUpToABound)
{
    EnvGuard env;
    use_terminal(env);
    std::string path = "unchanged";
    // The device is handed over directly, since on_terminal() could only supply a finite file. It
    // delivers NUL bytes without end, so each of the three calls has to stop reading by its own
    // limit.
    std::string printed = on_terminal_from("/dev/zero", [&] {
        EXPECT_FALSE(open_file_dialog(kMeshFilters, path));
        EXPECT_FALSE(save_file_dialog({{"Archivos zlb (*.zlb)", "*.zlb"}}, path));
        EXPECT_EQ(yes_no_box("\xBF"
                             "Desea salir del programa?",
                             "Salir"),
                  MESSAGE_NO);
    });
    EXPECT_EQ(path, "unchanged");
    // The message is cut to 500 characters to keep a failure report readable.
    EXPECT_NE(printed.find("demasiado largo"), std::string::npos) << printed.substr(0, 500);
}

TEST(TerminalQuestion, OnlyYesAnswersAreYes)
{
    EnvGuard env;
    use_terminal(env);
    struct Answer {
        std::string input;
        int expected;
    };
    // The whole answer must match, not just its beginning: "sin" starts like "Si" but is a No.
    // Case, surrounding blanks and a carriage return do not matter, and the accented form is
    // accepted as UTF-8. An empty line and end of input both mean No.
    for (const Answer &a :
         {Answer{"s\n", MESSAGE_YES}, Answer{"Si\n", MESSAGE_YES},
          Answer{"s\xC3\xAD\n", MESSAGE_YES}, Answer{" yes \n", MESSAGE_YES},
          Answer{"Y\r\n", MESSAGE_YES}, Answer{"n\n", MESSAGE_NO}, Answer{"sin\n", MESSAGE_NO},
          Answer{"\n", MESSAGE_NO}, Answer{"", MESSAGE_NO}}) {
        SCOPED_TRACE(a.input);
        int result = 0;
        std::string printed = on_terminal(a.input, [&] {
            result = yes_no_box("\xBF"
                                "Desea salir del programa? El alineamiento puede ser "
                                "interrumpido",
                                "Salir");
        });
        EXPECT_EQ(result, a.expected);
        // The title comes on a line of its own before the question, and the Latin-1 \xBF is
        // printed as UTF-8 here too.
        EXPECT_NE(printed.find("Salir\n\xC2\xBF"
                               "Desea salir del programa?"),
                  std::string::npos)
            << printed;
    }
}

// A dialog's process ends with its display, as if cancelled: once any
// dialog has ended, the hook gets to look before its answer counts.
TEST(DialogWaitHook, RunsOnceTheDialogHasEnded)
{
    // A static counter can be reached by the hook's lambda without a capture.
    static int calls;
    set_dialog_wait_hook([] { ++calls; });
    for (bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "zenity");
        EnvGuard env;
        FakeZenity zenity(env);
        if (terminal)
            use_terminal(env);
        const std::vector<std::function<void()>> dialogs = {
            [] {
                std::string path;
                open_file_dialog(kMeshFilters, path);
            },
            [] {
                std::string path;
                save_file_dialog(kMeshFilters, path);
            },
            [] { yes_no_box("Sigo?", "Salir"); }};
        for (size_t i = 0; i < dialogs.size(); i++) {
            SCOPED_TRACE(i);
            zenity.answer("", 1);
            // Reset for each dialog, so that calls made for an earlier one cannot satisfy the
            // check. The check asks for at least one call and leaves the exact number open.
            calls = 0;
            on_terminal("", dialogs[i]);
            EXPECT_GE(calls, 1);
        }
    }
    // The hook is set for the whole process and would otherwise go on counting in the dialogs of
    // later tests.
    set_dialog_wait_hook(nullptr);
}

} // namespace
