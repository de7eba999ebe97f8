/*
 * Converts between the settings record and the texts and choices of a dialog, and puts an edited
 * form into effect on the running machine. Texts are parsed leniently and then clamped, so bad
 * input ends up as a limit and not as an error. Applying writes straight into the machine's
 * settings, calling the host or the machine after each group that needs it; only the memory and
 * ROM choices wait for a confirmation.
 */
#include "frontend/settings_rules.h"

#include <algorithm>
#include <climits>

#include "frontend/boot.h"
#include "frontend/session.h"
#include "machine/machine.h"

int read_number_box(std::string_view text) {
    if (text.empty()) return 0;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        // Capping at each digit keeps value * 10 + 9 well inside a long long, however long the
        // text is.
        value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<int>(value);
}

// Works in long long so that doubling or subtracting cannot overflow. From 500, halve gives 250
// and so 400; from 30000, twice gives 60000 and so 40000.
int step_frequency(int khz, FrequencyStep step) {
    const long long k = khz;
    long long r = k;
    switch (step) {
    case FrequencyStep::halve: r = std::max<long long>(k / 2, cpu_khz_min); break;
    case FrequencyStep::minus_one: r = std::max<long long>(k - 1, cpu_khz_min); break;
    case FrequencyStep::nominal: r = cpu_khz_nominal; break;
    case FrequencyStep::plus_one: r = std::min<long long>(k + 1, cpu_khz_max); break;
    case FrequencyStep::twice: r = std::min<long long>(k * 2, cpu_khz_max); break;
    }
    return static_cast<int>(std::clamp<long long>(r, INT_MIN, INT_MAX));
}

int frequency_to_apply(int box_value) { return std::clamp(box_value, cpu_khz_min, cpu_khz_max); }

int zoom_to_apply(int box_value) { return std::clamp(box_value, zoom_min, zoom_max); }

int volume_down(int volume) { return volume > 0 ? volume - 1 : volume; }

int volume_up(int volume) { return volume <= volume_max - 1 ? volume + 1 : volume; }

// A volume of 4 gives 4 * 8 = 32 bars; the clamp keeps a negative volume from becoming a huge
// length.
std::string volume_bar(int volume) {
    return std::string(
        static_cast<std::size_t>(std::clamp(volume, 0, volume_max)) * volume_bar_step, '|');
}

SettingsForm form_from_settings(const Settings& s) {
    SettingsForm f;
    f.language = s.language;
    f.ram_expansion = s.ram_expansion;
    f.rom_choice = s.rom_choice;
    f.tape_sound = s.tape_sound != 0;
    // The form holds the opposite of the setting; apply_settings_form inverts it back.
    f.write_enabled = s.tape_write_protected == 0;
    f.actual_speed = s.tape_actual_speed != 0;
    f.sd_controller = s.sd_controller != 0;
    f.cpu_khz = std::to_string(static_cast<unsigned>(s.cpu_khz));
    f.zoom_width = std::to_string(static_cast<unsigned>(s.zoom_width));
    f.zoom_height = std::to_string(static_cast<unsigned>(s.zoom_height));
    f.volume = s.volume;
    return f;
}

SettingsForm default_form() { return form_from_settings(default_settings()); }

bool apply_settings_form(Session& session, const SettingsForm& form, SettingsApplyHost& host) {
    Machine& mc = session.mc;
    Settings& s = mc.settings;
    // A box that is empty or holds a non-digit reads as 0 and is therefore stored as 400 kHz. The
    // timing values follow only at the end, in apply_cpu_frequency.
    s.cpu_khz = frequency_to_apply(read_number_box(form.cpu_khz));

    s.language = form.language;
    // The call carries no argument, so the new language has to be in the settings first; the same
    // goes for the zoom below.
    host.apply_language();

    s.zoom_width = zoom_to_apply(read_number_box(form.zoom_width));
    s.zoom_height = zoom_to_apply(read_number_box(form.zoom_height));
    host.fit_window_to_zoom();

    s.tape_sound = form.tape_sound;
    s.tape_write_protected = !form.write_enabled;
    s.tape_actual_speed = form.actual_speed;
    if (s.sd_controller != form.sd_controller) {
        s.sd_controller = form.sd_controller;
        update_memory_map(mc); // the extension's ROM page comes or goes at once
        if (std::optional<std::string> n = sd_rom_notice(mc, session.firmware_folders))
            session.ui.notice(*n);
    }
    s.volume = form.volume;

    // A group with no button checked counts as unchanged.
    const RamExpansion ram = form.ram_expansion.value_or(s.ram_expansion);
    const RomChoice rom = form.rom_choice.value_or(s.rom_choice);
    bool restarted = false;
    // The question is asked only when a choice really differs. A refusal drops both choices, while
    // everything applied above stays in effect.
    if ((ram != s.ram_expansion || rom != s.rom_choice) && host.confirm_reboot()) {
        s.ram_expansion = ram;
        s.rom_choice = rom;
        apply_ram_setting(mc);
        // Comes after the new choices are stored, because the reset reads the user ROM file again
        // only when that ROM is the one chosen.
        hard_reset(session);
        restarted = true;
    }

    apply_cpu_frequency(mc);
    // The menus, the tape panel's options and the status bar show them.
    session.ui.media_changed(MediaChange::tape);
    return restarted;
}
