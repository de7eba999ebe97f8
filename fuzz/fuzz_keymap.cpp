// tavril.key files: read at the hard reset, then PC key events through the
// map; a map written back reads the same.
#include "frontend/key_map_file.h"

#include "fuzz_common.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    write_input(key_map_file_name, data, size);
    PortLatch latch{};
    KeyMap map;
    key_map_init(latch, map, work_dir());
    Bytes in(data, size);
    for (int k = 0; k < 64 && !in.empty(); ++k) {
        const auto key = static_cast<int32_t>(in.u16() & 0x1FF);
        pc_key_event(latch, map, key, (k & 1) != 0);
    }
    for (uint8_t port : {0x07, 0x08}) (void)latch[port];
    FUZZ_CHECK(key_map_write_file(map, work_dir()));
    KeyMap again;
    FUZZ_CHECK(key_map_read_file(again, work_dir()) == static_cast<int>(key_map_file_size));
    FUZZ_CHECK(again.codes == map.codes);
    return 0;
}
