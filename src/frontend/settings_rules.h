// What the settings dialog does with its controls, without the window: the
// frequency and volume steps, the volume bar, the values the controls show
// (the current settings or the defaults) and the order in which OK and Apply
// put them into effect.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "machine/settings.h"

class Session;

inline constexpr int cpu_khz_nominal = 4000; // 100 %
inline constexpr int volume_max = 9;         // the dialog reaches 9; the file keeps 0-8
inline constexpr int volume_bar_step = 8;    // bar characters per volume step
inline constexpr int zoom_min = 1;
inline constexpr int zoom_max = 999;

// The number in an edit box of digits; 0 for a box that holds no number.
// Numbers too big for an int read as the largest int.
int read_number_box(std::string_view text);

enum class FrequencyStep {
    halve,     // "<<": halved, not below 400
    minus_one, // "<": minus 1, not below 400
    nominal,   // "100%": 4000
    plus_one,  // ">": plus 1, not above 40000
    twice,     // ">>": doubled, not above 40000
};
int step_frequency(int khz, FrequencyStep step);
// The frequency OK and Apply store: below 400 is 400, above 40000 is 40000.
int frequency_to_apply(int box_value);
// The zoom OK and Apply store: held to the 1-999 that the file keeps.
int zoom_to_apply(int box_value);

int volume_down(int volume); // minus 1 while above 0
int volume_up(int volume);   // plus 1 while 8 or less
// Pending volume × 8 vertical bars.
std::string volume_bar(int volume);

// The state of the dialog's controls.
struct SettingsForm {
    Language language = Language::french; // "Français" or "Anglais" checked
    // The checked RAM and ROM buttons; nothing for a group with none checked.
    std::optional<RamExpansion> ram_expansion = RamExpansion::none;
    std::optional<RomChoice> rom_choice = RomChoice::basic11;
    bool tape_sound = true;
    bool write_enabled = false;
    bool actual_speed = false;
    bool sd_controller = false;
    std::string cpu_khz = "4000"; // texts of the three numeric boxes
    std::string zoom_width = "200";
    std::string zoom_height = "200";
    int volume = 4; // the pending volume
};

// The controls as the dialog opens.
SettingsForm form_from_settings(const Settings& s);
// "Restore all default values": the debugger values and the paths are not
// in the form and so not touched.
SettingsForm default_form();

// The services of the main window that OK and Apply call.
class SettingsApplyHost {
  public:
    virtual ~SettingsApplyHost() = default;
    virtual void apply_language() = 0;
    virtual void fit_window_to_zoom() = 0;
    // The reboot confirmation: true for OK.
    virtual bool confirm_reboot() = 0;
};

// OK and Apply: frequency, language, zoom, tape and SD options and volume
// take effect; a new RAM or ROM choice only after the confirmation, with a
// hard reset; then the timing values, and the front end is told (the menus,
// the tape unit panel and the status bar show them). Returns true when the machine was
// restarted.
bool apply_settings_form(Session& session, const SettingsForm& form, SettingsApplyHost& host);
