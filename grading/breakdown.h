#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>

// The categories the marking rules write, in the order they append them.
namespace category {
inline const QString FONT_NAME = QStringLiteral("Font Name");
inline const QString FONT_SIZE = QStringLiteral("Font Size");
inline const QString SPACING = QStringLiteral("Spacing");
inline const QString LENGTH = QStringLiteral("Length");
inline const QString CONTENT = QStringLiteral("Content");
inline const QString FORMAT_PENALTY = QStringLiteral("Format Penalty");
inline const QString CAP_RULE = QStringLiteral("Cap Rule");
inline const QString FORMAT = QStringLiteral("Format");  // a PDF's: its formatting is not looked at
inline const QString PAGES = QStringLiteral("Pages");    // a PDF marked on its first pages only
inline const QString ERROR = QStringLiteral("Error");    // a file that could not be marked
}  // namespace category

// One line of a result's itemised marks. The numbers are what the rules decided; the marks text
// ("15/15", "-40", "N/A", "75") is written from them and never read back.
struct BreakdownEntry {
    enum class Kind {
        Criterion,    // `points` of `maximum` for a rule; a shortfall is a lost mark ("0/15")
        Share,        // `points` of `maximum` in proportion to a share, the rubric match ("32/40")
        Score,        // `points` with no maximum: a PDF's length score ("75")
        Deduction,    // `deduction` points taken off the total ("-40")
        NotAssessed,  // looked at, not marked ("N/A")
        Failure,      // the file was not marked ("Not marked"; `maximum` 100 for a file of no supported type)
    };

    QString category;
    QString comment;
    Kind kind = Kind::NotAssessed;
    int points = 0;
    int maximum = 0;  // 0: none stated
    int deduction = 0;

    static BreakdownEntry criterion(const QString& category, int points, int maximum, const QString& comment);
    static BreakdownEntry share(const QString& category, int points, int maximum, const QString& comment);
    static BreakdownEntry score(const QString& category, int points, const QString& comment);
    static BreakdownEntry deducted(const QString& category, int deduction, const QString& comment);
    static BreakdownEntry not_assessed(const QString& category, const QString& comment);
    // `maximum` 100 is a file of no supported type, 0 one that could not be read.
    static BreakdownEntry failure(const QString& reason, int maximum = 0);

    // The marks column: "{points}/{maximum}", "{points}", "-{deduction}", "N/A" or "Not marked".
    QString marks() const;

    // What the entry cost the grade: the shortfall of a criterion or share, or the deduction.
    int points_lost() const;

    // Whether the entry reports marks the student lost, as the results page lists them and the
    // receipt highlights them: a criterion not met in full, or a deduction. A share short of its
    // maximum (the rubric match) costs points but is reported as the share it is.
    bool is_lost_mark() const;

    friend bool operator==(const BreakdownEntry& a, const BreakdownEntry& b)
    {
        return a.category == b.category && a.comment == b.comment && a.kind == b.kind && a.points == b.points &&
               a.maximum == b.maximum && a.deduction == b.deduction;
    }
    friend bool operator!=(const BreakdownEntry& a, const BreakdownEntry& b) { return !(a == b); }
};

using Breakdown = QVector<BreakdownEntry>;

Q_DECLARE_METATYPE(BreakdownEntry)
