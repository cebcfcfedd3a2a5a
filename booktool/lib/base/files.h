// Files by their UTF-8 names, on every system: the inputs named on the
// command line and the bytes read from them.
#ifndef BOOKTOOL_FILES_H
#define BOOKTOOL_FILES_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// An input named on the command line: "-" is standard input.
struct Input {
    std::string path;
    std::string name; // in messages: the path, or "<stdin>"
};
Input input_named(const std::string &path);
// The usage error where standard input is among `inputs` more than once
// (it can be read only once: the second would read nothing), else "".
std::string standard_input_twice(const std::vector<Input> &inputs);

// Windows opens files by the UTF-16 form of their names, so that any
// letter arrives whole; elsewhere the name is used as it is.
std::FILE *open_file(const std::string &path, const char *mode);
bool remove_file(const std::string &path);
// The directory part of a path, with its last slash ("" for none).
std::string directory_of(const std::string &path);
// A new file for writing in binary, made only where no file of that name
// exists (a link counts as one) and never through a link; null when it
// cannot be made, with *name_taken telling whether the name was in use
// and errno why.
std::FILE *create_new_file(const std::string &path, bool *name_taken);
// The file a path names once its symbolic links are followed; the path
// itself where it names no link (or nothing yet).
std::string followed_links(const std::string &path);
// What a path names, its links followed.
enum file_kind : int {
    file_missing,   // nothing (or nothing that can be looked at)
    file_regular,   // a file
    file_directory, // a directory
    file_device,    // anything else: a device, a pipe, a socket
};
file_kind kind_of(const std::string &path);
// Whether the input and the file at `path` are one file, by its device
// and number, through any link or other name: standard input by what it
// is open on. False where either cannot be looked at (nothing there).
bool same_file(const Input &input, const std::string &path);
// The bytes left to read of standard input where it is a regular file
// (redirected from one); 0 for anything else.
std::uint64_t standard_input_size();
// Gives the open file the permissions of the file at `path`, where one
// is, its owner and group where the process may set them, and its
// extended attributes (an access list) where the system has them.
void copy_permissions(std::FILE *file, const std::string &path);
// Why the regular file at `path` may not be replaced by a new file of
// that name, as an editor would refuse it: "is read-only" (no write
// permission for the user, or none for anyone), or "has N hard links"
// (the other names would keep the old file). "" where it may be, or no
// regular file is there.
std::string why_not_replaced(const std::string &path);
// The temporary file being written at `path`, removed where SIGINT,
// SIGTERM or SIGHUP stops the program (a signal it does not handle or
// ignore otherwise), which the signal then ends as it would have; ""
// where none is. One at a time.
void remove_if_interrupted(const std::string &path);
// Puts `from` in the place of `to` in one step: `to` is never missing.
bool replace_file(const std::string &from, const std::string &to);
// The program's arguments after its name, in UTF-8.
std::vector<std::string> command_line_arguments(int argc, char **argv);

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using unique_file = std::unique_ptr<std::FILE, FileCloser>;

// The system's reason for the last failed call ("No such file or
// directory"), for a message.
std::string system_reason();

// Opens an input for reading in binary: standard input for "-". Null when
// it cannot be opened or is a directory, with *why (where given) the
// system's reason; *owned keeps a named file open.
std::FILE *open_input(const Input &input, unique_file *owned, std::string *why = nullptr);

// The rest of `file` appended to *data; false when a read fails, with
// *why (where given) the system's reason.
bool read_rest(std::FILE *file, std::vector<unsigned char> *data, std::string *why = nullptr);
// The whole input; false when it cannot be opened or read, with *why
// (where given) the system's reason.
bool load_input(const Input &input, std::vector<unsigned char> *data, std::string *why = nullptr);

// What is worth a warning of some inputs read whole, by the index of the
// input, in the order read.
using InputWarnings = std::vector<std::pair<std::size_t, std::string>>;

#endif
