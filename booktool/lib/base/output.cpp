#include "booktool/lib/base/output.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstring>
#include <random>

#include "booktool/lib/base/files.h"

namespace {

constexpr std::size_t output_block_size = std::size_t{64} * 1024;

// Letters for the temporary file's name, drawn afresh for every try.
std::string random_suffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 generator{std::random_device{}()};
    std::string suffix;
    for (int i = 0; i < 12; ++i)
        suffix += letters[generator() % (sizeof letters - 1)];
    return suffix;
}

// The standard stream (standard output or the error stream) open on the
// regular file at `path`, which /dev/stdout names, or a redirection to
// it; null for none.
std::FILE *standard_stream_on(const std::string &path)
{
#ifdef _WIN32
    (void)path;
#else
    struct stat file;
    if (stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return nullptr;
    for (std::FILE *stream : {stdout, stderr}) {
        struct stat open_on;
        if (fstat(fileno(stream), &open_on) == 0 && open_on.st_dev == file.st_dev &&
            open_on.st_ino == file.st_ino)
            return stream;
    }
#endif
    return nullptr;
}

} // namespace

OutputWriter::OutputWriter(const std::string &path, bool edited)
{
    if (path.empty() || path == "-") {
        target_ = "standard output";
        file_ = stdout;
        return;
    }
    target_ = path;
    final_path_ = followed_links(path);
    // The path itself, as the system follows it: /dev/stdin or
    // /dev/stdout leads to a pipe by a name that no link followed here
    // names.
    file_kind kind = kind_of(path);
    if (edited && kind != file_regular && kind != file_missing) {
        refusal_ = path + " is not a regular file, to be edited in place";
        failed_ = true;
        return;
    }
    switch (kind) {
    case file_directory: fail_for(EISDIR); break;
    case file_device:
        in_place_ = true;
        errno = 0;
        file_ = open_file(path, "wb");
        if (file_ == nullptr)
            fail_for(errno);
        break;
    case file_regular: {
        // The file standard output is redirected to (-o /dev/stdout >>
        // log): written into through the stream, as the redirection
        // says, never replaced. A book edited in place is replaced.
        file_ = edited ? nullptr : standard_stream_on(path);
        if (file_ != nullptr)
            break;
        std::string why = why_not_replaced(final_path_);
        if (!why.empty()) {
            refusal_ = path + " " + why;
            failed_ = true;
            break;
        }
        open_temporary();
        break;
    }
    case file_missing: open_temporary(); break;
    }
}

void OutputWriter::fail_for(int error)
{
    if (reason_.empty() && error != 0)
        reason_ = std::strerror(error);
    failed_ = true;
}

bool OutputWriter::open_temporary()
{
    // Beside the file it replaces, so that the rename stays on one file
    // system and is whole.
    std::string directory = directory_of(final_path_);
    std::string base = final_path_.substr(directory.size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = directory;
        temporary_.append(".").append(base).append(".booktool-").append(random_suffix());
        bool taken = false;
        errno = 0;
        file_ = create_new_file(temporary_, &taken);
        if (file_ != nullptr) {
            remove_if_interrupted(temporary_);
            copy_permissions(file_, final_path_);
            return true;
        }
        if (!taken)
            break;
    }
    fail_for(errno);
    temporary_.clear();
    return false;
}

void OutputWriter::discard_temporary()
{
    if (file_ != nullptr && file_ != stdout && file_ != stderr)
        std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) {
        remove_if_interrupted("");
        remove_file(temporary_);
    }
    temporary_.clear();
}

OutputWriter::~OutputWriter()
{
    if (!committed_)
        discard_temporary();
}

void OutputWriter::put(const std::string &text)
{
    pending_ += text;
    if (pending_.size() >= output_block_size)
        write_pending();
}

void OutputWriter::write_pending()
{
    errno = 0;
    if (!failed_ && std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size())
        fail_for(errno);
    pending_.clear();
}

std::FILE *OutputWriter::stream()
{
    write_pending();
    return failed_ ? nullptr : file_;
}

bool OutputWriter::commit()
{
    write_pending();
    committed_ = true;
    // A write into the stream failed: its reason is gone, but the flush
    // or the close below mostly fails again, for the same reason.
    if (file_ != nullptr && std::ferror(file_) != 0)
        failed_ = true;
    if (file_ == nullptr)
        return false;
    errno = 0;
    if (file_ == stdout || file_ == stderr) {
        if (std::fflush(file_) != 0)
            fail_for(errno);
        return !failed_;
    }
    if (std::fclose(file_) != 0)
        fail_for(errno);
    file_ = nullptr;
    if (in_place_)
        return !failed_;
    errno = 0;
    if (!failed_ && replace_file(temporary_, final_path_)) {
        remove_if_interrupted("");
        temporary_.clear();
        return true;
    }
    fail_for(errno);
    discard_temporary();
    return false;
}
