#pragma once

#include <QtGlobal>

#include <cstddef>
#include <functional>

// The OLE compound file, the container Word 97-2003 writes its documents in and Office writes a
// password-protected document in (its zip encrypted, as a stream). Read only as far as telling
// those apart by the names of the streams in its directory. Inside grading/ only.
namespace docx {

enum class CompoundFile {
    None,          // not a compound file: no signature
    Encrypted,     // holds an EncryptedPackage stream
    WordDocument,  // holds a WordDocument stream
    Other,         // anything else, or a directory that cannot be read
};

// Fills `buffer` with the `size` bytes at `offset`; false when the file has not that many.
using ReadAt = std::function<bool(quint64 offset, char* buffer, size_t size)>;

// What the file of `file_size` bytes that `read` reads is. A few dozen reads of at most a sector
// (4 KiB) each, whatever the file says: sizes and sector numbers are checked, chains are followed
// a bounded number of steps.
CompoundFile compound_file_kind(const ReadAt& read, quint64 file_size);

}  // namespace docx
