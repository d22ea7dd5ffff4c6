#include "grading/docx_styles_cache.h"

#include "io/sha256.h"

#include <utility>

namespace docx {

namespace {

void append_number(std::string& key, qint64 value)
{
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

std::string styles_cache_key(std::string_view inflated, const DocxReader::Limits& limits)
{
    const QByteArray digest = sha256(inflated);
    if (digest.isEmpty())
        return std::string();
    std::string key(digest.constData(), size_t(digest.size()));
    append_number(key, limits.inflate_cap);
    append_number(key, limits.max_token);
    append_number(key, limits.max_text);
    return key;
}

StylesCache& StylesCache::shared()
{
    static StylesCache cache;
    return cache;
}

std::shared_ptr<const StylesRead> StylesCache::find(const std::string& key)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        ++misses_;
        return nullptr;
    }
    ++hits_;
    recent_.splice(recent_.begin(), recent_, found->second.recent);
    return found->second.read;
}

void StylesCache::insert(const std::string& key, std::shared_ptr<const StylesRead> read, size_t cost)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (cost > capacity_)
        return;
    const auto found = entries_.find(key);
    if (found != entries_.end()) {
        cost_ -= found->second.cost;
        recent_.erase(found->second.recent);
        entries_.erase(found);
    }
    evict_to(capacity_ - cost);
    recent_.push_front(key);
    entries_.emplace(key, Entry{std::move(read), cost, recent_.begin()});
    cost_ += cost;
}

void StylesCache::evict_to(size_t capacity)
{
    while (cost_ > capacity && !recent_.empty()) {
        const auto oldest = entries_.find(recent_.back());
        cost_ -= oldest->second.cost;
        entries_.erase(oldest);
        recent_.pop_back();
    }
}

void StylesCache::set_capacity(size_t bytes)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    capacity_ = bytes;
    evict_to(capacity_);
}

size_t StylesCache::capacity() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return capacity_;
}

void StylesCache::clear()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    recent_.clear();
    cost_ = 0;
    hits_ = 0;
    misses_ = 0;
}

StylesCache::Stats StylesCache::stats() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return Stats{entries_.size(), cost_, hits_, misses_};
}

}  // namespace docx
