// The debugger's live memory view: the processor's 64 KB as its bus shows
// them (the region of each line in its header, which never scrolls away), or
// the EF9345's 16 KB of video memory, 16 bytes and their characters a line,
// read afresh whenever the view is redrawn and edited in place.
#pragma once

#include <QAbstractTableModel>

#include <functional>

#include "machine/machine.h"

class DebuggerMemoryModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum class Source { bus, video };
    static constexpr int byte_columns = 16;
    static constexpr int char_column = 16;

    // ask_rom_write is asked before a byte of the ROM area is changed.
    DebuggerMemoryModel(Machine& mc, std::function<bool()> ask_rom_write, QObject* parent);

    void set_source(Source source);
    Source source() const { return source_; }
    // Everything is read again (after a step or a stop).
    void refresh();
    // The row that holds address.
    int row_of(uint16_t address) const { return address / byte_columns; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  signals:
    void byte_written(uint16_t address);

  private:
    uint8_t byte_at(int address) const;

    Machine& mc_;
    std::function<bool()> ask_rom_write_;
    Source source_ = Source::bus;
};
