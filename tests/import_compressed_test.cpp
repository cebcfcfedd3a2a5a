// booktool import of compressed PGN: zstd, gzip and bzip2 data read as
// the plain file reads, from files and standard input alike, their
// frames, members and streams one after the other, and every way such
// data can be cut or damaged, with the file named.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/sandbox.h"

namespace {

const std::string games = "[Event \"Club\"]\n[White \"Ann\"]\n[Black \"Bo\"]\n\n"
                          "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *\n\n"
                          "[Event \"Open\"]\n\n1. d4 d5 2. c4 e6 1-0\n\n"
                          "1. e4 c5 {a long comment} 2. Nf3 d6 0-1\n";

struct Compressor {
    const char *name;
    const char *command; // reads g.pgn, writes standard output
    const char *suffix;
};

// The name stands for the case where gtest prints a parameter.
void PrintTo(const Compressor &c, std::ostream *out)
{
    *out << c.name;
}

const Compressor compressors[] = {
    {"zstd", "zstd -q -c g.pgn", ".zst"},
    {"gzip", "gzip -c g.pgn", ".gz"},
    {"bzip2", "bzip2 -c g.pgn", ".bz2"},
};

// Runs a shell line in the sandbox's directory.
int shell(const Sandbox &box, const std::string &line)
{
    return box.run({"/bin/sh", "-c", "cd '" + box.path("") + "' && " + line}).exit_status;
}

const Compressor &compressor(const std::string &name)
{
    for (const Compressor &c : compressors)
        if (c.name == name)
            return c;
    return compressors[0];
}

// Why booktool cannot be tested on this kind of data: it was built
// without its library (a build without one says so of that kind, and
// these cases do not apply); "" where it can.
std::string built_without(const Sandbox &box, const Compressor &c)
{
    write_file(box.path("probe.pgn"), "1. e4 *\n");
    std::string command = c.command;
    command.replace(command.find("g.pgn"), 5, "probe.pgn");
    if (shell(box, command + " > probe") != 0)
        return std::string("cannot run ") + c.command;
    RunResult result = box.run(booktool_command({"import", "-q", "probe"}));
    if (result.err.find("was built without") != std::string::npos)
        return "booktool was built without the " + std::string(c.name) + " library: " + result.err;
    return "";
}

// Skips the running test where the compressor's program is missing or
// booktool was built without its library.
#define NEED_COMPRESSOR(box, c)                                                                    \
    NEED_PROGRAM(program_of_##box, (c).name, "to make the compressed input");                      \
    if (std::string why = built_without(box, c); !why.empty())                                     \
    GTEST_SKIP() << why

class ImportCompressed : public ::testing::TestWithParam<Compressor> {};

TEST_P(ImportCompressed, ReadsAsThePlainFileFromFilesAndStandardInput)
{
    const Compressor &c = GetParam();
    Sandbox box;
    NEED_COMPRESSOR(box, c);
    write_file(box.path("g.pgn"), games);
    std::string packed = std::string("g.pgn") + c.suffix;
    ASSERT_EQ(shell(box, std::string(c.command) + " > " + packed), 0);
    // Two frames (members, streams) one after the other read as the
    // file twice over.
    ASSERT_EQ(shell(box, std::string("cat g.pgn g.pgn > twice.pgn && ") + c.command + " > a && " +
                             c.command + " > b && cat a b > twice" + c.suffix),
              0);
    RunResult plain = box.run(booktool_command({"import", "--keep-duplicates", "g.pgn"}));
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    RunResult file = box.run(booktool_command({"import", "--keep-duplicates", packed}));
    EXPECT_EQ(file.exit_status, 0) << file.err;
    std::string renamed = plain.out;
    for (std::size_t at = 0; (at = renamed.find("! g.pgn:", at)) != std::string::npos; at += 2)
        renamed.replace(at + 2, 5, packed);
    EXPECT_EQ(file.out, renamed);
    RunResult piped =
        box.run(booktool_command({"import", "--keep-duplicates"}), 0, box.path(packed));
    RunResult plain_piped =
        box.run(booktool_command({"import", "--keep-duplicates"}), 0, box.path("g.pgn"));
    EXPECT_EQ(piped.out, plain_piped.out);
    RunResult twice = box.run(booktool_command({"import", "--keep-duplicates"}), 0,
                              box.path(std::string("twice") + c.suffix));
    RunResult plain_twice =
        box.run(booktool_command({"import", "--keep-duplicates"}), 0, box.path("twice.pgn"));
    EXPECT_EQ(twice.out, plain_twice.out);
    EXPECT_EQ(twice.exit_status, 0) << twice.err;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImportCompressed, ::testing::ValuesIn(compressors),
                         [](const ::testing::TestParamInfo<Compressor> &kind) {
                             return std::string(kind.param.name);
                         });

struct DamageCase {
    const char *name;
    const char *program;
    const char *make; // makes bad from g.pgn
    std::string err;
};
const DamageCase damage_cases[] = {
    {"zstd_cut", "zstd", "zstd -q -c g.pgn | head -c 40 > bad",
     "booktool: cannot read bad: the zstd data ends in the middle of a frame\n"},
    {"zstd_damaged", "zstd", "zstd -q -c g.pgn > bad && printf 'xxxxxxxx' >> bad",
     "booktool: cannot read bad: the zstd data is damaged: "},
    {"gzip_cut", "gzip", "gzip -c g.pgn | head -c 40 > bad",
     "booktool: cannot read bad: the gzip data ends in the middle of a member\n"},
    {"gzip_then_garbage", "gzip", "gzip -c g.pgn > bad && echo garbage >> bad",
     "booktool: cannot read bad: the gzip data is damaged: incorrect header check\n"},
    {"gzip_then_zero_bytes_then_garbage", "gzip",
     "gzip -c g.pgn > bad && head -c 100 /dev/zero >> bad && echo garbage >> bad",
     "booktool: cannot read bad: the gzip data is damaged: incorrect header check\n"},
    {"bzip2_cut", "bzip2", "bzip2 -c g.pgn | head -c 60 > bad",
     "booktool: cannot read bad: the bzip2 data ends in the middle of a stream\n"},
    // What is decompressed is looked at as a plain file is.
    {"gzip_of_an_image", "gzip", "printf '\\000\\001\\014\\034\\000\\000' | gzip -c > bad",
     "booktool: cannot read bad: it is an image, not PGN games (booktool dump writes its book)\n"},
    {"zstd_of_binary_data", "zstd", "printf '1. e4 \\000 *' | zstd -q -c > bad",
     "booktool: cannot read bad: it is binary data, not PGN games\n"},
};
void PrintTo(const DamageCase &c, std::ostream *out)
{
    *out << c.name;
}

class ImportCompressedDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ImportCompressedDamage, CutOrDamagedDataFailsNamingTheFile)
{
    const DamageCase &c = GetParam();
    Sandbox box;
    NEED_COMPRESSOR(box, compressor(c.program));
    write_file(box.path("g.pgn"), games);
    write_file(box.path("book"), "old\n");
    ASSERT_EQ(shell(box, c.make), 0);
    RunResult result = box.run(booktool_command({"import", "-q", "-o", "book", "bad"}));
    EXPECT_EQ(result.exit_status, 2);
    // What was read before the damage may have its warnings; the
    // last line names the file and the fault.
    std::string last = result.err.substr(result.err.rfind("booktool: "));
    EXPECT_EQ(last.substr(0, c.err.size()), c.err);
    EXPECT_EQ(read_file(box.path("book")), "old\n") << "the book is left as it was";
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportCompressedDamage, ::testing::ValuesIn(damage_cases),
                         [](const ::testing::TestParamInfo<DamageCase> &row) {
                             return std::string(row.param.name);
                         });

// zstd skippable frames wherever they stand (the first frame too, as
// pzstd writes them) are passed over; zero bytes after gzip data are let
// go as gzip lets them go, with a warning. Each reads as the plain file,
// from a file and from standard input, into a book given with -o.
struct QuirkCase {
    const char *name;
    const char *program; // the compressor
    const char *maker;   // the program that makes the data
    std::string make;    // makes data from g.pgn
    std::string warning;
};
// A skippable frame: magic 0x184D2A5A, high byte last, and 3 bytes.
const std::string skippable = "printf 'Z*M\\030\\003\\000\\000\\000abc'";
const QuirkCase quirk_cases[] = {
    {"zstd_skippable_first_between_and_last", "zstd", "zstd",
     "{ " + skippable + "; zstd -q -c g.pgn; " + skippable + "; zstd -q -c g.pgn; " + skippable +
         "; } > data",
     ""},
    {"pzstd", "zstd", "pzstd", "cat g.pgn g.pgn | pzstd -q -p 2 -c > data", ""},
    {"gzip_zero_padding", "gzip", "gzip",
     "cat g.pgn g.pgn | gzip -c > data && head -c 512 /dev/zero >> data",
     "data: warning: the gzip data is followed by 512 zero bytes, let go as gzip lets them go\n"},
};
void PrintTo(const QuirkCase &c, std::ostream *out)
{
    *out << c.name;
}

class ImportCompressedQuirks : public ::testing::TestWithParam<QuirkCase> {};

TEST_P(ImportCompressedQuirks, ReadAsTheirToolsReadThem)
{
    const QuirkCase &c = GetParam();
    Sandbox box;
    NEED_PROGRAM(maker, c.maker, "to make the input");
    NEED_COMPRESSOR(box, compressor(c.program));
    write_file(box.path("g.pgn"), games);
    write_file(box.path("twice.pgn"), games + games);
    ASSERT_EQ(shell(box, c.make), 0);
    RunResult plain = box.run(booktool_command({"import", "-q", "--keep-duplicates", "twice.pgn"}));
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    write_file(box.path("book"), "old\n");
    RunResult file =
        box.run(booktool_command({"import", "-q", "--keep-duplicates", "-o", "book", "data"}));
    EXPECT_EQ(file.err, c.warning);
    EXPECT_EQ(file.exit_status, c.warning.empty() ? 0 : 1);
    std::string expected = plain.out;
    for (std::size_t at = 0; (at = expected.find("twice.pgn:", at)) != std::string::npos;)
        expected.replace(at, 9, "data");
    EXPECT_EQ(read_file(box.path("book")), expected);
    RunResult piped =
        box.run(booktool_command({"import", "-q", "--keep-duplicates"}), 0, box.path("data"));
    EXPECT_EQ(piped.exit_status, file.exit_status) << piped.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportCompressedQuirks, ::testing::ValuesIn(quirk_cases),
                         [](const ::testing::TestParamInfo<QuirkCase> &row) {
                             return std::string(row.param.name);
                         });

TEST(ImportCompressedThreads, DamagedZstdDataGivesEveryThreadTheWarningsBeforeIt)
{
    // Frames larger than a read, damaged near their end: what is read
    // before the damage, and its warnings, hang on neither the number of
    // threads nor whether the data comes from a file or a pipe.
    Sandbox box;
    NEED_COMPRESSOR(box, compressor("zstd"));
    std::string pgn;
    for (int game = 0; game < 6000; ++game)
        pgn += "[Round \"" + std::to_string(game * 7919 % 10007) + "\"]\n\n" +
               (game % 100 == 0 ? "1. e4 Ke7 *\n\n" : "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n");
    write_file(box.path("g.pgn"), pgn);
    ASSERT_EQ(shell(box, "zstd -q --no-check -c g.pgn > bad && size=$(wc -c < bad) && "
                         "head -c 16 /dev/zero | tr '\\0' '\\377' | "
                         "dd of=bad bs=1 seek=$((size * 7 / 10)) conv=notrunc 2>/dev/null"),
              0);
    RunResult one = box.run(booktool_command({"import", "--jobs", "1", "bad"}));
    EXPECT_EQ(one.exit_status, 2);
    EXPECT_NE(one.err.find("bad:3:7: warning: game 1 skipped"), std::string::npos) << one.err;
    EXPECT_NE(one.err.find("booktool: cannot read bad: the zstd data is damaged"),
              std::string::npos);
    for (const char *jobs : {"2", "8"}) {
        SCOPED_TRACE(jobs);
        RunResult many = box.run(booktool_command({"import", "--jobs", jobs, "bad"}));
        EXPECT_EQ(many.err, one.err);
        EXPECT_EQ(many.exit_status, 2);
        RunResult piped = box.run(booktool_command({"import", "--jobs", jobs}), 0, box.path("bad"));
        RunResult piped_one =
            box.run(booktool_command({"import", "--jobs", "1"}), 0, box.path("bad"));
        EXPECT_EQ(piped.err, piped_one.err);
    }
}

} // namespace
