#pragma once

#include "grading/docx_package.h"
#include "grading/docx_styles_part.h"

#include <string>

// The body of the main part: its paragraphs and their runs, streamed out to the caller. Inside
// grading/ only.
namespace docx {

// Reads the main part at `index`, visiting each direct run of a body paragraph as it ends, then the
// paragraph; `read_styles` fills their style fields.
void read_body(const Package& package, zip_int64_t index, const std::string& name, const StyleTable& styles,
               const DocxReader::ParagraphVisitor& visit_paragraph, const DocxReader::RunVisitor& visit_run,
               bool read_styles);

}  // namespace docx
