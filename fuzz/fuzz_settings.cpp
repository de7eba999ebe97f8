// tavril.ini files: read at start-up; whatever a file holds, the settings
// read are in their ranges, and written back they read the same.
#include "frontend/settings_file.h"

#include "fuzz_common.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    write_input(settings_file_name, data, size);
    Settings s;
    load_settings(s, work_dir());
    FUZZ_CHECK(language_from_int(to_int(s.language)));
    FUZZ_CHECK(rom_choice_from_int(to_int(s.rom_choice)));
    FUZZ_CHECK(ram_expansion_from_int(to_int(s.ram_expansion)));
    FUZZ_CHECK(s.cpu_khz >= cpu_khz_min && s.cpu_khz <= cpu_khz_max);
    FUZZ_CHECK(s.zoom_width >= 1 && s.zoom_width <= 999);
    FUZZ_CHECK(s.zoom_height >= 1 && s.zoom_height <= 999);
    FUZZ_CHECK(s.volume >= 0 && s.volume <= 8);
    for (const std::string* path : {&s.tape_path, &s.sd_path, &s.cartridge_path, &s.text_file_path})
        FUZZ_CHECK(path->size() < settings_text_limit);
    FUZZ_CHECK(save_settings(s, work_dir()));
    Settings again;
    FUZZ_CHECK(load_settings(again, work_dir()) == SettingsLoad::loaded);
    FUZZ_CHECK(encode_settings(again) == encode_settings(s));
    return 0;
}
