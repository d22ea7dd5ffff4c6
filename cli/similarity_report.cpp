#include "cli/similarity_report.h"

#include "grading/assignment_grader.h"
#include "storage/breakdown_json.h"
#include "submission/several_files.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

SimilarityRun::SimilarityRun(int inputs, const SimilarityOptions& options)
    : options_(options)
    , texts_(static_cast<std::size_t>(std::max(0, inputs)))
{
}

void SimilarityRun::read_text(int index, const QString& text)
{
    // Each thread writes its own slots only; check() reads them after the threads are joined.
    texts_[static_cast<std::size_t>(index)] = fingerprint_text(QString(), text, options_.fingerprints);
}

SimilarityResult SimilarityRun::check(const MarkedBatch& batch, const QStringList& given)
{
    std::vector<SimilarityText> counted;
    students_.clear();
    for (const int i : counting_files(batch)) {
        if (!batch.at(i).result.marked() || static_cast<std::size_t>(i) >= texts_.size())
            continue;
        SimilarityText text = std::move(texts_[static_cast<std::size_t>(i)]);
        text.student = batch.at(i).input.student;
        students_.append(text.student);
        counted.push_back(std::move(text));
    }
    std::vector<std::uint64_t> given_hashes;
    for (const QString& text : given) {
        const std::vector<std::uint64_t> hashes = given_text_hashes(text, options_.fingerprints);
        given_hashes.insert(given_hashes.end(), hashes.begin(), hashes.end());
    }
    std::sort(given_hashes.begin(), given_hashes.end());
    given_hashes.erase(std::unique(given_hashes.begin(), given_hashes.end()), given_hashes.end());
    return check_similarity(counted, given_hashes, options_);
}

QString similarity_json(const SimilarityResult& result, const QStringList& students)
{
    QStringList pairs;
    for (const SimilarPair& p : result.pairs)
        pairs.append(QStringLiteral("{\"a\": ") + json_string(students.at(p.a)) + QStringLiteral(", \"b\": ") +
                     json_string(students.at(p.b)) + QStringLiteral(", \"share_a\": ") +
                     QString::number(p.share_a, 'f', 2) + QStringLiteral(", \"share_b\": ") +
                     QString::number(p.share_b, 'f', 2) + QStringLiteral(", \"passages\": ") +
                     QString::number(p.passages.size()) + QLatin1Char('}'));
    return QStringLiteral("{\"similarity\": [") + pairs.join(QStringLiteral(", ")) + QStringLiteral("]}");
}

QStringList similarity_lines(const SimilarityResult& result, const QStringList& students, double threshold)
{
    const QString percent = QString::number(std::lround(threshold * 100));
    QStringList lines{QStringLiteral("Similarity (pairs sharing at least ") + percent +
                      QStringLiteral(" % of one side's text; shared text is not proof of copying):")};
    for (const SimilarPair& p : result.pairs)
        lines.append(QStringLiteral("  ") + describe_pair(students.at(p.a), students.at(p.b), p));
    if (result.pairs.empty())
        lines.append(QStringLiteral("  No pair of the ") + QString::number(students.size()) +
                     QStringLiteral(" files compared reaches it."));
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
