/*
 * Feeds a Qt table view with hexadecimal bytes, 16 a row plus a column of characters, and keeps no
 * copy of them. The chosen source fixes the row count, where a cell's byte is read and whether it
 * can be edited. Since the model holds only a reference to the machine, nothing here notices when
 * memory changes: refresh() has to be called to make the views ask again. An accepted edit goes
 * through setData(), which patches the machine, then signals the views and any listener.
 */
#include "ui/debugger_window_memory.h"

#include <QFont>

#include "frontend/debugger.h"
#include "frontend/debugger_symbols.h"

DebuggerMemoryModel::DebuggerMemoryModel(Machine& mc, std::function<bool()> ask_rom_write,
                                         QObject* parent)
    : QAbstractTableModel(parent), mc_(mc), ask_rom_write_(std::move(ask_rom_write)) {}

// A full reset, not just a data change, because the sources can differ in row count: the bus
// always gives 0x10000 / 16 = 4096 rows.
void DebuggerMemoryModel::set_source(Source source) {
    beginResetModel();
    source_ = source;
    endResetModel();
}

void DebuggerMemoryModel::refresh() {
    // With no rows the last index would be row -1, which is not a valid cell.
    if (rowCount() == 0) return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    // The row headers carry region names worked out on each request, so they are reread too.
    emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

int DebuggerMemoryModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    const int size = source_ == Source::bus ? 0x10000 : static_cast<int>(mc_.ef.vram.size());
    return size / byte_columns;
}

int DebuggerMemoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : byte_columns + 1;
}

uint8_t DebuggerMemoryModel::byte_at(int address) const {
    if (source_ == Source::video) return mc_.ef.vram[static_cast<std::size_t>(address)];
    return mc_.mem_read(static_cast<uint16_t>(address));
}

QVariant DebuggerMemoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int base = index.row() * byte_columns;
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // Must come before the byte case: base + 16 would be the first byte of the next row.
        if (index.column() == char_column) {
            QString chars;
            for (int k = 0; k < byte_columns; ++k) {
                const uint8_t b = byte_at(base + k);
                chars += b >= 0x20 && b <= 0x7F ? QChar(b) : QChar('.');
            }
            return chars;
        }
        // Row 2, column 5 reads address 0x25; a value of 10 shows as "0A".
        return QStringLiteral("%1")
            .arg(byte_at(base + index.column()), 2, 16, QChar('0'))
            .toUpper();
    }
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

QVariant DebuggerMemoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
        if (section == char_column) return QStringLiteral("0123456789ABCDEF");
        return QStringLiteral("%1").arg(section, 1, 16).toUpper();
    }
    const int address = section * byte_columns;
    QString text = QStringLiteral("%1").arg(address, 4, 16, QChar('0')).toUpper();
    if (source_ == Source::bus)
        text +=
            QStringLiteral(" ") +
            QString::fromLatin1(bus_region_name(bus_region(mc_, static_cast<uint16_t>(address))));
    return text;
}

Qt::ItemFlags DebuggerMemoryModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // The video memory is shown only: its picture is drawn from caches.
    if (index.isValid() && index.column() < byte_columns && source_ == Source::bus)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DebuggerMemoryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() >= byte_columns ||
        source_ != Source::bus)
        return false;
    const std::optional<uint32_t> v = parse_number(value.toString().trimmed().toStdString());
    if (!v || *v > 0xFF) return false;
    const int address = index.row() * byte_columns + index.column();
    const auto a = static_cast<uint16_t>(address);
    // Asked only once the value has parsed and fits a byte, so rejected input never raises the
    // question.
    if (bus_region(mc_, a) == BusRegion::rom && !ask_rom_write_()) return false;
    patch_byte(mc_, a, static_cast<uint8_t>(*v));
    // The whole row is announced, as the character column changes along with the byte.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), char_column));
    emit byte_written(static_cast<uint16_t>(address));
    return true;
}
