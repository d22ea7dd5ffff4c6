#include "grading/marking_scheme.h"

// The presets and the scheme in plain words.

QVector<MarkingScheme> scheme_presets()
{
    return {default_scheme()};
}

QStringList scheme_in_words(const MarkingScheme&)
{
    return {};
}
