#include "grading/compound_file.h"

#include <cstring>

namespace docx {

namespace {

constexpr unsigned char SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t HEADER_SIZE = 512;
constexpr quint32 MAX_REGULAR_SECTOR = 0xFFFFFFFA;
constexpr int HEADER_FAT_SECTORS = 109;  // the FAT sectors the header lists itself
// A Word document's or an encrypted package's directory is a sector or two; past this many the
// streams looked for are taken as absent.
constexpr int MAX_DIRECTORY_SECTORS = 64;
constexpr size_t ENTRY_SIZE = 128;
constexpr unsigned char STREAM = 2;

quint32 le16(const unsigned char* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8;
}

quint32 le32(const unsigned char* p)
{
    return le16(p) | le16(p + 2) << 16;
}

// Whether a directory entry is a stream named `name` (ASCII), letter case aside as the format
// compares names.
bool is_stream(const unsigned char* entry, const char* name)
{
    if (entry[66] != STREAM)
        return false;
    const size_t bytes = le16(entry + 64);  // the UTF-16 name with its terminating null
    const size_t length = std::strlen(name);
    if (bytes != (length + 1) * 2)
        return false;
    for (size_t i = 0; i < length; ++i) {
        quint32 c = le16(entry + 2 * i);
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        char expected = name[i];
        if (expected >= 'A' && expected <= 'Z')
            expected = char(expected + ('a' - 'A'));
        if (c != quint32(static_cast<unsigned char>(expected)))
            return false;
    }
    return true;
}

}  // namespace

CompoundFile compound_file_kind(const ReadAt& read, quint64 file_size)
{
    unsigned char header[HEADER_SIZE];
    if (file_size < sizeof SIGNATURE || !read(0, reinterpret_cast<char*>(header), sizeof SIGNATURE) ||
        std::memcmp(header, SIGNATURE, sizeof SIGNATURE) != 0)
        return CompoundFile::None;
    if (file_size < HEADER_SIZE || !read(0, reinterpret_cast<char*>(header), HEADER_SIZE))
        return CompoundFile::Other;
    const quint32 sector_shift = le16(header + 30);
    if (le16(header + 28) != 0xFFFE || (sector_shift != 9 && sector_shift != 12))
        return CompoundFile::Other;
    const size_t sector_size = size_t(1) << sector_shift;
    const quint32 per_fat_sector = quint32(sector_size / 4);

    // Sector n follows the header's sector; a sector must lie wholly within the file.
    const auto sector_offset = [&](quint32 sector, quint64& offset) {
        if (sector > MAX_REGULAR_SECTOR)
            return false;
        offset = (quint64(sector) + 1) << sector_shift;
        return offset + sector_size <= file_size;
    };
    // The sector after `sector` in its chain, by the FAT; false when it cannot be told.
    const auto next = [&](quint32 sector, quint32& following) {
        const quint32 index = sector / per_fat_sector;
        quint64 offset = 0;
        if (index >= HEADER_FAT_SECTORS || !sector_offset(le32(header + 76 + 4 * index), offset))
            return false;
        unsigned char entry[4];
        if (!read(offset + 4 * quint64(sector % per_fat_sector), reinterpret_cast<char*>(entry), sizeof entry))
            return false;
        following = le32(entry);
        return true;
    };

    unsigned char buffer[4096];
    quint32 sector = le32(header + 48);
    for (int step = 0; step < MAX_DIRECTORY_SECTORS; ++step) {
        quint64 offset = 0;
        if (!sector_offset(sector, offset) || !read(offset, reinterpret_cast<char*>(buffer), sector_size))
            break;
        for (size_t at = 0; at + ENTRY_SIZE <= sector_size; at += ENTRY_SIZE) {
            if (is_stream(buffer + at, "EncryptedPackage"))
                return CompoundFile::Encrypted;
            if (is_stream(buffer + at, "WordDocument"))
                return CompoundFile::WordDocument;
        }
        if (!next(sector, sector))
            break;
    }
    return CompoundFile::Other;
}

}  // namespace docx
