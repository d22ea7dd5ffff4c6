// Prints what reading each DOCX given costs the reader: its work units (elements and attributes,
// what Limits::max_work bounds), paragraphs and runs; the budget is set from a real document's need.
#include "grading/docx_reader.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        DocxReader reader = DocxReader::from_file(QString::fromLocal8Bit(argv[i]));
        long long paragraphs = 0;
        long long runs = 0;
        try {
            reader.read([&](const DocxParagraph&) { ++paragraphs; }, [&](const DocxRun&) { ++runs; });
            std::printf("%s: %lld work units, %lld paragraphs, %lld runs\n", argv[i], (long long)reader.work_done(),
                        paragraphs, runs);
        } catch (const DocxError& e) {
            std::printf("%s: %s\n", argv[i], qPrintable(e.text));
            status = 1;
        }
    }
    return status;
}
