#include "pdf_builder.h"

QByteArray pdf_of(const QVector<QByteArray>& objects, const QByteArray& trailer)
{
    QByteArray pdf = "%PDF-1.4\n";
    QVector<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const int xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R" +
           (trailer.isEmpty() ? QByteArray() : " " + trailer) + " >>\nstartxref\n" + QByteArray::number(xref) +
           "\n%%EOF\n";
    return pdf;
}

QByteArray stream(const QByteArray& dictionary, const QByteArray& data)
{
    return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

QByteArray xobject_fan_out(int depth, int fan_out)
{
    QVector<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << /X 6 0 R "
        ">> >> >>",
        stream("", "/X Do"), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int level = 0; level < depth; ++level) {
        const bool last = level == depth - 1;
        const QByteArray resources =
            last ? "/Font << /F1 5 0 R >>" : "/XObject << /X " + QByteArray::number(7 + level) + " 0 R >>";
        const QByteArray body =
            last ? QByteArray("BT /F1 10 Tf 10 10 Td (x) Tj ET") : QByteArray("/X Do ").repeated(fan_out);
        objects.append(
            stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << " + resources + " >>", body));
    }
    return pdf_of(objects);
}

QByteArray content_bomb(const QByteArray& ops, int times)
{
    const QByteArray zlib = qCompress(ops.repeated(times), 9).mid(4);  // qCompress prefixes the size
    return pdf_of(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 "
         "R >> >> >>",
         stream("/Filter /FlateDecode", zlib), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

QByteArray many_pages(int count)
{
    QByteArray kids;
    for (int i = 0; i < count; ++i)
        kids += QByteArray::number(6 + i) + " 0 R ";
    QVector<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                                "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>",
                                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                stream("", "BT /F1 10 Tf 40 760 Td (page) Tj ET"), "<< /Font << /F1 3 0 R >> >>"};
    for (int i = 0; i < count; ++i)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources 5 0 R >>");
    return pdf_of(objects);
}

QByteArray receipt_pdf(const QByteArray& info, const QByteArray& text)
{
    return pdf_of({"<<\n/Type /Catalog\n/Pages 2 0 R\n>>", "<<\n/Type /Pages\n/Kids [ 4 0 R ]\n/Count 1\n>>", info,
                   "<<\n/Type /Page\n/MediaBox [ 0 0 595 841 ]\n/Contents 5 0 R\n/Resources << /Font << /F1 6 0 R >> "
                   ">>\n/Parent 2 0 R\n>>",
                   stream("", "BT /F1 12 Tf 72 720 Td (" + text + ") Tj ET"),
                   "<<\n/Type /Font\n/BaseFont /Helvetica\n/Subtype /Type1\n/Encoding /WinAnsiEncoding\n>>"},
                  "/Info 3 0 R");
}
