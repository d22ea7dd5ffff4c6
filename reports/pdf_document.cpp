#include "reports/pdf_document.h"

#include "base/calendars_ready.h"
#include "reports/program_files.h"

void HPDF_STDCALL record_haru_error(HPDF_STATUS code, HPDF_STATUS detail, void* user_data)
{
    auto* errors = static_cast<HaruErrors*>(user_data);
    if (errors->code == HPDF_OK) {
        errors->code = code;
        errors->detail = detail;
    }
}

QString haru_error_text(const HaruErrors& errors)
{
    return QStringLiteral("PDF writer error 0x%1 (detail %2)")
        .arg(QString::number(static_cast<qulonglong>(errors.code), 16).rightJustified(4, QLatin1Char('0')),
             QString::number(static_cast<qulonglong>(errors.detail)));
}

QByteArray document_bytes(HPDF_Doc pdf, const HaruErrors& errors, QString& failure)
{
    if (HPDF_SaveToStream(pdf) != HPDF_OK) {
        failure = haru_error_text(errors);
        return QByteArray();
    }
    const HPDF_UINT32 size = HPDF_GetStreamSize(pdf);
    QByteArray bytes(static_cast<int>(size), Qt::Uninitialized);
    HPDF_UINT32 done = 0;
    while (done < size) {
        HPDF_UINT32 chunk = size - done;
        const HPDF_STATUS status = HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(bytes.data()) + done, &chunk);
        done += chunk;
        if (status == HPDF_STREAM_EOF || chunk == 0)
            break;
        if (status != HPDF_OK) {
            failure = haru_error_text(errors);
            return QByteArray();
        }
    }
    if (done != size) {
        failure =
            QStringLiteral("PDF writer returned %1 of %2 bytes").arg(QString::number(done), QString::number(size));
        return QByteArray();
    }
    return bytes;
}

void mark_as_program_pdf(HPDF_Doc pdf)
{
    HPDF_SetInfoAttr(pdf, HPDF_INFO_PRODUCER, PROGRAM_PRODUCER);
}
