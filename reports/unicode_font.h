#pragma once

#include <QByteArray>
#include <QVector>

#include <memory>

// fontconfig's own declaration; its header stays out of the rest of the program.
typedef struct _FcCharSet FcCharSet;

struct CharSetDestroy {
    void operator()(FcCharSet* set) const;
};
using CharSet = std::unique_ptr<FcCharSet, CharSetDestroy>;

// An installed TrueType face that libharu can embed: a file, the face's index in it (0 unless the
// file is a collection) and the characters it has glyphs for.
class UnicodeFace
{
public:
    UnicodeFace(QByteArray file, int index, CharSet characters);

    const QByteArray& file() const { return file_; }  // as the file system spells it
    int index() const { return index_; }
    bool covers(uint code_point) const;

private:
    QByteArray file_;
    int index_;
    CharSet characters_;
};

// The installed face for drawing `code_points`, looked for among sans faces first and in the
// weight asked for: the first that covers every one of them, else the one that covers the most;
// nullptr when no face covers any. The installed faces are read once per process, on first use,
// and the answer may be asked for from any thread.
const UnicodeFace* find_unicode_face(const QVector<uint>& code_points, bool bold);
