#include "core/bytes.h"

#include <new>
#include <stdexcept>

bool try_resize(std::vector<uint8_t>& v, std::size_t n) {
    // The one place where the standard containers report a failed
    // allocation by throwing: the result says it instead.
    try {
        v.reserve(n); // exactly n: growing by doubling would take up to twice that
        v.resize(n, 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}
