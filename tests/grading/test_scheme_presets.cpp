#include "grading/marking_scheme.h"

#include <QTest>

namespace {

MarkingScheme preset(const QString& name)
{
    for (const MarkingScheme& scheme : scheme_presets()) {
        if (scheme.name == name)
            return scheme;
    }
    qFatal("no preset named %s", qPrintable(name));
}

}  // namespace

// The presets the scheme dialog offers, and the scheme as the dashboard and the receipt say it.
class TestSchemePresets : public QObject
{
    Q_OBJECT

private slots:
    void presets_in_order_and_usable()
    {
        const QVector<MarkingScheme> presets = scheme_presets();
        QStringList names;
        for (const MarkingScheme& scheme : presets) {
            names.append(scheme.name);
            QCOMPARE(scheme_problem(scheme), QString());
            // What the lecturer saves of a preset reads back as the preset.
            const SchemeRead read = read_scheme(scheme_json(scheme));
            QCOMPARE(read.error, QString());
            QVERIFY(*read.scheme == scheme);
        }
        QCOMPARE(names, QStringList({QStringLiteral("Brinmoor standard"), QStringLiteral("APA 7 student paper"),
                                     QStringLiteral("MLA 9")}));
        QVERIFY(presets.first() == default_scheme());
    }

    void style_guides_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("typefaces");
        QTest::addColumn<QVector<double>>("sizes");
        QTest::addRow("APA 7") << QStringLiteral("APA 7 student paper")
                               << QStringList{QStringLiteral("Times New Roman"), QStringLiteral("Georgia"),
                                              QStringLiteral("Computer Modern"), QStringLiteral("Calibri"),
                                              QStringLiteral("Arial"),           QStringLiteral("Lucida Sans Unicode")}
                               << QVector<double>{10.0, 11.0, 12.0};
        QTest::addRow("MLA 9") << QStringLiteral("MLA 9")
                               << QStringList{QStringLiteral("Times New Roman"), QStringLiteral("Georgia"),
                                              QStringLiteral("Cambria"), QStringLiteral("Calibri"),
                                              QStringLiteral("Arial")}
                               << QVector<double>{11.0, 11.5, 12.0, 12.5, 13.0};
    }

    // The guides set typeface, size and double spacing; everything else is the program's own rule.
    void style_guides()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, typefaces);
        QFETCH(QVector<double>, sizes);
        const MarkingScheme scheme = preset(name);
        QCOMPARE(scheme.typeface.accepted, typefaces);
        QCOMPARE(scheme.size.accepted_pt, sizes);
        QCOMPARE(scheme.spacing.accepted, QVector<double>{2.0});
        QCOMPARE(scheme.judge, MarkingScheme::Judge::Seen);

        MarkingScheme rest = scheme;
        const MarkingScheme standard = default_scheme();
        rest.name = standard.name;
        rest.judge = standard.judge;
        rest.typeface.accepted = standard.typeface.accepted;
        rest.size.accepted_pt = standard.size.accepted_pt;
        rest.spacing.accepted = standard.spacing.accepted;
        QVERIFY(rest == standard);
    }

    void in_words_data()
    {
        QTest::addColumn<MarkingScheme>("scheme");
        QTest::addColumn<QStringList>("lines");

        QTest::addRow("default") << default_scheme()
                                 << QStringList{
                                        QStringLiteral("Typeface: Times New Roman (15 points)"),
                                        QStringLiteral("Size: 12pt (15 points)"),
                                        QStringLiteral("Spacing: 1.5 lines (10 points)"),
                                        QStringLiteral("Length: at least 500 words (20 points)"),
                                        QStringLiteral("Content: the rubric's keywords (40 points), 80% without "
                                                       "keywords"),
                                        QStringLiteral("Lists: more than 20% of the paragraphs as a list costs 40 "
                                                       "points"),
                                        QStringLiteral("Cap: 80 unless typeface, size and spacing each pass on more "
                                                       "than 90%"),
                                        QStringLiteral("A criterion passes on more than 85% of the text"),
                                        QStringLiteral("Judged by what the text sets itself"),
                                        QStringLiteral("PDF: 1 point per 10 words, at most 75"),
                                    };

        QTest::addRow("APA 7") << preset(QStringLiteral("APA 7 student paper"))
                               << QStringList{
                                      QStringLiteral("Typeface: Times New Roman or Georgia or Computer Modern or "
                                                     "Calibri or Arial or Lucida Sans Unicode (15 points)"),
                                      QStringLiteral("Size: 10pt or 11pt or 12pt (15 points)"),
                                      QStringLiteral("Spacing: 2 lines (10 points)"),
                                      QStringLiteral("Length: at least 500 words (20 points)"),
                                      QStringLiteral("Content: the rubric's keywords (40 points), 80% without "
                                                     "keywords"),
                                      QStringLiteral("Lists: more than 20% of the paragraphs as a list costs 40 "
                                                     "points"),
                                      QStringLiteral("Cap: 80 unless typeface, size and spacing each pass on more "
                                                     "than 90%"),
                                      QStringLiteral("A criterion passes on more than 85% of the text"),
                                      QStringLiteral("Judged as the reader sees it (styles included)"),
                                      QStringLiteral("PDF: 1 point per 10 words, at most 75"),
                                  };

        MarkingScheme edited;
        edited.name = QStringLiteral("Hist 2");
        edited.typeface = {25, {QStringLiteral("Arial"), QStringLiteral("Calibri")}};
        edited.size = {10, {11.5}};
        edited.spacing = {5, {1.0}};
        edited.pass_share = 0.855;
        edited.length = {20, 1500, 12000, 5};
        edited.content = {40, {QStringLiteral("empire"), QStringLiteral("trade routes")}, 0.07};
        edited.lists.reset();
        edited.cap.reset();
        edited.pdf = {1, 60};
        QTest::addRow("max words, lists and cap off")
            << edited
            << QStringList{
                   QStringLiteral("Typeface: Arial or Calibri (25 points)"),
                   QStringLiteral("Size: 11.5pt (10 points)"),
                   QStringLiteral("Spacing: 1 line (5 points)"),
                   QStringLiteral("Length: 1,500 to 12,000 words; 5 points off per started 10% over (20 points)"),
                   QStringLiteral("Content: the rubric's 2 keywords (40 points)"),
                   QStringLiteral("Lists: not marked down"),
                   QStringLiteral("Cap: none"),
                   QStringLiteral("A criterion passes on more than 85.5% of the text"),
                   QStringLiteral("Judged by what the text sets itself"),
                   QStringLiteral("PDF: 1 point per word, at most 60"),
               };

        MarkingScheme single = default_scheme();
        single.length = {20, 500, 1000, 1};
        single.content = {40, {QStringLiteral("empire")}, 0.07};
        single.lists = MarkingScheme::Lists{0.07, 1};
        single.pdf = {1500, 75};
        QStringList single_lines = scheme_in_words(default_scheme());
        single_lines[3] = QStringLiteral("Length: 500 to 1,000 words; 1 point off per started 10% over (20 points)");
        single_lines[4] = QStringLiteral("Content: the rubric's keyword (40 points)");
        single_lines[5] = QStringLiteral("Lists: more than 7% of the paragraphs as a list costs 1 point");
        single_lines[9] = QStringLiteral("PDF: 1 point per 1,500 words, at most 75");
        QTest::addRow("one of each") << single << single_lines;

        MarkingScheme no_penalty = default_scheme();
        no_penalty.length.max_words = 800;
        no_penalty.content.no_keywords_share = 0.0;
        QStringList no_penalty_lines = scheme_in_words(default_scheme());
        no_penalty_lines[3] = QStringLiteral("Length: 500 to 800 words; nothing off for more (20 points)");
        no_penalty_lines[4] = QStringLiteral("Content: the rubric's keywords (40 points), 0% without keywords");
        QTest::addRow("maximum without penalty") << no_penalty << no_penalty_lines;
    }

    void in_words()
    {
        QFETCH(MarkingScheme, scheme);
        QFETCH(QStringList, lines);
        QCOMPARE(scheme_in_words(scheme), lines);
    }
};

QTEST_GUILESS_MAIN(TestSchemePresets)
#include "test_scheme_presets.moc"
