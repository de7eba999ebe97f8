// Editing the key map: the boxes, the "already in use" rule, defaults and saving.
#include "frontend/keymap_edit.h"

#include "frontend/key_map_file.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

namespace {

constexpr int slot_a = 22;
constexpr int slot_z = 23;

TEST(KeymapEdit, FieldsOfASlot) {
    const KeyMap map;
    const KeyFields a = key_fields(map, slot_a);
    EXPECT_EQ(a.scancode, "17");
    EXPECT_EQ(a.pc_code, "010");
    EXPECT_EQ(key_fields(map, 67).pc_code, "11c");
    EXPECT_EQ(key_fields(map, 68).code, 0);
    EXPECT_EQ(key_fields(map, 68).pc_code, "000");
    EXPECT_TRUE(key_fields(map, -1).scancode.empty());
}

TEST(KeymapEdit, TakingAKeyInUseAsksAboutItsSlot) {
    KeyMap map;
    std::vector<int> asked;
    auto answer = [&](bool ok) {
        return [&asked, ok](int slot) {
            asked.push_back(slot);
            return ok;
        };
    };
    // Cancel: nothing changes.
    EXPECT_FALSE(assign_pc_key(map, slot_a, 0x011, answer(false)));
    EXPECT_EQ(map.codes[slot_a], 0x010);
    EXPECT_EQ(map.codes[slot_z], 0x011);
    // OK: Z drives A, and the VG5000 key Z is no longer emulated.
    EXPECT_TRUE(assign_pc_key(map, slot_a, 0x011, answer(true)));
    EXPECT_EQ(map.codes[slot_a], 0x011);
    EXPECT_EQ(map.codes[slot_z], 0);
    // The code the slot already has: the question names that very slot.
    EXPECT_TRUE(assign_pc_key(map, slot_a, 0x011, answer(true)));
    EXPECT_EQ(map.codes[slot_a], 0x011);
    EXPECT_EQ(asked, (std::vector<int>{slot_z, slot_z, slot_a}));
    // A free code is given without a question.
    EXPECT_TRUE(assign_pc_key(map, slot_z, 0x03B, answer(false)));
    EXPECT_EQ(map.codes[slot_z], 0x03B);
    EXPECT_EQ(asked.size(), 3u);
}

TEST(KeymapEdit, QuestionTextNamesTheSlot) {
    EXPECT_EQ(key_in_use_text("code %02xh (%s) !", slot_z), "code 27h (Z) !");
    EXPECT_EQ(key_in_use_text("%02xh (%s)", 58), "02h (MAJ GAUCHE)");
}

TEST(KeymapEdit, OkWritesOnlyAChangedMapAndDefaultsDeleteTheFile) {
    test_files::TempDir dir;
    const auto file = dir.path() / key_map_file_name;
    KeyMap map;
    map.codes[3] = 0x040;
    map.codes[3] = key_slots[3].default_code; // changed and changed back
    test_files::write_text(file, "older");
    EXPECT_FALSE(save_key_map_if_changed(map, dir.path()));
    EXPECT_EQ(test_files::read_text(file), "older");

    map.codes[slot_a] = 0x03B;
    EXPECT_TRUE(save_key_map_if_changed(map, dir.path()));
    KeyMap read_back;
    ASSERT_EQ(key_map_read_file(read_back, dir.path()), 300);
    EXPECT_EQ(read_back.codes, map.codes);

    restore_default_key_map(map, dir.path());
    EXPECT_TRUE(key_map_is_default(map));
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
