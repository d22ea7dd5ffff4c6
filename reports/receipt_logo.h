#pragma once

#include "reports/pdf_canvas.h"

#include <hpdf.h>

#include <QByteArray>
#include <QString>

#include <memory>

// How a logo's pixels go into each document.
enum class LogoPlanes {
    // The colour and alpha planes encoded once as JPEG and passed through into every document as
    // they are: what receipts carry.
    Jpeg,
    // The raw planes, deflated into every document as it is written: what receipts carried before,
    // several times the cost of the rest of the page; kept as the reference the JPEG planes are
    // checked against, and for a JPEG encoder that refuses.
    Deflated,
};

// What a receipt deflates: its page content and metadata. Images choose for themselves as they are
// loaded (draw_receipt_logo), which leaves this mode in force again.
constexpr HPDF_UINT RECEIPT_COMPRESSION = HPDF_COMP_TEXT | HPDF_COMP_METADATA;

// A logo brought down to the size a receipt draws it at, unpremultiplied, in the planes a PDF image
// takes: its colour (RGB) and, when it has transparency, a separate 8-bit alpha plane for the soft
// mask. Made once per logo and process (receipt_logo) and shared by every document after it.
struct ReceiptLogo {
    LogoPlanes planes = LogoPlanes::Jpeg;
    HPDF_UINT width = 0;
    HPDF_UINT height = 0;
    QByteArray colour;  // JPEG, or RGB rows
    QByteArray alpha;   // JPEG, or grey rows; empty when the logo is opaque
};

// The logo in the PNG file at `path`, in `planes`. Qt decodes the PNG, never libharu: on a corrupt
// or truncated PNG libharu's decoder aborts the process, and on an interlaced one it frees memory
// twice. What the file is made into is kept for the process while the file stays as it was, so a
// batch of receipts, on whichever threads, encodes its logo once; a file written or replaced is
// read again. Throws PdfPartError when the file cannot be read or is no PNG image.
std::shared_ptr<const ReceiptLogo> receipt_logo(const QString& path, LogoPlanes planes = LogoPlanes::Jpeg);

// Draws `logo` into the receipt header's 90-point circle with its gold ring, whose 3-point line
// width is left in force. Throws PdfPartError when libharu refuses the image.
void draw_receipt_logo(PdfCanvas& canvas, const ReceiptLogo& logo);
