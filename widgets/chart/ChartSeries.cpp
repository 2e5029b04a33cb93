/*
 * Stores points in parallel vectors where storage index head_ + i holds public index i, so
 * dropping points from the front only advances head_ until a bulk compaction. A Y summary per
 * BlockSize storage indices is kept in step by each change: Add extends the last block, SetY
 * re-summarises one, compaction rebuilds all. Range queries scan single points at the ragged ends
 * and read whole blocks in between. Changes that affect drawing end in Changed.
 */
#include "widgets/chart/ChartSeries.h"

#include "widgets/chart/ChartWidget.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvoris {

namespace {

constexpr std::size_t B = ChartSeries::BlockSize;

} // namespace

int ChartSeries::AddXY(double x, double y, const QString& label) {
    return Add(x, y, false, label);
}

int ChartSeries::AddNullXY(double x, double y, const QString& label) {
    return Add(x, y, true, label);
}

int ChartSeries::Add(double x, double y, bool null, const QString& label) {
    // Once a point goes back in X the series stays unordered until DeleteFirst finds the remaining
    // points sorted or Clear resets it.
    if (!x_.empty() && x < x_.back() && Count() > 0)
        ordered_ = false;
    // Non-finite Y must never enter a block summary, so such a point is stored as null.
    if (std::isnan(y) || std::isinf(y))
        null = true;
    x_.push_back(x);
    y_.push_back(y);
    null_.push_back(null ? 1 : 0);
    // Labels stay empty until the first labelled point; then the vector is filled out to every
    // point, earlier ones with empty text, and grows with each later point.
    if (!label.isEmpty() || !labels_.empty()) {
        labels_.resize(x_.size());
        labels_.back() = label;
    }
    const std::size_t s = x_.size() - 1;
    // A block starts at each storage index that is a multiple of BlockSize, with sentinel extremes
    // and no valid points; null points leave it untouched.
    if (s % B == 0)
        blocks_.push_back(
            {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 0});
    if (!null) {
        Block& block = blocks_.back();
        block.min = std::min(block.min, y);
        block.max = std::max(block.max, y);
        ++block.valid;
    }
    Changed();
    return Count() - 1;
}

void ChartSeries::DeleteFirst(int count) {
    if (count <= 0)
        return;
    head_ += std::min<std::size_t>(static_cast<std::size_t>(count), x_.size() - head_);
    if (head_ == x_.size()) {
        Clear();
        return;
    }
    // Compact once the dropped front outweighs the points kept: each point moves O(1) times.
    if (head_ >= 4 * B && head_ * 2 >= x_.size()) {
        // With head_ at 256 and 300 stored points, 512 >= 300 and 256 points are erased; with 600
        // stored points nothing moves yet.
        x_.erase(x_.begin(), x_.begin() + static_cast<std::ptrdiff_t>(head_));
        y_.erase(y_.begin(), y_.begin() + static_cast<std::ptrdiff_t>(head_));
        null_.erase(null_.begin(), null_.begin() + static_cast<std::ptrdiff_t>(head_));
        if (!labels_.empty())
            labels_.erase(labels_.begin(), labels_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
        // Erasing shifts every storage index, so block boundaries move and all summaries must be
        // rebuilt.
        RebuildBlocks();
    }
    // Dropping points may have removed the only one out of order.
    if (!ordered_) {
        ordered_ = std::is_sorted(x_.begin() + static_cast<std::ptrdiff_t>(head_), x_.end());
    }
    Changed();
}

void ChartSeries::Clear() {
    x_.clear();
    y_.clear();
    null_.clear();
    labels_.clear();
    blocks_.clear();
    head_ = 0;
    ordered_ = true;
    Changed();
}

QString ChartSeries::Label(int index) const {
    const std::size_t s = head_ + static_cast<std::size_t>(index);
    return s < labels_.size() ? labels_[s] : QString();
}

void ChartSeries::SetY(int index, double y) {
    const std::size_t s = head_ + static_cast<std::size_t>(index);
    if (s >= y_.size())
        return;
    y_[s] = y;
    if (std::isnan(y) || std::isinf(y))
        null_[s] = 1;
    // Only the point's own block can change, so only that summary is recomputed.
    Summarise(s / B);
    Changed();
}

int ChartSeries::Locate(double x) const {
    if (ordered_) {
        const int i = LowerBound(x);
        return i < Count() && X(i) == x ? i : -1;
    }
    for (int i = 0; i < Count(); ++i) {
        if (X(i) == x)
            return i;
    }
    return -1;
}

int ChartSeries::LowerBound(double x) const {
    const auto begin = x_.begin() + static_cast<std::ptrdiff_t>(head_);
    return static_cast<int>(std::lower_bound(begin, x_.end(), x) - begin);
}

int ChartSeries::LowerBoundFrom(int from, double x) const {
    const int n = Count();
    if (from >= n || X(from) >= x)
        return std::min(from, n);
    // Gallop forward, then search the last stride.
    int low = from;
    int step = 1;
    // Strides double: to find index 10 from 0, X(1), X(3) and X(7) are below x and X(15) is not,
    // so the last search covers 8 .. 14 and lands on 10. When the strides reach Count() with
    // nothing found, Count() is returned.
    while (low + step < n && X(low + step) < x) {
        low += step;
        step *= 2;
    }
    const auto begin = x_.begin() + static_cast<std::ptrdiff_t>(head_);
    const int high = std::min(n, low + step);
    return static_cast<int>(std::lower_bound(begin + low + 1, begin + high, x) - begin);
}

bool ChartSeries::XRange(double& minimum, double& maximum) const {
    if (Count() == 0)
        return false;
    // Ordered X puts the extremes at the first live point and the last stored one.
    if (ordered_) {
        minimum = x_[head_];
        maximum = x_.back();
        return true;
    }
    const auto [lo, hi] =
        std::minmax_element(x_.begin() + static_cast<std::ptrdiff_t>(head_), x_.end());
    minimum = *lo;
    maximum = *hi;
    return true;
}

bool ChartSeries::YRange(double& minimum, double& maximum) const {
    return YRangeOf(0, Count(), minimum, maximum);
}

bool ChartSeries::YRangeOf(int first, int last, double& minimum, double& maximum) const {
    std::size_t s = head_ + static_cast<std::size_t>(std::max(first, 0));
    const std::size_t e = head_ + static_cast<std::size_t>(std::min(last, Count()));
    double lo = std::numeric_limits<double>::max();
    double hi = -std::numeric_limits<double>::max();
    bool any = false;
    auto scan = [&](std::size_t to) {
        for (; s < to; ++s) {
            if (null_[s])
                continue;
            lo = std::min(lo, y_[s]);
            hi = std::max(hi, y_[s]);
            any = true;
        }
    };
    // Head up to a block boundary, whole blocks from their summary, then the tail.
    scan(std::min(e, (s + B - 1) / B * B));
    for (; s + B <= e; s += B) {
        const Block& block = blocks_[s / B];
        // A block with no valid points still holds its sentinels and must be skipped.
        if (block.valid == 0)
            continue;
        lo = std::min(lo, block.min);
        hi = std::max(hi, block.max);
        any = true;
    }
    scan(e);
    // The outputs are left untouched when no point was found.
    if (any) {
        minimum = lo;
        maximum = hi;
    }
    return any;
}

int ChartSeries::FirstValid(int first, int last) const {
    std::size_t s = head_ + static_cast<std::size_t>(std::max(first, 0));
    const std::size_t e = head_ + static_cast<std::size_t>(std::min(last, Count()));
    while (s < e) {
        // An all-null block is skipped whole only when it starts at s and lies entirely inside the
        // range.
        if (s % B == 0 && s + B <= e && blocks_[s / B].valid == 0) {
            s += B;
            continue;
        }
        if (!null_[s])
            return static_cast<int>(s - head_);
        ++s;
    }
    return -1;
}

int ChartSeries::LastValid(int first, int last) const {
    const std::size_t s = head_ + static_cast<std::size_t>(std::max(first, 0));
    std::size_t e = head_ + static_cast<std::size_t>(std::min(last, Count()));
    while (e > s) {
        // The block just before e covers storage e - BlockSize .. e - 1.
        if (e % B == 0 && e >= s + B && blocks_[e / B - 1].valid == 0) {
            e -= B;
            continue;
        }
        --e;
        if (!null_[e])
            return static_cast<int>(e - head_);
    }
    return -1;
}

void ChartSeries::RebuildBlocks() {
    // One summary per started block; the last one may be partial.
    blocks_.assign((x_.size() + B - 1) / B, Block{});
    for (std::size_t b = 0; b < blocks_.size(); ++b)
        Summarise(b);
}

void ChartSeries::Summarise(std::size_t block) {
    Block summary{std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 0};
    const std::size_t end = std::min(y_.size(), (block + 1) * B);
    for (std::size_t s = block * B; s < end; ++s) {
        if (null_[s])
            continue;
        summary.min = std::min(summary.min, y_[s]);
        summary.max = std::max(summary.max, y_[s]);
        ++summary.valid;
    }
    blocks_[block] = summary;
}

void ChartSeries::SetTitle(const QString& title) {
    title_ = title;
}

void ChartSeries::SetColor(const QColor& color) {
    color_ = color;
    Changed();
}

void ChartSeries::SetLineWidth(qreal width) {
    lineWidth_ = width;
    Changed();
}

void ChartSeries::SetVisible(bool visible) {
    visible_ = visible;
    Changed();
}

void ChartSeries::SetNullsAsGaps(bool gaps) {
    nullsAsGaps_ = gaps;
    Changed();
}

void ChartSeries::SetShowLastValue(bool show) {
    showLastValue_ = show;
    Changed();
}

void ChartSeries::Changed() {
    if (chart_)
        chart_->SeriesChanged();
}

} // namespace kalvoris
