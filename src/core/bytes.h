// Growing a byte buffer without the exception a failed allocation throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Resizes v to n bytes (new bytes 0); false, v unchanged, when the memory
// cannot be had.
bool try_resize(std::vector<uint8_t>& v, std::size_t n);
