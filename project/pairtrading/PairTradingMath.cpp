/*
 * Stateless arithmetic behind the analysis. MergeHistories aligns each symbol's bars on the dates
 * and times they all share. ComputeSpreadWeights regresses the highest-priced column on the others
 * plus a constant, building the system with BuildNormalEquations and solving it with
 * SolveLinearSystem. ComputeLots, ProposeStrategy and the two rounding helpers turn weights and
 * spread into the values the wizard shows. SpreadTitleLines and RowNumberText format text.
 */
#include "project/pairtrading/PairTradingMath.h"

#include "core/base/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kalvoris {

namespace {

// Returns 0 for 0. This way rounding keeps 0 at 0, and ComputeLots scales by 10^0 when every lot
// is 0.
double Sign(double x) {
    return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0;
}

// -1, 0 or 1 as bar a lies before, at or after bar b.
int CompareBars(double dateA, double timeA, double dateB, double timeB) {
    // The date decides first; the time only breaks a tie between equal dates.
    if (dateA != dateB)
        return dateA < dateB ? -1 : 1;
    if (timeA != timeB)
        return timeA < timeB ? -1 : 1;
    return 0;
}

} // namespace

double RoundTo2Decimals(double x) {
    // Rounds the magnitude, then restores the sign, so halves go away from zero. For example,
    // -0.876 gives -0.88.
    return Sign(x) * std::floor(std::fabs(x) * 100 + 0.5) / 100;
}

double RoundToOneDigit(double x) {
    if (std::fabs(x) < 1e-7)
        return Sign(x) * 1e-7;
    // power is the decade of x. For example, 0.0347 gives power 0.01, then floor(3.47 + 0.5) = 3,
    // so the result is 0.03.
    const double power = std::pow(10.0, std::floor(std::log10(std::fabs(x))));
    return power * Sign(x) * std::floor(std::fabs(x) / power + 0.5);
}

// For example, A with bars 1, 2, 3 and B with bars 2, 3, 4: leader A at 1 meets B at 2, so B
// becomes leader. A catches up to 2 and 2 is emitted, then 3 is emitted. At 4, A runs out and the
// merge ends with 2 and 3.
MergedHistory MergeHistories(const std::vector<SymbolBars>& symbols) {
    MergedHistory merged;
    const int k = static_cast<int>(symbols.size());
    std::vector<int> ends(k);
    for (int i = 0; i < k; ++i) {
        const SymbolBars& s = symbols[i];
        ends[i] = static_cast<int>(std::min({s.Dates.size(), s.Times.size(), s.Closes.size()}));
        if (ends[i] == 0)
            return merged;
    }
    // Checked after the loop, which does not run for k == 0, before any index into symbols.
    if (k == 0)
        return merged;
    merged.Closes.resize(k);
    std::vector<int> p(k, 0);
    // The leader's current bar is the candidate; every other symbol must have exactly that bar.
    int leader = 0;
    for (;;) {
        const double d0 = symbols[leader].Dates[p[leader]];
        const double t0 = symbols[leader].Times[p[leader]];
        bool restart = false;
        for (int i = 0; i < k && !restart; ++i) {
            if (i == leader)
                continue;
            const SymbolBars& s = symbols[i];
            // Skips the other symbol's bars that lie before the candidate; no later common bar can
            // need them.
            while (p[i] < ends[i] && CompareBars(s.Dates[p[i]], s.Times[p[i]], d0, t0) < 0)
                ++p[i];
            if (p[i] == ends[i])
                return merged;
            // The other symbol's next bar is later, so the candidate cannot be common. That
            // symbol's bar becomes the new candidate, and the scan restarts to bring everyone up
            // to it.
            if (CompareBars(s.Dates[p[i]], s.Times[p[i]], d0, t0) != 0) {
                leader = i;
                restart = true;
            }
        }
        if (restart)
            continue;
        merged.Dates.push_back(d0);
        merged.Times.push_back(t0);
        for (int i = 0; i < k; ++i)
            merged.Closes[i].push_back(symbols[i].Closes[p[i]]);
        // Only the leader advances. The others still sit on the emitted bar and are moved past it
        // by the while loop in the next round.
        if (++p[leader] == ends[leader])
            return merged;
    }
}

// For example, m = 2 with a price column x and a constant column gives rows [Σx², Σx, Σxy] and
// [Σx, N, Σy], where N = points.
std::vector<double> BuildNormalEquations(const std::vector<const double*>& regressors,
                                         const double* y, int points) {
    const int m = static_cast<int>(regressors.size());
    std::vector<double> a(static_cast<size_t>(m) * (m + 1), 0.0);
    for (int i = 0; i < m; ++i) {
        for (int j = i; j < m; ++j) {
            double sum = 0;
            for (int t = 0; t < points; ++t)
                sum += regressors[i][t] * regressors[j][t];
            // The matrix is symmetric, so each sum is computed once and stored in both places.
            a[i * (m + 1) + j] = sum;
            a[j * (m + 1) + i] = sum;
        }
        double sum = 0;
        for (int t = 0; t < points; ++t)
            sum += regressors[i][t] * y[t];
        a[i * (m + 1) + m] = sum;
    }
    return a;
}

std::optional<std::vector<double>> SolveLinearSystem(std::vector<double> a, int n,
                                                     double tolerance) {
    const int w = n + 1;
    auto at = [&](int row, int column) -> double& { return a[row * w + column]; };
    // Each pivot is measured against its own diagonal entry: the cross terms of a high price with
    // the constant (N times its mean) say nothing about how much of the column is left.
    std::vector<double> diagonal(n, 0.0);
    // Taken before any elimination, so the threshold follows the columns' original scale rather
    // than the shrinking remainders.
    for (int c = 0; c < n; ++c)
        diagonal[c] = std::fabs(at(c, c));
    for (int i = 0; i < n; ++i) {
        // Partial pivoting: the row with the largest entry in column i (from row i down) becomes
        // the pivot row.
        int pivot = i;
        for (int j = i + 1; j < n; ++j) {
            if (std::fabs(at(j, i)) > std::fabs(at(pivot, i)))
                pivot = j;
        }
        const double magnitude = std::fabs(at(pivot, i));
        // For example, with diagonal 1e6 a pivot of 1e-7 fails, because 1e-7 ≤ 1e-12 × 1e6 = 1e-6.
        // This check also ensures the back substitution never divides by 0.
        if (magnitude <= 0 || magnitude <= tolerance * diagonal[i])
            return std::nullopt;
        if (pivot != i) {
            // Columns left of i are already 0 in both rows, so the swap starts at i.
            for (int c = i; c <= n; ++c)
                std::swap(at(i, c), at(pivot, c));
        }
        for (int j = i + 1; j < n; ++j) {
            const double f = at(j, i) / at(i, i);
            at(j, i) = 0;
            for (int c = i + 1; c <= n; ++c)
                at(j, c) -= f * at(i, c);
        }
    }
    std::vector<double> x(n, 0.0);
    // Back substitution from the last row. Each x[r] uses the x values already solved to its
    // right.
    for (int r = n - 1; r >= 0; --r) {
        double sum = at(r, n);
        for (int c = r + 1; c < n; ++c)
            sum -= x[c] * at(r, c);
        x[r] = sum / at(r, r);
    }
    return x;
}

std::vector<double> ComputeSpreadWeights(const std::vector<std::vector<double>>& closes) {
    const int k = static_cast<int>(closes.size());
    std::vector<double> weights(k, 0.0);
    if (k == 0)
        return weights;
    // The number of points is taken from the first column, so every column must have that length.
    const int points = static_cast<int>(closes[0].size());
    std::vector<double> means(k, 0.0);
    for (int i = 0; i < k; ++i) {
        double sum = 0;
        for (double v : closes[i])
            sum += v;
        means[i] = points > 0 ? sum / points : 0.0;
    }
    // A stable exchange sort by ascending mean: equal means keep their list order.
    std::vector<int> order(k);
    for (int i = 0; i < k; ++i)
        order[i] = i;
    // For example, means 1.3, 1.1, 1.3 give the order 1, 0, 2: the two 1.3s keep their list order,
    // so the last of them becomes y.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < k; ++i) {
            if (means[order[i]] > means[order[i + 1]]) {
                std::swap(order[i], order[i + 1]);
                swapped = true;
            }
        }
    }
    // The constant column fits the intercept. The unknowns are the k - 1 slopes plus the
    // intercept, hence n = k below.
    const std::vector<double> constant(points, 1.0);
    std::vector<const double*> regressors;
    for (int i = 0; i + 1 < k; ++i)
        regressors.push_back(closes[order[i]].data());
    regressors.push_back(constant.data());
    const std::vector<double> a =
        BuildNormalEquations(regressors, closes[order[k - 1]].data(), points);
    const auto solution = SolveLinearSystem(a, k, WeightFitTolerance);
    // Only the slopes are read; the intercept, the solution's last entry, is left out of the
    // weights.
    for (int i = 0; i + 1 < k; ++i)
        weights[order[i]] = solution ? RoundTo2Decimals((*solution)[i]) : 1.0;
    weights[order[k - 1]] = -1.0;
    return weights;
}

std::vector<double> ComputeLots(const std::vector<double>& weights,
                                const std::vector<double>& tickSizes,
                                const std::vector<double>& tickValues) {
    const size_t k = weights.size();
    std::vector<double> lots(k, 0.0);
    double extreme = 0;
    for (size_t i = 0; i < k; ++i) {
        const double tickValue = i < tickValues.size() ? tickValues[i] : 0.0;
        const double tickSize = i < tickSizes.size() ? tickSizes[i] : 0.0;
        // For example, weight 2, tick size 0.00001 and tick value 1 give 0.00002 before scaling.
        lots[i] = tickValue != 0 ? weights[i] * tickSize / tickValue : 0.0;
        const double e = lots[i] != 0 ? std::log10(std::fabs(lots[i])) : 0.0;
        // extreme keeps the decade exponent farthest from 0, so scaling brings that lot nearest to
        // the order of 1.
        if (std::fabs(e) > std::fabs(extreme))
            extreme = e;
    }
    // For example, lots 0.0002 and -0.00035 give exponents -3.70 and -3.46. The extreme is -3.70,
    // rounded to 4, so scale = 10^4 and the lots become 2 and -3.5.
    const double scale = std::pow(10.0, -Sign(extreme) * std::floor(std::fabs(extreme) + 0.5));
    for (double& lot : lots)
        lot *= scale;
    return lots;
}

StrategyProposal ProposeStrategy(const std::vector<double>& spread) {
    StrategyProposal proposal;
    const int n = static_cast<int>(spread.size());
    // For example, 3000 points give 1000, 500 points give 250, and 12 points give max(6, 10) = 10.
    proposal.Period = std::max(n >= 2000 ? 1000 : n / 2, 10);
    const int p = proposal.Period;
    if (n == 0)
        return proposal;
    double variance = 0;
    // With p below n, the deviations are taken from a moving mean; otherwise from the mean of all
    // points.
    if (p < n) {
        double mean = 0;
        for (int t = 0; t < p; ++t)
            mean += spread[t];
        mean /= p;
        double sum = (spread[p - 1] - mean) * (spread[p - 1] - mean);
        for (int t = p; t < n; ++t) {
            // Slides the mean's window to the p points ending at t by adding the new point and
            // dropping the oldest.
            mean += spread[t] / p - spread[t - p] / p;
            sum += (spread[t] - mean) * (spread[t] - mean);
        }
        // The squared deviations from t = p - 1 on are summed and divided by n - p.
        variance = sum / (n - p);
    } else {
        double mean = 0;
        for (double v : spread)
            mean += v;
        mean /= n;
        double sum = 0;
        for (double v : spread)
            sum += (v - mean) * (v - mean);
        variance = sum / n;
    }
    proposal.Sigma = std::sqrt(variance);
    return proposal;
}

std::vector<std::string> SpreadTitleLines(const std::vector<std::string>& names,
                                          const std::vector<double>& weights,
                                          const std::function<int(const std::string&)>& width,
                                          int maxWidth) {
    std::vector<std::string> lines;
    if (names.empty())
        return lines;
    // The first term carries its own sign in the number. Later terms get an explicit "+" or "-"
    // and their absolute weight.
    std::string line = " " + FloatToStrDot(RoundTo2Decimals(weights[0])) + "*" + names[0];
    for (size_t i = 1; i < names.size() && i < weights.size(); ++i) {
        // The sign is appended before the width test, so when a line breaks it stays at the end of
        // the earlier line.
        line += weights[i] >= 0 ? "+" : "-";
        const std::string term =
            FloatToStrDot(RoundTo2Decimals(std::fabs(weights[i]))) + "*" + names[i];
        if (width(line + term) > maxWidth) {
            lines.push_back(line);
            line = term;
        } else {
            line += term;
        }
    }
    lines.push_back(line);
    return lines;
}

std::string RowNumberText(double value) {
    char buffer[64];
    // For example, 1.5 gives "1.5000000000", which the loops below turn into "1.5"; 2.0 ends as
    // "2".
    std::snprintf(buffer, sizeof buffer, "%.10f", value);
    std::string text = buffer;
    // The C library follows the user's locale once Qt has set it.
    std::replace(text.begin(), text.end(), ',', '.');
    // Zeros are stripped only after a separator. Texts without one, such as inf or nan, keep every
    // character.
    const size_t dot = text.find('.');
    if (dot != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A tiny negative value prints as "-0.0000000000" and strips down to "-0", which is shown as
    // "0".
    if (text == "-0")
        text = "0";
    return text;
}

} // namespace kalvoris
