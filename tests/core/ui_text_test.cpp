// The bilingual text table: numbering, unused entries and the texts other
// parts of the program rely on word for word.
#include "core/ui_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// A number without a text gives "?" in both languages instead of failing. The list mixes gaps
// inside the table with numbers outside it: -1 below the first entry, 146 just past
// clipboard_error (145), and 1000 far beyond.
TEST(UiText, UnusedAndOutOfRangeNumbersReadAsQuestionMark) {
    for (int id : {7, 9, 13, 23, 27, 68, 112, 126, 131, 139, 141, 144, -1, 146, 1000})
        for (Language language : {Language::french, Language::english})
            EXPECT_EQ(ui_text(id, language), "?") << id;
}

TEST(UiText, LanguagesPickTheirColumn) {
    struct Case {
        int id;
        const char* french;
        const char* english;
    };
    // The texts are compared byte for byte, so the runs of spaces before a key name such as F12
    // count as much as the words.
    const Case cases[] = {
        {10, " TAVRIL - Anomalie", " TAVRIL - Warning"},
        {12, " TAVRIL - Confirmation", " TAVRIL - Acknowledgment"},
        {15, "Redémarrage nécessaire - Voulez-vous continuer ?",
         "Reboot needed - Do you want to continue ?"},
        {22, "Fin de cassette. Rembobinage nécessaire.", "End of tape. Please rewind."},
        {54, "Copier l' écran...          F12", "Save screenshot...     F12"},
        {57, "Pause processeur        Pause", "Processor pause   Pause"},
        {88, "Vitesse réelle", "Actual speed"},
        {3, "Emulateur pour Linux du VG5000µ Philips/Radiola/Schneider.",
         "Emulator for Linux of Philips/Radiola/Schneider VG5000µ."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui_text(c.id, Language::french), c.french) << c.id;
        EXPECT_EQ(ui_text(c.id, Language::english), c.english) << c.id;
    }
}

TEST(UiText, NamesAreTheirEntriesNumbers) {
    struct Case {
        TextId id;
        int number;
    };
    const Case cases[] = {
        {TextId::main_window_title, 0}, {TextId::warning_title, 10},    {TextId::reboot_needed, 15},
        {TextId::end_of_tape, 22},      {TextId::popup_file, 46},       {TextId::actual_speed, 88},
        {TextId::popup_help, 117},      {TextId::clipboard_error, 145},
    };
    // The cast pins each enumerator to its number; the inner loop then checks that the TextId and
    // int overloads of ui_text agree in both languages.
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.id), c.number);
        for (Language language : {Language::french, Language::english})
            EXPECT_EQ(ui_text(c.id, language), ui_text(c.number, language));
    }
}

TEST(UiText, TitlesBeginWithOneSpace) {
    for (int id : {0, 1, 8, 10, 11, 12, 30, 70, 90, 120, 130, 140})
        for (Language language : {Language::french, Language::english}) {
            const std::string_view t = ui_text(id, language);
            // Stops the test on a shorter text, since t[0] and t[1] are read next.
            ASSERT_GE(t.size(), 2u) << id;
            EXPECT_EQ(t[0], ' ') << id;
            EXPECT_NE(t[1], ' ') << id;
        }
}

// Reads the table's source text, where a number used twice can still be seen as two entries.
TEST(UiText, TableFileNumbersEachEntryOnce) {
    std::ifstream in(TAVRIL_SOURCE_DIR "/resources/texts/ui_text.def");
    ASSERT_TRUE(in) << "resources/texts/ui_text.def not found";
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    std::set<int> seen;
    const std::string mark = "UI_TEXT(";
    for (std::size_t at = s.find(mark); at != std::string::npos; at = s.find(mark, at + 1)) {
        // A mark counts only at the very start of the file or right after a newline, so an
        // indented one is passed over too.
        if (at > 0 && s[at - 1] != '\n') continue; // only entries, not the comments
        // atoi stops at the first character that is not a digit: "UI_TEXT(22," gives 22.
        const int id = std::atoi(s.c_str() + at + mark.size());
        EXPECT_TRUE(seen.insert(id).second) << "number " << id << " appears twice";
        EXPECT_LT(id, ui_text_count);
        // An entry reading "?" could not be told from an unused number.
        EXPECT_NE(ui_text(id, Language::french), "?") << id;
        EXPECT_NE(ui_text(id, Language::english), "?") << id;
    }
    // Without a single match the loop checks nothing, and the test would pass.
    EXPECT_FALSE(seen.empty());
}

} // namespace
