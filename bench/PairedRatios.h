#pragma once

#include <QList>

#include <algorithm>
#include <cstdio>

namespace bench {

// The value below which `share` of the values lie.
inline double quantile(QList<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[qsizetype(share * (values.size() - 1) + 0.5)];
}

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Ratios of two sides measured in the same rounds, one ratio per round: the machine may be
// shared, and pairing keeps a busy moment from favouring either side.
class PairedRatios {
public:
    void add(double ratio) { m_ratios.append(ratio); }
    qsizetype rounds() const { return m_ratios.size(); }
    double median() const { return bench::median(m_ratios); }
    double lowest() const { return m_ratios.isEmpty() ? 0 : *std::min_element(m_ratios.begin(), m_ratios.end()); }
    double highest() const { return m_ratios.isEmpty() ? 0 : *std::max_element(m_ratios.begin(), m_ratios.end()); }
    // "median 2.31 (2.10 to 2.45 over 5 rounds)"
    void print(const char *what) const
    {
        std::printf("%s: median %.2f (%.2f to %.2f over %lld rounds)", what, median(), lowest(), highest(),
                    static_cast<long long>(rounds()));
    }

private:
    QList<double> m_ratios;
};

} // namespace bench
