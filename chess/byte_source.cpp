/*
 * Reads a file through stdio; the first empty read with the error flag set ends reading for good.
 */
#include "chess/byte_source.h"

std::size_t FileByteSource::read(unsigned char *data, std::size_t size)
{
    if (failed_)
        return 0;
    std::size_t got = std::fread(data, 1, size, file_);
    if (got == 0 && std::ferror(file_) != 0)
        failed_ = true;
    return got;
}

std::string FileByteSource::fault() const
{
    return failed_ ? "reading failed" : "";
}
