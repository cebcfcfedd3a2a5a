// The one output writer: a file is replaced whole, only on success,
// through a temporary file that nothing planted can redirect, keeping the
// file's permissions and the links that lead to it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <csignal>
#include <string>
#include <vector>

#include "booktool/lib/base/output.h"
#include "tests/sandbox.h"

namespace {

using Names = std::vector<std::string>;

mode_t mode_of(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// `text` as the whole of the file at `path` (standard output where it is
// empty), as a command writes its result; false as commit() is.
bool write_output(const std::string &path, const std::string &text)
{
    OutputWriter writer(path);
    writer.put(text);
    return writer.commit();
}

bool is_link(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

TEST(Output, ReplacesAFileWholeOnCommit)
{
    Sandbox box;
    write_file(box.path("out.book"), "old\n");
    {
        OutputWriter writer(box.path("out.book"));
        writer.put(std::string(200000, 'x')); // more than a block: written before the commit
        EXPECT_EQ(read_file(box.path("out.book")), "old\n") << "the file stays until the commit";
        EXPECT_EQ(box.files().size(), 2u) << "a temporary file beside it";
        EXPECT_TRUE(writer.commit());
    }
    EXPECT_EQ(read_file(box.path("out.book")), std::string(200000, 'x'));
    EXPECT_EQ(box.files(), Names{"out.book"});
}

TEST(Output, WithoutACommitNothingIsReplaced)
{
    Sandbox box;
    write_file(box.path("out.book"), "old\n");
    {
        OutputWriter writer(box.path("out.book"));
        writer.put("new\n");
    }
    EXPECT_EQ(read_file(box.path("out.book")), "old\n");
    EXPECT_EQ(box.files(), Names{"out.book"}) << "the temporary file is removed";
}

TEST(Output, KeepsThePermissionsOfTheFileItReplaces)
{
    Sandbox box;
    write_file(box.path("private.book"), "old\n");
    chmod(box.path("private.book").c_str(), 0600);
    write_file(box.path("shared.book"), "old\n");
    chmod(box.path("shared.book").c_str(), 0664);
    for (const char *name : {"private.book", "shared.book"})
        EXPECT_TRUE(write_output(box.path(name), "new\n"));
    EXPECT_EQ(mode_of(box.path("private.book")), 0600u);
    EXPECT_EQ(mode_of(box.path("shared.book")), 0664u);

#ifdef __linux__
    // Its extended attributes too (an access list is one), where the
    // file system keeps them.
    const std::string noted = box.path("noted.book");
    write_file(noted, "old\n");
    if (setxattr(noted.c_str(), "user.note", "kept", 4, 0) == 0) {
        EXPECT_TRUE(write_output(noted, "new\n"));
        char value[8] = {};
        EXPECT_EQ(getxattr(noted.c_str(), "user.note", value, sizeof value), 4);
        EXPECT_EQ(std::string(value), "kept");
    }
#endif

    // A new file gets what the umask leaves.
    mode_t mask = umask(022);
    EXPECT_TRUE(write_output(box.path("new.book"), "new\n"));
    umask(mask);
    EXPECT_EQ(mode_of(box.path("new.book")), 0644u);
}

// A link to the book stays a link; the file it leads to is the one
// replaced, through a chain of links and a relative one too.
TEST(Output, ReplacesTheFileALinkLeadsTo)
{
    Sandbox box;
    mkdir(box.path("books").c_str(), 0755);
    write_file(box.path("books/real.book"), "old\n");
    ASSERT_EQ(symlink("books/real.book", box.path("near.book").c_str()), 0);
    ASSERT_EQ(symlink(box.path("near.book").c_str(), box.path("far.book").c_str()), 0);
    EXPECT_TRUE(write_output(box.path("far.book"), "new\n"));
    EXPECT_TRUE(is_link(box.path("far.book")));
    EXPECT_TRUE(is_link(box.path("near.book")));
    EXPECT_EQ(read_file(box.path("books/real.book")), "new\n");
}

// The old temporary name, and any other file beside the book, is left
// alone: the temporary file is new, under a name of its own.
TEST(Output, NeverWritesThroughAFilePlantedBesideTheBook)
{
    Sandbox box;
    write_file(box.path("victim.txt"), "precious\n");
    ASSERT_EQ(symlink("victim.txt", box.path("out.book.booktool-new").c_str()), 0);
    write_file(box.path(".out.book.booktool-new"), "mine\n");
    EXPECT_TRUE(write_output(box.path("out.book"), "book\n"));
    EXPECT_EQ(read_file(box.path("victim.txt")), "precious\n");
    EXPECT_EQ(read_file(box.path(".out.book.booktool-new")), "mine\n");
    EXPECT_FALSE(is_link(box.path("out.book")));
    EXPECT_EQ(read_file(box.path("out.book")), "book\n");
}

// Stopped by a signal (Ctrl-C, a kill, its terminal closed) while the
// file is written, the program leaves the file as it was and no
// temporary file beside it, and the signal still ends it.
TEST(Output, AStoppedRunLeavesNoTemporaryFile)
{
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        Sandbox box;
        write_file(box.path("out.book"), "old\n");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // As a shell starts a program, whatever this test inherited.
            std::signal(signal_number, SIG_DFL);
            OutputWriter writer(box.path("out.book"));
            writer.put(std::string(200000, 'x'));
            std::raise(signal_number);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_EQ(read_file(box.path("out.book")), "old\n");
        EXPECT_EQ(box.files(), Names{"out.book"});
    }
}

TEST(Output, AFileThatCannotBeWrittenFailsAndLeavesNothing)
{
    Sandbox box;
    mkdir(box.path("book.dir").c_str(), 0755);
    EXPECT_FALSE(write_output(box.path("book.dir"), "new\n")) << "a directory is not replaced";
    EXPECT_FALSE(write_output(box.path("missing/out.book"), "new\n"));
    EXPECT_EQ(box.files(), Names{"book.dir"});
    OutputWriter writer(box.path("missing/out.book"));
    EXPECT_EQ(writer.target(), box.path("missing/out.book"));
}

// A device is written into, never replaced (as root, replacing /dev/full
// would take the device away from every program on the machine).
TEST(Output, ADeviceIsWrittenIntoNotReplaced)
{
    struct stat before;
    if (stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode))
        GTEST_SKIP() << "no /dev/full";
    Sandbox box;
    ASSERT_EQ(symlink("/dev/full", box.path("full").c_str()), 0);
    EXPECT_FALSE(write_output(box.path("full"), std::string(100000, 'x'))) << "the disk is full";
    EXPECT_FALSE(write_output("/dev/full", "x")) << "found full at the flush";
    EXPECT_TRUE(write_output("/dev/null", "x"));
    struct stat after;
    ASSERT_EQ(stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(box.files(), Names{"full"});
}

} // namespace
