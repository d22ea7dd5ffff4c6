#pragma once

#include "grading/docx_styles_part.h"

#include <QtGlobal>

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

// Styles parts already read in this process. Most of a class carries the template it was given,
// byte for byte, and its styles part is most of what reading a short essay costs: a part already
// read is not parsed again. Inside grading/ only.
namespace docx {

// Larger parts are read without the cache: holding them inflated to hash them would cost memory.
inline constexpr qint64 STYLES_CACHE_MAX_PART = qint64(2) * 1024 * 1024;

// The key of a styles part's reading: a SHA-256 of its inflated bytes, and the limits it was read
// within (a part that reads under one set may be refused under another). Never the CRC-32 and size
// the archive states: a student can state those freely, and so give every later file in the class
// the wrong style names. Empty when the digest cannot be made.
std::string styles_cache_key(std::string_view inflated, const DocxReader::Limits& limits);

// Readings by key, shared by the reads on every thread and bounded by the inflated size of the
// parts they were read from (a fair measure of what their tables and models hold); the least
// recently used go first.
class StylesCache
{
public:
    // 16 MiB: a few hundred distinct templates of a usual size.
    static constexpr size_t DEFAULT_CAPACITY = size_t(16) * 1024 * 1024;

    static StylesCache& shared();

    explicit StylesCache(size_t capacity = DEFAULT_CAPACITY)
        : capacity_(capacity)
    {
    }

    // The reading stored under `key`, or null; counts a hit or a miss.
    std::shared_ptr<const StylesRead> find(const std::string& key);
    // Stores `read` under `key` at `cost`, replacing what was there; evicts to stay within the capacity.
    void insert(const std::string& key, std::shared_ptr<const StylesRead> read, size_t cost);

    // 0 turns the cache off: reads then stream the part as they would without it.
    void set_capacity(size_t bytes);
    size_t capacity() const;
    void clear();

    struct Stats {
        size_t entries = 0;
        size_t cost = 0;
        qint64 hits = 0;
        qint64 misses = 0;
    };
    Stats stats() const;

private:
    struct Entry {
        std::shared_ptr<const StylesRead> read;
        size_t cost = 0;
        std::list<std::string>::iterator recent;
    };

    void evict_to(size_t capacity);

    mutable std::mutex mutex_;
    size_t capacity_;
    size_t cost_ = 0;
    qint64 hits_ = 0;
    qint64 misses_ = 0;
    std::list<std::string> recent_;  // most recently used first
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace docx
