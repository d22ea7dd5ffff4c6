#include "docx_builder.h"
#include "grading/marking_scheme.h"
#include "storage/database_manager.h"
#include "tool_run.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using B = DocxBuilder;

namespace {

using Run = ToolRun;

Run run_tool(const QStringList& arguments, const QString& data_home)
{
    return run_brinmoor_grade(arguments, {data_home, QString(), QString(), QByteArray()});
}

// The grades of --json's lines, by student.
QMap<QString, int> grades(const QString& out)
{
    QMap<QString, int> grades;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        grades.insert(object.value(QStringLiteral("student")).toString(),
                      object.value(QStringLiteral("grade")).toInt());
    }
    return grades;
}

// The scheme a course whose style guide asks for Arial 11, double spaced, would use.
MarkingScheme arial_scheme()
{
    MarkingScheme scheme;
    scheme.name = QStringLiteral("CS101 Essay 1");
    scheme.typeface.accepted = QStringList{QStringLiteral("Arial")};
    scheme.size.accepted_pt = QVector<double>{11};
    scheme.spacing.accepted = QVector<double>{2};
    return scheme;
}

}  // namespace

// The command line marks by a scheme from a file, prints the scheme it would mark by, refuses one it
// cannot use, and files results under an assessment that keeps its scheme.
class TestBrinmoorGradeSchemes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // 600 words in Arial 11, double spaced: under the default it loses typeface, size and
        // spacing (0 + 0 + 0 + 20 + 32 = 52); under the Arial scheme it loses nothing but the
        // keyword share (15 + 15 + 10 + 20 + 32 = 92, not capped: every run and paragraph passes).
        const QString run = B::run(B::words(60), QStringLiteral("Arial"), 22);
        essay_ = QDir(dir_.path()).filePath(QStringLiteral("S2001.docx"));
        QVERIFY(DocxBuilder().set_document(B::document(B::paragraph(run, QString(), 480).repeated(10))).write(essay_));
        scheme_file_ = QDir(dir_.path()).filePath(QStringLiteral("cs101.json"));
        QFile file(scheme_file_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(scheme_json(arial_scheme()));
    }

    void marks_by_the_scheme_file()
    {
        const QTemporaryDir home;
        const Run standard = run_tool({QStringLiteral("--json"), essay_}, home.path());
        QCOMPARE(standard.exit_code, 0);
        QCOMPARE(grades(standard.out).value(QStringLiteral("S2001")), 52);
        const Run arial =
            run_tool({QStringLiteral("--json"), QStringLiteral("--scheme"), scheme_file_, essay_}, home.path());
        QCOMPARE(arial.exit_code, 0);
        QCOMPARE(arial.err, QString());
        QCOMPARE(grades(arial.out).value(QStringLiteral("S2001")), 92);
        QVERIFY2(arial.out.contains(QLatin1String("Correct (Arial)")), qPrintable(arial.out));
    }

    void prints_the_scheme_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("json");
        QTest::addRow("default") << QStringList{QStringLiteral("--print-scheme")} << scheme_json(default_scheme());
        QTest::addRow("default with keywords")
            << QStringList{QStringLiteral("--print-scheme"), QStringLiteral("--rubric"), QStringLiteral("Trade ports")}
            << scheme_json(default_scheme_with_rubric(QStringLiteral("trade ports")));
        MarkingScheme with_keywords = arial_scheme();
        with_keywords.content.keywords = QStringList{QStringLiteral("empire")};
        QTest::addRow("a file's, keywords from --rubric")
            << QStringList{QStringLiteral("--scheme=") + scheme_file_, QStringLiteral("--rubric=Empire"),
                           QStringLiteral("--print-scheme")}
            << scheme_json(with_keywords);
    }
    void prints_the_scheme()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, json);
        const QTemporaryDir home;
        const Run run = run_tool(arguments, home.path());
        QCOMPARE(run.exit_code, 0);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out.toUtf8(), json);
        // Nothing was stored, nor a database made.
        QVERIFY(QDir(home.path()).isEmpty());
    }

    void refuses_a_scheme_it_cannot_use_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        QByteArray short_points = scheme_json(default_scheme());
        short_points.replace("\"points\": 40", "\"points\": 35");
        QTest::addRow("points") << short_points << QStringLiteral("points: the five criteria give 95, not 100");
        QTest::addRow("not JSON") << QByteArray("typeface: Arial\n") << QStringLiteral("not a JSON document");
        QTest::addRow("missing") << QByteArray() << QStringLiteral("does not exist");
    }
    void refuses_a_scheme_it_cannot_use()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        const QTemporaryDir home;
        const QString path = QDir(home.path()).filePath(QStringLiteral("bad.json"));
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        for (const QStringList& arguments :
             {QStringList{QStringLiteral("--scheme"), path, QStringLiteral("--print-scheme")},
              QStringList{QStringLiteral("--scheme"), path, QStringLiteral("--save"), QStringLiteral("--course=CS1"),
                          essay_}}) {
            const Run run = run_tool(arguments, home.path());
            QCOMPARE(run.exit_code, 2);
            QCOMPARE(run.out, QString());
            QVERIFY2(run.err.contains(error), qPrintable(run.err));
            QVERIFY2(run.err.contains(QLatin1String("marking scheme")), qPrintable(run.err));
        }
        // Refused before the database was even made.
        QVERIFY(!QFile::exists(QDir(home.path()).filePath(QStringLiteral("BrinmoorUniversity/brinmoor_grading.db"))));
    }

    // Two assessments of one course keep their results apart, each under the scheme it was marked
    // by; an assessment saved with a scheme is marked by it again without --scheme.
    void assessments_keep_their_results_and_scheme()
    {
        const QTemporaryDir home;
        const QStringList save = {QStringLiteral("--json"), QStringLiteral("--save"), QStringLiteral("--course"),
                                  QStringLiteral("CS101")};
        const Run first = run_tool(save + QStringList{QStringLiteral("--assessment"), QStringLiteral("Essay 1"),
                                                      QStringLiteral("--scheme"), scheme_file_, essay_},
                                   home.path());
        QCOMPARE(first.exit_code, 0);
        const Run second = run_tool(save + QStringList{QStringLiteral("--assessment=Essay 2"), essay_}, home.path());
        QCOMPARE(second.exit_code, 0);
        QCOMPARE(grades(second.out).value(QStringLiteral("S2001")), 52);
        // Essay 1 again, without --scheme: by its own scheme.
        const Run again = run_tool(save + QStringList{QStringLiteral("--assessment=Essay 1"), essay_}, home.path());
        QCOMPARE(again.exit_code, 0);
        QCOMPARE(grades(again.out).value(QStringLiteral("S2001")), 92);

        const QString previous = DatabaseManager::DB_PATH;
        DatabaseManager::DB_PATH = QDir(home.path()).filePath(QStringLiteral("BrinmoorUniversity/brinmoor_grading.db"));
        const QVector<StoredResult> essay1 =
            DatabaseManager::get_results(QStringLiteral("CS101"), QStringLiteral("Essay 1"));
        const QVector<StoredResult> essay2 =
            DatabaseManager::get_results(QStringLiteral("CS101"), QStringLiteral("Essay 2"));
        const QVector<StoredResult> unnamed = DatabaseManager::get_results(QStringLiteral("CS101"), QString());
        const std::optional<Assessment> assessment =
            DatabaseManager::get_assessment(QStringLiteral("CS101"), QStringLiteral("Essay 1"));
        DatabaseManager::DB_PATH = previous;
        QCOMPARE(essay1.size(), 1);
        QCOMPARE(essay1.first().marked.result.grade, 92);
        QCOMPARE(essay1.first().scheme_name, QStringLiteral("CS101 Essay 1"));
        QCOMPARE(essay1.first().scheme_sha256, scheme_sha256(arial_scheme()));
        QCOMPARE(essay2.size(), 1);
        QCOMPARE(essay2.first().marked.result.grade, 52);
        QCOMPARE(essay2.first().scheme_name, default_scheme().name);
        QVERIFY(unnamed.isEmpty());
        QVERIFY(assessment);
        QCOMPARE(assessment->scheme, arial_scheme());
    }

private:
    QTemporaryDir dir_;
    QString essay_;
    QString scheme_file_;
};

QTEST_GUILESS_MAIN(TestBrinmoorGradeSchemes)
#include "test_brinmoor_grade_schemes.moc"
