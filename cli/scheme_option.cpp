#include "cli/scheme_option.h"

#include "lms/download_file.h"
#include "lms/lms_error.h"

MarkingScheme with_rubric(MarkingScheme scheme, const QString& rubric)
{
    const QStringList words = rubric_keywords(rubric);
    if (!words.isEmpty())
        scheme.content.keywords = words;
    return scheme;
}

SchemeChoice chosen_scheme(const CliOptions& options, const MarkingScheme& fallback)
{
    if (options.scheme.isEmpty())
        return {with_rubric(fallback, options.rubric), QString()};
    QByteArray json;
    try {
        json = read_download_file(options.scheme, QStringLiteral("marking scheme"));
    } catch (const LmsError& error) {
        return {fallback, error.text};
    }
    const SchemeRead read = read_scheme(json);
    if (!read.scheme)
        return {fallback, QStringLiteral("the marking scheme '") + options.scheme +
                              QStringLiteral("' cannot be used: ") + read.error};
    return {with_rubric(*read.scheme, options.rubric), QString()};
}
