// The one way a command writes its result: to standard output, or to a
// file that is replaced whole, only once everything was written.
#ifndef BOOKTOOL_OUTPUT_H
#define BOOKTOOL_OUTPUT_H

#include <cstdio>
#include <string>

// A file is written to a new temporary file beside it, created under a
// name no other file has, never through a link, and put in its place in
// one step by commit(): a run that fails leaves the file as it was. A
// file that exists keeps its permissions, and its owner and group where
// the process may set them; where the path is a symbolic link, the file
// it points to is the one replaced, and the link stays. A file that is
// read-only, or has other hard links (which would keep the old file), is
// not replaced at all, and refusal() says why.
// A device or a pipe (/dev/null, a named pipe) is written into as it is,
// never replaced, and so is the file standard output or the error stream
// is redirected to (/dev/stdout); a directory is not written at all.
class OutputWriter {
  public:
    // Standard output when `path` is empty or "-" (as "-" names standard
    // input), else that file. A file `edited` in place (the book fix and
    // prune read) is replaced or refused, never written into: a pipe or a
    // device it was read from holds no book to mend.
    explicit OutputWriter(const std::string &path, bool edited = false);
    ~OutputWriter();
    OutputWriter(const OutputWriter &) = delete;
    OutputWriter &operator=(const OutputWriter &) = delete;

    // Text is written in blocks as it comes.
    void put(const std::string &text);
    // For a writer that takes a stdio stream (the converter's image
    // writer): what was put is written out, and the stream returned, null
    // where the output could not be opened. What is written into it is
    // part of the result; commit() fails where the stream has an error.
    std::FILE *stream();
    // Marks the output failed, for the system's reason `error` (errno; 0
    // for none known), where what writes into stream() failed.
    void fail_for(int error);
    // Writes the rest and, for a file, puts it in place. False when any
    // write, the flush, the close or the replace failed: a file is then
    // left as it was.
    bool commit();
    // What failed, for the message: "standard output" or the path.
    const std::string &target() const { return target_; }
    // Why the file was refused: "kelvaran.book is read-only"; "" for
    // any other failure.
    const std::string &refusal() const { return refusal_; }
    // The system's reason for the first other failure ("No space left on
    // device"); "" where none is known.
    const std::string &reason() const { return reason_; }

  private:
    void write_pending();
    bool open_temporary();
    void discard_temporary();

    std::string target_;
    std::string refusal_;
    std::string reason_;
    std::string final_path_; // the file replaced: the path, its links followed
    bool in_place_ = false;  // a device, written into
    std::string temporary_;
    std::FILE *file_ = nullptr;
    std::string pending_;
    bool failed_ = false;
    bool committed_ = false;
};

#endif
