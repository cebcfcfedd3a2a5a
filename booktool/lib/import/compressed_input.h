// An input's bytes as the PGN reader wants them: decompressed where the
// file is zstd, gzip or bzip2 data, as game databases are published. The
// kind is told by the first bytes, so standard input is read alike.
#ifndef BOOKTOOL_COMPRESSED_INPUT_H
#define BOOKTOOL_COMPRESSED_INPUT_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chess/byte_source.h"

// The file's own bytes, counted; the first few, looked at to tell the
// kind, handed out again before the rest. A regular file is also read at
// any place (positioned()), from where it stood when it was handed over.
class CountedFileBytes : public ByteSource {
  public:
    explicit CountedFileBytes(std::FILE *file);
    // The first bytes, read ahead and kept: up to `size` of them.
    std::string peek(std::size_t size);
    std::size_t read(unsigned char *data, std::size_t size) override;
    std::string fault() const override
    {
        return failed_ || failed_at_place_ ? "reading failed" : "";
    }
    bool positioned() const override { return start_ >= 0; }
    std::size_t read_at(std::uint64_t offset, unsigned char *data, std::size_t size) override;
    // Once the file is read at places to its end, moves its place there,
    // where reading it in order would leave it: standard input named
    // twice is read once.
    void read_to_end();
    std::uint64_t bytes_read() const { return bytes_read_; }

  private:
    std::size_t read_file(unsigned char *data, std::size_t size);

    std::FILE *file_;
    std::int64_t start_ = -1; // the file's offset of the first byte; -1: not positioned
    std::string ahead_;
    std::size_t ahead_at_ = 0;
    std::uint64_t bytes_read_ = 0;
    bool failed_ = false;
    std::atomic<bool> failed_at_place_{false};
};

class InputBytes {
  public:
    // Reads the kind of the file's bytes from their start; false, with
    // *why, when they are compressed in a way this build cannot read, or
    // hold no text (an image, other binary data). `path` names the file
    // where it has a name.
    bool open(std::FILE *file, std::string *why, const std::string &path = "");
    // The bytes decompressed (or as they are).
    ByteSource &bytes() { return decoded_ ? *decoded_ : *file_bytes_; }
    // How many of the file's own bytes (compressed ones, where it is
    // compressed) have been read so far.
    std::uint64_t file_bytes_read() const { return file_bytes_ ? file_bytes_->bytes_read() : 0; }
    // Once the bytes are read at places (ByteSource::positioned) to their
    // end: the file's place moved to its end.
    void read_to_end()
    {
        if (file_bytes_)
            file_bytes_->read_to_end();
    }

  private:
    // False, with *why, for bytes that hold no text: an image, other
    // binary data. `start` is what was peeked of them.
    // `regular` tells whether the file is a regular one, whose head can
    // be read again.
    bool holds_text(const std::string &start, const std::string &path, bool regular,
                    std::string *why);
    // False, with *why, where `head` (the first of `looked` bytes, or all
    // of them when it is shorter) holds no text.
    static bool text_of(const std::vector<unsigned char> &head, std::size_t looked, bool regular,
                        std::string *why);

    std::unique_ptr<CountedFileBytes> file_bytes_;
    std::unique_ptr<ByteSource> decoded_;
};

#endif
