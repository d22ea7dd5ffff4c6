#include "cli/similarity_report.h"

#include "grading/assignment_grader.h"
#include "similarity/stored_work.h"
#include "storage/breakdown_json.h"
#include "submission/several_files.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

SimilarityRun::SimilarityRun(int inputs, const SimilarityOptions& options, bool check, bool store)
    : options_(options)
    , check_(check)
    , store_(store)
    , texts_(static_cast<std::size_t>(check ? std::max(0, inputs) : 0))
    , stored_(static_cast<std::size_t>(store ? std::max(0, inputs) : 0))
{
}

void SimilarityRun::read_text(int index, const QString& text)
{
    // Each thread writes its own slots only; the deliveries and check() read them after.
    SimilarityText prints =
        fingerprint_text(QString(), text, options_.fingerprints, check_ ? WordPlaces::Kept : WordPlaces::Dropped);
    if (store_)
        stored_[static_cast<std::size_t>(index)] = stored_fingerprints(prints, options_.fingerprints);
    if (check_)
        texts_[static_cast<std::size_t>(index)] = std::move(prints);
}

StoredFingerprints SimilarityRun::take_fingerprints(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= stored_.size())
        return StoredFingerprints();
    return std::move(stored_[static_cast<std::size_t>(index)]);
}

ClassSimilarity SimilarityRun::check(const MarkedBatch& batch, const QStringList& given, const QString& course,
                                     const QString& assessment, EarlierWork earlier)
{
    std::vector<SimilarityText> counted;
    std::vector<SimilaritySide> sides;
    for (const int i : counting_files(batch)) {
        const MarkedSubmission& marked = batch.at(i);
        if (!marked.result.marked() || static_cast<std::size_t>(i) >= texts_.size())
            continue;
        SimilarityText text = std::move(texts_[static_cast<std::size_t>(i)]);
        text.student = marked.input.student;
        SimilaritySide side;
        side.student = marked.input.student;
        side.display = marked.input.display.isEmpty() ? marked.input.student : marked.input.display;
        side.course = course;
        side.assessment = assessment;
        side.path = marked.input.path;
        side.text_read = true;
        sides.push_back(side);
        counted.push_back(std::move(text));
    }
    return check_class_similarity(std::move(counted), std::move(sides), given, course, assessment, earlier, options_);
}

QString similarity_json(const ClassSimilarity& check)
{
    QStringList pairs;
    for (const SimilarPair& p : check.pairs) {
        const SimilaritySide& a = check.sides.at(static_cast<std::size_t>(p.a));
        const SimilaritySide& b = check.sides.at(static_cast<std::size_t>(p.b));
        QString pair =
            QStringLiteral("{\"a\": ") + json_string(a.student) + QStringLiteral(", \"b\": ") + json_string(b.student);
        if (b.earlier)
            pair += QStringLiteral(", \"earlier\": {\"course\": ") + json_string(b.course) +
                    QStringLiteral(", \"assessment\": ") + json_string(b.assessment) + QLatin1Char('}');
        pair += QStringLiteral(", \"share_a\": ") + QString::number(p.share_a, 'f', 2) +
                QStringLiteral(", \"share_b\": ") + QString::number(p.share_b, 'f', 2) +
                QStringLiteral(", \"passages\": ") + QString::number(p.passages.size()) + QLatin1Char('}');
        pairs.append(pair);
    }
    return QStringLiteral("{\"similarity\": [") + pairs.join(QStringLiteral(", ")) + QStringLiteral("]}");
}

QString passage_excerpt(const QString& passage, int words)
{
    constexpr int shown = 12;
    QStringList all = passage.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString start = QStringList(all.mid(0, shown)).join(QLatin1Char(' '));
    if (all.size() > shown)
        start += QStringLiteral(" \u2026");
    return QStringLiteral("\u201C") + start + QStringLiteral("\u201D (") + QString::number(words) +
           (words == 1 ? QStringLiteral(" word)") : QStringLiteral(" words)"));
}

QStringList similarity_lines(const ClassSimilarity& check)
{
    const QString percent = QString::number(std::lround(check.threshold * 100));
    QStringList lines{QStringLiteral("Similarity (pairs sharing at least ") + percent +
                      QStringLiteral(" % of one side's text; shared text is not proof of copying):")};
    constexpr int passages_shown = 3;
    for (const SimilarPair& p : check.pairs) {
        const SimilaritySide& a = check.sides.at(static_cast<std::size_t>(p.a));
        const SimilaritySide& b = check.sides.at(static_cast<std::size_t>(p.b));
        lines.append(QStringLiteral("  ") + describe_pair(describe_side(a), describe_side(b), p));
        const SimilarityText& text = check.texts.at(static_cast<std::size_t>(p.a));
        for (std::size_t i = 0; i < p.passages.size() && i < std::size_t(passages_shown); ++i)
            lines.append(QStringLiteral("    ") + passage_excerpt(passage_text(text, p.passages[i]),
                                                                  p.passages[i].end_a - p.passages[i].start_a));
        if (p.passages.size() > std::size_t(passages_shown))
            lines.append(QStringLiteral("    and ") + QString::number(p.passages.size() - passages_shown) +
                         QStringLiteral(" more"));
        for (const SimilaritySide* side : {&a, &b}) {
            if (!side->text_read)
                lines.append(QStringLiteral("    (no passages: ") +
                             (side->earlier ? QStringLiteral("the earlier file") : QStringLiteral("the file")) +
                             QStringLiteral(" is no longer at ") + side->path + QStringLiteral(" as it was marked)"));
        }
    }
    if (check.pairs.empty())
        lines.append(QStringLiteral("  No pair of the ") + QString::number(check.class_size) +
                     QStringLiteral(" files compared reaches it."));
    for (const QString& note : check.notes)
        lines.append(QStringLiteral("  ") + note);
    return lines;
}

QString read_given_text(const QString& path, QString& error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("docx") || suffix == QLatin1String("pdf")) {
        QString text;
        AssignmentGrader reader(path, default_scheme());
        reader.evidence = false;
        reader.plain_text = &text;
        const GradingResult read = reader.analyze();
        if (!read.marked())
            error = path + QStringLiteral(" cannot be read: ") + read.feedback;
        return text;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(" cannot be read: ") + file.errorString();
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

bool write_pair_reports(const ClassSimilarity& check, const QString& folder,
                        const std::function<void(const QString&)>& written,
                        const std::function<void(const QString&)>& failed)
{
    std::vector<SimilarityReport> reports;
    for (const SimilarPair& p : check.pairs)
        reports.push_back(similarity_report(check, p));
    SimilarityReportsWritten done;
    try {
        done = write_similarity_reports(folder, reports);
    } catch (const SimilarityReportError& error) {
        failed(QStringLiteral("the similarity reports were not written: ") + error.text);
        return false;
    }
    for (const QString& path : done.written)
        written(done.replaced.contains(path)
                    ? QStringLiteral("wrote ") + path + QStringLiteral(" (in place of an earlier similarity report)")
                    : QStringLiteral("wrote ") + path);
    for (const auto& failure : done.failures)
        failed(QStringLiteral("the similarity report ") + failure.file + QStringLiteral(" was not written: ") +
               failure.reason);
    return done.failures.empty();
}
