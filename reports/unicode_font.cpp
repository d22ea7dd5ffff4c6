#include "reports/unicode_font.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

struct ConfigDestroy {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
using Config = std::unique_ptr<FcConfig, ConfigDestroy>;

struct PatternDestroy {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDestroy>;

struct FontSetDestroy {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
using FontSet = std::unique_ptr<FcFontSet, FontSetDestroy>;

using FaceList = std::vector<UnicodeFace>;

struct FaceLists {
    FaceList regular;
    FaceList bold;
};

// Every usable installed face, closest to a roman sans face of the weight first.
FaceList sorted_faces(FcConfig* config, int weight)
{
    FaceList faces;
    const Pattern pattern(FcPatternCreate());
    if (!pattern)
        return faces;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern))
        return faces;
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const FontSet sorted(FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
    if (!sorted)
        return faces;
    for (int i = 0; i < sorted->nfont; ++i) {
        FcPattern* font = sorted->fonts[i];
        FcChar8* file = nullptr;
        FcChar8* format = nullptr;
        FcCharSet* characters = nullptr;
        int index = 0;
        FcBool variable = FcFalse;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch)
            continue;
        // libharu embeds glyf outlines only: no CFF, no bitmaps, no variation instances.
        if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
            std::strcmp(reinterpret_cast<const char*>(format), "TrueType") != 0)
            continue;
        if (FcPatternGetBool(font, FC_VARIABLE, 0, &variable) == FcResultMatch && variable)
            continue;
        if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        if (index < 0 || index > 0xFFFF)
            continue;
        // A copy of its own: the set found belongs to the configuration, which is let go below.
        CharSet copy(FcCharSetCreate());
        if (!copy || !FcCharSetMerge(copy.get(), characters, nullptr))
            continue;
        faces.emplace_back(QByteArray(reinterpret_cast<const char*>(file)), index, std::move(copy));
    }
    return faces;
}

FaceLists load_faces()
{
    FaceLists lists;
    // A configuration of our own rather than fontconfig's process-wide one, which the window's
    // toolkit uses and may change.
    const Config config(FcInitLoadConfigAndFonts());
    if (!config)
        return lists;
    lists.regular = sorted_faces(config.get(), FC_WEIGHT_REGULAR);
    lists.bold = sorted_faces(config.get(), FC_WEIGHT_BOLD);
    return lists;
}

}  // namespace

void CharSetDestroy::operator()(FcCharSet* set) const
{
    FcCharSetDestroy(set);
}

UnicodeFace::UnicodeFace(QByteArray file, int index, CharSet characters)
    : file_(std::move(file))
    , index_(index)
    , characters_(std::move(characters))
{
}

bool UnicodeFace::covers(uint code_point) const
{
    return FcCharSetHasChar(characters_.get(), code_point);
}

const UnicodeFace* find_unicode_face(const QVector<uint>& code_points, bool bold)
{
    // Built once, by whichever thread comes first; read-only afterwards.
    static const FaceLists lists = load_faces();
    const UnicodeFace* best = nullptr;
    int best_count = 0;
    for (const UnicodeFace& face : bold ? lists.bold : lists.regular) {
        int count = 0;
        for (const uint code_point : code_points)
            count += face.covers(code_point) ? 1 : 0;
        if (count == code_points.size())
            return &face;
        if (count > best_count) {
            best = &face;
            best_count = count;
        }
    }
    return best;
}
