#include "lms/return_pack.h"

#include "lms/download_file.h"
#include "lms/lms_error.h"
#include "lms/pack_output.h"
#include "reports/result_summary.h"
#include "submission/several_files.h"

#include <QFileInfo>
#include <QSet>

namespace {

QString quoted(const QString& s)
{
    return QStringLiteral("\u201C") + s + QStringLiteral("\u201D");
}

// The grader's reason as the end of a sentence.
QString sentence(const QString& reason)
{
    const QString text = reason.trimmed();
    if (text.isEmpty())
        return QStringLiteral("no reason was given.");
    return text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('!')) || text.endsWith(QLatin1Char('?'))
               ? text
               : text + QLatin1Char('.');
}

}  // namespace

QByteArray ReturnPackFormat::read_download(const QString& path, const QString& target, const QString& what,
                                           const QString& from)
{
    // Empty for a file that does not exist, which can replace nothing.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty() && canonical == QFileInfo(target).canonicalFilePath())
        throw LmsError(QStringLiteral("The filled ") + what + QStringLiteral(" would replace the one ") + from +
                       QStringLiteral(", ") + path + QStringLiteral(": choose another folder"));
    return read_download_file(path, what);
}

void require_a_mark(const MarkedBatch& marked, LmsKind kind)
{
    for (const int i : counting_files(marked)) {
        if (marked.at(i).result.marked())
            return;
    }
    throw LmsError(QStringLiteral("No grade to send back to ") + lms_label(kind) +
                   QStringLiteral(": none of the students' files could be marked (of a student with several files, "
                                  "the one that counts). Each result says why its file could not be marked."));
}

QByteArray not_marked_text(const ReturnPackFormat& format, const MarkedBatch& unmarked)
{
    const QString lms = lms_label(format.kind());
    const bool one = unmarked.size() == 1;
    QString text =
        QStringLiteral("Submissions that could not be marked\n\nNo grade went back to ") + lms +
        (one ? QStringLiteral(" for the student below: the grade in ") + lms + QStringLiteral(" is left as it was.")
             : QStringLiteral(" for the ") + QString::number(unmarked.size()) +
                   QStringLiteral(" students below: their grades in ") + lms +
                   QStringLiteral(" are left as they were.")) +
        QStringLiteral(" Each entry can be forwarded to the student it names.\n");
    for (const MarkedSubmission& m : unmarked) {
        const QString file = quoted(m.input.file_name);
        const QString why = sentence(unmarked_reason(m.result));
        text += QLatin1Char('\n') + format.student_text(m.input.origin) + QLatin1Char('\n');
        switch (m.result.outcome) {
        case GradingResult::Outcome::NotInstalled:
            text += QStringLiteral("The file ") + file + QStringLiteral(" could not be read by the marking program: ") +
                    why + QLatin1Char('\n') +
                    QStringLiteral("Nothing to resubmit: the program is not installed completely. Once it is "
                                   "repaired, this file is marked again.\n");
            break;
        case GradingResult::Outcome::Unsupported:
            text += QStringLiteral("Your file ") + file + QStringLiteral(" could not be marked: ") + why +
                    QLatin1Char('\n') + QStringLiteral("Please resubmit your work as a .docx or .pdf file.\n");
            break;
        case GradingResult::Outcome::NotMarked:
        case GradingResult::Outcome::Marked:
            text += QStringLiteral("Your file ") + file + QStringLiteral(" could not be marked: ") + why +
                    QLatin1Char('\n') +
                    QStringLiteral("Please resubmit your work as a .docx or .pdf file that opens without errors.\n");
            break;
        }
    }
    return text.toUtf8();
}

PackOutcome write_return_pack(const ReturnPackFormat& format, const MarkedBatch& marked, const QStringList& receipts,
                              const QString& folder)
{
    PackOutcome outcome;
    PackOutput output(folder, {format.grades_file(), format.receipts_zip(), NOT_MARKED_FILE});
    const QByteArray grades = format.grades(marked, output.path(format.grades_file()), outcome.notes);

    MarkedBatch counting;
    MarkedBatch unmarked;
    std::vector<PackOutput::ZipMember> members;
    QSet<QString> used;
    int left_out = 0;
    for (const int i : counting_files(marked)) {
        const MarkedSubmission& m = marked.at(i);
        counting.append(m);
        if (!m.result.marked())
            unmarked.append(m);
        // A receipt goes back whether or not the file was marked: it says why not.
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
    if (!unmarked.isEmpty()) {
        for (const MarkedSubmission& m : unmarked)
            outcome.not_marked.append(format.student_text(m.input.origin) + QStringLiteral(", ") +
                                      quoted(m.input.file_name) + QStringLiteral(": ") + unmarked_reason(m.result));
        const bool one = unmarked.size() == 1;
        outcome.notes.prepend(
            (one ? QStringLiteral("1 file") : QString::number(unmarked.size()) + QStringLiteral(" files")) +
            QStringLiteral(" could not be marked, so no grade goes back to ") + lms_label(format.kind()) +
            (one ? QStringLiteral(" for that student: the grade there stays as it was. ")
                 : QStringLiteral(" for those students: their grades there stay as they were. ")) +
            NOT_MARKED_FILE +
            QStringLiteral(" in the pack says who, which file and why, in words to forward to them."));
    }
    output.add_file(format.grades_file(), grades);
    if (!members.empty())
        output.add_zip(format.receipts_zip(), members);
    if (!unmarked.isEmpty())
        output.add_file(NOT_MARKED_FILE, not_marked_text(format, unmarked));
    outcome.files = output.commit();
    return outcome;
}
