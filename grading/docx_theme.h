#pragma once

#include "grading/docx_package.h"
#include "grading/docx_styles.h"

#include <string>

// The theme: the Latin, East Asian and complex-script typefaces of its minor (body) and major
// (headings) fonts, for the evidence.
// Inside grading/ only.
namespace docx {

// The theme's minor and major typefaces into `model`, on a budget of the theme's own
// (its work is not the marks'); a theme that cannot be read names no fonts. A part already read,
// in this process, is taken from the cache of themes.
void read_theme(const Package& package, const std::string& name, DocxStyles& model);

}  // namespace docx
