#include "lms/return_pack.h"

#include "lms/lms_error.h"
#include "lms/pack_output.h"
#include "submission/several_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

QByteArray ReturnPackFormat::read_download(const QString& path, const QString& target, const QString& what,
                                           const QString& from)
{
    if (QFileInfo(path).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        throw LmsError(QStringLiteral("The filled ") + what + QStringLiteral(" would replace the one ") + from +
                       QStringLiteral(", ") + path + QStringLiteral(": choose another folder"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LmsError(QStringLiteral("Cannot read the ") + what + QLatin1Char(' ') + path + QStringLiteral(" (") +
                       file.errorString() + QLatin1Char(')'));
    return file.readAll();
}

PackOutcome write_return_pack(const ReturnPackFormat& format, const MarkedBatch& marked, const QStringList& receipts,
                              const QString& folder)
{
    PackOutcome outcome;
    PackOutput output(folder);
    const QByteArray grades = format.grades(marked, output.path(format.grades_file()), outcome.notes);

    MarkedBatch counting;
    std::vector<PackOutput::ZipMember> members;
    QSet<QString> used;
    int left_out = 0;
    for (const int i : counting_files(marked)) {
        const MarkedSubmission& m = marked.at(i);
        counting.append(m);
        QString name = format.receipt_entry_name(m);
        if (name.isEmpty()) {
            ++left_out;
            continue;
        }
        const QString receipt = receipts.value(i);
        if (receipt.isEmpty())
            throw LmsError(QStringLiteral("There is no receipt for ") + m.input.display);
        // Two submissions the LMS names alike: "... receipt 2.pdf".
        const QString stem = name.chopped(4);
        for (int n = 2; used.contains(name); ++n)
            name = stem + QLatin1Char(' ') + QString::number(n) + QStringLiteral(".pdf");
        used.insert(name);
        members.push_back({name, receipt});
    }
    format.receipt_notes(counting, left_out, outcome.notes);
    output.add_file(format.grades_file(), grades);
    if (!members.empty())
        output.add_zip(format.receipts_zip(), members);
    outcome.files = output.commit();
    return outcome;
}
