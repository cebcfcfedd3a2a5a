#include "booktool/lib/import/game_files.h"

#include <filesystem>
#include <system_error>

#include "booktool/lib/import/compressed_input.h"
#include "booktool/lib/import/threaded_games.h"

namespace {

// The size of a regular file, named or on standard input; 0 for anything
// else.
std::uint64_t size_of(const Input &input)
{
    if (input.path == "-")
        return standard_input_size();
    if (kind_of(input.path) != file_regular)
        return 0;
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(std::filesystem::u8path(input.path), error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

// Counts the file's bytes as the lexer takes them, for bytes_read().
class ReportedBytes : public ByteSource {
  public:
    ReportedBytes(InputBytes &input, std::atomic<std::uint64_t> &reported)
        : input_(input), reported_(reported)
    {
    }
    std::size_t read(unsigned char *data, std::size_t size) override
    {
        std::size_t got = input_.bytes().read(data, size);
        reported_.store(input_.file_bytes_read(), std::memory_order_relaxed);
        return got;
    }
    std::string fault() const override { return input_.bytes().fault(); }
    std::string warning() const override { return input_.bytes().warning(); }
    bool positioned() const override { return input_.bytes().positioned(); }
    // Read at places, on several threads: the farthest byte read is told.
    std::size_t read_at(std::uint64_t offset, unsigned char *data, std::size_t size) override
    {
        std::size_t got = input_.bytes().read_at(offset, data, size);
        std::uint64_t end = offset + got;
        std::uint64_t told = reported_.load(std::memory_order_relaxed);
        while (told < end &&
               !reported_.compare_exchange_weak(told, end, std::memory_order_relaxed)) {
        }
        return got;
    }

  private:
    InputBytes &input_;
    std::atomic<std::uint64_t> &reported_;
};

} // namespace

GameFiles::GameFiles(const std::vector<Input> &inputs, const PgnReadOptions &options)
    : inputs_(inputs), options_(options)
{
    for (const Input &input : inputs) {
        std::uint64_t size = size_of(input);
        if (size == 0) {
            total_bytes_ = 0;
            break;
        }
        total_bytes_ += size;
    }
}

bool GameFiles::read(const GameTaker &take)
{
    for (std::size_t index = 0; index < inputs_.size(); ++index) {
        if (!read_input(index, take)) {
            failed_ = index;
            return false;
        }
        if (!bytes_warning_.empty())
            warnings_.emplace_back(index, bytes_warning_);
        bytes_done_ += bytes_current_.exchange(0);
    }
    return true;
}

bool GameFiles::read_input(std::size_t index, const GameTaker &take)
{
    unique_file owned;
    std::FILE *file = open_input(inputs_[index], &owned, &why_);
    if (file == nullptr)
        return false;
    InputBytes input;
    if (!input.open(file, &why_, inputs_[index].path))
        return false;
    ReportedBytes bytes(input, bytes_current_);
    if (jobs_ > 1 && !options_.keep_replaying) {
        if (read_games_threaded(
                bytes, options_, jobs_, [&](PgnGame &game) { take(game, index); },
                default_piece_size, recycler_, waiting_)) {
            if (bytes.positioned())
                input.read_to_end();
            bytes_warning_ = bytes.warning();
            return true;
        }
        why_ = bytes.fault();
        return false;
    }
    PgnLexer lexer(bytes);
    PgnGameReader reader(lexer, options_);
    PgnGame game;
    while (reader.next(&game))
        take(game, index);
    if (lexer.read_failed()) {
        why_ = bytes.fault();
        return false;
    }
    bytes_warning_ = bytes.warning();
    return true;
}

bool read_game_files(const std::vector<Input> &inputs, const PgnReadOptions &options,
                     const GameTaker &take, std::size_t *failed, std::string *why,
                     InputWarnings *warnings)
{
    GameFiles files(inputs, options);
    bool read = files.read(take);
    *failed = files.failed_input();
    *why = files.why();
    if (warnings != nullptr)
        *warnings = files.warnings();
    return read;
}
