#pragma once

#include "grading/docx_package.h"
#include "grading/docx_styles.h"

#include <QString>

#include <memory>
#include <optional>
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

// A styles part as read: its table and, when read for the evidence, its model (no theme fonts:
// they come from another part); and the work units its parse counted, which a reading taken
// from the cache counts again, so a file reads, fails or is refused as it would without it.
struct StylesRead {
    StyleTable table;
    std::optional<DocxStyles> model;
    qint64 work = 0;
};

// Reads the styles part at `index`, with the model when `with_model`; a part already read in
// this process, byte for byte and within the same limits, is taken from the shared cache
// (docx_styles_cache.h). Throws DocxError as the parse would.
std::shared_ptr<const StylesRead> read_styles_part(const Package& package, zip_int64_t index, const std::string& name,
                                                   bool with_model);

}  // namespace docx
