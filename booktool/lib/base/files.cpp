#include "booktool/lib/base/files.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <atomic>
#endif

Input input_named(const std::string &path)
{
    return path == "-" ? Input{path, "<stdin>"} : Input{path, path};
}

std::string standard_input_twice(const std::vector<Input> &inputs)
{
    std::size_t named = 0;
    for (const Input &input : inputs)
        named += input.path == "-" ? 1 : 0;
    return named < 2 ? ""
                     : "standard input (-) is named " + std::to_string(named) +
                           " times, and can be read only once";
}

std::string directory_of(const std::string &path)
{
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

#ifdef _WIN32
namespace {

std::wstring wide(const std::string &utf8)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &text[0], size);
    text.resize(text.size() - 1);
    return text;
}

std::string narrow(const wchar_t *utf16)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, utf16, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, utf16, -1, &text[0], size, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

} // namespace

std::FILE *open_file(const std::string &path, const char *mode)
{
    return _wfopen(wide(path).c_str(), wide(mode).c_str());
}

bool remove_file(const std::string &path)
{
    return _wremove(wide(path).c_str()) == 0;
}

std::vector<std::string> command_line_arguments(int argc, char **argv)
{
    int count = 0;
    wchar_t **wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide_args == nullptr)
        return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i)
        args.push_back(narrow(wide_args[i]));
    LocalFree(wide_args);
    return args;
}

std::FILE *create_new_file(const std::string &path, bool *name_taken)
{
    *name_taken = false;
    HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        *name_taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        // errno, as open() would leave it, for the message.
        if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND)
            errno = ENOENT;
        else if (error == ERROR_ACCESS_DENIED)
            errno = EACCES;
        else if (error == ERROR_DISK_FULL)
            errno = ENOSPC;
        return nullptr;
    }
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE *file = _fdopen(descriptor, "wb");
    if (file == nullptr)
        _close(descriptor);
    return file;
}

std::string followed_links(const std::string &path)
{
    return path;
}

file_kind kind_of(const std::string &path)
{
    struct _stat64 info;
    if (_wstat64(wide(path).c_str(), &info) != 0)
        return file_missing;
    if ((info.st_mode & _S_IFMT) == _S_IFDIR)
        return file_directory;
    return (info.st_mode & _S_IFMT) == _S_IFREG ? file_regular : file_device;
}

namespace {

// A file's volume and index, which name it whatever path leads to it.
bool identity_of(HANDLE handle, BY_HANDLE_FILE_INFORMATION *info)
{
    return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, info) != 0;
}

bool identity_of(const std::string &path, BY_HANDLE_FILE_INFORMATION *info)
{
    HANDLE handle =
        CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    bool known = identity_of(handle, info);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return known;
}

} // namespace

bool same_file(const Input &input, const std::string &path)
{
    BY_HANDLE_FILE_INFORMATION in, out;
    bool looked = input.path == "-"
                      ? identity_of(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdin))), &in)
                      : identity_of(input.path, &in);
    return looked && identity_of(path, &out) &&
           in.dwVolumeSerialNumber == out.dwVolumeSerialNumber &&
           in.nFileIndexHigh == out.nFileIndexHigh && in.nFileIndexLow == out.nFileIndexLow;
}

std::uint64_t standard_input_size()
{
    struct _stat64 info;
    int descriptor = _fileno(stdin);
    if (_fstat64(descriptor, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return 0;
    __int64 at = _telli64(descriptor);
    return at < 0 || at > info.st_size ? 0 : static_cast<std::uint64_t>(info.st_size - at);
}

void copy_permissions(std::FILE *, const std::string &) {}

void remove_if_interrupted(const std::string &) {}

std::string why_not_replaced(const std::string &path)
{
    if (kind_of(path) != file_regular)
        return "";
    DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return "is read-only";
    BY_HANDLE_FILE_INFORMATION info;
    if (identity_of(path, &info) && info.nNumberOfLinks > 1)
        return "has " + std::to_string(info.nNumberOfLinks) +
               " hard links, whose other names would keep the old file";
    return "";
}

bool replace_file(const std::string &from, const std::string &to)
{
    // One call: the old file stays until the new one takes its place.
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
#else
std::FILE *open_file(const std::string &path, const char *mode)
{
    return std::fopen(path.c_str(), mode);
}

bool remove_file(const std::string &path)
{
    return std::remove(path.c_str()) == 0;
}

std::vector<std::string> command_line_arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::FILE *create_new_file(const std::string &path, bool *name_taken)
{
    // O_EXCL never opens a file that exists, and a link is a file that
    // exists: nothing planted at the name can be written through.
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    *name_taken = descriptor < 0 && errno == EEXIST;
    if (descriptor < 0)
        return nullptr;
    std::FILE *file = fdopen(descriptor, "wb");
    if (file == nullptr)
        close(descriptor);
    return file;
}

std::string followed_links(const std::string &path)
{
    std::string at = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info;
        if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return at;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1,
                           '\0');
        ssize_t length = readlink(at.c_str(), &target[0], target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size())
            return at;
        target.resize(static_cast<std::size_t>(length));
        if (target[0] != '/')
            target.insert(0, directory_of(at));
        at = target;
    }
    return at;
}

file_kind kind_of(const std::string &path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return file_missing;
    if (S_ISDIR(info.st_mode))
        return file_directory;
    return S_ISREG(info.st_mode) ? file_regular : file_device;
}

bool same_file(const Input &input, const std::string &path)
{
    struct stat in, out;
    int looked = input.path == "-" ? fstat(fileno(stdin), &in) : stat(input.path.c_str(), &in);
    return looked == 0 && stat(path.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
           in.st_ino == out.st_ino;
}

std::uint64_t standard_input_size()
{
    struct stat info;
    if (fstat(fileno(stdin), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    off_t at = lseek(fileno(stdin), 0, SEEK_CUR);
    return at < 0 || at > info.st_size ? 0 : static_cast<std::uint64_t>(info.st_size - at);
}

namespace {

// The extended attributes of the file at `path` (an access list, a
// label, a user's notes) given to the open file, where the system has
// them and the process may set each; after the mode, which would narrow
// an access list's mask.
void copy_attributes(int descriptor, const std::string &path)
{
#ifdef __linux__
    ssize_t size = listxattr(path.c_str(), nullptr, 0);
    if (size <= 0)
        return;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = listxattr(path.c_str(), &names[0], names.size());
    names.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    // The names, each ended by a 0 byte.
    for (std::size_t at = 0, end; at < names.size(); at = end + 1) {
        end = names.find('\0', at);
        if (end == std::string::npos)
            break;
        const char *name = names.c_str() + at;
        ssize_t length = getxattr(path.c_str(), name, nullptr, 0);
        if (length < 0)
            continue;
        std::string value(static_cast<std::size_t>(length), '\0');
        length = getxattr(path.c_str(), name, &value[0], value.size());
        if (length >= 0)
            (void)!fsetxattr(descriptor, name, value.data(), static_cast<std::size_t>(length), 0);
    }
#else
    (void)descriptor;
    (void)path;
#endif
}

} // namespace

void copy_permissions(std::FILE *file, const std::string &path)
{
    // A new file keeps what the umask left of 0666 when it was made, and
    // the process's owner and group. The owner can be given only by root,
    // a group by a member of it; the mode goes last, as a change of owner
    // may clear its set-ID bits.
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    int descriptor = fileno(file);
    if (fchown(descriptor, info.st_uid, info.st_gid) != 0)
        (void)!fchown(descriptor, static_cast<uid_t>(-1), info.st_gid);
    fchmod(descriptor, info.st_mode & 07777);
    copy_attributes(descriptor, path);
}

std::string why_not_replaced(const std::string &path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return "";
    // Root may write anything: a file no one may write is read-only to it
    // as to an editor.
    if ((info.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0)
        return "is read-only";
    if (info.st_nlink > 1)
        return "has " + std::to_string(info.st_nlink) +
               " hard links, whose other names would keep the old file";
    return "";
}

bool replace_file(const std::string &from, const std::string &to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

namespace {

// The name of the temporary file to remove on a signal: whoever takes it
// out (the handler, or the writer done with it) owns it.
std::atomic<char *> interrupted_temporary{nullptr};

extern "C" void remove_temporary_and_stop(int signal_number)
{
    char *path = interrupted_temporary.exchange(nullptr);
    if (path != nullptr)
        unlink(path);
    struct sigaction as_default {};
    as_default.sa_handler = SIG_DFL;
    sigaction(signal_number, &as_default, nullptr);
    raise(signal_number);
}

} // namespace

void remove_if_interrupted(const std::string &path)
{
    delete[] interrupted_temporary.exchange(nullptr);
    if (path.empty())
        return;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            continue; // handled or ignored otherwise, or ours already
        struct sigaction removing {};
        removing.sa_handler = remove_temporary_and_stop;
        sigemptyset(&removing.sa_mask);
        sigaction(signal_number, &removing, nullptr);
    }
    auto *copy = new char[path.size() + 1];
    std::memcpy(copy, path.c_str(), path.size() + 1);
    interrupted_temporary.store(copy);
}
#endif

std::string system_reason()
{
    return std::strerror(errno);
}

std::FILE *open_input(const Input &input, unique_file *owned, std::string *why)
{
    std::FILE *file = stdin;
    if (input.path != "-") {
        owned->reset(open_file(input.path, "rb"));
        file = owned->get();
    }
    struct stat info;
    if (file != nullptr && fstat(fileno(file), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            return file;
        errno = EISDIR;
    } else if (file == nullptr && kind_of(input.path) == file_directory) {
        errno = EISDIR; // where a directory cannot be opened at all
    }
    if (why != nullptr)
        *why = system_reason();
    return nullptr;
}

bool read_rest(std::FILE *file, std::vector<unsigned char> *data, std::string *why)
{
    std::vector<unsigned char> chunk(std::size_t{64} * 1024);
    for (;;) {
        errno = 0;
        std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
        data->insert(data->end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        if (got < chunk.size()) {
            if (!std::ferror(file))
                return true;
            if (why != nullptr)
                *why = errno != 0 ? system_reason() : "a read failed";
            return false;
        }
    }
}

bool load_input(const Input &input, std::vector<unsigned char> *data, std::string *why)
{
    unique_file owned;
    std::FILE *file = open_input(input, &owned, why);
    return file != nullptr && read_rest(file, data, why);
}
