#include "booktool/lib/import/compressed_input.h"

#include "booktool/lib/base/files.h"
#include "booktool/lib/book/input_kind.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#include <unistd.h>
#define BOOKTOOL_HAVE_PREAD 1
#endif

#ifdef BOOKTOOL_HAVE_ZSTD
#include <zstd.h>
#endif
#ifdef BOOKTOOL_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef BOOKTOOL_HAVE_BZIP2
#include <bzlib.h>
#endif

#ifdef BOOKTOOL_HAVE_PREAD
namespace {

// A system read, tried again where a signal interrupts it: the bytes
// read, or -1 where it fails.
template <typename Read> ssize_t without_interruptions(Read read)
{
    for (;;) {
        ssize_t got = read();
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

} // namespace
#endif

CountedFileBytes::CountedFileBytes(std::FILE *file) : file_(file)
{
#ifdef BOOKTOOL_HAVE_PREAD
    // Nothing is read yet, so the stream's place is the descriptor's.
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
        off_t at = ftello(file);
        if (at >= 0)
            start_ = static_cast<std::int64_t>(at);
    }
#endif
}

std::size_t CountedFileBytes::read_at(std::uint64_t offset, unsigned char *data, std::size_t size)
{
#ifdef BOOKTOOL_HAVE_PREAD
    // Each read is tried on its own: one that fails far on leaves those
    // before it to be read, as one reader going through would.
    if (start_ < 0)
        return 0;
    ssize_t got = without_interruptions([&] {
        return pread(fileno(file_), data, size,
                     static_cast<off_t>(static_cast<std::uint64_t>(start_) + offset));
    });
    if (got < 0) {
        failed_at_place_ = true;
        return 0;
    }
    return static_cast<std::size_t>(got);
#else
    (void)offset;
    (void)data;
    (void)size;
    return 0;
#endif
}

void CountedFileBytes::read_to_end()
{
#ifdef BOOKTOOL_HAVE_PREAD
    if (start_ >= 0)
        std::fseek(file_, 0, SEEK_END);
#endif
}

std::string CountedFileBytes::peek(std::size_t size)
{
    // One read at a time, for no more than is missing: a pipe gives what
    // it has, and nothing past `size` is taken.
    std::vector<unsigned char> part;
    while (ahead_.size() < size && !failed_) {
        part.resize(size - ahead_.size());
        std::size_t got = read_file(part.data(), part.size());
        if (got == 0)
            break;
        ahead_.append(reinterpret_cast<const char *>(part.data()), got);
    }
    return ahead_.substr(0, size);
}

std::size_t CountedFileBytes::read_file(unsigned char *data, std::size_t size)
{
#ifdef BOOKTOOL_HAVE_PREAD
    // One call, which gives what a pipe or a terminal has so far, where
    // the standard library's would wait for the whole block: games that
    // come slowly are read (and their progress told) as they come. No
    // byte is ever read through the stream, so its buffer holds none.
    ssize_t got = without_interruptions([&] { return ::read(fileno(file_), data, size); });
    if (got < 0) {
        failed_ = true;
        return 0;
    }
    return static_cast<std::size_t>(got);
#else
    std::size_t got = std::fread(data, 1, size, file_);
    if (got == 0 && std::ferror(file_) != 0)
        failed_ = true;
    return got;
#endif
}

std::size_t CountedFileBytes::read(unsigned char *data, std::size_t size)
{
    std::size_t got = 0;
    if (ahead_at_ < ahead_.size()) {
        got = std::min(size, ahead_.size() - ahead_at_);
        std::memcpy(data, ahead_.data() + ahead_at_, got);
        ahead_at_ += got;
    } else if (!failed_) {
        got = read_file(data, size);
    }
    bytes_read_ += got;
    return got;
}

namespace {

constexpr std::size_t compressed_block = std::size_t{128} * 1024;

// What the decoders share: a block of compressed bytes from the file,
// refilled as they are used, and the decoder's fault once it has one.
class Decoder : public ByteSource {
  public:
    explicit Decoder(ByteSource &file) : file_(file), in_(compressed_block) {}
    std::string fault() const override { return fault_; }
    std::string warning() const override { return warning_; }

  protected:
    // Makes sure compressed bytes are at hand; false at the end of the file.
    bool fill()
    {
        if (in_at_ < in_size_)
            return true;
        if (file_ended_)
            return false;
        in_at_ = 0;
        in_size_ = file_.read(in_.data(), in_.size());
        if (in_size_ == 0) {
            file_ended_ = true;
            if (!file_.fault().empty())
                fault_ = file_.fault();
        }
        return in_size_ > 0;
    }
    ByteSource &file_;
    std::vector<unsigned char> in_;
    std::size_t in_at_ = 0;
    std::size_t in_size_ = 0;
    bool file_ended_ = false;
    bool done_ = false;
    std::string fault_;
    std::string warning_;
};

#ifdef BOOKTOOL_HAVE_ZSTD
class ZstdDecoder : public Decoder {
  public:
    explicit ZstdDecoder(ByteSource &file) : Decoder(file), stream_(ZSTD_createDStream()) {}
    ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }
    ZstdDecoder(const ZstdDecoder &) = delete;
    ZstdDecoder &operator=(const ZstdDecoder &) = delete;

    // The frames are decoded into a small block of this decoder's own,
    // whatever the caller asks for. A call that meets damage gives none of
    // what it decoded before it: with the room the caller has, that is up
    // to a whole block or a whole frame, so what is read before damage
    // would hang on the size of the caller's reads (one thread's or
    // several threads'); with a small room of fixed size, little is lost
    // and always the same.
    std::size_t read(unsigned char *data, std::size_t size) override
    {
        std::size_t given = 0;
        while (given < size) {
            if (out_at_ == out_size_) {
                out_at_ = 0;
                out_size_ = decode();
                if (out_size_ == 0)
                    break;
            }
            std::size_t part = std::min(size - given, out_size_ - out_at_);
            std::memcpy(data + given, out_.data() + out_at_, part);
            out_at_ += part;
            given += part;
        }
        return given;
    }

  private:
    std::size_t decode()
    {
        ZSTD_outBuffer out{out_.data(), out_.size(), 0};
        while (out.pos == 0 && !done_) {
            if (!fill()) {
                // The end of the file: it must fall between frames.
                done_ = true;
                if (fault_.empty() && in_frame_)
                    fault_ = "the zstd data ends in the middle of a frame";
                break;
            }
            ZSTD_inBuffer in{in_.data(), in_size_, in_at_};
            std::size_t left = ZSTD_decompressStream(stream_, &out, &in);
            in_at_ = in.pos;
            if (ZSTD_isError(left) != 0) {
                fault_ = std::string("the zstd data is damaged: ") + ZSTD_getErrorName(left);
                done_ = true;
                break;
            }
            in_frame_ = left != 0;
        }
        return out.pos;
    }

    ZSTD_DStream *stream_;
    std::vector<unsigned char> out_ = std::vector<unsigned char>(std::size_t{16} * 1024);
    std::size_t out_at_ = 0;
    std::size_t out_size_ = 0;
    bool in_frame_ = false;
};
#endif

#ifdef BOOKTOOL_HAVE_ZLIB
class GzipDecoder : public Decoder {
  public:
    explicit GzipDecoder(ByteSource &file) : Decoder(file)
    {
        // 15 + 16: the gzip wrapper only.
        if (inflateInit2(&stream_, 15 + 16) != Z_OK) {
            fault_ = "the gzip decoder cannot start";
            done_ = true;
        }
    }
    ~GzipDecoder() override { inflateEnd(&stream_); }
    GzipDecoder(const GzipDecoder &) = delete;
    GzipDecoder &operator=(const GzipDecoder &) = delete;

    std::size_t read(unsigned char *data, std::size_t size) override
    {
        stream_.next_out = data;
        stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(size, 1U << 30));
        while (stream_.next_out == data && !done_) {
            if (!fill()) {
                done_ = true;
                if (fault_.empty() && in_member_)
                    fault_ = "the gzip data ends in the middle of a member";
                if (fault_.empty() && padding_ > 0)
                    warning_ = "the gzip data is followed by " + std::to_string(padding_) +
                               " zero bytes, let go as gzip lets them go";
                break;
            }
            if (!in_member_ && (padding_ > 0 || in_[in_at_] == 0)) {
                pass_padding();
                continue;
            }
            stream_.next_in = in_.data() + in_at_;
            stream_.avail_in = static_cast<uInt>(in_size_ - in_at_);
            in_member_ = true;
            int status = inflate(&stream_, Z_NO_FLUSH);
            in_at_ = in_size_ - stream_.avail_in;
            if (status == Z_STREAM_END) {
                // Members may follow one another, as `cat a.gz b.gz` has it.
                in_member_ = false;
                inflateReset(&stream_);
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                fault_ = std::string("the gzip data is damaged: ") +
                         (stream_.msg != nullptr ? stream_.msg : "it cannot be decoded");
                done_ = true;
            }
        }
        return static_cast<std::size_t>(stream_.next_out - data);
    }

  private:
    // Zero bytes after a member (a tape's or a disk's blocks filled up)
    // start no member, whose first byte is 0x1F: gzip reads the members
    // before them and lets them go, where they run to the end.
    void pass_padding()
    {
        while (in_at_ < in_size_ && in_[in_at_] == 0) {
            ++in_at_;
            ++padding_;
        }
        if (in_at_ < in_size_) {
            fault_ = "the gzip data is damaged: incorrect header check";
            done_ = true;
        }
    }

    z_stream stream_{};
    bool in_member_ = false;
    std::uint64_t padding_ = 0; // zero bytes after the last member, so far
};
#endif

#ifdef BOOKTOOL_HAVE_BZIP2
class Bzip2Decoder : public Decoder {
  public:
    explicit Bzip2Decoder(ByteSource &file) : Decoder(file) { start(); }
    ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }
    Bzip2Decoder(const Bzip2Decoder &) = delete;
    Bzip2Decoder &operator=(const Bzip2Decoder &) = delete;

    std::size_t read(unsigned char *data, std::size_t size) override
    {
        auto *out = reinterpret_cast<char *>(data);
        stream_.next_out = out;
        stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30));
        while (stream_.next_out == out && !done_) {
            if (!fill()) {
                done_ = true;
                if (fault_.empty() && in_stream_)
                    fault_ = "the bzip2 data ends in the middle of a stream";
                break;
            }
            stream_.next_in = reinterpret_cast<char *>(in_.data() + in_at_);
            stream_.avail_in = static_cast<unsigned>(in_size_ - in_at_);
            in_stream_ = true;
            int status = BZ2_bzDecompress(&stream_);
            in_at_ = in_size_ - stream_.avail_in;
            if (status == BZ_STREAM_END) {
                // Streams may follow one another, as pbzip2 writes them.
                in_stream_ = false;
                char *next_out = stream_.next_out;
                unsigned avail_out = stream_.avail_out;
                BZ2_bzDecompressEnd(&stream_);
                start();
                stream_.next_out = next_out;
                stream_.avail_out = avail_out;
            } else if (status != BZ_OK) {
                fault_ = "the bzip2 data is damaged";
                done_ = true;
            }
        }
        return static_cast<std::size_t>(stream_.next_out - out);
    }

  private:
    void start()
    {
        stream_ = bz_stream{};
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) {
            fault_ = "the bzip2 decoder cannot start";
            done_ = true;
        }
    }
    bz_stream stream_{};
    bool in_stream_ = false;
};
#endif

// Decompressed bytes whose first ones are read ahead, to be looked at
// before the reader takes them, and handed out again.
class HeadKept : public ByteSource {
  public:
    explicit HeadKept(std::unique_ptr<ByteSource> bytes) : bytes_(std::move(bytes)) {}
    std::string peek(std::size_t size)
    {
        std::vector<unsigned char> part;
        while (ahead_.size() < size) {
            part.resize(size - ahead_.size());
            std::size_t got = bytes_->read(part.data(), part.size());
            if (got == 0)
                break;
            ahead_.append(reinterpret_cast<const char *>(part.data()), got);
        }
        return ahead_.substr(0, size);
    }
    std::size_t read(unsigned char *data, std::size_t size) override
    {
        if (ahead_at_ == ahead_.size())
            return bytes_->read(data, size);
        std::size_t got = std::min(size, ahead_.size() - ahead_at_);
        std::memcpy(data, ahead_.data() + ahead_at_, got);
        ahead_at_ += got;
        return got;
    }
    std::string fault() const override { return bytes_->fault(); }
    std::string warning() const override { return bytes_->warning(); }

  private:
    std::unique_ptr<ByteSource> bytes_;
    std::string ahead_;
    std::size_t ahead_at_ = 0;
};

// Of a stream that is no regular file (a pipe, or what is decompressed
// from one), the first bytes looked at for a 0 byte before any is read:
// no more, so that games that come slowly are still read as they come,
// and enough for a compressor's header or an image's count word and first
// run.
constexpr std::size_t stream_head_size = 512;

} // namespace

bool InputBytes::open(std::FILE *file, std::string *why, const std::string &path)
{
    file_bytes_ = std::make_unique<CountedFileBytes>(file);
    decoded_.reset();
    std::string start = file_bytes_->peek(4);
    auto starts_with = [&](std::string_view magic) {
        return start.compare(0, magic.size(), magic) == 0;
    };
    const char *missing = nullptr;
    // A zstd frame, or a skippable frame (magic 0x184D2A50 to 0x184D2A5F,
    // high byte last), which may stand anywhere, the first frame too, as
    // pzstd writes one.
    bool skippable = start.size() == 4 && (static_cast<unsigned char>(start[0]) & 0xF0) == 0x50 &&
                     start.compare(1, 3, "\x2A\x4D\x18") == 0;
    if (starts_with("\x28\xB5\x2F\xFD") || skippable) {
#ifdef BOOKTOOL_HAVE_ZSTD
        decoded_ = std::make_unique<ZstdDecoder>(*file_bytes_);
#else
        missing = "zstd";
#endif
    } else if (starts_with("\x1F\x8B")) {
#ifdef BOOKTOOL_HAVE_ZLIB
        decoded_ = std::make_unique<GzipDecoder>(*file_bytes_);
#else
        missing = "gzip";
#endif
    } else if (starts_with("BZh") && start.size() == 4 && start[3] >= '1' && start[3] <= '9') {
#ifdef BOOKTOOL_HAVE_BZIP2
        decoded_ = std::make_unique<Bzip2Decoder>(*file_bytes_);
#else
        missing = "bzip2";
#endif
    }
    if (missing != nullptr) {
        *why = std::string("it is ") + missing + " data, and this booktool was built without " +
               missing;
        return false;
    }
    bool regular = file_bytes_->positioned() ||
                   (!path.empty() && path != "-" && kind_of(path) == file_regular);
    if (!decoded_)
        return holds_text(start, path, regular, why);
    // What is decompressed must be text too (an image compressed is none).
    auto kept = std::make_unique<HeadKept>(std::move(decoded_));
    std::string head = kept->peek(regular ? input_head_size : stream_head_size);
    decoded_ = std::move(kept);
    return text_of(std::vector<unsigned char>(head.begin(), head.end()),
                   regular ? input_head_size : stream_head_size, regular, why);
}

bool InputBytes::holds_text(const std::string &start, const std::string &path, bool regular,
                            std::string *why)
{
    // A file's head is read at its place, which moves nothing, or through
    // a second look by its name; of anything else (a pipe), its first
    // bytes are read ahead.
    std::vector<unsigned char> head;
    if (file_bytes_->positioned()) {
        head.resize(input_head_size);
        head.resize(file_bytes_->read_at(0, head.data(), head.size()));
    } else if (regular) {
        unique_file again(open_file(path, "rb"));
        regular = again != nullptr;
        if (regular) {
            head.resize(input_head_size);
            head.resize(std::fread(head.data(), 1, head.size(), again.get()));
        }
    }
    if (!regular) {
        std::string ahead = file_bytes_->peek(std::max(start.size(), stream_head_size));
        head.assign(ahead.begin(), ahead.end());
    }
    return text_of(head, regular ? input_head_size : stream_head_size, regular, why);
}

bool InputBytes::text_of(const std::vector<unsigned char> &head, std::size_t looked, bool regular,
                         std::string *why)
{
    bool whole = head.size() < looked;
    if (text_kind_of(head.data(), head.size(), whole) != kind_binary)
        return true;
    input_kind kind = whole && regular ? input_kind_of(head.data(), head.size()).kind : kind_binary;
    *why = "it is " + kind_name(kind) + ", not PGN games";
    if (kind == kind_image)
        *why += " (booktool dump writes its book)";
    return false;
}
