#pragma once

#include <QByteArray>
#include <QString>

// Documents made the way a word processor writes a student's essay: revision-ID attributes on
// every paragraph and run, direct Times New Roman 12 pt formatting repeated on each run, proofing
// marks splitting runs, a heading or two, a full styles part with latent styles, and the other
// parts of a real package.
// Where the essay's Times New Roman comes from, if anywhere: set on every run (what the marks
// count), only through the "Normal" style (the runs set no typeface), or nowhere: the runs set
// none and the theme's Calibri shows.
enum class EssayTypeface { Direct, NormalStyle, Calibri };

struct EssayOptions {
    int words = 3000;
    unsigned seed = 1;
    EssayTypeface typeface = EssayTypeface::Direct;
    // A styles part of the essay's own (one more style, named after the seed), where by default
    // every essay of one typeface carries the same part byte for byte, as a class given a template does.
    bool own_styles = false;
    // Fully defined styles added to the part, as a template that sets many (about 160) brings.
    int template_styles = 0;
};

// The whole .docx package.
QByteArray make_essay_docx(const EssayOptions& options);
// The essay's plain text, one paragraph per line (for building a PDF of the same essay).
QString make_essay_text(const EssayOptions& options);
