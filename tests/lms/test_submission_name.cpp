#include "lms/submission_name.h"

#include <QtTest>

Q_DECLARE_METATYPE(LmsKind)

// How Moodle and Canvas name the files of a submissions download, and what each name yields.
class TestSubmissionName : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
};

void TestSubmissionName::parse_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<LmsKind>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("original");
    QTest::addColumn<bool>("late");
    QTest::addColumn<QString>("attachment");
    QTest::addColumn<QString>("prefix");

    const auto M = LmsKind::Moodle;
    const auto C = LmsKind::Canvas;
    const auto N = LmsKind::None;
    const QString no;
    const QString anna = QStringLiteral("1234567 \u00B7 Anna Müller");

    // Moodle, folder mode (4.1 on) and flat mode, as the download's code builds them.
    QTest::addRow("moodle folder") << QStringLiteral("Anna Müller_1234567_assignsubmission_file/Essay final_.docx") << M
                                   << QStringLiteral("1234567") << anna << QStringLiteral("Essay final_.docx") << false
                                   << no << no;
    QTest::addRow("moodle flat") << QStringLiteral("Anna Müller_1234567_assignsubmission_file_Essay final_.docx") << M
                                 << QStringLiteral("1234567") << anna << QStringLiteral("Essay final_.docx") << false
                                 << no << no;
    QTest::addRow("moodle folder, apostrophe and underscore removed")
        << QStringLiteral("Jean Luc ONeil_1234568_assignsubmission_file/report.pdf") << M << QStringLiteral("1234568")
        << QStringLiteral("1234568 \u00B7 Jean Luc ONeil") << QStringLiteral("report.pdf") << false << no << no;
    QTest::addRow("moodle flat, apostrophe and underscore removed")
        << QStringLiteral("Jean Luc ONeil_1234568_assignsubmission_file_report.pdf") << M << QStringLiteral("1234568")
        << QStringLiteral("1234568 \u00B7 Jean Luc ONeil") << QStringLiteral("report.pdf") << false << no << no;
    QTest::addRow("moodle blind folder") << QStringLiteral("Participant_1234569_assignsubmission_file/report.pdf") << M
                                         << QStringLiteral("1234569") << QStringLiteral("1234569")
                                         << QStringLiteral("report.pdf") << false << no << no;
    QTest::addRow("moodle blind flat") << QStringLiteral("Participant_1234569_assignsubmission_file_report.pdf") << M
                                       << QStringLiteral("1234569") << QStringLiteral("1234569")
                                       << QStringLiteral("report.pdf") << false << no << no;
    QTest::addRow("moodle sub-folder kept")
        << QStringLiteral("Anna Müller_1234567_assignsubmission_file/drafts/v2.docx") << M << QStringLiteral("1234567")
        << anna << QStringLiteral("drafts/v2.docx") << false << no << no;
    QTest::addRow("moodle sub-folder dropped when flat")
        << QStringLiteral("Anna Müller_1234567_assignsubmission_file_v2.docx") << M << QStringLiteral("1234567") << anna
        << QStringLiteral("v2.docx") << false << no << no;
    QTest::addRow("moodle team folder") << QStringLiteral("Team A  B_42_assignsubmission_file/plan.pdf") << M
                                        << QStringLiteral("42") << QStringLiteral("42 \u00B7 Team A  B")
                                        << QStringLiteral("plan.pdf") << false << no << no;
    QTest::addRow("moodle team flat") << QStringLiteral("Team A  B_42_assignsubmission_file_plan.pdf") << M
                                      << QStringLiteral("42") << QStringLiteral("42 \u00B7 Team A  B")
                                      << QStringLiteral("plan.pdf") << false << no << no;
    QTest::addRow("moodle default group folder")
        << QStringLiteral("Default group_assignsubmission_file/plan.pdf") << M << QStringLiteral("Default group")
        << QStringLiteral("Default group") << QStringLiteral("plan.pdf") << false << no << no;
    QTest::addRow("moodle default group flat")
        << QStringLiteral("Default group_assignsubmission_file_plan.pdf") << M << QStringLiteral("Default group")
        << QStringLiteral("Default group") << QStringLiteral("plan.pdf") << false << no << no;
    // A group name is the key: keyed in NFC, shown as written.
    QTest::addRow("moodle default group decomposed")
        << QStringLiteral("Gru\u0308ne_assignsubmission_file/plan.pdf") << M << QStringLiteral("Gr\u00fcne")
        << QStringLiteral("Gru\u0308ne") << QStringLiteral("plan.pdf") << false << no << no;
    QTest::addRow("moodle 4.0 folder with trailing underscore")
        << QStringLiteral("Anna Müller_1234567_assignsubmission_file_/Essay.docx") << M << QStringLiteral("1234567")
        << anna << QStringLiteral("Essay.docx") << false << no << no;
    QTest::addRow("moodle online text folder")
        << QStringLiteral("Anna Müller_1234567_assignsubmission_onlinetext/onlinetext.html") << M
        << QStringLiteral("1234567") << anna << QStringLiteral("onlinetext.html") << false << no << no;
    QTest::addRow("moodle non-ascii") << QStringLiteral("Zoë Ünal_1234570_assignsubmission_file_Überblick.pdf") << M
                                      << QStringLiteral("1234570") << QStringLiteral("1234570 \u00B7 Zoë Ünal")
                                      << QStringLiteral("Überblick.pdf") << false << no << no;
    QTest::addRow("moodle underscores in the file name")
        << QStringLiteral("Anna Müller_1234567_assignsubmission_file_my_essay_v_2.docx") << M
        << QStringLiteral("1234567") << anna << QStringLiteral("my_essay_v_2.docx") << false << no << no;
    QTest::addRow("moodle empty name part")
        << QStringLiteral("_1234567_assignsubmission_file_x.docx") << M << QStringLiteral("1234567")
        << QStringLiteral("1234567") << QStringLiteral("x.docx") << false << no << no;
    // The name is kept as it is; the zip reader refuses the entry for its "..".
    QTest::addRow("moodle dot-dot below the folder")
        << QStringLiteral("Anna Müller_1234567_assignsubmission_file/../../evil.docx") << M << QStringLiteral("1234567")
        << anna << QStringLiteral("../../evil.docx") << false << no << no;

    // Canvas, restated from the zipper's code.
    QTest::addRow("canvas") << QStringLiteral("smithjohn_4321_98765_Essay 1.docx") << C << QStringLiteral("4321")
                            << QStringLiteral("4321 \u00B7 smithjohn") << QStringLiteral("Essay 1.docx") << false
                            << QStringLiteral("98765") << QStringLiteral("smithjohn_4321_98765_");
    QTest::addRow("canvas late, non-ascii, underscores in the display name")
        << QStringLiteral("müllerlüdenscheidtanna_LATE_4322_98766_Bericht_ v2_.pdf") << C << QStringLiteral("4322")
        << QStringLiteral("4322 \u00B7 müllerlüdenscheidtanna") << QStringLiteral("Bericht_ v2_.pdf") << true
        << QStringLiteral("98766") << QStringLiteral("müllerlüdenscheidtanna_LATE_4322_98766_");
    QTest::addRow("canvas digits in the name")
        << QStringLiteral("obrien12pat_4323_98767_x.docx") << C << QStringLiteral("4323")
        << QStringLiteral("4323 \u00B7 obrien12pat") << QStringLiteral("x.docx") << false << QStringLiteral("98767")
        << QStringLiteral("obrien12pat_4323_98767_");
    QTest::addRow("canvas group representative")
        << QStringLiteral("teamalpha_4324_98768_plan.pdf") << C << QStringLiteral("4324")
        << QStringLiteral("4324 \u00B7 teamalpha") << QStringLiteral("plan.pdf") << false << QStringLiteral("98768")
        << QStringLiteral("teamalpha_4324_98768_");
    QTest::addRow("canvas anonymous late")
        << QStringLiteral("LATE_anon_aB3xY_98769_essay.docx") << C << QStringLiteral("aB3xY") << QStringLiteral("aB3xY")
        << QStringLiteral("essay.docx") << true << QStringLiteral("98769") << QStringLiteral("LATE_anon_aB3xY_98769_");
    QTest::addRow("canvas anonymous") << QStringLiteral("anon_aB3xY_98769_essay.docx") << C << QStringLiteral("aB3xY")
                                      << QStringLiteral("aB3xY") << QStringLiteral("essay.docx") << false
                                      << QStringLiteral("98769") << QStringLiteral("anon_aB3xY_98769_");
    QTest::addRow("canvas older, late lower-cased")
        << QStringLiteral("smithjohn_late_4321_98765_essay 1.docx") << C << QStringLiteral("4321")
        << QStringLiteral("4321 \u00B7 smithjohn") << QStringLiteral("essay 1.docx") << true << QStringLiteral("98765")
        << QStringLiteral("smithjohn_late_4321_98765_");
    QTest::addRow("canvas text entry") << QStringLiteral("smithjohn_4321_text.html") << C << QStringLiteral("4321")
                                       << QStringLiteral("4321 \u00B7 smithjohn") << QStringLiteral("text.html")
                                       << false << no << no;
    QTest::addRow("canvas anonymous link entry")
        << QStringLiteral("anon_aB3xY_link.html") << C << QStringLiteral("aB3xY") << QStringLiteral("aB3xY")
        << QStringLiteral("link.html") << false << no << no;
    QTest::addRow("canvas several underscores")
        << QStringLiteral("van_der_berg_jan_4326_98771_my_essay_2.docx") << C << QStringLiteral("4326")
        << QStringLiteral("4326 \u00B7 van_der_berg_jan") << QStringLiteral("my_essay_2.docx") << false
        << QStringLiteral("98771") << QStringLiteral("van_der_berg_jan_4326_98771_");
    QTest::addRow("canvas cjk name") << QStringLiteral("李华_4325_98770_论文.docx") << C << QStringLiteral("4325")
                                     << QStringLiteral("4325 \u00B7 李华") << QStringLiteral("论文.docx") << false
                                     << QStringLiteral("98770") << QStringLiteral("李华_4325_98770_");
    QTest::addRow("canvas empty name part")
        << QStringLiteral("_4321_98765_x.docx") << C << QStringLiteral("4321") << QStringLiteral("4321")
        << QStringLiteral("x.docx") << false << QStringLiteral("98765") << QStringLiteral("_4321_98765_");

    // Anything else: the base name without its extension, as for files outside a zip.
    QTest::addRow("plain") << QStringLiteral("S1001.docx") << N << QStringLiteral("S1001") << QStringLiteral("S1001")
                           << QStringLiteral("S1001.docx") << false << no << no;
    QTest::addRow("plain in a folder") << QStringLiteral("class/S1002.final.PDF") << N << QStringLiteral("S1002.final")
                                       << QStringLiteral("S1002.final") << QStringLiteral("class/S1002.final.PDF")
                                       << false << no << no;
    QTest::addRow("dot-dot") << QStringLiteral("../../etc/S1003.docx") << N << QStringLiteral("S1003")
                             << QStringLiteral("S1003") << QStringLiteral("../../etc/S1003.docx") << false << no << no;
    QTest::addRow("absolute") << QStringLiteral("/tmp/S1004.pdf") << N << QStringLiteral("S1004")
                              << QStringLiteral("S1004") << QStringLiteral("/tmp/S1004.pdf") << false << no << no;
    QTest::addRow("only an extension") << QStringLiteral(".docx") << N << QStringLiteral(".docx")
                                       << QStringLiteral(".docx") << QStringLiteral(".docx") << false << no << no;
    QTest::addRow("plain, decomposed") << QStringLiteral("Mu\u0308ller.docx") << N << QStringLiteral("M\u00fcller")
                                       << QStringLiteral("Mu\u0308ller") << QStringLiteral("Mu\u0308ller.docx") << false
                                       << no << no;
    QTest::addRow("moodle without a file name")
        << QStringLiteral("Anna_1234567_assignsubmission_file_") << N
        << QStringLiteral("Anna_1234567_assignsubmission_file_")
        << QStringLiteral("Anna_1234567_assignsubmission_file_")
        << QStringLiteral("Anna_1234567_assignsubmission_file_") << false << no << no;
    QTest::addRow("moodle flat name under a folder")
        << QStringLiteral("Anna_1234567_assignsubmission_file_x/y.docx") << N << QStringLiteral("y")
        << QStringLiteral("y") << QStringLiteral("Anna_1234567_assignsubmission_file_x/y.docx") << false << no << no;
    QTest::addRow("moodle default group without a name")
        << QStringLiteral("_assignsubmission_file_x.docx") << N << QStringLiteral("_assignsubmission_file_x")
        << QStringLiteral("_assignsubmission_file_x") << QStringLiteral("_assignsubmission_file_x.docx") << false << no
        << no;
    QTest::addRow("moodle id not a number")
        << QStringLiteral("Anna_12a_assignsubmission_file_x.docx") << N
        << QStringLiteral("Anna_12a_assignsubmission_file_x") << QStringLiteral("Anna_12a_assignsubmission_file_x")
        << QStringLiteral("Anna_12a_assignsubmission_file_x.docx") << false << no << no;
    QTest::addRow("canvas without attachment id")
        << QStringLiteral("smithjohn_4321_essay.docx") << N << QStringLiteral("smithjohn_4321_essay")
        << QStringLiteral("smithjohn_4321_essay") << QStringLiteral("smithjohn_4321_essay.docx") << false << no << no;
    QTest::addRow("canvas punctuation in the name")
        << QStringLiteral("smith-john_4321_98765_x.docx") << N << QStringLiteral("smith-john_4321_98765_x")
        << QStringLiteral("smith-john_4321_98765_x") << QStringLiteral("smith-john_4321_98765_x.docx") << false << no
        << no;
    QTest::addRow("canvas without a name part")
        << QStringLiteral("4321_98765_x.docx") << N << QStringLiteral("4321_98765_x") << QStringLiteral("4321_98765_x")
        << QStringLiteral("4321_98765_x.docx") << false << no << no;
    QTest::addRow("canvas empty display name")
        << QStringLiteral("smithjohn_4321_98765_") << N << QStringLiteral("smithjohn_4321_98765_")
        << QStringLiteral("smithjohn_4321_98765_") << QStringLiteral("smithjohn_4321_98765_") << false << no << no;
    QTest::addRow("canvas empty anonymous id")
        << QStringLiteral("anon__98769_essay.docx") << N << QStringLiteral("anon__98769_essay")
        << QStringLiteral("anon__98769_essay") << QStringLiteral("anon__98769_essay.docx") << false << no << no;
}

void TestSubmissionName::parse()
{
    QFETCH(QString, entry);
    QFETCH(LmsKind, kind);
    QFETCH(QString, key);
    QFETCH(QString, display);
    QFETCH(QString, original);
    QFETCH(bool, late);
    QFETCH(QString, attachment);
    QFETCH(QString, prefix);

    const auto moodle = parse_moodle_entry(entry);
    const auto canvas = parse_canvas_entry(entry);
    // No name fits both systems, so a zip's kind is never a guess between them.
    QCOMPARE(moodle.has_value(), kind == LmsKind::Moodle);
    QCOMPARE(canvas.has_value(), kind == LmsKind::Canvas);

    SubmissionOrigin origin;
    origin.entry_name = entry;
    origin.original_name = entry;
    if (moodle)
        origin = *moodle;
    if (canvas)
        origin = *canvas;
    QCOMPARE(origin.kind, kind);
    QCOMPARE(origin.entry_name, entry);
    QCOMPARE(student_key(origin), key);
    QCOMPARE(display_text(origin), display);
    QCOMPARE(origin.original_name, original);
    QCOMPARE(origin.late, late);
    QCOMPARE(origin.attachment_id, attachment);
    QCOMPARE(origin.download_prefix, prefix);
    if (canvas && !attachment.isEmpty()) {
        // The re-upload key is the entry name up to the display name.
        QCOMPARE(prefix + original, entry);
    }
    if (moodle && !moodle->default_group)
        QVERIFY(!moodle->name.contains(QLatin1Char('_')));
}

QTEST_GUILESS_MAIN(TestSubmissionName)
#include "test_submission_name.moc"
