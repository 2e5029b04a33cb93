#include "script/forms/TGlobalVariablesEditorForm.h"

#include "script/TVariantList.h"
#include "script/forms/FormTexts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kalvoris {

namespace {

// The list of names and values. While a repeated name holds the edit, neither the current cell,
// the selection nor an editor may go to another cell, whatever the mouse or the keys ask.
class GlobVarGrid : public QTableWidget {
public:
    using Guard = std::function<bool(const QModelIndex&)>;

    GlobVarGrid(QWidget* parent, Guard mayGoTo, std::function<void()> refused,
                std::function<void()> editorClosed)
        : QTableWidget(0, 2, parent), mayGoTo_(std::move(mayGoTo)),
          editorClosed_(std::move(editorClosed)) {
        QItemSelectionModel* old = selectionModel();
        setSelectionModel(new Selection(model(), mayGoTo_, std::move(refused), this));
        delete old;
    }

    // Writes the text of an open editor into its cell, as leaving the cell would.
    void CommitOpenEditor() {
        if (QWidget* editor = indexWidget(currentIndex()))
            commitData(editor);
    }

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
        if (!mayGoTo_(index))
            return false;
        return QTableWidget::edit(index, trigger, event);
    }
    // Enter or Escape, whatever the text: the form looks at the name again. (Leaving the editor
    // for another cell or a button is the selection's and the buttons' business.)
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        QTableWidget::closeEditor(editor, hint);
        if (hint == QAbstractItemDelegate::SubmitModelCache ||
            hint == QAbstractItemDelegate::RevertModelCache)
            editorClosed_();
    }

private:
    class Selection : public QItemSelectionModel {
    public:
        Selection(QAbstractItemModel* model, Guard mayGoTo, std::function<void()> refused,
                  QObject* parent)
            : QItemSelectionModel(model, parent), mayGoTo_(std::move(mayGoTo)),
              refused_(std::move(refused)) {}

        void setCurrentIndex(const QModelIndex& index, SelectionFlags command) override {
            if (!index.isValid() || mayGoTo_(index)) {
                QItemSelectionModel::setCurrentIndex(index, command);
                return;
            }
            refused_();
        }
        void select(const QItemSelection& selection, SelectionFlags command) override {
            for (const QModelIndex& index : selection.indexes()) {
                if (!mayGoTo_(index))
                    return;
            }
            QItemSelectionModel::select(selection, command);
        }
        using QItemSelectionModel::select;

    private:
        Guard mayGoTo_;
        std::function<void()> refused_;
    };

    Guard mayGoTo_;
    std::function<void()> editorClosed_;
};

} // namespace

TGlobalVariablesEditorForm::TGlobalVariablesEditorForm(TVariantList& variables,
                                                       TLocalizator& localizator, QWidget* parent)
    : QDialog(parent), variables_(variables), localizator_(localizator) {
    setObjectName("GlobalVariablesEditorForm");
    setWindowTitle(QString::fromUtf8("Параметры скрипта"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    globVarVLE_ = new GlobVarGrid(
        this, [this](const QModelIndex& index) { return MayGoTo(index); },
        [this] { HoldName(heldRow_); },
        [this] {
            // A held name's editor closed with its text unchanged (a second Enter, Escape): the
            // name is still repeated, so the box and the editor come back as at the first Enter.
            if (heldRow_ >= 0)
                CheckName(heldRow_);
        });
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
    heldRow_ = -1;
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
    CheckName(row);
}

bool TGlobalVariablesEditorForm::CheckVariableName() {
    if (globVarVLE_->currentColumn() == 1)
        return true;
    return CheckName(globVarVLE_->currentRow());
}

bool TGlobalVariablesEditorForm::CheckName(int row) {
    if (row < 0 || row >= table_.RowCount())
        return true;
    if (!table_.NameRepeated(row)) {
        if (row == heldRow_)
            heldRow_ = -1;
        return true;
    }
    HoldName(row);
    return false;
}

void TGlobalVariablesEditorForm::HoldName(int row) {
    if (row < 0 || row >= table_.RowCount())
        return;
    heldRow_ = row;
    // Leaving a cell may commit the name and try to move on within one user action: one box.
    if (!warned_) {
        warned_ = true;
        const std::string text = table_.Current[GlobalVariablesTable::VariableExist];
        if (errorBox_)
            errorBox_(text);
        else
            QMessageBox::critical(this, QString(), Q(text));
    }
    // The editor is reopened once the action that left it is over.
    if (returnPending_)
        return;
    returnPending_ = true;
    QTimer::singleShot(0, this, [this] {
        returnPending_ = false;
        warned_ = false;
        ReturnToName();
    });
}

void TGlobalVariablesEditorForm::ReturnToName() {
    if (heldRow_ < 0 || heldRow_ >= globVarVLE_->rowCount())
        return;
    globVarVLE_->setCurrentCell(heldRow_, 0);
    globVarVLE_->editItem(globVarVLE_->item(heldRow_, 0));
}

bool TGlobalVariablesEditorForm::MayGoTo(const QModelIndex& index) const {
    return heldRow_ < 0 || (index.row() == heldRow_ && index.column() == 0);
}

void TGlobalVariablesEditorForm::AddBClick() {
    if (heldRow_ >= 0) {
        HoldName(heldRow_);
        return;
    }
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
    // A name still being typed counts, and no name the user gave repeats another; repeated
    // names the project file held are kept as they came.
    static_cast<GlobVarGrid*>(globVarVLE_)->CommitOpenEditor();
    const int repeated = heldRow_ >= 0 ? heldRow_ : table_.RepeatedNameRow();
    if (repeated >= 0) {
        HoldName(repeated);
        return;
    }
    table_.Apply(variables_);
    accept();
}

} // namespace kalvoris
