// The digest that the journal records for the bulky bytes of a call (a firmware image):
// SHA-256 as 64 lowercase hex digits, the same as `sha256sum` prints. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qelsim
{
std::string sha256Hex (const uint8_t* data, size_t length);
} // namespace qelsim
