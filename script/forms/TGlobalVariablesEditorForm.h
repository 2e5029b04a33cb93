#pragma once

#include "script/windows/GlobalVariablesTable.h"

#include <QDialog>

#include <functional>

class QModelIndex;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace kalvoris {

class TLocalizator;
class TVariantList;

// The script's parameters: a grid of names and values over the global variables; OK writes the
// rows back, Close discards the edits.
class TGlobalVariablesEditorForm : public QDialog {
    Q_OBJECT
public:
    TGlobalVariablesEditorForm(TVariantList& variables, TLocalizator& localizator,
                               QWidget* parent = nullptr);

    void LoadVariables();
    // The name check of the current cell: false after the error box of a repeated name.
    bool CheckVariableName();

    void AddBClick();
    void DeleteBClick();
    void OkbClick();

    QTableWidget* Grid() const { return globVarVLE_; }
    const GlobalVariablesTable& Table() const { return table_; }
    // Shows the error box in place of Qt's (tests).
    void SetErrorBox(std::function<void(const std::string&)> box) { errorBox_ = std::move(box); }

private:
    void CellChanged(QTableWidgetItem* item);
    bool CheckName(int row);
    // Holds the edit in the row's name cell until its name is unique: the error box (once per
    // user action), then the name cell's editor again.
    void HoldName(int row);
    void ReturnToName();
    // False while a repeated name holds the edit and the index is not its name cell.
    bool MayGoTo(const QModelIndex& index) const;
    void Fill();

    TVariantList& variables_;
    TLocalizator& localizator_;
    GlobalVariablesTable table_;
    QTableWidget* globVarVLE_;
    QPushButton* addB_;
    QPushButton* deleteB_;
    QPushButton* okB_;
    QPushButton* closeB_;
    std::function<void(const std::string&)> errorBox_;
    bool filling_ = false;
    int heldRow_ = -1;
    bool warned_ = false;
    bool returnPending_ = false;
};

} // namespace kalvoris
