#include "paths/path_manager.h"
#include "pdf_probe.h"
#include "reports/receipt.h"
#include "support/breakdown_entries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

const QColor RED(0xC6, 0x28, 0x28);

// A capped DOCX result's breakdown: seven entries, as full a table as the rules make.
Breakdown docx_breakdown()
{
    return {
        entry(QStringLiteral("Font Style"), QStringLiteral("15/15"), QStringLiteral("Correct font.")),
        entry(QStringLiteral("Font Size"), QStringLiteral("0/15"), QStringLiteral("Lost 15 pts: wrong size.")),
        entry(QStringLiteral("Line Spacing"), QStringLiteral("15/15"), QStringLiteral("Correct spacing.")),
        entry(QStringLiteral("Length"), QStringLiteral("20/20"), QStringLiteral("Word count: 812 words.")),
        entry(QStringLiteral("Content"), QStringLiteral("25/35"), QStringLiteral("Keywords matched: 5/7.")),
        entry(QStringLiteral("Format Penalty"), QStringLiteral("-10"), QStringLiteral("Lists detected.")),
        entry(QStringLiteral("Cap Rule"), QStringLiteral("-5"), QStringLiteral("Score capped at 80.")),
    };
}

double row_baseline(int i)
{
    return 537 - 25.0 * (i + 1) + 5;
}

// `paragraphs` paragraphs of `words` words each, separated by blank lines.
QString comment_of(int paragraphs, int words)
{
    const QStringList vocabulary{QStringLiteral("argument"),  QStringLiteral("evidence"), QStringLiteral("clear"),
                                 QStringLiteral("structure"), QStringLiteral("sources"),  QStringLiteral("the"),
                                 QStringLiteral("section"),   QStringLiteral("needs")};
    QStringList out;
    for (int p = 0; p < paragraphs; ++p) {
        QStringList paragraph;
        for (int w = 0; w < words; ++w)
            paragraph.append(vocabulary.at((p * 7 + w * 3) % vocabulary.size()));
        out.append(QStringLiteral("P") + QString::number(p + 1) + QLatin1Char(' ') + paragraph.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral("\n\n"));
}

const PdfProbe::Run* exact(const PdfProbe& pdf, const QString& text)
{
    for (const PdfProbe::Run& run : pdf.runs) {
        if (run.text == text)
            return &run;
    }
    return nullptr;
}

}  // namespace

// What the lecturer adds to a receipt: the adjustment's row, the comment under the table fitted to
// the page, "Provisional"; and nothing at all when there is nothing to add.
class TestReceiptReview : public QObject
{
    Q_OBJECT

    QTemporaryDir out_;
    QTemporaryDir no_assets_;

    QString save(const QByteArray& pdf, const QString& name)
    {
        const QString path = QDir(out_.path()).filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(pdf);
        return path;
    }

    QByteArray marked(int grade, const Breakdown& breakdown, const ReceiptReview& review,
                      const ReceiptAssessment& assessment = ReceiptAssessment())
    {
        return render_receipt(QStringLiteral("S1001"), grade, breakdown, QStringLiteral("CS101"),
                              QStringLiteral("Dr. Ada Lovelace"), QStringLiteral("2 of 4"),
                              QStringLiteral("Level 2 (Credit/Pass)"), assessment, review);
    }

private slots:
    void init() { PathManager::set_asset_dir(no_assets_.path()); }
    void cleanupTestCase() { PathManager::set_asset_dir(QString()); }

    // An empty review gives the receipt the machine's result always had, byte for byte.
    void nothing_to_add_is_the_receipt_as_it_was()
    {
        const Breakdown breakdown = docx_breakdown();
        const ReceiptAssessment about{QStringLiteral("Essay 1"), QString()};
        QCOMPARE(marked(60, breakdown, ReceiptReview(), about),
                 render_receipt(QStringLiteral("S1001"), 60, breakdown, QStringLiteral("CS101"),
                                QStringLiteral("Dr. Ada Lovelace"), QStringLiteral("2 of 4"),
                                QStringLiteral("Level 2 (Credit/Pass)"), about));
        const Breakdown failure{BreakdownEntry::failure(QStringLiteral("damaged"))};
        QCOMPARE(render_not_marked_receipt(QStringLiteral("S1"), QStringLiteral("damaged"), failure,
                                           QStringLiteral("CS101"), QStringLiteral("Dr. A"), about, ReceiptReview()),
                 render_not_marked_receipt(QStringLiteral("S1"), QStringLiteral("damaged"), failure,
                                           QStringLiteral("CS101"), QStringLiteral("Dr. A"), about));
    }

    void adjustment_row_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<bool>("red");
        QTest::addRow("up") << 8 << "+8" << false;
        QTest::addRow("down") << -3 << "-3" << true;
    }
    // The adjustment is a row of its own after the machine's entries; the grade, level and chart
    // are the final mark's.
    void adjustment_row()
    {
        QFETCH(int, points);
        QFETCH(QString, marks);
        QFETCH(bool, red);
        const Breakdown breakdown = docx_breakdown();
        ReceiptReview review;
        review.adjustment = points;
        review.reason = QStringLiteral("Tables were read as lists");
        const int final_mark = 60 + points;
        const PdfProbe pdf(save(marked(final_mark, breakdown, review), QStringLiteral("adjusted.pdf")));
        QCOMPARE(pdf.pages, 1);
        const double baseline = row_baseline(breakdown.size());
        const struct {
            QString text;
            double x;
        } cells[] = {{QStringLiteral("Lecturer adjustment"), 50}, {marks, 250}, {review.reason, 350}};
        const QImage image = pdf.render(144);
        for (const auto& cell : cells) {
            const PdfProbe::Run* run = exact(pdf, cell.text);
            QVERIFY2(run, qPrintable(pdf.texts().join(QLatin1String(" | "))));
            QVERIFY(std::abs(run->left - cell.x) < 0.05);
            QVERIFY(std::abs(run->baseline - baseline) < 0.05);
            QVERIFY(std::abs(run->size - 10) < 0.05);
            QCOMPARE(PdfProbe::ink(image, 144, *run) == RED, red);
        }
        QVERIFY(pdf.find(QStringLiteral("Overall Grade: ") + QString::number(final_mark) + QStringLiteral(" / 100")));
        QVERIFY(pdf.find(QStringLiteral("Score (") + QString::number(final_mark) + QStringLiteral("%)")));
        // The chart and the information below the longer table, the paragraph above the footer.
        const PdfProbe::Run* title = pdf.find(QStringLiteral("Performance Visualization:"));
        QVERIFY(title);
        QVERIFY(title->top < baseline - 5);
        for (const PdfProbe::Run& run : pdf.runs) {
            if (run.baseline > 40 && run.baseline < title->baseline)
                QVERIFY2(run.bottom > 40 + 1, qPrintable(run.text));
        }
    }

    void comment_fits_data()
    {
        QTest::addColumn<int>("paragraphs");
        QTest::addColumn<int>("words");
        QTest::addColumn<bool>("crowded");  // a full table, an adjustment, a scheme sentence, provisional
        QTest::addColumn<bool>("cut");
        QTest::addColumn<double>("largest");  // the size it may be drawn at, at most
        QTest::addRow("one line") << 1 << 8 << false << false << 10.0;
        QTest::addRow("a few paragraphs") << 3 << 40 << false << false << 10.0;
        QTest::addRow("long, made smaller") << 4 << 50 << false << false << 9.5;
        QTest::addRow("far too long, cut") << 12 << 200 << false << true << 7.0;
        QTest::addRow("a few paragraphs on a crowded page") << 3 << 40 << true << false << 10.0;
        QTest::addRow("far too long on a crowded page") << 12 << 200 << true << true << 7.0;
    }
    // The comment stands under its heading below the table, within the body's width, every line
    // above the information paragraph, which keeps above the footer; what does not fit at the
    // smallest size is cut with "...". Read back, the text is the comment's, in its order.
    void comment_fits()
    {
        QFETCH(int, paragraphs);
        QFETCH(int, words);
        QFETCH(bool, crowded);
        QFETCH(bool, cut);
        QFETCH(double, largest);
        Breakdown breakdown = crowded ? docx_breakdown() : Breakdown{docx_breakdown().mid(0, 5)};
        ReceiptReview review;
        review.comment = comment_of(paragraphs, words);
        ReceiptAssessment about;
        if (crowded) {
            review.adjustment = 4;
            review.reason = QStringLiteral("moderated");
            review.provisional = true;
            about.scheme = QStringLiteral("Marked by the scheme \"APA 7 student paper\": Calibri or Arial, 11pt or "
                                          "12pt, 2 lines, at least 500 words.");
        }
        const PdfProbe pdf(save(marked(64, breakdown, review, about), QStringLiteral("comment.pdf")));
        QCOMPARE(pdf.pages, 1);
        const int rows = breakdown.size() + (review.adjustment ? 1 : 0);
        const double table_bottom = row_baseline(rows - 1) - 10;

        const PdfProbe::Run* heading = exact(pdf, QStringLiteral("Comment from your lecturer:"));
        QVERIFY2(heading, qPrintable(pdf.texts().join(QLatin1String(" | "))));
        QVERIFY(std::abs(heading->left - 50) < 0.05);
        QVERIFY(std::abs(heading->baseline - (table_bottom - 35)) < 0.05);
        QVERIFY(!pdf.find(QStringLiteral("Performance Visualization")));
        const PdfProbe::Run* information = pdf.find(QStringLiteral("BRINMOOR UNIVERSITY ASSESSMENT INFORMATION"));
        QVERIFY(information);

        QStringList lines;
        double size = 0;
        double previous = heading->baseline;
        for (const PdfProbe::Run& run : pdf.runs) {
            if (run.baseline >= heading->baseline || run.baseline <= information->baseline)
                continue;
            QVERIFY2(std::abs(run.left - 50) < 0.05, qPrintable(run.text));
            QVERIFY2(run.right <= 562 + 0.05, qPrintable(run.text));
            QVERIFY2(run.baseline < previous, qPrintable(run.text));  // in reading order
            if (size == 0)
                size = run.size;
            QVERIFY2(std::abs(run.size - size) < 0.05, qPrintable(run.text));  // one size for all of it
            previous = run.baseline;
            lines.append(run.text);
        }
        QVERIFY(!lines.isEmpty());
        QVERIFY2(size <= largest + 0.05 && size >= 7 - 0.05, qPrintable(QString::number(size)));
        // The lowest line keeps clear of the rule above the information, 20 over its heading.
        QVERIFY2(previous - 0.25 * size > information->baseline + 20 + 1, qPrintable(QString::number(previous)));
        const QString read = lines.join(QLatin1Char(' '));
        const QString whole = review.comment.simplified();
        if (cut) {
            QVERIFY2(read.endsWith(QLatin1String("...")), qPrintable(read.right(40)));
            QVERIFY(whole.startsWith(read.chopped(3).trimmed()));
            QVERIFY(read.size() < whole.size());
        } else {
            if (read != whole) {
                int at = 0;
                while (at < read.size() && at < whole.size() && read.at(at) == whole.at(at))
                    ++at;
                qWarning("read %d whole %d first difference at %d: %s | %s", int(read.size()), int(whole.size()), at,
                         qPrintable(read.mid(at - 20, 60)), qPrintable(whole.mid(at - 20, 60)));
            }
            QCOMPARE(read, whole);
        }
        // The paragraph and the footer are whole, the paragraph clear of the footer band.
        const PdfProbe::Run* last = nullptr;
        for (const PdfProbe::Run& run : pdf.runs) {
            if (run.baseline < information->baseline && run.baseline > 40)
                last = &run;
        }
        QVERIFY(last);
        QVERIFY2(last->bottom > 40 + 1, qPrintable(last->text));
        if (crowded)
            QVERIFY2(QStringLiteral("released this mark yet, and it may still change.").endsWith(last->text),
                     qPrintable(last->text));
        QVERIFY(pdf.find(QStringLiteral("Brinmoor University Systems")));
    }

    // A provisional receipt says so where the receipt names itself, and in its information.
    void provisional()
    {
        ReceiptReview review;
        review.provisional = true;
        const PdfProbe pdf(save(marked(60, docx_breakdown(), review), QStringLiteral("provisional.pdf")));
        const PdfProbe::Run* title = exact(pdf, QStringLiteral("Provisional Assessment & Grading Receipt"));
        QVERIFY2(title, qPrintable(pdf.texts().join(QLatin1String(" | "))));
        QVERIFY(std::abs((title->left + title->right) / 2 - 306) < 0.05);
        QVERIFY(std::abs(title->baseline - 707) < 0.05);
        QVERIFY(!pdf.find(QStringLiteral("Official Assessment")));
        QVERIFY(pdf.texts()
                    .join(QLatin1Char(' '))
                    .contains(QStringLiteral(
                        "This receipt is provisional: the lecturer has not released this mark yet, and it may still")));
        QVERIFY(pdf.find(QStringLiteral("Performance Visualization:")));
    }

    // A file not marked keeps its advice; the comment follows it, and it has no adjustment.
    void not_marked_with_a_comment()
    {
        ReceiptReview review;
        review.comment = QStringLiteral("Please send it again as a .docx file.");
        review.adjustment = 5;
        const PdfProbe pdf(save(render_not_marked_receipt(QStringLiteral("S1"), QStringLiteral("damaged"),
                                                          {BreakdownEntry::failure(QStringLiteral("damaged"))},
                                                          QStringLiteral("CS101"), QStringLiteral("Dr. A"),
                                                          ReceiptAssessment(), review),
                                QStringLiteral("not-marked.pdf")));
        const PdfProbe::Run* advice = pdf.find(QStringLiteral("This submission could not be marked."));
        const PdfProbe::Run* heading = exact(pdf, QStringLiteral("Comment from your lecturer:"));
        const PdfProbe::Run* comment = exact(pdf, review.comment);
        QVERIFY(advice && heading && comment);
        QVERIFY(advice->bottom > heading->top);
        QVERIFY(heading->bottom > comment->top);
        QVERIFY(!pdf.find(QStringLiteral("Lecturer adjustment")));
        QVERIFY(!pdf.find(QStringLiteral("Overall Grade")));
    }
};

QTEST_GUILESS_MAIN(TestReceiptReview)
#include "test_receipt_review.moc"
