#include "reports/receipt_logo.h"

#include <QFile>
#include <QImage>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/stat.h>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {

// The logo is drawn in a 90-point box. Larger images are brought down to twice that (144 dpi,
// sharp on screen and in print) before they go into a document.
constexpr int LOGO_PIXELS = 180;

// The colour plane: high enough that the logo's lettering shows no ringing at 4x zoom, and full
// resolution in chroma too (no subsampling), which the lettering's yellow on blue needs; about
// 13 KB for the program's logo. The alpha plane only shapes the edges: 2 KB.
constexpr int COLOUR_QUALITY = 90;
constexpr int ALPHA_QUALITY = 75;

constexpr Colour GOLD = rgb(0xFFD700);

// libjpeg reports an error by calling error_exit, which must not return: it jumps back to
// compress(), whose frame holds nothing to destroy.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jump_back(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void no_message(j_common_ptr) {}

// The one owner of a libjpeg compressor and of the memory it writes the JPEG into.
struct JpegCompressor {
    jpeg_compress_struct info{};  // zeroed: destroying one never created is then harmless
    JpegErrors errors{};
    unsigned char* out = nullptr;
    unsigned long out_size = 0;

    JpegCompressor()
    {
        info.err = jpeg_std_error(&errors.manager);
        errors.manager.error_exit = jump_back;
        errors.manager.output_message = no_message;
    }
    ~JpegCompressor()
    {
        jpeg_destroy_compress(&info);
        std::free(out);
    }
    JpegCompressor(const JpegCompressor&) = delete;
    JpegCompressor& operator=(const JpegCompressor&) = delete;
};

// `rows` (`components` bytes a pixel: 3 for RGB, 1 for grey, packed) as a baseline JPEG into
// `jpeg.out`; false when libjpeg refuses.
bool compress(JpegCompressor& jpeg, const unsigned char* rows, int width, int height, int components, int quality)
{
    if (setjmp(jpeg.errors.jump))
        return false;
    jpeg_create_compress(&jpeg.info);
    jpeg_mem_dest(&jpeg.info, &jpeg.out, &jpeg.out_size);
    jpeg.info.image_width = static_cast<JDIMENSION>(width);
    jpeg.info.image_height = static_cast<JDIMENSION>(height);
    jpeg.info.input_components = components;
    jpeg.info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&jpeg.info);
    jpeg_set_quality(&jpeg.info, quality, TRUE);
    jpeg.info.optimize_coding = TRUE;
    for (int i = 0; i < jpeg.info.num_components; ++i) {
        jpeg.info.comp_info[i].h_samp_factor = 1;
        jpeg.info.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&jpeg.info, TRUE);
    while (jpeg.info.next_scanline < jpeg.info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows + size_t(jpeg.info.next_scanline) * size_t(width * components));
        jpeg_write_scanlines(&jpeg.info, &row, 1);
    }
    jpeg_finish_compress(&jpeg.info);
    return true;
}

// The plane as a JPEG; empty when libjpeg refuses.
QByteArray jpeg_bytes(const QByteArray& plane, int width, int height, int components, int quality)
{
    JpegCompressor jpeg;
    if (!compress(jpeg, reinterpret_cast<const unsigned char*>(plane.constData()), width, height, components, quality))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(jpeg.out), static_cast<int>(jpeg.out_size));
}

ReceiptLogo make_logo(const QString& path, const QByteArray& bytes, LogoPlanes planes)
{
    QImage image;
    if (!image.loadFromData(bytes, "PNG") || image.isNull())
        throw PdfPartError{QStringLiteral("%1: not a readable PNG image").arg(path)};
    const bool transparent = image.hasAlphaChannel();
    if (image.width() > LOGO_PIXELS || image.height() > LOGO_PIXELS) {
        // Scaled premultiplied, so transparent pixels lend no colour to their neighbours.
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                    .scaled(LOGO_PIXELS, LOGO_PIXELS, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    image = image.convertToFormat(QImage::Format_RGBA8888);

    // A pixel nobody sees (alpha 0) takes the header band's navy in a JPEG colour plane: the blocks
    // along the logo's edge then have no step from the logo's colours to black to ring with.
    const bool matte = planes == LogoPlanes::Jpeg && transparent;
    const unsigned char navy[3] = {static_cast<unsigned char>(NAVY.r * 255 + 0.5f),
                                   static_cast<unsigned char>(NAVY.g * 255 + 0.5f),
                                   static_cast<unsigned char>(NAVY.b * 255 + 0.5f)};
    const int count = image.width() * image.height();
    QByteArray colour(count * 3, Qt::Uninitialized);
    QByteArray alpha(transparent ? count : 0, Qt::Uninitialized);
    char* colour_out = colour.data();
    char* alpha_out = alpha.data();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* in = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, in += 4) {
            const uchar* shown = matte && in[3] == 0 ? navy : in;
            *colour_out++ = static_cast<char>(shown[0]);
            *colour_out++ = static_cast<char>(shown[1]);
            *colour_out++ = static_cast<char>(shown[2]);
            if (transparent)
                *alpha_out++ = static_cast<char>(in[3]);
        }
    }

    ReceiptLogo logo;
    logo.planes = LogoPlanes::Deflated;
    logo.width = static_cast<HPDF_UINT>(image.width());
    logo.height = static_cast<HPDF_UINT>(image.height());
    logo.colour = colour;
    logo.alpha = alpha;
    if (planes == LogoPlanes::Jpeg) {
        const QByteArray colour_jpeg = jpeg_bytes(colour, image.width(), image.height(), 3, COLOUR_QUALITY);
        const QByteArray alpha_jpeg =
            transparent ? jpeg_bytes(alpha, image.width(), image.height(), 1, ALPHA_QUALITY) : QByteArray();
        // Should libjpeg refuse, the raw planes still draw the logo, at their cost.
        if (!colour_jpeg.isEmpty() && (!transparent || !alpha_jpeg.isEmpty())) {
            logo.planes = LogoPlanes::Jpeg;
            logo.colour = colour_jpeg;
            logo.alpha = alpha_jpeg;
        }
    }
    return logo;
}

// What tells one state of a file from another without reading it: writing or replacing the file
// changes its change time (kept to the nanosecond) or its inode.
struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileState& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The state of the regular file at `path`, or nothing.
std::optional<FileState> file_state(const QString& path)
{
    struct stat status {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileState{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

// The logos made so far: a process draws one logo, or a few in tests. Each is found again by the
// state of its file, which costs a receipt one stat() instead of reading and comparing the file.
struct MadeLogo {
    FileState file;
    LogoPlanes planes;
    std::shared_ptr<const ReceiptLogo> logo;
};
constexpr size_t KEPT_LOGOS = 4;

HPDF_Image load_plane(HPDF_Doc pdf, const ReceiptLogo& logo, const QByteArray& plane, HPDF_ColorSpace space,
                      bool deflate)
{
    const auto* bytes = reinterpret_cast<const HPDF_BYTE*>(plane.constData());
    if (logo.planes == LogoPlanes::Jpeg)
        return HPDF_LoadJpegImageFromMem(pdf, bytes, static_cast<HPDF_UINT>(plane.size()));
    HPDF_SetCompressionMode(pdf, deflate ? RECEIPT_COMPRESSION | HPDF_COMP_IMAGE : RECEIPT_COMPRESSION);
    HPDF_Image image = HPDF_LoadRawImageFromMem(pdf, bytes, logo.width, logo.height, space, 8);
    HPDF_SetCompressionMode(pdf, RECEIPT_COMPRESSION);
    return image;
}

}  // namespace

std::shared_ptr<const ReceiptLogo> receipt_logo(const QString& path, LogoPlanes planes)
{
    // Held while a logo is made, so that threads asking for the same logo at once make it once.
    static std::mutex mutex;
    static std::vector<MadeLogo> made;
    const std::lock_guard<std::mutex> lock(mutex);
    const std::optional<FileState> before = file_state(path);
    if (before) {
        for (const MadeLogo& kept : made) {
            if (kept.planes == planes && kept.file == *before)
                return kept.logo;
        }
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PdfPartError{QStringLiteral("%1: %2").arg(path, file.errorString())};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PdfPartError{QStringLiteral("%1: %2").arg(path, file.errorString())};
    auto logo = std::make_shared<const ReceiptLogo>(make_logo(path, bytes, planes));
    // Kept only when the file did not change while it was read: a state seen before the change
    // must never stand for what the change wrote.
    if (before && file_state(path) == before) {
        if (made.size() == KEPT_LOGOS)
            made.erase(made.begin());
        made.push_back({*before, planes, logo});
    }
    return logo;
}

void draw_receipt_logo(PdfCanvas& canvas, const ReceiptLogo& logo)
{
    HPDF_Doc pdf = canvas.pdf();
    HPDF_Page page = canvas.page();
    // Deflated, the alpha plane, mostly runs of 0 and 255, shrinks to almost nothing for little
    // time; the colour plane would cost most of a receipt's time.
    HPDF_Image image = load_plane(pdf, logo, logo.colour, HPDF_CS_DEVICE_RGB, false);
    if (image && !logo.alpha.isEmpty()) {
        HPDF_Image mask = load_plane(pdf, logo, logo.alpha, HPDF_CS_DEVICE_GRAY, true);
        if (!mask || HPDF_Image_AddSMask(image, mask) != HPDF_OK)
            image = nullptr;
    }
    canvas.check();
    if (!image)
        throw PdfPartError{QStringLiteral("the PDF writer cannot take the logo's pixels")};

    // Fitted into the 90-point box with its aspect ratio kept, centred.
    const HPDF_REAL scale = std::min(HPDF_REAL(90) / logo.width, HPDF_REAL(90) / logo.height);
    const HPDF_REAL width = logo.width * scale;
    const HPDF_REAL height = logo.height * scale;
    HPDF_Page_GSave(page);
    HPDF_Page_Circle(page, 75, 727, 45);
    HPDF_Page_Clip(page);
    HPDF_Page_EndPath(page);
    HPDF_Page_DrawImage(page, image, 30 + (90 - width) / 2, 682 + (90 - height) / 2, width, height);
    HPDF_Page_GRestore(page);

    // Outside the saved state on purpose: the ring's width stays in force for the table's lines.
    HPDF_Page_SetRGBStroke(page, GOLD.r, GOLD.g, GOLD.b);
    HPDF_Page_SetLineWidth(page, 3);
    HPDF_Page_Circle(page, 75, 727, 45);
    HPDF_Page_Stroke(page);
}
