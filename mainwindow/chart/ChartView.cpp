/*
 * Hosts the main price chart: a ChartWidget above a horizontal scroll bar, its context menus, and
 * a timer that posts refreshes. The engine's series model drives it through ChartLineFacet objects
 * owned in facets_, which stand between each TTimeSerie and its chart line. WMUpdateChart copies
 * new points out under the series lock and keeps the window following the latest bid.
 * ChartWindowLogic decides scrolling, zoom, scroll-bar values and axis labels. The indicator menus
 * add, edit and remove chart functions through the params dialog, pausing the timer around each
 * change, and UseMenuItems swaps in the main window's menus and rewires the same handlers.
 */
#include "mainwindow/chart/ChartView.h"

#include "core/base/NumberText.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "engine/Engine.h"
#include "mainwindow/chart/ChartLineFacet.h"
#include "mainwindow/chart/ChartMenuFacet.h"
#include "project/localization/MainFormTexts.h"
#include "project/localization/TLocalizator.h"
#include "widgets/chart/ChartWidget.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace kalvoris {

namespace {

// Colours the chart picks for indicator lines, in turn.
const QColor IndicatorColors[] = {
    QColor(0, 0, 255), QColor(128, 0, 128), QColor(255, 128, 0), QColor(0, 128, 128),
    QColor(128, 0, 0), QColor(0, 0, 128),   QColor(128, 128, 0), QColor(255, 0, 255),
};

} // namespace

ChartView::ChartView(Engine& engine, QWidget* parent) : QWidget(parent), engine_(engine) {
    setObjectName("ChartPanel");
    chart_ = new ChartWidget(this);
    chart_->setObjectName("Chart");
    scrollBar_ = new QScrollBar(Qt::Horizontal, this);
    scrollBar_->setObjectName("ChartScrollBar");
    scrollBar_->setEnabled(false);
    scrollBar_->setPageStep(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(chart_, 1);
    layout->addWidget(scrollBar_);

    chart_->SetTitleVisible(false);
    chart_->SetMarksTip(true);
    chart_->SetZoomAllowed(false);
    chart_->SetZoomPen(QPen(Qt::black, 1, Qt::DotLine));
    chart_->SetZoomBrush(QBrush(Qt::black, Qt::DiagCrossPattern));
    chart_->BottomAxis().SetLabels(ChartAxis::LabelStyle::Text);
    chart_->BottomAxis().SetValueFormat("# ##0.###");
    chart_->LeftAxis().SetValueFormat("#,##0.#####");
    // The widget asks before it scrolls; ChartAllowScroll may narrow the range or refuse.
    chart_->OnAllowScroll = [this](ChartAxis& axis, double& minimum, double& maximum, bool& allow) {
        ChartAllowScroll(axis, minimum, maximum, allow);
    };
    chart_->OnGetAxisLabel = [this](ChartAxis& axis, ChartSeries* series, int valueIndex,
                                    QString& text) {
        ChartGetAxisLabel(axis, series, valueIndex, text);
    };
    connect(chart_, &ChartWidget::scrolled, this, &ChartView::UpdateChartScrollBar);
    connect(chart_, &ChartWidget::zoomed, this, &ChartView::UpdateChartScrollBar);
    connect(chart_, &ChartWidget::undoZoomed, this, &ChartView::UpdateChartScrollBar);
    connect(chart_, &ChartWidget::mousePressed, this,
            [this](Qt::MouseButton button, QPoint) { ChartMouseDown(button); });
    connect(chart_, &ChartWidget::mouseReleased, this,
            [this](Qt::MouseButton button, QPoint) { ChartMouseUp(button); });
    connect(chart_, &ChartWidget::clickSeries, this,
            [this](ChartSeries* series, int, Qt::MouseButton button, Qt::KeyboardModifiers,
                   QPoint) { ChartClickSeries(series, button); });
    connect(scrollBar_, &QScrollBar::valueChanged, this, &ChartView::ChartScrollBarScroll);
    // Qt pages by the thumb's width; a click in the trough or Page Up/Down moves by the large
    // change instead, which is a tenth of the bar whatever the window's width.
    connect(scrollBar_, &QScrollBar::actionTriggered, this, [this](int action) {
        // Held as long long, so adding largeChange_ near the int limit cannot overflow before the
        // clamp.
        long long to = scrollBar_->value();
        if (action == QAbstractSlider::SliderPageStepAdd)
            to += largeChange_;
        else if (action == QAbstractSlider::SliderPageStepSub)
            to -= largeChange_;
        else
            return;
        scrollBar_->setSliderPosition(static_cast<int>(
            std::clamp<long long>(to, scrollBar_->minimum(), scrollBar_->maximum())));
    });

    // A child, so the commands that stop and start the chart timer find it by name.
    timer_ = new QTimer(this);
    timer_->setObjectName("Timer");
    // The period a project sets, or the class library's timer default: a Qt timer's default of 0
    // would refresh on every pass of the event loop and keep a core busy.
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &ChartView::PostUpdateChart);

    // Each later call uses menus or actions that BuildMenus creates, so BuildMenus must run first.
    BuildMenus();
    AttachSpreadSeries();
    RebuildAddChartMenu();
    AChartModeCursorExecute();
    UpdateChartScrollBar();
}

ChartView::~ChartView() {
    // Stops the timer, then cuts the series model's links to lines this view owns.
    timer_->stop();
    Unbind();
}

void ChartView::Unbind() {
    // The hook runs at most once, because it is cleared after the call.
    if (unbind_) {
        unbind_();
        unbind_ = nullptr;
    }
    // The series model must not keep lines that go with this view.
    TTimeSeriesSet& set = engine_.Series();
    for (TMultiTimeSerie* group : set.Groups) {
        if (!group)
            continue;
        for (TTimeSerie* serie : group->Series) {
            // A facet owned by another view gives no line here and is left alone; only this view's
            // links are cut.
            if (serie && FacetOf(LineOf(serie->ChartSeries)))
                serie->ChartSeries = nullptr;
        }
    }
}

ChartMenu* ChartView::EditMenuFacet() {
    return editFacet_.get();
}

ChartMenu* ChartView::RemoveMenuFacet() {
    return removeFacet_.get();
}

void ChartView::SetParamsDialog(ParamsDialog dialog) {
    paramsDialog_ = std::move(dialog);
    // Without a dialog, every add item and the popup's params item are disabled, since each of
    // them needs it.
    const bool available = static_cast<bool>(paramsDialog_);
    for (QAction* action : addChartMenu_->actions())
        action->setEnabled(available);
    paramSeriePop_->setEnabled(available);
}

void ChartView::SetTimerEnabled(bool enabled) {
    if (enabled)
        timer_->start();
    else
        timer_->stop();
}

void ChartView::BuildMenus() {
    menu_ = new QMenu(this);
    menu_->setObjectName("ChartMI");
    // Submenu titles stay empty here; ApplyBuiltInTexts fills them by object name.
    addChartMenu_ = menu_->addMenu(QString());
    addChartMenu_->setObjectName("AddChartMI");
    editChartMenu_ = menu_->addMenu(QString());
    editChartMenu_->setObjectName("EditChartMI");
    editChartMenu_->setEnabled(false);
    removeChartMenu_ = menu_->addMenu(QString());
    removeChartMenu_->setObjectName("RemoveChartMI");
    removeChartMenu_->setEnabled(false);
    menu_->addSeparator();

    modes_ = new QActionGroup(this);
    // Exclusive, so checking one mode unchecks the other.
    modes_->setExclusive(true);
    modeCursor_ = new QAction(this);
    modeCursor_->setObjectName("AChartModeCursor");
    modeZoom_ = new QAction(this);
    modeZoom_->setObjectName("AChartModeZoom");
    for (QAction* mode : {modeCursor_, modeZoom_}) {
        mode->setCheckable(true);
        modes_->addAction(mode);
        menu_->addAction(mode);
    }
    menu_->addSeparator();

    zoomIn_ = new QAction(this);
    zoomIn_->setObjectName("AChartZoomIn");
    zoomOut_ = new QAction(this);
    zoomOut_->setObjectName("AChartZoomOut");
    undoZoom_ = new QAction(this);
    undoZoom_->setObjectName("AUndoZoom");
    menu_->addAction(zoomIn_);
    menu_->addAction(zoomOut_);
    menu_->addAction(undoZoom_);

    seriePopupMenu_ = new QMenu(this);
    seriePopupMenu_->setObjectName("SeriePopupMenu");
    paramSeriePop_ = seriePopupMenu_->addAction(QString());
    paramSeriePop_->setObjectName("ParamSeriePopMI");
    paramSeriePop_->setEnabled(false);
    deleteSeriePop_ = seriePopupMenu_->addAction(QString());
    deleteSeriePop_->setObjectName("DeleteSeriePopMI");
    connect(paramSeriePop_, &QAction::triggered, this, &ChartView::ParamSeriePopMIClick);
    connect(deleteSeriePop_, &QAction::triggered, this, &ChartView::DeleteSeriePopMIClick);

    ApplyBuiltInTexts();
    ConnectMenuItems();
}

void ChartView::ConnectMenuItems() {
    // Rechecked on every show, so the add list keeps up with the prototype count.
    connect(menu_, &QMenu::aboutToShow, this, &ChartView::RebuildAddChartMenu);
    connect(modeCursor_, &QAction::triggered, this, &ChartView::AChartModeCursorExecute);
    connect(modeZoom_, &QAction::triggered, this, &ChartView::AChartModeZoomExecute);
    connect(zoomIn_, &QAction::triggered, this, &ChartView::AChartZoomInExecute);
    connect(zoomOut_, &QAction::triggered, this, &ChartView::AChartZoomOutExecute);
    connect(undoZoom_, &QAction::triggered, this, &ChartView::AUndoZoomExecute);
    // The facets hold the submenus: the services must be bound after this.
    editFacet_ = std::make_unique<ChartMenuFacet>(editChartMenu_,
                                                  [this](int index) { EditChartMIClick(index); });
    removeFacet_ = std::make_unique<ChartMenuFacet>(
        removeChartMenu_, [this](int index) { RemoveChartMIClick(index); });
}

void ChartView::UseMenuItems(const MenuItems& items) {
    // The view's own menu and actions give way to the window's.
    delete menu_;
    delete modes_;
    for (QAction* own : {modeCursor_, modeZoom_, zoomIn_, zoomOut_, undoZoom_})
        delete own;
    modes_ = nullptr;
    menu_ = items.Chart;
    addChartMenu_ = items.AddChart;
    editChartMenu_ = items.EditChart;
    removeChartMenu_ = items.RemoveChart;
    modeCursor_ = items.ModeCursor;
    modeZoom_ = items.ModeZoom;
    zoomIn_ = items.ZoomIn;
    zoomOut_ = items.ZoomOut;
    undoZoom_ = items.UndoZoom;
    ConnectMenuItems();
    // Emptied so the count check in RebuildAddChartMenu rebuilds, unless there are no prototypes
    // at all.
    addChartMenu_->clear();
    RebuildAddChartMenu();
    AChartModeCursorExecute();
    UpdateChartScrollBar();
}

namespace {

struct BuiltInText {
    const char* name;
    const char* caption;
    const char* hint;
};

const BuiltInText ChartTexts[] = {
    {"ChartMI", "График", nullptr},
    {"AddChartMI", "Добавить график", nullptr},
    {"EditChartMI", "Параметры графика", nullptr},
    {"RemoveChartMI", "Удалить график", nullptr},
    {"AChartModeCursor", "Курсор", nullptr},
    {"AChartModeZoom", "Лупа", nullptr},
    {"AChartZoomIn", "Увеличить", "Увеличить масштаб"},
    {"AChartZoomOut", "Уменьшить", "Уменьшить масштаб"},
    {"AUndoZoom", "Весь график", "Показать весь график"},
    {"ParamSeriePopMI", "Параметры", nullptr},
    {"DeleteSeriePopMI", "Удалить", nullptr},
};

void SetText(QObject* object, const QString& caption, const QString& hint) {
    if (auto* menu = qobject_cast<QMenu*>(object)) {
        menu->setTitle(caption);
        return;
    }
    if (auto* action = qobject_cast<QAction*>(object)) {
        action->setText(caption);
        if (!hint.isEmpty()) {
            action->setToolTip(hint);
            action->setStatusTip(hint);
        }
    }
}

} // namespace

void ChartView::ApplyBuiltInTexts() {
    for (const BuiltInText& t : ChartTexts) {
        // Each entry names an object found by objectName; an entry whose object is missing is
        // skipped.
        QObject* object = objectName() == t.name ? this : findChild<QObject*>(t.name);
        if (object)
            SetText(object, QString::fromUtf8(t.caption),
                    t.hint ? QString::fromUtf8(t.hint) : QString());
    }
}

void ChartView::LoadTexts(TLocalizator& localizator) {
    // True only if this call opened the file, so the file is closed again only in that case; a
    // file the caller had open stays open.
    const bool opened = !localizator.LanguageFileOpen() && localizator.OpenLanguageFile();
    if (!localizator.LanguageFileOpen()) {
        ApplyBuiltInTexts();
        return;
    }
    for (const BuiltInText& t : ChartTexts) {
        QObject* object = findChild<QObject*>(t.name);
        if (!object)
            continue;
        const std::string name = t.name;
        // Keys are the object name plus _Caption or _Hint under the section ChartView, with the
        // built-in text passed as the default.
        const std::string caption = localizator.ReadText("ChartView", name + "_Caption", t.caption);
        const std::string hint =
            t.hint ? localizator.ReadText("ChartView", name + "_Hint", t.hint) : std::string();
        SetText(object, QString::fromStdString(caption), QString::fromStdString(hint));
    }
    if (opened)
        localizator.CloseLanguageFile();
}

void ChartView::RebuildAddChartMenu() {
    TSerieFunctionSet& prototypes = engine_.Prototypes();
    // A rebuild happens only when the item count differs from the prototype count.
    if (addChartMenu_->actions().size() == prototypes.Count)
        return;
    addChartMenu_->clear();
    for (int i = 0; i < prototypes.Count; ++i) {
        const TSerieFunction* prototype = prototypes.Items[i];
        QAction* item =
            addChartMenu_->addAction(QString::fromStdString(prototype ? prototype->Name : ""));
        // Named by the prototype index, the same index the click passes on.
        item->setObjectName(QString("Function%1MI").arg(i));
        item->setEnabled(static_cast<bool>(paramsDialog_));
        connect(item, &QAction::triggered, this, [this, i] { AddChartMIClick(i); });
    }
}

void ChartView::AttachSpreadSeries() {
    TTimeSeriesSet& set = engine_.Series();
    struct Spread {
        TTimeSerie* serie;
        QColor color;
    };
    for (const Spread& spread :
         {Spread{set.BidSerie(), QColor(0, 128, 0)}, Spread{set.OfferSerie(), QColor(255, 0, 0)}}) {
        // A serie that already has a chart link is skipped, so each spread serie gets one line
        // only.
        if (!spread.serie || spread.serie->ChartSeries)
            continue;
        ChartSeries* line = chart_->AddSeries();
        line->SetColor(spread.color);
        line->SetTitle(QString::fromStdString(spread.serie->Name));
        line->SetShowLastValue(true);
        facets_.push_back(std::make_unique<ChartLineFacet>(
            line, [](void* view) { static_cast<ChartView*>(view)->ForgetLabelData(); }, this));
        // The serie points at the facet, which facets_ owns; Unbind clears this link.
        spread.serie->ChartSeries = facets_.back().get();
    }
}

ChartSeries* ChartView::LineOf(ChartLineSeries* facet) const {
    // Linear search; a facet this view does not own gives null.
    for (const auto& f : facets_) {
        if (f.get() == facet)
            return f->Line();
    }
    return nullptr;
}

ChartLineFacet* ChartView::FacetOf(const ChartSeries* line) const {
    if (!line)
        return nullptr;
    for (const auto& f : facets_) {
        if (f->Line() == line)
            return f.get();
    }
    return nullptr;
}

ChartSeries* ChartView::SpreadLine(bool bid) const {
    const TTimeSerie* serie = bid ? engine_.Series().BidSerie() : engine_.Series().OfferSerie();
    return serie ? LineOf(serie->ChartSeries) : nullptr;
}

// SeriesChart

void ChartView::SetAutoRepaint(bool on) {
    chart_->SetAutoRepaint(on);
}

void ChartView::Refresh() {
    ForgetLabelData();
    chart_->Refresh();
    UpdateChartScrollBar();
}

void ChartView::RemoveSeries(ChartLineSeries* series) {
    for (auto it = facets_.begin(); it != facets_.end(); ++it) {
        if (it->get() != series)
            continue;
        chart_->RemoveSeries((*it)->Line());
        facets_.erase(it);
        return;
    }
}

ChartLineSeries* ChartView::AddLineSeries() {
    ChartSeries* line = chart_->AddSeries();
    // Cycles through the eight colours, so the ninth line takes the first colour again.
    line->SetColor(IndicatorColors[nextColor_++ % std::size(IndicatorColors)]);
    // The pointing hand marks indicator lines; ChartMouseDown leaves the cursor alone while it
    // shows.
    line->SetCursor(Qt::PointingHandCursor);
    facets_.push_back(std::make_unique<ChartLineFacet>(line));
    return facets_.back().get();
}

// Refresh

void ChartView::PostUpdateChart() {
    // Coalesces ticks: while an update is queued, further calls return. The flag is cleared just
    // before the update runs, so a tick during WMUpdateChart queues the next one.
    if (updatePending_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            updatePending_ = false;
            WMUpdateChart();
        },
        Qt::QueuedConnection);
}

ChartWindowLogic::Window ChartView::BottomWindow() const {
    const ChartAxis& axis = chart_->BottomAxis();
    // Snapshots the axis range and its automatic flag as plain values for ChartWindowLogic.
    return {axis.Minimum(), axis.Maximum(), axis.Automatic()};
}

ChartWindowLogic::Window ChartView::LeftWindow() const {
    const ChartAxis& axis = chart_->LeftAxis();
    return {axis.Minimum(), axis.Maximum(), axis.Automatic()};
}

void ChartView::WMUpdateChart() {
    // Attached here as well, since the spread series may appear only after the view is built.
    AttachSpreadSeries();
    TTimeSeriesSet& set = engine_.Series();
    ChartSeries* bidLine = SpreadLine(true);
    ChartSeries* offerLine = SpreadLine(false);
    const ChartWindowLogic::Window bottom = BottomWindow();
    // Decided before any point is added, so appending cannot change whether the window was
    // following the last bid.
    const bool following =
        bidLine && ChartWindowLogic::Following(bottom, bidLine->Count() > 0,
                                               bidLine->Count() > 0 ? bidLine->LastX() : 0);
    bool rewritten = false;
    std::vector<double> values;
    std::vector<double> bids;

    for (TMultiTimeSerie* group : set.Groups) {
        if (!group || !group->Visible)
            continue;
        for (TTimeSerie* serie : group->Series) {
            ChartSeries* line = serie ? LineOf(serie->ChartSeries) : nullptr;
            if (!line)
                continue;
            // x values equal data indexes; last is the line's final x, or -1 for an empty line, so
            // copying resumes at last + 1.
            const int last = line->Count() > 0 ? static_cast<int>(std::trunc(line->LastX())) : -1;
            values.clear();
            bids.clear();
            int firstChartIndex = 0;
            int timeFrame = 0;
            int count = 0;
            double lastValue = MissingValue;
            {
                // Only the copying happens under the series lock; the chart is fed after the lock
                // is released.
                std::lock_guard<CriticalSection> lock(engine_.Locks().SeriesLock);
                const TTimeSerie* spreadBid = set.BidSerie();
                count = serie->Count();
                for (int i = last + 1; i < count; ++i) {
                    values.push_back(serie->Data.Items[i]);
                    bids.push_back(spreadBid ? spreadBid->ValueAt(i) : MissingValue);
                }
                firstChartIndex = set.FirstChartIndex;
                timeFrame = set.TimeFrame;
                if (count > 0)
                    lastValue = serie->Data.Items[count - 1];
            }
            if (!values.empty()) {
                for (std::size_t k = 0; k < values.size(); ++k) {
                    const double x = last + 1 + static_cast<double>(k);
                    // A missing value becomes a null point placed at the bid of the same index, or
                    // at 0 when that bid is missing too.
                    if (values[k] != MissingValue)
                        line->AddXY(x, values[k]);
                    else
                        line->AddNullXY(x, bids[k] != MissingValue ? bids[k] : 0);
                }
                int below = 0;
                // Drops points left of FirstChartIndex; for example, x 0 to 9 with FirstChartIndex
                // 4 deletes 4 points.
                while (below < line->Count() && line->X(below) < firstChartIndex)
                    ++below;
                line->DeleteFirst(below);
            } else if (timeFrame > 0 && count > 0 && line->Count() > 0 &&
                       lastValue != MissingValue && lastValue != line->LastY()) {
                // The open bar changed: only its value is written, a null point stays null.
                line->SetY(line->Count() - 1, lastValue);
                rewritten = true;
            }
        }
    }

    ChartAxis& bottomAxis = chart_->BottomAxis();
    ChartAxis& leftAxis = chart_->LeftAxis();
    const bool spread = bidLine && offerLine && bidLine->Count() > 0 && offerLine->Count() > 0;
    // A rewritten last bar needs a full refresh; with a manual bottom axis, the left axis is also
    // shifted to fit the latest offer and bid.
    if (rewritten) {
        chart_->Refresh();
        if (!bottomAxis.Automatic() && spread) {
            const double offset =
                ChartWindowLogic::FitOffset(LeftWindow(), offerLine->LastY(), bidLine->LastY());
            if (offset != 0)
                leftAxis.Scroll(offset, true);
        }
    }
    if (bidLine && bidLine->Count() > 0) {
        // When the window was following, the bottom axis moves on past the new points and the left
        // axis is refitted to the latest prices.
        const double offset = ChartWindowLogic::FollowOffset(BottomWindow(), following, true,
                                                             bidLine->LastX(), chart_->MaxXValue());
        if (offset != 0) {
            bottomAxis.Scroll(offset, false);
            if (spread) {
                const double fit =
                    ChartWindowLogic::FitOffset(LeftWindow(), bidLine->LastY(), offerLine->LastY());
                if (fit != 0)
                    leftAxis.Scroll(fit, true);
            }
        }
    }
    UpdateChartScrollBar();
}

void ChartView::UpdateChartScrollBar() {
    const auto bar =
        ChartWindowLogic::UpdateScrollBar(BottomWindow(), chart_->MinXValue(), chart_->MaxXValue());
    zoomOut_->setEnabled(bar.ZoomOutEnabled);
    // Blocks valueChanged, so setting the bar does not feed back into ChartScrollBarScroll and
    // scroll the chart.
    const QSignalBlocker blocker(scrollBar_);
    switch (bar.What) {
    case ChartWindowLogic::ScrollBar::Action::Disable:
        scrollBar_->setPageStep(1);
        scrollBar_->setEnabled(false);
        return;
    case ChartWindowLogic::ScrollBar::Action::Leave:
        return;
    case ChartWindowLogic::ScrollBar::Action::Set:
        break;
    }
    scrollBar_->setEnabled(true);
    scrollBar_->setRange(0, bar.Maximum);
    scrollBar_->setValue(bar.Position);
    scrollBar_->setPageStep(bar.PageSize);
    scrollBar_->setSingleStep(bar.SmallChange);
    // Used by the trough clicks and Page keys handled in the constructor.
    largeChange_ = bar.LargeChange;
}

void ChartView::ChartScrollBarScroll(int position) {
    const auto maximum = ChartWindowLogic::MaximumForPosition(BottomWindow(), chart_->MinXValue(),
                                                              chart_->MaxXValue(), position);
    // No maximum means this position does not move the window.
    if (!maximum)
        return;
    ChartAxis& bottom = chart_->BottomAxis();
    // Scroll takes an offset, so the target maximum is turned into a shift from the current
    // maximum.
    bottom.Scroll(*maximum - bottom.Maximum(), false);

    // The left axis follows the prices in the window.
    ChartSeries* bid = SpreadLine(true);
    ChartSeries* offer = SpreadLine(false);
    if (!bid || !offer || bid->Count() == 0)
        return;
    // Maps the window's rounded edges to point indexes; a miss gives the first or last point. An
    // empty or one-point span returns without a refit.
    int i = bid->Locate(std::floor(bottom.Minimum()));
    if (i < 0)
        i = 0;
    int j = bid->Locate(std::ceil(bottom.Maximum()));
    if (j < 0)
        j = bid->Count() - 1;
    if (i >= j)
        return;
    // Starts from the extreme doubles, so the first price seen sets both bounds.
    double hi = -std::numeric_limits<double>::max();
    double lo = std::numeric_limits<double>::max();
    for (ChartSeries* line : {bid, offer}) {
        for (int k = i; k <= j && k < line->Count(); ++k) {
            hi = std::max(hi, line->Y(k));
            lo = std::min(lo, line->Y(k));
        }
    }
    // The bid and offer midpoint at j - 1 anchors the fit. A shorter offer line gives its last
    // point, and an empty one leaves the bid alone.
    const int at = std::min(j - 1, offer->Count() - 1);
    const double m = at >= 0 ? (bid->Y(j - 1) + offer->Y(at)) / 2 : bid->Y(j - 1);
    const double shift = ChartWindowLogic::FitShift(LeftWindow(), hi, lo, m);
    if (shift != 0)
        chart_->LeftAxis().Scroll(shift, true);
}

void ChartView::ChartAllowScroll(ChartAxis& axis, double& minimum, double& maximum, bool& allow) {
    const ChartWindowLogic::Window current{axis.Minimum(), axis.Maximum(), axis.Automatic()};
    // Passes the X extent for the horizontal axis and the Y extent otherwise; ChartWindowLogic may
    // adjust the bounds or refuse through allow.
    if (axis.Horizontal())
        ChartWindowLogic::AllowScroll(true, current, chart_->MinXValue(), chart_->MaxXValue(),
                                      minimum, maximum, allow);
    else
        ChartWindowLogic::AllowScroll(false, current, chart_->MinYValue(), chart_->MaxYValue(),
                                      minimum, maximum, allow);
}

// Zoom

void ChartView::ZoomTo(const ChartWindowLogic::Zoom& zoom) {
    // An undo result restores the whole chart.
    if (zoom.UndoZoom) {
        chart_->UndoZoom();
        return;
    }
    const ChartAxis& bottom = chart_->BottomAxis();
    const ChartAxis& left = chart_->LeftAxis();
    // Values become pixels for ZoomRect; the left maximum goes at the top because screen y grows
    // downward.
    const QPointF topLeft(bottom.CalcPosValue(zoom.Bottom.Minimum),
                          left.CalcPosValue(zoom.Left.Maximum));
    const QPointF bottomRight(bottom.CalcPosValue(zoom.Bottom.Maximum),
                              left.CalcPosValue(zoom.Left.Minimum));
    chart_->ZoomRect(QRectF(topLeft, bottomRight));
}

void ChartView::AChartZoomInExecute() {
    ZoomTo(ChartWindowLogic::ZoomIn(BottomWindow(), LeftWindow()));
}

void ChartView::AChartZoomOutExecute() {
    ZoomTo(ChartWindowLogic::ZoomOut(BottomWindow(), LeftWindow(), chart_->MinXValue(),
                                     chart_->MaxXValue(), chart_->MinYValue(),
                                     chart_->MaxYValue()));
}

void ChartView::AUndoZoomExecute() {
    chart_->UndoZoom();
}

// Mouse modes

void ChartView::AChartModeCursorExecute() {
    modeCursor_->setChecked(true);
    chart_->SetZoomAllowed(false);
    chart_->SetChartCursor(Qt::ArrowCursor);
    // The restore cursor is set too, so the widget goes back to this mode's cursor after its own
    // changes.
    chart_->SetRestoreCursor(chart_->ChartCursor());
}

void ChartView::AChartModeZoomExecute() {
    modeZoom_->setChecked(true);
    chart_->SetZoomAllowed(true);
    chart_->SetChartCursor(Qt::CrossCursor);
    chart_->SetRestoreCursor(chart_->ChartCursor());
}

void ChartView::ChartMouseDown(Qt::MouseButton button) {
    // Over an indicator line the hand cursor stays, so a right click can open the series popup.
    if (chart_->ChartCursor() == Qt::PointingHandCursor)
        return;
    if (button == Qt::RightButton)
        chart_->SetChartCursor(Qt::SizeAllCursor);
    chart_->SetRestoreCursor(chart_->ChartCursor());
}

void ChartView::ChartMouseUp(Qt::MouseButton button) {
    if (button != Qt::RightButton)
        return;
    if (modeCursor_->isChecked())
        chart_->SetChartCursor(Qt::ArrowCursor);
    else if (modeZoom_->isChecked())
        chart_->SetChartCursor(Qt::CrossCursor);
    chart_->SetRestoreCursor(chart_->ChartCursor());
}

// Labels

void ChartView::ForgetLabelData() {
    labelDates_.clear();
    labelTimes_.clear();
}

void ChartView::RefreshLabelData() {
    const TTimeSeriesSet& set = engine_.Series();
    std::lock_guard<CriticalSection> lock(engine_.Locks().SeriesLock);
    // Dates and times are read in step up to the shorter list, and only entries past the cache are
    // appended.
    const int count = std::min(set.Dates.Count, set.Times.Count);
    for (int i = static_cast<int>(labelDates_.size()); i < count; ++i) {
        labelDates_.push_back(static_cast<int>(std::trunc(set.Dates.Items[i])));
        labelTimes_.push_back(static_cast<int>(std::trunc(set.Times.Items[i])));
    }
    labelChanges_ = {set.DateChangeCount, set.HourChangeCount, set.MinuteChangeCount,
                     set.SecondChangeCount};
}

void ChartView::ChartGetAxisLabel(ChartAxis& axis, ChartSeries* series, int valueIndex,
                                  QString& text) {
    if (!axis.Horizontal())
        return;
    text.clear();
    const double x = series->X(valueIndex);
    // Rejects negative, too large or NaN x before the int cast.
    if (!(x >= 0 && x < 2147483647.0))
        return;
    const int idx = static_cast<int>(x);
    // Index 0 also refreshes the cache, so the change counts are re-read even when the dates are
    // cached.
    if (idx >= static_cast<int>(labelDates_.size()) || idx == 0)
        RefreshLabelData();
    if (idx >= static_cast<int>(labelDates_.size()))
        return;
    const int level =
        ChartWindowLogic::LabelLevel(labelChanges_, BottomWindow(), chart_->MaxXValue());
    const std::string label = ChartWindowLogic::AxisLabel(
        level, idx, labelDates_[idx], labelTimes_[idx], idx > 0 ? labelDates_[idx - 1] : 0,
        idx > 0 ? labelTimes_[idx - 1] : 0);
    text = QString::fromStdString(label);
}

// Indicators

bool ChartView::PauseTimer() {
    const bool running = timer_->isActive();
    // Reports whether the timer was running; ResumeTimer goes by the settings, not by this result.
    if (running)
        timer_->stop();
    return running;
}

void ChartView::ResumeTimer() {
    // Restarts only when ChartUpdateMode is 1; any other value leaves the timer stopped.
    if (engine_.Settings().ChartUpdateMode == 1)
        timer_->start();
}

void ChartView::AddChartMIClick(int prototypeIndex) {
    TSerieFunctionSet& prototypes = engine_.Prototypes();
    if (!paramsDialog_ || prototypeIndex < 0 || prototypeIndex >= prototypes.Count ||
        !prototypes.Items[prototypeIndex])
        return;
    // The dialog edits a clone; any result other than 1 frees it.
    std::unique_ptr<TSerieFunction> clone(prototypes.Items[prototypeIndex]->Clone());
    clone->DataSet = &engine_.Series();
    if (paramsDialog_(*clone) != 1)
        return;
    PauseTimer();
    {
        std::lock_guard<CriticalSection> lock(engine_.Locks().SeriesLock);
        // Released before Append so the unique_ptr gives up ownership to the chart functions.
        TSerieFunction* added = clone.release();
        engine_.ChartFunctions().Append(added);
        const TTimeSerie* bid = engine_.Series().BidSerie();
        // Computed up to the bid's last index, or from -1 when there is no bid.
        added->CalculateRange((bid ? bid->Count() : 0) - 1, true);
    }
    ResumeTimer();
    UpdateChartScrollBar();
}

void ChartView::EditIndicator(int index) {
    TSerieFunctionSet& functions = engine_.ChartFunctions();
    if (!paramsDialog_ || index < 0 || index >= functions.Count || !functions.Items[index])
        return;
    TSerieFunction* indicator = functions.Items[index];
    // A copy taken before the dialog decides whether to recalculate: unchanged inputs skip the
    // work, but the chart repaints either way.
    const std::unique_ptr<TSerieFunction> kept(indicator->Clone());
    if (paramsDialog_(*indicator) == 1 && !indicator->InputsEqual(*kept)) {
        PauseTimer();
        {
            std::lock_guard<CriticalSection> lock(engine_.Locks().SeriesLock);
            functions.Recalculate(index, true);
        }
        ResumeTimer();
    }
    chart_->update();
}

void ChartView::RemoveIndicator(int index) {
    TSerieFunctionSet& functions = engine_.ChartFunctions();
    if (index < 0 || index >= functions.Count)
        return;
    // Like adding and editing, removal runs with the timer paused and under the series lock.
    PauseTimer();
    {
        std::lock_guard<CriticalSection> lock(engine_.Locks().SeriesLock);
        functions.RemoveChartFunction(index, engine_.Series(), engine_.Services());
    }
    ResumeTimer();
    UpdateChartScrollBar();
}

void ChartView::EditChartMIClick(int index) {
    EditIndicator(index);
}

void ChartView::RemoveChartMIClick(int index) {
    RemoveIndicator(index);
}

void ChartView::ParamSeriePopMIClick() {
    EditIndicator(seriePopupIndex_);
    // The index is used once; -1 then marks no series chosen.
    seriePopupIndex_ = -1;
}

void ChartView::DeleteSeriePopMIClick() {
    RemoveIndicator(seriePopupIndex_);
    seriePopupIndex_ = -1;
}

void ChartView::ChartClickSeries(ChartSeries* series, Qt::MouseButton button) {
    if (button != Qt::RightButton)
        return;
    TTimeSeriesSet& set = engine_.Series();
    const TTimeSerie* serie = set.FindByChartSeries(FacetOf(series));
    // Spread lines get no popup; only lines belonging to a chart function do.
    if (!serie || serie == set.BidSerie() || serie == set.OfferSerie())
        return;
    const int index = engine_.ChartFunctions().IndexOfSerie(serie);
    if (index < 0)
        return;
    const QString name = QString::fromStdString(engine_.ChartFunctions().Items[index]->Name);
    MainFormTexts& texts = engine_.Texts();
    paramSeriePop_->setText(QString::fromStdString(texts.Text("RS_Chart_Popup_Params")) + " " +
                            name);
    deleteSeriePop_->setText(QString::fromStdString(texts.Text("RS_Chart_Popup_Delete")) + " " +
                             name);
    // Kept for the popup's actions, which run after this method returns.
    seriePopupIndex_ = index;
    seriePopupMenu_->popup(QCursor::pos());
}

} // namespace kalvoris
