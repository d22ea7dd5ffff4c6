#include "reports/program_files.h"

#include "io/file_descriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr qint64 WINDOW = 64 * 1024;
constexpr int MAX_DEPTH = 32;  // nested arrays and dictionaries; deeper is not a receipt's Info

bool is_white(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool is_delimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Just enough of PDF's object syntax to walk one dictionary: every object is skipped whole, so
// what a string or a nested dictionary holds is never taken for a key.
class Cursor
{
public:
    Cursor(const QByteArray& bytes, int at)
        : s_(bytes.constData())
        , size_(bytes.size())
        , at_(at)
    {
    }

    int position() const { return at_; }

    void skip_space()
    {
        while (at_ < size_) {
            if (is_white(s_[at_])) {
                ++at_;
            } else if (s_[at_] == '%') {
                while (at_ < size_ && s_[at_] != '\n' && s_[at_] != '\r')
                    ++at_;
            } else {
                break;
            }
        }
    }

    // `literal` next, as a whole token when it is a word.
    bool take(const char* literal)
    {
        skip_space();
        const int n = int(std::strlen(literal));
        if (size_ - at_ < n || std::memcmp(s_ + at_, literal, size_t(n)) != 0)
            return false;
        const bool word = !is_delimiter(literal[0]);
        if (word && at_ + n < size_ && !is_white(s_[at_ + n]) && !is_delimiter(s_[at_ + n]))
            return false;
        at_ += n;
        return true;
    }

    std::optional<QByteArray> name()
    {
        skip_space();
        if (at_ >= size_ || s_[at_] != '/')
            return std::nullopt;
        ++at_;
        QByteArray out;
        while (at_ < size_ && !is_white(s_[at_]) && !is_delimiter(s_[at_])) {
            // "#42" is "B": a writer may spell any character of a name that way.
            if (s_[at_] == '#' && at_ + 2 < size_ && hex_value(s_[at_ + 1]) >= 0 && hex_value(s_[at_ + 2]) >= 0) {
                out += char(hex_value(s_[at_ + 1]) * 16 + hex_value(s_[at_ + 2]));
                at_ += 3;
            } else {
                out += s_[at_++];
            }
        }
        return out;
    }

    // A plain token: a number or a keyword.
    QByteArray token()
    {
        skip_space();
        const int start = at_;
        while (at_ < size_ && !is_white(s_[at_]) && !is_delimiter(s_[at_]))
            ++at_;
        return QByteArray(s_ + start, at_ - start);
    }

    std::optional<qint64> integer()
    {
        const int start = at_;
        const QByteArray t = token();
        bool ok = false;
        const qint64 value = t.toLongLong(&ok);
        if (!ok || t.startsWith('+') || t.startsWith('-')) {
            at_ = start;
            return std::nullopt;
        }
        return value;
    }

    // A literal or hexadecimal string, decoded.
    std::optional<QByteArray> string()
    {
        skip_space();
        if (at_ < size_ && s_[at_] == '(')
            return literal_string();
        if (at_ + 1 < size_ && s_[at_] == '<' && s_[at_ + 1] != '<')
            return hex_string();
        return std::nullopt;
    }

    // Any one object, a reference ("3 0 R") counting as one. False when the bytes end first or
    // are not an object.
    bool skip_value(int depth = 0)
    {
        if (depth > MAX_DEPTH)
            return false;
        skip_space();
        if (at_ >= size_)
            return false;
        const char c = s_[at_];
        if (c == '(' || (c == '<' && at_ + 1 < size_ && s_[at_ + 1] != '<'))
            return string().has_value();
        if (c == '/')
            return name().has_value();
        if (c == '<') {
            at_ += 2;
            for (;;) {
                skip_space();
                if (at_ + 1 < size_ && s_[at_] == '>' && s_[at_ + 1] == '>') {
                    at_ += 2;
                    return true;
                }
                if (!skip_value(depth + 1))
                    return false;
            }
        }
        if (c == '[') {
            ++at_;
            for (;;) {
                skip_space();
                if (at_ < size_ && s_[at_] == ']') {
                    ++at_;
                    return true;
                }
                if (!skip_value(depth + 1))
                    return false;
            }
        }
        if (integer()) {
            const int after = at_;
            if (!(integer() && take("R")))
                at_ = after;
            return true;
        }
        return !token().isEmpty();
    }

private:
    std::optional<QByteArray> literal_string()
    {
        ++at_;
        QByteArray out;
        int open = 1;
        while (at_ < size_) {
            const char c = s_[at_++];
            if (c == '\\') {
                if (at_ >= size_)
                    return std::nullopt;
                const char e = s_[at_++];
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int i = 0; i < 2 && at_ < size_ && s_[at_] >= '0' && s_[at_] <= '7'; ++i)
                        value = value * 8 + (s_[at_++] - '0');
                    out += char(value);
                } else if (e == 'n') {
                    out += '\n';
                } else if (e == 'r') {
                    out += '\r';
                } else if (e == 't') {
                    out += '\t';
                } else if (e == 'b') {
                    out += '\b';
                } else if (e == 'f') {
                    out += '\f';
                } else if (e != '\n' && e != '\r') {
                    out += e;
                }
            } else if (c == '(') {
                ++open;
                out += c;
            } else if (c == ')') {
                if (--open == 0)
                    return out;
                out += c;
            } else {
                out += c;
            }
        }
        return std::nullopt;
    }

    std::optional<QByteArray> hex_string()
    {
        ++at_;
        QByteArray digits;
        while (at_ < size_ && s_[at_] != '>') {
            const char c = s_[at_++];
            if (hex_value(c) >= 0)
                digits += c;
            else if (!is_white(c))
                return std::nullopt;
        }
        if (at_ >= size_)
            return std::nullopt;
        ++at_;
        if (digits.size() % 2 != 0)
            digits += '0';
        return QByteArray::fromHex(digits);
    }

    const char* s_;
    int size_;
    int at_;
};

// The value of `key` in the dictionary that starts at the cursor ("<<"), as a cursor just before it.
std::optional<Cursor> value_of(Cursor cursor, const QByteArray& key)
{
    if (!cursor.take("<<"))
        return std::nullopt;
    for (;;) {
        if (cursor.take(">>"))
            return std::nullopt;
        const std::optional<QByteArray> k = cursor.name();
        if (!k)
            return std::nullopt;
        if (*k == key)
            return cursor;
        if (!cursor.skip_value())
            return std::nullopt;
    }
}

// What was read of the file: all of it, or its first and last WINDOW bytes, each with its offset.
struct Sample {
    struct Part {
        QByteArray bytes;
        qint64 offset = 0;
    };
    std::vector<Part> parts;

    // A cursor at `offset` of the file, when that was read.
    std::optional<Cursor> at(qint64 offset) const
    {
        for (const Part& part : parts) {
            if (offset >= part.offset && offset < part.offset + part.bytes.size())
                return Cursor(part.bytes, int(offset - part.offset));
        }
        return std::nullopt;
    }
};

// The offset "startxref" gives at the end of the file.
std::optional<qint64> last_xref(const QByteArray& end)
{
    const int at = end.lastIndexOf("startxref");
    if (at < 0 || (at > 0 && !is_white(end.at(at - 1))))
        return std::nullopt;
    Cursor cursor(end, at);
    if (!cursor.take("startxref"))
        return std::nullopt;
    return cursor.integer();
}

// The Info dictionary found as a reader finds it: the last cross-reference table gives the
// offset of the object the trailer after it names. Text that merely looks like a dictionary,
// in a content stream or anywhere else, is never reached.
std::optional<Cursor> info_dictionary(const Sample& sample)
{
    const std::optional<qint64> xref = last_xref(sample.parts.back().bytes);
    if (!xref)
        return std::nullopt;
    std::optional<Cursor> cursor = sample.at(*xref);
    if (!cursor || !cursor->take("xref"))
        return std::nullopt;
    struct Entry {
        qint64 offset;
        qint64 generation;
    };
    QHash<qint64, Entry> objects;
    while (!cursor->take("trailer")) {
        const std::optional<qint64> first = cursor->integer();
        const std::optional<qint64> count = cursor->integer();
        if (!first || !count || *count < 0)
            return std::nullopt;
        for (qint64 i = 0; i < *count; ++i) {
            const std::optional<qint64> offset = cursor->integer();
            const std::optional<qint64> generation = cursor->integer();
            const QByteArray kind = cursor->token();
            if (!offset || !generation || (kind != "n" && kind != "f"))
                return std::nullopt;
            if (kind == "n")
                objects.insert(*first + i, {*offset, *generation});
        }
    }
    std::optional<Cursor> info = value_of(*cursor, "Info");
    if (!info)
        return std::nullopt;
    const std::optional<qint64> number = info->integer();
    const std::optional<qint64> generation = info->integer();
    if (!number || !generation || !info->take("R"))
        return std::nullopt;
    const auto entry = objects.constFind(*number);
    if (entry == objects.constEnd() || entry->generation != *generation)
        return std::nullopt;
    std::optional<Cursor> object = sample.at(entry->offset);
    if (!object || object->integer() != number || object->integer() != generation || !object->take("obj"))
        return std::nullopt;
    return object;
}

// The file's first and last WINDOW bytes (all of it when small); nothing for what is not a regular file.
std::optional<Sample> sample_of(const QString& path)
{
    // Not blocking: a FIFO named like a PDF would otherwise hold the intake for ever.
    const FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const auto read_at = [&file](qint64 offset, qint64 length) {
        QByteArray bytes(int(length), Qt::Uninitialized);
        qint64 done = 0;
        while (done < length) {
            const ssize_t n = ::pread(file.get(), bytes.data() + done, size_t(length - done), off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        bytes.truncate(int(done));
        return bytes;
    };
    const qint64 size = st.st_size;
    Sample sample;
    if (size <= 2 * WINDOW) {
        sample.parts.push_back({read_at(0, size), 0});
    } else {
        sample.parts.push_back({read_at(0, WINDOW), 0});
        sample.parts.push_back({read_at(size - WINDOW, WINDOW), size - WINDOW});
    }
    return sample;
}

// The string value of `key` in the file's Info dictionary; nothing when there is none.
std::optional<QByteArray> info_value(const QString& path, const QByteArray& key)
{
    const std::optional<Sample> sample = sample_of(path);
    if (!sample || sample->parts.empty())
        return std::nullopt;
    const std::optional<Cursor> info = info_dictionary(*sample);
    if (!info)
        return std::nullopt;
    std::optional<Cursor> value = value_of(*info, key);
    if (!value)
        return std::nullopt;
    return value->string();
}

}  // namespace

bool is_program_pdf(const QString& path)
{
    return info_value(path, "Producer") == QByteArray(PROGRAM_PRODUCER);
}

bool is_receipt_file(const QString& path)
{
    return is_program_pdf(path) && info_value(path, "Keywords") == QByteArray(RECEIPT_KEYWORD);
}

bool would_replace_a_document(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QString suffix = info.suffix().toLower();
    return (suffix == QLatin1String("pdf") || suffix == QLatin1String("docx")) && !is_program_pdf(path);
}
