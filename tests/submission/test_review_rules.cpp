#include "submission/review_rules.h"

#include <QTest>

namespace {

using State = Review::State;

// A marked (grade 60) or unmarked result with the review a row gives: its state by name, a final
// mark (-1: none) with the reason "earlier", a comment.
MarkedSubmission result_of(bool marked, const QString& state, int final_mark, const QString& comment)
{
    MarkedSubmission m;
    m.input.student = QStringLiteral("S1");
    m.input.file_name = QStringLiteral("essay.docx");
    m.result.outcome = marked ? GradingResult::Outcome::Marked : GradingResult::Outcome::NotMarked;
    m.result.grade = marked ? 60 : 0;
    m.review.state = *state_from_key(state.toLower());
    if (final_mark >= 0) {
        m.review.final_mark = final_mark;
        m.review.reason = QStringLiteral("earlier");
    }
    m.review.comment = comment;
    return m;
}

ReviewRequest request_of(const QString& kind, int mark, const QString& text)
{
    if (kind == QLatin1String("adjust"))
        return ReviewRequest::adjust(mark, text);
    if (kind == QLatin1String("comment"))
        return ReviewRequest::comment(text);
    if (kind == QLatin1String("review"))
        return ReviewRequest::reviewed();
    if (kind == QLatin1String("release"))
        return ReviewRequest::release();
    return ReviewRequest::withdraw(text);
}

QString refusal_name(ReviewStep::Refusal refusal)
{
    switch (refusal) {
    case ReviewStep::Refusal::None:
        return QStringLiteral("allowed");
    case ReviewStep::Refusal::InvalidMark:
        return QStringLiteral("invalid mark");
    case ReviewStep::Refusal::NoReason:
        return QStringLiteral("no reason");
    case ReviewStep::Refusal::NotMarked:
        return QStringLiteral("not marked");
    case ReviewStep::Refusal::Released:
        return QStringLiteral("released");
    case ReviewStep::Refusal::NotReleased:
        return QStringLiteral("not released");
    case ReviewStep::Refusal::TooLong:
        return QStringLiteral("too long");
    }
    return QString();
}

// "what|previous|next|reason", as a row writes the history it expects.
QStringList changes_text(const QVector<ReviewChange>& changes)
{
    QStringList out;
    for (const ReviewChange& c : changes)
        out.append(change_key(c.what) + QLatin1Char('|') + c.previous + QLatin1Char('|') + c.next + QLatin1Char('|') +
                   c.reason);
    return out;
}

QStringList texts(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

FileDigest digest(char fill, qint64 size = 100)
{
    FileDigest d;
    d.sha256 = QByteArray(32, fill);
    d.size = size;
    return d;
}

}  // namespace

// What each step a lecturer asks for does in each state: allowed or refused, and what the history
// records.
class TestReviewRules : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void refused_steps_change_nothing();
    void remarking_data();
    void remarking();
    void mark_text_of_data();
    void mark_text_of();
    void plain_texts_data();
    void plain_texts();
    void exportable_results_data();
    void exportable_results();
};

void TestReviewRules::steps_data()
{
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("final_mark");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mark");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("state_after");
    QTest::addColumn<int>("final_after");
    QTest::addColumn<QString>("comment_after");
    QTest::addColumn<QStringList>("changes");

    // Adjusting.
    QTest::addRow("adjust marked") << true << "Marked" << -1 << ""
                                   << "adjust" << 68 << " tables  were\nfine "
                                   << "allowed"
                                   << "Reviewed" << 68 << ""
                                   << texts({"mark|60|68 (marked 60)|tables were fine",
                                             "state|Marked|Reviewed|tables were fine"});
    QTest::addRow("adjust reviewed again")
        << true << "Reviewed" << 68 << ""
        << "adjust" << 55 << "second look"
        << "allowed"
        << "Reviewed" << 55 << "" << texts({"mark|68 (marked 60)|55 (marked 60)|second look"});
    QTest::addRow("adjust to the machine's mark takes it away")
        << true << "Reviewed" << 68 << ""
        << "adjust" << 60 << "back"
        << "allowed"
        << "Reviewed" << -1 << "" << texts({"mark|68 (marked 60)|60|back"});
    QTest::addRow("adjust to the machine's mark of a marked result")
        << true << "Marked" << -1 << ""
        << "adjust" << 60 << "agreed"
        << "allowed"
        << "Reviewed" << -1 << "" << texts({"state|Marked|Reviewed|agreed"});
    QTest::addRow("the same adjustment again") << true << "Reviewed" << 68 << ""
                                               << "adjust" << 68 << "earlier"
                                               << "allowed"
                                               << "Reviewed" << 68 << "" << QStringList();
    QTest::addRow("the same mark, another reason")
        << true << "Reviewed" << 68 << ""
        << "adjust" << 68 << "better reason"
        << "allowed"
        << "Reviewed" << 68 << "" << texts({"mark|68 (marked 60)|68 (marked 60)|better reason"});
    QTest::addRow("adjust 0") << true << "Marked" << -1 << ""
                              << "adjust" << 0 << "plagiarised"
                              << "allowed"
                              << "Reviewed" << 0 << ""
                              << texts({"mark|60|0 (marked 60)|plagiarised", "state|Marked|Reviewed|plagiarised"});
    QTest::addRow("adjust 100") << true << "Marked" << -1 << ""
                                << "adjust" << 100 << "outstanding"
                                << "allowed"
                                << "Reviewed" << 100 << ""
                                << texts({"mark|60|100 (marked 60)|outstanding", "state|Marked|Reviewed|outstanding"});
    QTest::addRow("adjust 101") << true << "Marked" << -1 << ""
                                << "adjust" << 101 << "x"
                                << "invalid mark"
                                << "Marked" << -1 << "" << QStringList();
    QTest::addRow("adjust -1") << true << "Marked" << -1 << ""
                               << "adjust" << -1 << "x"
                               << "invalid mark"
                               << "Marked" << -1 << "" << QStringList();
    QTest::addRow("adjust without a reason") << true << "Marked" << -1 << ""
                                             << "adjust" << 70 << " \n "
                                             << "no reason"
                                             << "Marked" << -1 << "" << QStringList();
    QTest::addRow("adjust a result not marked") << false << "Marked" << -1 << ""
                                                << "adjust" << 70 << "x"
                                                << "not marked"
                                                << "Marked" << -1 << "" << QStringList();
    QTest::addRow("adjust released") << true << "Released" << 68 << ""
                                     << "adjust" << 70 << "x"
                                     << "released"
                                     << "Released" << 68 << "" << QStringList();

    // Commenting.
    QTest::addRow("comment marked") << true << "Marked" << -1 << ""
                                    << "comment" << 0 << "Good.\r\nCite more."
                                    << "allowed"
                                    << "Reviewed" << -1 << "Good.\nCite more."
                                    << texts({"comment||Good.\nCite more.|", "state|Marked|Reviewed|commented"});
    QTest::addRow("comment changed") << true << "Reviewed" << -1 << "Old."
                                     << "comment" << 0 << "New."
                                     << "allowed"
                                     << "Reviewed" << -1 << "New." << texts({"comment|Old.|New.|"});
    QTest::addRow("comment taken away") << true << "Reviewed" << -1 << "Old."
                                        << "comment" << 0 << "  "
                                        << "allowed"
                                        << "Reviewed" << -1 << "" << texts({"comment|Old.||"});
    QTest::addRow("the same comment again") << true << "Reviewed" << -1 << "Same."
                                            << "comment" << 0 << "Same.\n"
                                            << "allowed"
                                            << "Reviewed" << -1 << "Same." << QStringList();
    QTest::addRow("comment a result not marked")
        << false << "Marked" << -1 << ""
        << "comment" << 0 << "Send a .docx."
        << "allowed"
        << "Reviewed" << -1 << "Send a .docx." << texts({"comment||Send a .docx.|", "state|Marked|Reviewed|commented"});
    QTest::addRow("comment released") << true << "Released" << -1 << "Old."
                                      << "comment" << 0 << "New."
                                      << "released"
                                      << "Released" << -1 << "Old." << QStringList();
    QTest::addRow("comment too long") << true << "Marked" << -1 << ""
                                      << "comment" << 0 << QString(COMMENT_MAX + 1, QLatin1Char('x')) << "too long"
                                      << "Marked" << -1 << "" << QStringList();

    // Reviewing, releasing, withdrawing.
    QTest::addRow("review marked") << true << "Marked" << -1 << ""
                                   << "review" << 0 << ""
                                   << "allowed"
                                   << "Reviewed" << -1 << "" << texts({"state|Marked|Reviewed|looked at"});
    QTest::addRow("review reviewed") << true << "Reviewed" << -1 << ""
                                     << "review" << 0 << ""
                                     << "allowed"
                                     << "Reviewed" << -1 << "" << QStringList();
    QTest::addRow("review released") << true << "Released" << -1 << ""
                                     << "review" << 0 << ""
                                     << "released"
                                     << "Released" << -1 << "" << QStringList();
    QTest::addRow("release marked") << true << "Marked" << -1 << ""
                                    << "release" << 0 << ""
                                    << "allowed"
                                    << "Released" << -1 << "" << texts({"state|Marked|Released|"});
    QTest::addRow("release reviewed") << true << "Reviewed" << 68 << "Fine."
                                      << "release" << 0 << ""
                                      << "allowed"
                                      << "Released" << 68 << "Fine." << texts({"state|Reviewed|Released|"});
    QTest::addRow("release released") << true << "Released" << -1 << ""
                                      << "release" << 0 << ""
                                      << "allowed"
                                      << "Released" << -1 << "" << QStringList();
    QTest::addRow("release a result not marked") << false << "Reviewed" << -1 << ""
                                                 << "release" << 0 << ""
                                                 << "allowed"
                                                 << "Released" << -1 << "" << texts({"state|Reviewed|Released|"});
    QTest::addRow("withdraw released") << true << "Released" << 68 << ""
                                       << "withdraw" << 0 << "wrong rubric"
                                       << "allowed"
                                       << "Reviewed" << 68 << ""
                                       << texts({"state|Released|Reviewed|release withdrawn: wrong rubric"});
    QTest::addRow("withdraw without a reason") << true << "Released" << -1 << ""
                                               << "withdraw" << 0 << ""
                                               << "no reason"
                                               << "Released" << -1 << "" << QStringList();
    QTest::addRow("withdraw reviewed") << true << "Reviewed" << -1 << ""
                                       << "withdraw" << 0 << "x"
                                       << "not released"
                                       << "Reviewed" << -1 << "" << QStringList();
    QTest::addRow("withdraw marked") << true << "Marked" << -1 << ""
                                     << "withdraw" << 0 << "x"
                                     << "not released"
                                     << "Marked" << -1 << "" << QStringList();
}

void TestReviewRules::steps()
{
    QFETCH(bool, marked);
    QFETCH(QString, state);
    QFETCH(int, final_mark);
    QFETCH(QString, comment);
    QFETCH(QString, kind);
    QFETCH(int, mark);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    QFETCH(QString, state_after);
    QFETCH(int, final_after);
    QFETCH(QString, comment_after);
    QFETCH(QStringList, changes);

    const MarkedSubmission before = result_of(marked, state, final_mark, comment);
    const ReviewStep step = review_step(before, request_of(kind, mark, text));
    QCOMPARE(refusal_name(step.refusal), refusal);
    QCOMPARE(step.allowed(), refusal == QLatin1String("allowed"));
    QCOMPARE(step.refused.isEmpty(), step.allowed());
    QCOMPARE(state_name(step.review.state), state_after);
    QCOMPARE(step.review.final_mark.value_or(-1), final_after);
    // A final mark keeps its reason; without one there is none.
    QCOMPARE(step.review.reason.isEmpty(), !step.review.final_mark.has_value());
    QCOMPARE(step.review.comment, comment_after);
    QCOMPARE(changes_text(step.changes), changes);
}

// A refused step leaves the review exactly as it was and records nothing, and says why.
void TestReviewRules::refused_steps_change_nothing()
{
    const MarkedSubmission released = result_of(true, QStringLiteral("Released"), 68, QStringLiteral("Kept."));
    for (const ReviewRequest& request : {ReviewRequest::adjust(70, QStringLiteral("x")),
                                         ReviewRequest::comment(QStringLiteral("y")), ReviewRequest::reviewed()}) {
        const ReviewStep step = review_step(released, request);
        QVERIFY(!step.allowed());
        QCOMPARE(step.review, released.review);
        QCOMPARE(step.changes.size(), 0);
        QCOMPARE(step.refused, QStringLiteral("its result is released: withdraw the release first"));
    }
    QCOMPARE(review_step(result_of(true, QStringLiteral("Marked"), -1, QString()),
                         ReviewRequest::adjust(120, QStringLiteral("x")))
                 .refused,
             QStringLiteral("a mark is a whole number from 0 to 100, not 120"));
}

void TestReviewRules::remarking_data()
{
    QTest::addColumn<QString>("stored");  // "none", or the stored file's digest fill
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("final_mark");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("now");  // the new file's digest fill; "" unknown
    QTest::addColumn<bool>("same_scheme");
    QTest::addColumn<int>("grade");  // the new machine mark; -1 not marked
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("state_after");
    QTest::addColumn<int>("final_after");
    QTest::addColumn<QString>("comment_after");
    QTest::addColumn<QStringList>("changes");

    QTest::addRow("new") << "none"
                         << "Marked" << -1 << ""
                         << "a" << true << 60 << "new"
                         << "Marked" << -1 << "" << texts({"mark||60|marked from essay.docx"});
    QTest::addRow("new, not marked") << "none"
                                     << "Marked" << -1 << ""
                                     << "a" << true << -1 << "new"
                                     << "Marked" << -1 << "" << texts({"mark||not marked|marked from essay.docx"});
    QTest::addRow("identical file keeps everything") << "a"
                                                     << "Released" << 68 << "Well done."
                                                     << "a" << true << 60 << "unchanged"
                                                     << "Released" << 68 << "Well done." << QStringList();
    QTest::addRow("identical file, not marked, kept") << "a"
                                                      << "Reviewed" << -1 << "Resubmit."
                                                      << "a" << true << -1 << "unchanged"
                                                      << "Reviewed" << -1 << "Resubmit." << QStringList();
    QTest::addRow("changed file, nothing to reset")
        << "a"
        << "Marked" << -1 << ""
        << "b" << true << 72 << "changed"
        << "Marked" << -1 << "" << texts({"mark|60|72|marked again: the file changed"});
    QTest::addRow("changed file, same mark")
        << "a"
        << "Marked" << -1 << ""
        << "b" << true << 60 << "changed"
        << "Marked" << -1 << "" << texts({"mark|60|60|marked again: the file changed"});
    QTest::addRow("changed file, adjusted and released")
        << "a"
        << "Released" << 68 << "Well done."
        << "b" << true << 55 << "changed and reset"
        << "Marked" << -1 << "Well done."
        << texts({"mark|68 (marked 60)|55|marked again: the file changed; the adjustment to 68 (earlier) was for "
                  "the earlier file",
                  "state|Released|Marked|marked again: the file changed"});
    QTest::addRow("changed file, commented")
        << "a"
        << "Reviewed" << -1 << "Cite more."
        << "b" << true << 64 << "changed and reset"
        << "Marked" << -1 << "Cite more."
        << texts({"mark|60|64|marked again: the file changed", "state|Reviewed|Marked|marked again: the file changed"});
    QTest::addRow("file now unreadable") << "a"
                                         << "Released" << 68 << ""
                                         << "" << true << -1 << "changed and reset"
                                         << "Marked" << -1 << ""
                                         << texts({"mark|68 (marked 60)|not marked|marked again: the file "
                                                   "changed; the adjustment to 68 (earlier) was for the earlier "
                                                   "file",
                                                   "state|Released|Marked|marked again: the file changed"});
    QTest::addRow("stored without a digest")
        << ""
        << "Marked" << -1 << ""
        << "a" << true << 60 << "changed"
        << "Marked" << -1 << "" << texts({"mark|60|60|marked again: the file changed"});
    QTest::addRow("another scheme") << "a"
                                    << "Reviewed" << 68 << ""
                                    << "a" << false << 60 << "changed and reset"
                                    << "Marked" << -1 << ""
                                    << texts({"mark|68 (marked 60)|60|marked again: the marking scheme changed; "
                                              "the adjustment to 68 (earlier) was for the earlier file",
                                              "state|Reviewed|Marked|marked again: the marking scheme changed"});
    QTest::addRow("same file, other marks")
        << "a"
        << "Marked" << -1 << ""
        << "a" << true << 61 << "changed"
        << "Marked" << -1 << "" << texts({"mark|60|61|marked again: the marks changed"});
}

void TestReviewRules::remarking()
{
    QFETCH(QString, stored);
    QFETCH(QString, state);
    QFETCH(int, final_mark);
    QFETCH(QString, comment);
    QFETCH(QString, now);
    QFETCH(bool, same_scheme);
    QFETCH(int, grade);
    QFETCH(QString, kind);
    QFETCH(QString, state_after);
    QFETCH(int, final_after);
    QFETCH(QString, comment_after);
    QFETCH(QStringList, changes);

    MarkedSubmission before = result_of(true, state, final_mark, comment);
    if (stored == QLatin1String("a") && comment == QLatin1String("Resubmit.")) {
        before = result_of(false, state, final_mark, comment);
        before.result.feedback = QStringLiteral("Error: damaged");
    }
    if (!stored.isEmpty() && stored != QLatin1String("none"))
        before.file = digest(stored.at(0).toLatin1());
    MarkedSubmission fresh = result_of(grade >= 0, QStringLiteral("Marked"), -1, QString());
    fresh.result.grade = std::max(grade, 0);
    if (grade < 0)
        fresh.result.feedback = QStringLiteral("Error: damaged");
    if (!now.isEmpty())
        fresh.file = digest(now.at(0).toLatin1());
    // What a front end passes in is never what is stored.
    fresh.review.final_mark = 99;
    fresh.review.comment = QStringLiteral("not the lecturer's");

    const Remark remarked = remark(stored == QLatin1String("none") ? nullptr : &before, QStringLiteral("scheme"), fresh,
                                   same_scheme ? QStringLiteral("scheme") : QStringLiteral("another"));
    QCOMPARE(remark_name(remarked.kind), kind);
    QCOMPARE(state_name(remarked.review.state), state_after);
    QCOMPARE(remarked.review.final_mark.value_or(-1), final_after);
    QCOMPARE(remarked.review.comment, comment_after);
    QCOMPARE(changes_text(remarked.changes), changes);
}

void TestReviewRules::mark_text_of_data()
{
    QTest::addColumn<bool>("marked");
    QTest::addColumn<int>("final_mark");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("final");
    QTest::addRow("machine's") << true << -1 << "60" << 60;
    QTest::addRow("adjusted up") << true << 68 << "68 (marked 60)" << 68;
    QTest::addRow("adjusted down") << true << 41 << "41 (marked 60)" << 41;
    QTest::addRow("not marked") << false << -1 << "" << 0;
}

void TestReviewRules::mark_text_of()
{
    QFETCH(bool, marked);
    QFETCH(int, final_mark);
    QFETCH(QString, text);
    QFETCH(int, final);
    const MarkedSubmission m = result_of(marked, QStringLiteral("Reviewed"), final_mark, QString());
    QCOMPARE(mark_text(m), text);
    QCOMPARE(final_grade(m), final);
    QCOMPARE(is_adjusted(m), final_mark >= 0);
    QCOMPARE(adjustment(m).value_or(0), final_mark >= 0 ? final_mark - 60 : 0);
}

void TestReviewRules::plain_texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("reason");
    QTest::addRow("line breaks of any system") << "One.\r\nTwo.\rThree.\n"
                                               << "One.\nTwo.\nThree."
                                               << "One. Two. Three.";
    QTest::addRow("blanks at line ends and around") << "  One.   \n\n  Two.  "
                                                    << "One.\n\n  Two."
                                                    << "One. Two.";
    QTest::addRow("control characters") << QString::fromUtf8("a\tb\x01"
                                                             "c\u2028d")
                                        << "a b c d"
                                        << "a b\x01"
                                           "c d";
}

void TestReviewRules::plain_texts()
{
    QFETCH(QString, text);
    QFETCH(QString, comment);
    QFETCH(QString, reason);
    QCOMPARE(plain_comment(text), comment);
    QCOMPARE(plain_reason(text), reason);
}

void TestReviewRules::exportable_results_data()
{
    QTest::addColumn<bool>("workflow");
    QTest::addColumn<bool>("include_unreleased");
    QTest::addColumn<QStringList>("files");  // the students of what may leave, in batch order
    QTest::addColumn<QStringList>("provisional");
    // The batch: a (Released), b (Reviewed), c (Marked), and b's earlier file, which does not count.
    QTest::addRow("workflow off: all") << false << false << texts({"b", "a", "b", "c"}) << QStringList();
    QTest::addRow("workflow on: released only") << true << false << texts({"a"}) << QStringList();
    QTest::addRow("workflow on, unreleased too")
        << true << true << texts({"b", "a", "b", "c"}) << texts({"b", "b", "c"});
}

void TestReviewRules::exportable_results()
{
    QFETCH(bool, workflow);
    QFETCH(bool, include_unreleased);
    QFETCH(QStringList, files);
    QFETCH(QStringList, provisional);
    MarkedBatch batch;
    const auto add = [&](const QString& student, State state) {
        MarkedSubmission m = result_of(true, state_name(state), -1, QString());
        m.input.student = student;
        m.input.path = student + QString::number(batch.size());
        batch.append(m);
    };
    add(QStringLiteral("b"), State::Marked);  // b's earlier file: never stored, so never released
    add(QStringLiteral("a"), State::Released);
    add(QStringLiteral("b"), State::Reviewed);
    add(QStringLiteral("c"), State::Marked);

    QStringList kept;
    QStringList shown_provisional;
    for (const MarkedSubmission& m : exportable(batch, workflow, include_unreleased)) {
        kept.append(m.input.student);
        if (is_provisional(m, workflow))
            shown_provisional.append(m.input.student);
    }
    QCOMPARE(kept, files);
    QCOMPARE(shown_provisional, provisional);
}

QTEST_GUILESS_MAIN(TestReviewRules)
#include "test_review_rules.moc"
