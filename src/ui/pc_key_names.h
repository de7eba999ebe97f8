// Names of PC keys for the keyboard mapping window: the system's names for
// the keys that type no character ("Ctrl", "Num 5", "Up"), and for the others
// the character the key types in the keyboard layout, as a capital ("A").
// The layout is the one of the key presses seen (learn), else the system's
// (see SystemKeymap).
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>

class QKeyEvent;
class SystemKeymap;

class PcKeyNames {
  public:
    PcKeyNames();
    ~PcKeyNames();
    PcKeyNames(const PcKeyNames&) = delete;
    PcKeyNames& operator=(const PcKeyNames&) = delete;

    // The key's name; empty when there is none.
    QString name(int32_t pc_code) const;
    // Remembers what the key of this event types in the layout in use.
    void learn(int32_t pc_code, const QKeyEvent& event);

  private:
    std::unique_ptr<SystemKeymap> keymap_;
    std::map<int32_t, QString> learned_;
};
