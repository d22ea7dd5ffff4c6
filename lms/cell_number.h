#pragma once

#include <QChar>
#include <QString>

#include <optional>

// A number in a worksheet or gradebook cell, kept exactly as decimal digits: "50.00" is 5000 with
// two decimals and the mark '.'. Neither LMS writes thousands separators, and neither reads them
// as such, so none is read or written here.
struct CellNumber {
    qint64 units = 0;  // the value times 10 to the power `decimals`
    int decimals = 0;
    QChar mark = QLatin1Char('.');

    // Digits with at most one `mark` among them and spaces anywhere, as Moodle's unformat_float
    // reads a cell in the locale whose decimal mark is `mark`; nothing for anything else.
    static std::optional<CellNumber> read(const QString& text, QChar mark);
    // As Canvas's importer reads a cell (decimal_comma_to_period): of the digits, commas and points,
    // the last comma or point is the decimal mark and the others are dropped.
    static std::optional<CellNumber> read_canvas(const QString& text);

    bool is_whole(qint64 value) const;
    bool is_positive() const { return units > 0; }

    // `mark` (out of 100) times this number, divided by 100: exact, since that needs at most two
    // decimals more than this number has. Written with at least `min_decimals` decimals, trailing
    // zeros beyond them dropped; past `max_decimals` it is rounded half up (away from zero).
    CellNumber scaled_mark(int mark, int min_decimals, int max_decimals) const;

    QString text() const;
};
