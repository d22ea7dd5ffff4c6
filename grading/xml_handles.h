#pragma once

#include <libxml/parser.h>

#include <memory>

// The owner of a libxml2 parser context, freed on every path. Apart from the zip owners so that
// code handling archives alone does not need libxml2's headers.
struct XmlParserFree {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};
using XmlParser = std::unique_ptr<xmlParserCtxt, XmlParserFree>;
