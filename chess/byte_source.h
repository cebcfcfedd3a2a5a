// Where the PGN reader's bytes come from: a file as it is, or any stream
// that hands out bytes in order (a decompressor, for one).
#ifndef CHESS_BYTE_SOURCE_H
#define CHESS_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class ByteSource {
  public:
    ByteSource() = default;
    ByteSource(const ByteSource &) = delete;
    ByteSource &operator=(const ByteSource &) = delete;
    virtual ~ByteSource() = default;
    // Up to `size` bytes into `data`; 0 at the end of the bytes or when
    // reading failed.
    virtual std::size_t read(unsigned char *data, std::size_t size) = 0;
    // Why reading failed, in words ("" when it did not).
    virtual std::string fault() const = 0;
    // What is worth a warning in bytes that were read to their end (data
    // after them that was let go), in words; "" for nothing.
    virtual std::string warning() const { return {}; }

    // Whether read_at() can be used: the bytes are a file's as they are,
    // which can be read at any place (a regular file, on a system with
    // positioned reads). Several threads can then each read their own
    // stretch, where read() hands every byte to one.
    virtual bool positioned() const { return false; }
    // Up to `size` bytes from `offset` (counted from the first byte read()
    // hands out) into `data`, from any thread; read()'s place does not
    // move. 0 at the end of the bytes or when reading failed, as read().
    virtual std::size_t read_at(std::uint64_t offset, unsigned char *data, std::size_t size)
    {
        (void)offset;
        (void)data;
        (void)size;
        return 0;
    }
};

// A file's bytes as they are; the caller keeps the file open.
class FileByteSource : public ByteSource {
  public:
    explicit FileByteSource(std::FILE *file) : file_(file) {}
    std::size_t read(unsigned char *data, std::size_t size) override;
    std::string fault() const override;

  private:
    std::FILE *file_;
    bool failed_ = false;
};

#endif
