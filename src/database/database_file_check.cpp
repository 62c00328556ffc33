#include "database/database_file_check.h"

#include <QFile>
#include <cstdint>

namespace {

// The engine's on-disk layout (ODS 12): every page starts with a 16-byte page header whose
// first byte is the page type. The header page (page 0) holds the page size right after it;
// a page inventory page holds, after the page header and two other counters, how many pages
// of its range have been allocated, then one bit per page of its range.
constexpr int PageHeaderSize = 16;
constexpr char HeaderPageType = 1;
constexpr char InventoryPageType = 2;
constexpr int InventoryUsedOffset = PageHeaderSize + 8;
constexpr int InventoryBitsOffset = PageHeaderSize + 12;

std::uint32_t LittleEndian(const QByteArray& Bytes, int Offset, int Size) {
    std::uint32_t value = 0;
    for (int i = Size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(Bytes[Offset + i]);
    return value;
}

}  // namespace

std::optional<qint64> DatabaseFileLeastSize(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray header = file.read(PageHeaderSize + 2);
    if (header.size() < PageHeaderSize + 2 || header[0] != HeaderPageType) return std::nullopt;
    const qint64 pageSize = LittleEndian(header, PageHeaderSize, 2);
    if (pageSize < 1024 || (pageSize & (pageSize - 1)) != 0) return std::nullopt;
    // The first inventory page is page 1; each further one is the last page of the range
    // before its own.
    const qint64 pagesPerInventory = (pageSize - InventoryBitsOffset) * 8;
    qint64 allocated = 1;
    for (qint64 sequence = 0;; ++sequence) {
        const qint64 page = sequence == 0 ? 1 : sequence * pagesPerInventory - 1;
        if (!file.seek(page * pageSize)) return page * pageSize + pageSize;
        const QByteArray inventory = file.read(InventoryBitsOffset);
        if (inventory.size() < InventoryBitsOffset) return page * pageSize + pageSize;
        if (inventory[0] != InventoryPageType) return std::nullopt;
        const qint64 used = LittleEndian(inventory, InventoryUsedOffset, 4);
        allocated = sequence * pagesPerInventory + used;
        if (used < pagesPerInventory) break;
    }
    return allocated * pageSize;
}
