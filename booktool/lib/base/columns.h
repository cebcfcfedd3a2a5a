// Text laid out in columns, built in strings of any length: a cell never
// cuts what it holds, it only pads it.
#ifndef BOOKTOOL_COLUMNS_H
#define BOOKTOOL_COLUMNS_H

#include <cstddef>
#include <string>

// `text` followed by spaces up to `width` characters (bytes); longer text
// stays whole.
std::string left_aligned(const std::string &text, std::size_t width);
// Spaces, then `text`, up to `width`; longer text stays whole.
std::string right_aligned(const std::string &text, std::size_t width);
// `value` with `decimals` digits after the point, as printf's %.Nf.
std::string fixed_point(double value, int decimals);

#endif
