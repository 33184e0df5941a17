#pragma once

#include <QVariant>

namespace tabel {

// Adds a column of figures the way a clerk does by hand. Each addend is
// taken as the decimal it stands for, to the 15 significant digits a
// double keeps exactly, and the sum is kept as a whole number of the
// finest decimal place met. So 33 times 2.45 is 80.85, where binary
// floating point would give 80.8500000000001. Totals and averages of the
// printed reports, the timesheets and the exports are summed here.
class ExactSum
{
public:
    ExactSum() = default;

    void add(double value);
    // A null or a value that is no number adds nothing.
    void add(const QVariant &value);
    void clear() { *this = ExactSum(); }

    // The sum as the double nearest to it: for a sum of at most 15
    // significant digits, its shortest text is the sum's exact decimal.
    double value() const;

private:
    // units / 10^scale, while exact; past what 128 bits hold (figures far
    // beyond any the program handles) the plain floating sum stands in.
    __int128 m_units = 0;
    int m_scale = 0;
    bool m_exact = true;
    double m_float = 0;
};

} // namespace tabel
