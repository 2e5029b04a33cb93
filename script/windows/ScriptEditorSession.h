#pragma once

#include <array>
#include <string>

namespace kalvoris {

// What the script editor needs of its window: the editing control, the caption, the save
// question, the file dialogs and the error box. The Qt window binds it; tests answer it.
class ScriptEditorView {
public:
    virtual ~ScriptEditorView() = default;
    // The editor's lines joined with CR LF.
    virtual std::string EditorText() const = 0;
    virtual void SetEditorText(const std::string& text) = 0;
    virtual bool Modified() const = 0;
    virtual void SetModified(bool modified) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    // Yes / No question with the question icon; true for Yes.
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    // The save dialog proposing path; false when cancelled.
    virtual bool ChooseSaveFile(const std::string& proposed, std::string& chosen) = 0;
    // The open dialog, on file when it is not empty, else in folder; false when cancelled.
    virtual bool ChooseOpenFile(const std::string& file, const std::string& folder,
                                std::string& chosen) = 0;
    virtual void ShowError(const std::string& text) = 0;
};

// The script editor's file commands. The project's script file name changes only when the
// script is saved (a new or opened script keeps its own name until then), and the script text
// only by a save; a name that no save has confirmed yet goes through the save dialog.
class ScriptEditorSession {
public:
    enum Text { Caption, SaveQuestion, Confirm, TextCount };
    struct TextEntry {
        const char* Key;
        const char* BuiltIn;
    };
    static const std::array<TextEntry, TextCount> Texts;
    std::array<std::string, TextCount> Current;

    // scriptFileName and scriptText are the project's, changed by saves; programFolder holds
    // the default script when the project has no file yet.
    ScriptEditorSession(ScriptEditorView& view, std::string& scriptFileName,
                        const std::string& projectFileName, std::string& scriptText,
                        std::string programFolder);

    // Shows the script text under the project's file name, or the default name.
    void Prepare();
    // Each false when the file could not be written or the save dialog was cancelled.
    bool Save();
    bool SaveAs();
    void New();
    void Open();
    // Asked before the window closes: false keeps it open (a cancelled or failed save).
    bool QueryClose();

    const std::string& FileName() const { return fileName_; }
    bool SaveAsNeeded() const { return saveAsNeeded_; }
    // "NewScript.txt" in the project's folder, or the program's without a project.
    std::string DefaultScriptName() const;
    std::string CaptionText() const;

    // A file's text with its lines joined with CR LF; false when it cannot be read.
    static bool ReadScriptFile(const std::string& path, std::string& text, std::string& error);
    // The lines of text (joined with CR LF or LF), each ended by a line feed.
    static bool WriteScriptFile(const std::string& path, const std::string& text,
                                std::string& error);
    static std::string FolderOf(const std::string& path);
    static std::string NameOf(const std::string& path);

private:
    // The save question while the text is modified, until it is saved or No discards the
    // edits; false when a save failed.
    bool ResolveModified();
    bool WriteTo(const std::string& path);
    std::string BaseFolder() const;

    ScriptEditorView& view_;
    std::string& scriptFileName_;
    const std::string& projectFileName_;
    std::string& scriptText_;
    std::string programFolder_;
    std::string fileName_;
    bool saveAsNeeded_ = false;
    bool writeFailed_ = false;
};

} // namespace kalvoris
