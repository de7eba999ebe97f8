// The numbers of the choices in the files, the status bar and the settings
// dialog: each choice has its number, each number 0-2 (0-1 for the language)
// its choice, and any other number none.
#include "machine/settings.h"

#include <gtest/gtest.h>

TEST(SettingsChoices, EachLanguageHasItsNumberAndBack) {
    EXPECT_EQ(to_int(Language::french), 0);
    EXPECT_EQ(to_int(Language::english), 1);
    for (int n : {0, 1}) EXPECT_EQ(to_int(language_from_int(n).value()), n);
    for (int n : {-1, 2, 255, 256}) EXPECT_FALSE(language_from_int(n)) << n;
}

TEST(SettingsChoices, EachRomHasItsNumberAndBack) {
    EXPECT_EQ(to_int(RomChoice::basic10), 0);
    EXPECT_EQ(to_int(RomChoice::basic11), 1);
    EXPECT_EQ(to_int(RomChoice::user_rom), 2);
    for (int n : {0, 1, 2}) EXPECT_EQ(to_int(rom_choice_from_int(n).value()), n);
    for (int n : {-1, 3, 255, 256}) EXPECT_FALSE(rom_choice_from_int(n)) << n;
}

TEST(SettingsChoices, EachRamSizeHasItsNumberAndBack) {
    EXPECT_EQ(to_int(RamExpansion::none), 0);
    EXPECT_EQ(to_int(RamExpansion::plus_16k), 1);
    EXPECT_EQ(to_int(RamExpansion::plus_32k), 2);
    for (int n : {0, 1, 2}) EXPECT_EQ(to_int(ram_expansion_from_int(n).value()), n);
    for (int n : {-1, 3, 255, 256}) EXPECT_FALSE(ram_expansion_from_int(n)) << n;
}

TEST(SettingsChoices, TheDefaultsAreFrenchBasic11And16K) {
    const Settings s = default_settings();
    EXPECT_EQ(s.language, Language::french);
    EXPECT_EQ(s.rom_choice, RomChoice::basic11);
    EXPECT_EQ(s.ram_expansion, RamExpansion::none);
}
