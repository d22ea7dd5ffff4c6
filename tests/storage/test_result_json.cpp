#include "marked_fixtures.h"
#include "storage/result_json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// What the database keeps of a marked submission must give back every field of it: the results
// page of an assessment is brought back from it days later, evidence and all.
class TestResultJson : public QObject
{
    Q_OBJECT

private slots:
    void whole_round_trip_data();
    void whole_round_trip();
    void parts_round_trip_data();
    void parts_round_trip();
    void outcome_names_data();
    void outcome_names();
    void unreadable_documents_name_the_key_data();
    void unreadable_documents_name_the_key();
    void unknown_keys_are_left_alone();
};

void TestResultJson::whole_round_trip_data()
{
    QTest::addColumn<MarkedSubmission>("marked");
    for (const auto& [name, marked] : fixtures::all())
        QTest::newRow(name) << marked;
}

void TestResultJson::whole_round_trip()
{
    QFETCH(MarkedSubmission, marked);
    const QByteArray json = marked_submission_to_json(marked);
    const JsonRead<MarkedSubmission> read = marked_submission_from_json(json);
    QCOMPARE(read.error, QString());
    QVERIFY(read.value);
    QCOMPARE(fixtures::differences(marked, *read.value), QStringList());
    // Written again, it is the same document: nothing was added or lost on the way.
    QCOMPARE(marked_submission_to_json(*read.value), json);
}

void TestResultJson::parts_round_trip_data()
{
    whole_round_trip_data();
}

// The database keeps the parts in columns of their own.
void TestResultJson::parts_round_trip()
{
    QFETCH(MarkedSubmission, marked);
    const JsonRead<StoredInput> input = input_from_json(input_to_json(marked.input, marked.chosen));
    const JsonRead<Breakdown> breakdown = breakdown_from_json(breakdown_to_json(marked.result.breakdown));
    const JsonRead<Evidence> evidence = evidence_from_json(evidence_to_json(marked.result.evidence));
    QCOMPARE(input.error + breakdown.error + evidence.error, QString());
    MarkedSubmission back = marked;
    back.input = input.value->input;
    back.chosen = input.value->chosen;
    back.result.breakdown = *breakdown.value;
    back.result.evidence = *evidence.value;
    QCOMPARE(fixtures::differences(marked, back), QStringList());
}

void TestResultJson::outcome_names_data()
{
    QTest::addColumn<GradingResult::Outcome>("outcome");
    QTest::addColumn<QString>("name");
    QTest::addRow("marked") << GradingResult::Outcome::Marked << "marked";
    QTest::addRow("not marked") << GradingResult::Outcome::NotMarked << "not_marked";
    QTest::addRow("unsupported") << GradingResult::Outcome::Unsupported << "unsupported";
    QTest::addRow("not installed") << GradingResult::Outcome::NotInstalled << "not_installed";
}

// The names are what the database's rows hold: a change would leave them unreadable.
void TestResultJson::outcome_names()
{
    QFETCH(GradingResult::Outcome, outcome);
    QFETCH(QString, name);
    QCOMPARE(outcome_name(outcome), name);
    QCOMPARE(outcome_from_name(name), std::optional<GradingResult::Outcome>(outcome));
    QCOMPARE(outcome_from_name(name.toUpper()), std::optional<GradingResult::Outcome>());
}

void TestResultJson::unreadable_documents_name_the_key_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");  // the start of it

    QTest::addRow("not JSON") << "evidence" << QByteArray("{\"kind\": ") << "(document): ";
    QTest::addRow("evidence a list") << "evidence" << QByteArray("[]") << "(document): not an object";
    QTest::addRow("breakdown an object") << "breakdown" << QByteArray("{}") << "(document): not a list";
    QTest::addRow("unknown evidence kind")
        << "evidence" << evidence_to_json(Evidence()).replace("\"kind\":\"none\"", "\"kind\":\"odt\"")
        << "evidence.kind: unknown value \"odt\"";
    QTest::addRow("group source a number")
        << "evidence"
        << evidence_to_json(fixtures::docx_marked().result.evidence).replace("\"source\":\"theme\"", "\"source\":4")
        << "evidence.font_name_misses[0].source: not a string";
    QTest::addRow("place paragraph a fraction")
        << "evidence"
        << evidence_to_json(fixtures::docx_marked().result.evidence).replace("\"paragraph\":7}", "\"paragraph\":7.5}")
        << "evidence.font_name_misses[1].places[0].paragraph: not a whole number";
    QTest::addRow("scheme not a scheme")
        << "evidence"
        << evidence_to_json(fixtures::own_scheme_marked().result.evidence).replace("\"cap\":70", "\"cap\":\"70\"")
        << "evidence.scheme: ";
    QTest::addRow("scheme a text") << "evidence"
                                   << evidence_to_json(Evidence()).replace("\"scheme\":null", "\"scheme\":\"own\"")
                                   << "evidence.scheme: neither null nor a scheme";
    QTest::addRow("points past int")
        << "breakdown"
        << QByteArray(R"([{"category":"Length","kind":"criterion","points":3000000000,"maximum":20,"deduction":0,)"
                      R"("comment":""}])")
        << "breakdown[0].points: out of range";
    QTest::addRow("entry kind missing")
        << "breakdown" << QByteArray(R"([{"category":"Length","points":1,"maximum":20,"deduction":0,"comment":""}])")
        << "breakdown[0].kind: missing";
    QTest::addRow("origin missing") << "input"
                                    << QByteArray(R"({"path":"","given":"","student":"s","display":"","file_name":"",)"
                                                  R"("zip":"","submitted":null,"chosen":false})")
                                    << "input.origin: missing";
    QTest::addRow("unknown LMS")
        << "input"
        << input_to_json(fixtures::moodle_marked().input, false).replace("\"kind\":\"moodle\"", "\"kind\":\"sakai\"")
        << "input.origin.kind: unknown value \"sakai\"";
    QTest::addRow("unknown time zone")
        << "input" << input_to_json(fixtures::canvas_marked().input, false).replace("Europe/Berlin", "Mars/Olympus")
        << "input.submitted.zone: unknown time zone \"Mars/Olympus\"";
    QTest::addRow("chosen a text")
        << "input" << input_to_json(SubmissionInput(), false).replace("\"chosen\":false", "\"chosen\":\"no\"")
        << "input.chosen: not true or false";
}

void TestResultJson::unreadable_documents_name_the_key()
{
    QFETCH(QString, part);
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    QString got;
    bool has_value = true;
    if (part == QLatin1String("evidence")) {
        const JsonRead<Evidence> read = evidence_from_json(json);
        got = read.error;
        has_value = bool(read.value);
    } else if (part == QLatin1String("breakdown")) {
        const JsonRead<Breakdown> read = breakdown_from_json(json);
        got = read.error;
        has_value = bool(read.value);
    } else {
        const JsonRead<StoredInput> read = input_from_json(json);
        got = read.error;
        has_value = bool(read.value);
    }
    QVERIFY2(got.startsWith(error), qPrintable(got));
    QVERIFY(!has_value);
}

// A later version may keep more beside what this one reads.
void TestResultJson::unknown_keys_are_left_alone()
{
    const MarkedSubmission marked = fixtures::docx_marked();
    QJsonObject object = QJsonDocument::fromJson(marked_submission_to_json(marked)).object();
    object.insert(QStringLiteral("reviewed_by"), QStringLiteral("J. Smith"));
    const JsonRead<MarkedSubmission> read =
        marked_submission_from_json(QJsonDocument(object).toJson(QJsonDocument::Compact));
    QCOMPARE(read.error, QString());
    QCOMPARE(fixtures::differences(marked, *read.value), QStringList());
}

QTEST_GUILESS_MAIN(TestResultJson)
#include "test_result_json.moc"
