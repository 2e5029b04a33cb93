/*
 * A modal script editor: the constructor builds a menu, a tool bar and a CodeEditor, sends the
 * file actions to session_ and the edit actions straight to the editor. The form hands itself to
 * session_ at construction, together with the caller's strings, and its methods below give access
 * to the editor text, the modified flag, the caption and the prompts. PrepareEditor belongs before
 * exec: it localises the window and then runs session_.Prepare. Every way of closing passes
 * through session_.QueryClose once, guarded by closing_. Each prompt uses the matching callback in
 * prompts_ when one is set, else a Qt dialog.
 */
#include "script/forms/TCodeEditorForm.h"

#include "platform/ipc/SharedLibrary.h"
#include "script/forms/FormTexts.h"
#include "widgets/dialogs/FileDialogColumns.h"
#include "widgets/editor/CodeEditor.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kalvoris {

namespace {

const char* const FileFilter = "Text files (*.txt);;All files (*)";

// The desktop's icon, or its symbolic form, which newer themes keep alone.
QIcon ThemeIcon(const QString& name) {
    // Tries the plain theme name first, then its "-symbolic" form.
    for (const QString& candidate : {name, name + QStringLiteral("-symbolic")}) {
        QIcon icon = QIcon::fromTheme(candidate);
        if (!icon.isNull())
            return icon;
    }
    return {};
}

} // namespace

// session_ gets the form before the body creates any widget, so synEdit_ is not yet set while
// session_ is being built.
TCodeEditorForm::TCodeEditorForm(TLocalizator& localizator, std::string& scriptFileName,
                                 const std::string& projectFileName, std::string& scriptText,
                                 QWidget* parent)
    : QDialog(parent), localizator_(localizator),
      session_(*this, scriptFileName, projectFileName, scriptText,
               ipc::SharedLibrary::programDir()) {
    // LocalizeWindow reads the message texts from the section with this object name.
    setObjectName("CodeEditorForm");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);

    // The object names let NamedLocalizable find the actions, which are children of the dialog;
    // the built-in captions stand until the language file replaces them.
    QAction* aNew =
        MakeAction("ANew", "Новый", "document-new", QStyle::SP_FileIcon, QKeySequence::New);
    QAction* aOpen = MakeAction("AOpen", "Открыть", "document-open", QStyle::SP_DialogOpenButton,
                                QKeySequence::Open);
    QAction* aSave = MakeAction("ASave", "Сохранить", "document-save", QStyle::SP_DialogSaveButton,
                                QKeySequence::Save);
    // -1 means no style icon to fall back on.
    QAction* aSaveAs =
        MakeAction("ASaveAs", "Сохранить как...", "document-save-as", -1, QKeySequence::SaveAs);
    QAction* aExit = MakeAction("AExit", "Выход", "application-exit", QStyle::SP_DialogCloseButton,
                                QKeySequence::UnknownKey);
    QAction* aUndelete =
        MakeAction("AUndelete", "Отменить", "edit-undo", QStyle::SP_ArrowBack, QKeySequence::Undo);
    QAction* aCut = MakeAction("ACut", "Вырезать", "edit-cut", -1, QKeySequence::Cut);
    QAction* aCopy = MakeAction("ACopy", "Копировать", "edit-copy", -1, QKeySequence::Copy);
    QAction* aPaste = MakeAction("APaste", "Вставить", "edit-paste", -1, QKeySequence::Paste);
    QAction* aSelectAll =
        MakeAction("ASelectAll", "Выделить все", "edit-select-all", -1, QKeySequence::SelectAll);

    // Menus and tool bar are named so the localiser reaches them; Qt's unnamed inner parts are
    // skipped.
    mainMenu_ = new QMenuBar(this);
    mainMenu_->setObjectName("MainMenu");
    QMenu* file = mainMenu_->addMenu(QString::fromUtf8("Файл"));
    file->setObjectName("FileMI");
    file->addAction(aNew);
    file->addAction(aOpen);
    file->addSeparator();
    file->addAction(aSave);
    file->addAction(aSaveAs);
    file->addSeparator();
    file->addAction(aExit);
    QMenu* edit = mainMenu_->addMenu(QString::fromUtf8("Правка"));
    edit->setObjectName("EditMI");
    edit->addAction(aUndelete);
    edit->addSeparator();
    edit->addAction(aCut);
    edit->addAction(aCopy);
    edit->addAction(aPaste);
    edit->addAction(aSelectAll);

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName("ToolBar");
    toolBar_->setIconSize(QSize(16, 16));
    // The tool bar shares the menu's action objects, so text and icon are the same in both.
    for (QAction* action : {aNew, aOpen, aSave})
        toolBar_->addAction(action);
    toolBar_->addSeparator();
    for (QAction* action : {aUndelete, aCut, aCopy, aPaste})
        toolBar_->addAction(action);

    synEdit_ = new CodeEditor(this);
    synEdit_->setObjectName("SynEdit");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(mainMenu_);
    layout->addWidget(toolBar_);
    layout->addWidget(synEdit_);
    resize(700, 520);

    connect(aNew, &QAction::triggered, this, [this] { session_.New(); });
    connect(aOpen, &QAction::triggered, this, [this] { session_.Open(); });
    connect(aSave, &QAction::triggered, this, [this] { session_.Save(); });
    connect(aSaveAs, &QAction::triggered, this, [this] { session_.SaveAs(); });
    // Exit goes through close, so closeEvent and QueryClose run.
    connect(aExit, &QAction::triggered, this, &QDialog::close);
    connect(aUndelete, &QAction::triggered, synEdit_, &QPlainTextEdit::undo);
    connect(aCut, &QAction::triggered, synEdit_, &QPlainTextEdit::cut);
    connect(aCopy, &QAction::triggered, synEdit_, &QPlainTextEdit::copy);
    connect(aPaste, &QAction::triggered, synEdit_, &QPlainTextEdit::paste);
    connect(aSelectAll, &QAction::triggered, synEdit_, &QPlainTextEdit::selectAll);
}

QAction* TCodeEditorForm::MakeAction(const char* name, const char* text, const char* icon,
                                     int standardIcon, QKeySequence::StandardKey key) {
    auto* action = new QAction(QString::fromUtf8(text), this);
    action->setObjectName(name);
    action->setIcon(ThemeIcon(icon));
    // The style icon is used only when the theme has neither form of the name.
    if (action->icon().isNull() && standardIcon >= 0)
        action->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(standardIcon)));
    if (key != QKeySequence::UnknownKey)
        action->setShortcut(key);
    // The editor has its own undo and clipboard keys; the actions' keys serve the menus.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(action);
    return action;
}

void TCodeEditorForm::PrepareEditor() {
    // Localising first fills session_'s current texts before Prepare; false leaves the window
    // title alone.
    LocalizeWindow(localizator_, this, false, session_);
    session_.Prepare();
}

std::string TCodeEditorForm::EditorText() const {
    return synEdit_->ScriptText().toStdString();
}

void TCodeEditorForm::SetEditorText(const std::string& text) {
    QString plain = Q(text);
    // The caller's text joins lines with CR LF; the editor gets plain LF.
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    synEdit_->setPlainText(plain);
}

bool TCodeEditorForm::Modified() const {
    return synEdit_->document()->isModified();
}

void TCodeEditorForm::SetModified(bool modified) {
    synEdit_->document()->setModified(modified);
}

void TCodeEditorForm::SetCaption(const std::string& caption) {
    setWindowTitle(Q(caption));
}

bool TCodeEditorForm::AskYesNo(const std::string& text, const std::string& caption) {
    // A set callback replaces the dialog entirely.
    if (prompts_.AskYesNo)
        return prompts_.AskYesNo(text, caption);
    return QMessageBox::question(this, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool TCodeEditorForm::ChooseSaveFile(const std::string& proposed, std::string& chosen) {
    if (prompts_.ChooseSaveFile)
        return prompts_.ChooseSaveFile(proposed, chosen);
    QFileDialog dialog(this, QString(), Q(proposed), QString::fromLatin1(FileFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets ".txt"; the proposed name is preselected.
    dialog.setDefaultSuffix("txt");
    dialog.selectFile(Q(proposed));
    FitFileDialogColumns(dialog);
    // On cancel chosen is left untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    chosen = dialog.selectedFiles().front().toStdString();
    return true;
}

bool TCodeEditorForm::ChooseOpenFile(const std::string& file, const std::string& folder,
                                     std::string& chosen) {
    if (prompts_.ChooseOpenFile)
        return prompts_.ChooseOpenFile(file, folder, chosen);
    // Starts at the current file when there is one, else in the folder.
    QFileDialog dialog(this, QString(), Q(file.empty() ? folder : file),
                       QString::fromLatin1(FileFilter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    FitFileDialogColumns(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    chosen = dialog.selectedFiles().front().toStdString();
    return true;
}

void TCodeEditorForm::ShowError(const std::string& text) {
    if (prompts_.ShowError) {
        prompts_.ShowError(text);
        return;
    }
    QMessageBox::critical(this, QString(), Q(text));
}

void TCodeEditorForm::closeEvent(QCloseEvent* event) {
    // QDialog::closeEvent calls reject, which sees closing_ and closes without asking a second
    // time.
    if (!closing_ && !session_.QueryClose()) {
        // A cancelled or failed save keeps the window and the edits.
        event->ignore();
        return;
    }
    closing_ = true;
    QDialog::closeEvent(event);
}

// Escape and other rejects ask the same question as the close box; a refusal keeps the window
// open.
void TCodeEditorForm::reject() {
    if (closing_) {
        QDialog::reject();
        return;
    }
    if (!session_.QueryClose())
        return;
    closing_ = true;
    QDialog::reject();
}

} // namespace kalvoris
