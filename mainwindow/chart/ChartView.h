#pragma once

#include "core/services/SeriesChart.h"
#include "mainwindow/chart/ChartWindowLogic.h"

#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QScrollBar;

namespace kalvoris {

class ChartAxis;
class ChartMenu;
class ChartLineFacet;
class ChartMenuFacet;
class ChartSeries;
class ChartWidget;
class Engine;
class TLocalizator;
class TSerieFunction;

// The main window's chart panel: the chart of the spread "Bid" and "Offer" series and the
// indicator outputs, the scroll bar under it, the refresh timer, and the "График" menu with the
// indicator submenus, the mouse modes and the zoom commands, and the pop-up of an indicator line.
//
// It is the main chart the core's services hand out (SeriesChart) and owns the indicator
// parameter and remove submenus (ChartMenu facets); bind them with BindTo. Main thread only,
// except PostUpdateChart.
class ChartView : public QWidget, public SeriesChart {
    Q_OBJECT

public:
    // Runs the indicator parameter dialog on an indicator; 1 when confirmed with OK.
    using ParamsDialog = std::function<int(TSerieFunction& indicator)>;

    explicit ChartView(Engine& engine, QWidget* parent = nullptr);
    ~ChartView() override;

    // Hands the chart and the two indicator submenus to the services' BindChart (undone at
    // destruction): PlainMainWindowServices, or the main window's own services.
    template <class Services> void BindTo(Services& services) {
        services.BindChart(ChartFacet(), EditMenuFacet(), RemoveMenuFacet());
        unbind_ = [&services] { services.BindChart(nullptr, nullptr, nullptr); };
    }
    SeriesChart* ChartFacet() { return this; }
    ChartMenu* EditMenuFacet();
    ChartMenu* RemoveMenuFacet();

    // The "График" menu's items when the main window owns them: the view works them instead of
    // its own. Every pointer must be set.
    struct MenuItems {
        QMenu* Chart;
        QMenu* AddChart;
        QMenu* EditChart;
        QMenu* RemoveChart;
        QAction* ModeCursor;
        QAction* ModeZoom;
        QAction* ZoomIn;
        QAction* ZoomOut;
        QAction* UndoZoom;
    };
    void UseMenuItems(const MenuItems& items);

    // The indicator parameter dialog; without one, adding and editing indicators is disabled.
    void SetParamsDialog(ParamsDialog dialog);

    ChartWidget* Chart() const { return chart_; }
    QScrollBar* ScrollBar() const { return scrollBar_; }
    // The "График" menu for the main menu bar, its submenus and actions.
    QMenu* Menu() const { return menu_; }
    QMenu* AddChartMenu() const { return addChartMenu_; }
    QMenu* EditChartMenu() const { return editChartMenu_; }
    QMenu* RemoveChartMenu() const { return removeChartMenu_; }
    QMenu* SeriePopupMenu() const { return seriePopupMenu_; }
    QAction* ModeCursorAction() const { return modeCursor_; }
    QAction* ModeZoomAction() const { return modeZoom_; }
    QAction* ZoomInAction() const { return zoomIn_; }
    QAction* ZoomOutAction() const { return zoomOut_; }
    QAction* UndoZoomAction() const { return undoZoom_; }
    QAction* ParamSeriePopAction() const { return paramSeriePop_; }
    QAction* DeleteSeriePopAction() const { return deleteSeriePop_; }
    // The indicator whose line was right-clicked, -1 for none.
    int SeriePopupIndex() const { return seriePopupIndex_; }

    // The refresh timer "Timer": runs only while the chart refreshes periodically.
    QTimer* Timer() const { return timer_; }
    int TimerInterval() const { return timer_->interval(); }
    void SetTimerInterval(int intervalMs) { timer_->setInterval(intervalMs); }
    bool TimerEnabled() const { return timer_->isActive(); }
    void SetTimerEnabled(bool enabled);

    // Texts of the menus from section "ChartView" of the language file (the built-in Russian
    // texts without one).
    void LoadTexts(TLocalizator& localizator);

    // Asks for WMUpdateChart on the main thread; from any thread, never waits. Requests made
    // while one is pending are served by it.
    void PostUpdateChart();
    // Takes the new points of every drawn series, follows the newest point, sets the scroll bar.
    void WMUpdateChart();
    void UpdateChartScrollBar();
    // Gives the spread "Bid" (green) and "Offer" (red) series their lines once they exist: call
    // after the engine's start (a refresh does it too).
    void AttachSpreadSeries();
    // One "Добавить график" item per indicator prototype: call after the engine's start (the
    // menu does it too when shown).
    void RebuildAddChartMenu();

    // SeriesChart.
    void SetAutoRepaint(bool on) override;
    void Refresh() override;
    void RemoveSeries(ChartLineSeries* series) override;
    ChartLineSeries* AddLineSeries() override;

    // Commands and handlers, public for the main window's actions and for tests.
    void AddChartMIClick(int prototypeIndex);
    void EditChartMIClick(int index);
    void RemoveChartMIClick(int index);
    void ParamSeriePopMIClick();
    void DeleteSeriePopMIClick();
    void ChartScrollBarScroll(int position);
    void AChartZoomInExecute();
    void AChartZoomOutExecute();
    void AUndoZoomExecute();
    void AChartModeCursorExecute();
    void AChartModeZoomExecute();

private:
    void BuildMenus();
    void ConnectMenuItems();
    void ApplyBuiltInTexts();
    void ChartAllowScroll(ChartAxis& axis, double& minimum, double& maximum, bool& allow);
    void ChartGetAxisLabel(ChartAxis& axis, ChartSeries* series, int valueIndex, QString& text);
    void ChartMouseDown(Qt::MouseButton button);
    void ChartMouseUp(Qt::MouseButton button);
    void ChartClickSeries(ChartSeries* series, Qt::MouseButton button);
    void EditIndicator(int index);
    void RemoveIndicator(int index);
    // Stops the timer around indicator work; true when it ran.
    bool PauseTimer();
    void ResumeTimer();
    void ZoomTo(const ChartWindowLogic::Zoom& zoom);
    ChartWindowLogic::Window BottomWindow() const;
    ChartWindowLogic::Window LeftWindow() const;
    ChartSeries* LineOf(ChartLineSeries* facet) const;
    ChartLineFacet* FacetOf(const ChartSeries* line) const;
    ChartSeries* SpreadLine(bool bid) const;
    void RefreshLabelData();
    void ForgetLabelData();
    void Unbind();

    Engine& engine_;
    std::function<void()> unbind_;
    ParamsDialog paramsDialog_;

    ChartWidget* chart_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    int largeChange_ = 1; // what a page step of the scroll bar moves
    QTimer* timer_ = nullptr;
    std::atomic<bool> updatePending_{false};

    QMenu* menu_ = nullptr;
    QMenu* addChartMenu_ = nullptr;
    QMenu* editChartMenu_ = nullptr;
    QMenu* removeChartMenu_ = nullptr;
    QActionGroup* modes_ = nullptr;
    QAction* modeCursor_ = nullptr;
    QAction* modeZoom_ = nullptr;
    QAction* zoomIn_ = nullptr;
    QAction* zoomOut_ = nullptr;
    QAction* undoZoom_ = nullptr;
    QMenu* seriePopupMenu_ = nullptr;
    QAction* paramSeriePop_ = nullptr;
    QAction* deleteSeriePop_ = nullptr;
    int seriePopupIndex_ = -1;
    std::unique_ptr<ChartMenuFacet> editFacet_;
    std::unique_ptr<ChartMenuFacet> removeFacet_;

    // The lines handed to the series model, and which of them draw the spread.
    std::vector<std::unique_ptr<ChartLineFacet>> facets_;
    int nextColor_ = 0;

    // Dates and times of the points (copied under SeriesLock as the labels need them; they are
    // never rewritten, only appended or cleared) and the bar-change counters.
    std::vector<int> labelDates_;
    std::vector<int> labelTimes_;
    ChartWindowLogic::Changes labelChanges_;
};

} // namespace kalvoris
