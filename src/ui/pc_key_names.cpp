#include "ui/pc_key_names.h"

#include <QKeyEvent>

#include <array>

#include "frontend/pc_keys.h"
#include "ui/system_keymap.h"

namespace {

struct FixedName {
    int32_t code;
    const char* name;
};

// Keys that type no character, by PC key code.
constexpr std::array<FixedName, 58> fixed_names = {{
    {0x001, "Esc"},         {0x00E, "Backspace"}, {0x00F, "Tab"},          {0x01C, "Enter"},
    {0x01D, "Ctrl"},        {0x02A, "Shift"},     {0x036, "Right Shift"},  {0x037, "Num *"},
    {0x038, "Alt"},         {0x039, "Space"},     {0x03A, "Caps Lock"},    {0x03B, "F1"},
    {0x03C, "F2"},          {0x03D, "F3"},        {0x03E, "F4"},           {0x03F, "F5"},
    {0x040, "F6"},          {0x041, "F7"},        {0x042, "F8"},           {0x043, "F9"},
    {0x044, "F10"},         {0x045, "Pause"},     {0x046, "Scroll Lock"},  {0x047, "Num 7"},
    {0x048, "Num 8"},       {0x049, "Num 9"},     {0x04A, "Num -"},        {0x04B, "Num 4"},
    {0x04C, "Num 5"},       {0x04D, "Num 6"},     {0x04E, "Num +"},        {0x04F, "Num 1"},
    {0x050, "Num 2"},       {0x051, "Num 3"},     {0x052, "Num 0"},        {0x053, "Num Del"},
    {0x057, "F11"},         {0x058, "F12"},       {0x11C, "Num Enter"},    {0x11D, "Right Ctrl"},
    {0x135, "Num /"},       {0x137, "Prnt Scrn"}, {0x138, "Right Alt"},    {0x145, "Num Lock"},
    {0x147, "Home"},        {0x148, "Up"},        {0x149, "Page Up"},      {0x14B, "Left"},
    {0x14D, "Right"},       {0x14F, "End"},       {0x150, "Down"},         {0x151, "Page Down"},
    {0x152, "Insert"},      {0x153, "Delete"},    {0x15B, "Left Windows"}, {0x15C, "Right Windows"},
    {0x15D, "Application"}, {0x15E, "Power"},
}};

} // namespace

PcKeyNames::PcKeyNames() : keymap_(std::make_unique<SystemKeymap>()) {}

PcKeyNames::~PcKeyNames() = default;

QString PcKeyNames::name(int32_t pc_code) const {
    if (pc_code == 0) return {};
    if (auto it = learned_.find(pc_code); it != learned_.end()) return it->second;
    for (const FixedName& f : fixed_names)
        if (f.code == pc_code) return QString::fromLatin1(f.name);
    for (uint32_t evdev = 1; evdev < 256; ++evdev) {
        if (pc_key_from_evdev(evdev) != pc_code) continue;
        const char32_t c = keymap_->character(evdev + 8, false, false);
        const QString s = c ? QString::fromUcs4(&c, 1).trimmed().toUpper() : QString();
        if (!s.isEmpty() && s.at(0).isPrint()) return s;
        return {};
    }
    return {};
}

void PcKeyNames::learn(int32_t pc_code, const QKeyEvent& event) {
    if (pc_code == 0) return;
    for (const FixedName& f : fixed_names)
        if (f.code == pc_code) return;
    const QString s = event.text().trimmed().toUpper();
    if (!s.isEmpty() && s.at(0).isPrint()) learned_[pc_code] = s;
}
