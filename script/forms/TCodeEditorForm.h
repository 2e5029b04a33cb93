#pragma once

#include "script/windows/ScriptEditorSession.h"

#include <QDialog>

#include <functional>

class QAction;
class QMenuBar;
class QToolBar;

namespace kalvoris {

class CodeEditor;
class TLocalizator;

// The modal script editor over the project's script file name, project file name and script
// text. The prompts (save question, file dialogs, error box) are Qt's unless a test answers
// them.
class TCodeEditorForm : public QDialog, private ScriptEditorView {
    Q_OBJECT
public:
    TCodeEditorForm(TLocalizator& localizator, std::string& scriptFileName,
                    const std::string& projectFileName, std::string& scriptText,
                    QWidget* parent = nullptr);

    void PrepareEditor();

    CodeEditor* Editor() const { return synEdit_; }
    ScriptEditorSession& Session() { return session_; }

    // Answers in place of the Qt dialogs; any left empty uses the Qt dialog.
    struct Prompts {
        std::function<bool(const std::string& text, const std::string& caption)> AskYesNo;
        std::function<bool(const std::string& proposed, std::string& chosen)> ChooseSaveFile;
        std::function<bool(const std::string& file, const std::string& folder, std::string& chosen)>
            ChooseOpenFile;
        std::function<void(const std::string& text)> ShowError;
    };
    void SetPrompts(Prompts prompts) { prompts_ = std::move(prompts); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    std::string EditorText() const override;
    void SetEditorText(const std::string& text) override;
    bool Modified() const override;
    void SetModified(bool modified) override;
    void SetCaption(const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    bool ChooseSaveFile(const std::string& proposed, std::string& chosen) override;
    bool ChooseOpenFile(const std::string& file, const std::string& folder,
                        std::string& chosen) override;
    void ShowError(const std::string& text) override;

    QAction* MakeAction(const char* name, const char* text, const char* icon, int standardIcon,
                        QKeySequence::StandardKey key);

    TLocalizator& localizator_;
    ScriptEditorSession session_;
    Prompts prompts_;
    CodeEditor* synEdit_;
    QMenuBar* mainMenu_;
    QToolBar* toolBar_;
    bool closing_ = false;
};

} // namespace kalvoris
