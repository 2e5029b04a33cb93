#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kalvoris {

// The arithmetic of the pair-trading analysis: the merge of histories on a common axis, the
// least-squares fit of the spread weights, the lots and the proposed strategy parameters.

// sign(x) * floor(|x| * 100 + 0.5) / 100.
double RoundTo2Decimals(double x);
// One significant digit, half away from zero; |x| below 1e-7 gives sign(x) * 1e-7 (0 for 0).
double RoundToOneDigit(double x);

// The bars of one symbol in ascending date and time.
struct SymbolBars {
    std::vector<double> Dates; // YYYYMMDD
    std::vector<double> Times; // HHMMSS
    std::vector<double> Closes;
};

// The bars every symbol has, on one axis.
struct MergedHistory {
    std::vector<double> Dates;
    std::vector<double> Times;
    std::vector<std::vector<double>> Closes; // one column per symbol
    int Count() const { return static_cast<int>(Dates.size()); }
};

// Inner join on date and time; the merge stops at the end of any symbol. Symbols whose three
// arrays differ in length are taken only as far as the shortest of them.
MergedHistory MergeHistories(const std::vector<SymbolBars>& symbols);

// The augmented normal equations of y on the regressor columns, each of `points` values: an
// m x (m + 1) row-major matrix.
std::vector<double> BuildNormalEquations(const std::vector<const double*>& regressors,
                                         const double* y, int points);

// Gaussian elimination with partial pivoting on an n x (n + 1) row-major matrix. No solution when
// a pivot is not larger than tolerance times the magnitude of its column's diagonal entry at the
// start (and never when it is 0), so a singular system never divides by zero or by rounding noise.
std::optional<std::vector<double>> SolveLinearSystem(std::vector<double> matrix, int n,
                                                     double tolerance);

// The tolerance of the weight fit: rounding noise left of a column that was dependent on others.
inline constexpr double WeightFitTolerance = 1e-12;

// The spread weights of k symbols from their merged closes: the symbol with the highest mean
// close gets -1, the others their slopes (2 decimals) in the regression of it on them with a
// constant; every slope 1 when the regression has no solution.
std::vector<double> ComputeSpreadWeights(const std::vector<std::vector<double>>& closes);

// Lots per spread unit: weight * tick size / tick value (0 without a tick value), scaled by a
// power of ten that brings the most extreme lot to the order of 1. Unrounded.
std::vector<double> ComputeLots(const std::vector<double>& weights,
                                const std::vector<double>& tickSizes,
                                const std::vector<double>& tickValues);

// Period and deviation proposed for the strategies: P = 1000 from 2000 points on, else half the
// points, at least 10; sigma of the spread around its moving average over P points (around its
// mean when P is not below the number of points; 0 without points).
struct StrategyProposal {
    int Period = 10;
    double Sigma = 0;
};
StrategyProposal ProposeStrategy(const std::vector<double>& spread);

// The chart title: " w0*name0" then "+|w|*name" or "-|w|*name" per further symbol, weights
// rounded to 2 decimals; a term that would make its line wider than maxWidth starts a new line.
std::vector<std::string> SpreadTitleLines(const std::vector<std::string>& names,
                                          const std::vector<double>& weights,
                                          const std::function<int(const std::string&)>& width,
                                          int maxWidth);

// A number in the rows' format "0.##########": at most ten decimals, no trailing zeros.
std::string RowNumberText(double value);

} // namespace kalvoris
