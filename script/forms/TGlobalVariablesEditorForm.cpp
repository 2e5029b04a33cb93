#include "script/forms/TGlobalVariablesEditorForm.h"

#include "script/TVariantList.h"
#include "script/forms/FormTexts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kalvoris {

TGlobalVariablesEditorForm::TGlobalVariablesEditorForm(TVariantList& variables,
                                                       TLocalizator& localizator, QWidget* parent)
    : QDialog(parent), variables_(variables), localizator_(localizator) {
    setObjectName("GlobalVariablesEditorForm");
    setWindowTitle(QString::fromUtf8("Параметры скрипта"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    globVarVLE_ = new QTableWidget(0, 2, this);
    globVarVLE_->setObjectName("GlobVarVLE");
    globVarVLE_->verticalHeader()->hide();
    globVarVLE_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    globVarVLE_->setSelectionMode(QAbstractItemView::SingleSelection);
    globVarVLE_->setEditTriggers(QAbstractItemView::AllEditTriggers);

    addB_ = new QPushButton(QString::fromUtf8("Добавить"), this);
    addB_->setObjectName("AddB");
    deleteB_ = new QPushButton(QString::fromUtf8("Удалить"), this);
    deleteB_->setObjectName("DeleteB");
    okB_ = new QPushButton("Ok", this);
    okB_->setObjectName("OkB");
    closeB_ = new QPushButton("Close", this);
    closeB_->setObjectName("CloseB");
    for (QPushButton* button : {addB_, deleteB_, okB_, closeB_})
        button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addB_);
    buttons->addWidget(deleteB_);
    buttons->addStretch(1);
    buttons->addWidget(okB_);
    buttons->addWidget(closeB_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(globVarVLE_);
    layout->addLayout(buttons);
    resize(460, 340);

    connect(addB_, &QPushButton::clicked, this, &TGlobalVariablesEditorForm::AddBClick);
    connect(deleteB_, &QPushButton::clicked, this, &TGlobalVariablesEditorForm::DeleteBClick);
    connect(okB_, &QPushButton::clicked, this, &TGlobalVariablesEditorForm::OkbClick);
    connect(closeB_, &QPushButton::clicked, this, &QDialog::reject);
    connect(globVarVLE_, &QTableWidget::itemChanged, this,
            &TGlobalVariablesEditorForm::CellChanged);
}

void TGlobalVariablesEditorForm::LoadVariables() {
    LocalizeWindow(localizator_, this, true, table_);
    globVarVLE_->setHorizontalHeaderLabels({Q(table_.Current[GlobalVariablesTable::TitleVariable]),
                                            Q(table_.Current[GlobalVariablesTable::TitleValue])});
    table_.Load(variables_);
    Fill();
}

void TGlobalVariablesEditorForm::Fill() {
    filling_ = true;
    globVarVLE_->setRowCount(table_.RowCount());
    for (int row = 0; row < table_.RowCount(); ++row) {
        globVarVLE_->setItem(row, 0, new QTableWidgetItem(Q(table_.Name(row))));
        globVarVLE_->setItem(row, 1, new QTableWidgetItem(Q(table_.ValueText(row))));
    }
    filling_ = false;
}

void TGlobalVariablesEditorForm::CellChanged(QTableWidgetItem* item) {
    if (filling_ || !item)
        return;
    const int row = item->row();
    if (row < 0 || row >= table_.RowCount())
        return;
    if (item->column() == 1) {
        table_.SetValueText(row, item->text().toStdString());
        return;
    }
    table_.SetName(row, item->text().toStdString());
    if (!CheckName(row)) {
        // The edit goes back to the name cell.
        QTimer::singleShot(0, this, [this, row] {
            if (row >= globVarVLE_->rowCount())
                return;
            globVarVLE_->setCurrentCell(row, 0);
            globVarVLE_->editItem(globVarVLE_->item(row, 0));
        });
    }
}

bool TGlobalVariablesEditorForm::CheckVariableName() {
    if (globVarVLE_->currentColumn() == 1)
        return true;
    return CheckName(globVarVLE_->currentRow());
}

bool TGlobalVariablesEditorForm::CheckName(int row) {
    if (row < 0 || row >= table_.RowCount() || !table_.NameRepeated(row))
        return true;
    const std::string text = table_.Current[GlobalVariablesTable::VariableExist];
    if (errorBox_)
        errorBox_(text);
    else
        QMessageBox::critical(this, QString(), Q(text));
    return false;
}

void TGlobalVariablesEditorForm::AddBClick() {
    const int row = table_.AddRow();
    if (row < 0)
        return;
    Fill();
    globVarVLE_->setCurrentCell(row, 0);
    globVarVLE_->setFocus();
}

void TGlobalVariablesEditorForm::DeleteBClick() {
    const int row = globVarVLE_->currentRow();
    if (!table_.DeleteRow(row < 0 ? 0 : row))
        return;
    Fill();
    globVarVLE_->setCurrentCell(qMin(qMax(row, 0), table_.RowCount() - 1), 0);
    globVarVLE_->setFocus();
}

void TGlobalVariablesEditorForm::OkbClick() {
    table_.Apply(variables_);
    accept();
}

} // namespace kalvoris
