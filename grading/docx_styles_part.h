#pragma once

#include "grading/docx_package.h"
#include "grading/docx_styles.h"

#include <QString>

#include <string>
#include <unordered_map>

// The styles part: what the marks need of it (paragraph style names) and, when styles are read,
// the evidence's model of it. Inside grading/ only.
namespace docx {

// Paragraph style IDs to names, and the default paragraph style.
struct StyleTable {
    std::unordered_map<std::string, QString> paragraph;
    QString default_name;
};

// Reads the styles part at `index` into `table`, and into `model` unless it is null.
void read_styles_part(const Package& package, zip_int64_t index, const std::string& name, StyleTable& table,
                      DocxStyles* model);

}  // namespace docx
