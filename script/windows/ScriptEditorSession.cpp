/*
 * Runs the script editor's file commands through a view interface and keeps the caller's script
 * file name and text, held by reference, in step with each successful save. fileName_ is the name
 * that is shown and saved to. saveAsNeeded_ marks a name no save has yet confirmed, and it sends
 * Save through the file dialog. New, Open and closing first settle unsaved edits through
 * ResolveModified or QueryClose. Files are read as bytes, passed through DecodeText and joined
 * with CRLF for the editor, then written back with LF line ends by SaveFileAtomically.
 */
#include "script/windows/ScriptEditorSession.h"

#include "platform/text/AtomicFileWriter.h"
#include "platform/text/CrLfText.h"
#include "platform/text/ReadableFile.h"
#include "platform/text/TextDecoding.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace kalvoris {

const std::array<ScriptEditorSession::TextEntry, ScriptEditorSession::TextCount>
    ScriptEditorSession::Texts = {{
        {"RS_Caption", "Редактор кода"},
        {"RS_Save_Qst", "Сохранить изменения для"},
        {"RS_Confirm", "Подтвердите"},
    }};

namespace {

// True only for an existing regular file; an empty path returns false without calling stat.
bool IsFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Reason(int error) {
    // An errno of 0 still produces a readable reason.
    return error ? std::string(std::strerror(error)) : std::string("Input/output error");
}

} // namespace

ScriptEditorSession::ScriptEditorSession(ScriptEditorView& view, std::string& scriptFileName,
                                         const std::string& projectFileName,
                                         std::string& scriptText, std::string programFolder)
    : view_(view), scriptFileName_(scriptFileName), projectFileName_(projectFileName),
      scriptText_(scriptText), programFolder_(std::move(programFolder)) {
    for (int i = 0; i < TextCount; ++i)
        Current[i] = Texts[i].BuiltIn;
}

std::string ScriptEditorSession::FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

std::string ScriptEditorSession::NameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string ScriptEditorSession::BaseFolder() const {
    return projectFileName_.empty() ? programFolder_ : FolderOf(projectFileName_);
}

std::string ScriptEditorSession::DefaultScriptName() const {
    // The new-script name sits in the project's folder, or in the program folder when there is no
    // project.
    return (std::filesystem::path(BaseFolder()) / "NewScript.txt").string();
}

std::string ScriptEditorSession::CaptionText() const {
    return Current[Caption] + " - " + NameOf(fileName_);
}

void ScriptEditorSession::Prepare() {
    if (scriptFileName_.empty()) {
        fileName_ = DefaultScriptName();
        saveAsNeeded_ = true;
    } else {
        fileName_ = scriptFileName_;
        // A remembered name whose file no longer exists has to be confirmed through Save As.
        saveAsNeeded_ = !IsFile(scriptFileName_);
    }
    view_.SetEditorText(scriptText_);
    view_.SetModified(false);
    view_.SetCaption(CaptionText());
}

bool ScriptEditorSession::ReadScriptFile(const std::string& path, std::string& text,
                                         std::string& error) {
    // A device or a pipe would be read without end.
    std::error_code missing;
    // exists takes an error_code so that a missing path does not throw; it falls through to fopen,
    // which reports why the file cannot be opened.
    if (std::filesystem::exists(path, missing) && !IsReadableFile(path)) {
        error = "Cannot read file \"" + path + "\". Not a regular text file of a sane size.";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "Cannot open file \"" + path + "\". " + Reason(errno);
        return false;
    }
    std::string bytes;
    char chunk[1 << 16];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    // errno is captured before fclose, which may change it.
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        error = "Cannot read file \"" + path + "\". " + Reason(readError);
        return false;
    }
    text = JoinLinesWithCrLf(DecodeText(bytes));
    return true;
}

bool ScriptEditorSession::WriteScriptFile(const std::string& path, const std::string& text,
                                          std::string& error) {
    std::string content;
    content.reserve(text.size() + 1);
    // Every line, whether it ends in CR LF or LF, is written with a single LF, and the last line
    // gets one too: "a", CR LF, "b" becomes "a", LF, "b", LF. An empty text writes an empty file.
    for (std::size_t at = 0; !text.empty() && at <= text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        const std::size_t lineEnd = stop > at && text[stop - 1] == '\r' ? stop - 1 : stop;
        content.append(text, at, lineEnd - at);
        content += '\n';
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    // Cleared so that a failure which sets no errno reports the generic reason.
    errno = 0;
    if (!SaveFileAtomically(path, content)) {
        error = "Cannot create file \"" + path + "\". " + Reason(errno);
        return false;
    }
    return true;
}

bool ScriptEditorSession::WriteTo(const std::string& path) {
    const std::string text = view_.EditorText();
    std::string error;
    // writeFailed_ lets ResolveModified tell a failed write from a cancelled dialog.
    writeFailed_ = false;
    if (!WriteScriptFile(path, text, error)) {
        writeFailed_ = true;
        view_.ShowError(error);
        return false;
    }
    fileName_ = path;
    // The caller's file name and text change only after the write has succeeded.
    scriptFileName_ = path;
    view_.SetCaption(CaptionText());
    scriptText_ = text;
    view_.SetModified(false);
    saveAsNeeded_ = false;
    return true;
}

bool ScriptEditorSession::Save() {
    // A name no save has confirmed (a new script, or one opened from elsewhere and placed
    // beside the project) could silently replace another file of that name.
    if (saveAsNeeded_)
        return SaveAs();
    return WriteTo(fileName_);
}

bool ScriptEditorSession::SaveAs() {
    // Cleared first, so a cancelled dialog counts as not failed.
    writeFailed_ = false;
    std::string chosen;
    if (!view_.ChooseSaveFile(fileName_.empty() ? DefaultScriptName() : fileName_, chosen))
        return false;
    return WriteTo(chosen);
}

bool ScriptEditorSession::ResolveModified() {
    while (view_.Modified()) {
        const std::string question = Current[SaveQuestion] + " " + NameOf(fileName_) + " ?";
        // Answering no discards the edits by clearing the modified flag.
        if (!view_.AskYesNo(question, Current[Confirm])) {
            view_.SetModified(false);
            return true;
        }
        // A cancelled save dialog leaves the text modified and asks again; a failed write ends
        // the command.
        if (!Save() && writeFailed_)
            return false;
    }
    return true;
}

void ScriptEditorSession::New() {
    if (!ResolveModified())
        return;
    view_.SetEditorText("");
    view_.SetModified(false);
    saveAsNeeded_ = true;
    fileName_ = DefaultScriptName();
    view_.SetCaption(CaptionText());
}

void ScriptEditorSession::Open() {
    if (!ResolveModified())
        return;
    std::string chosen;
    // The open dialog starts on the current file only if that file exists.
    const std::string file = IsFile(fileName_) ? fileName_ : std::string();
    if (!view_.ChooseOpenFile(file, BaseFolder(), chosen))
        return;
    std::string text, error;
    if (!ReadScriptFile(chosen, text, error)) {
        view_.ShowError(error);
        return;
    }
    view_.SetEditorText(text);
    // The opened script is renamed into the base folder, and saveAsNeeded_ makes its first save
    // confirm that name.
    fileName_ = (std::filesystem::path(BaseFolder()) / NameOf(chosen)).string();
    saveAsNeeded_ = true;
    view_.SetCaption(CaptionText());
    view_.SetModified(false);
}

bool ScriptEditorSession::QueryClose() {
    if (!view_.Modified())
        return true;
    const std::string question = Current[SaveQuestion] + " " + NameOf(fileName_) + " ?";
    // Answering no closes without saving. Answering yes closes only if Save succeeds, so a
    // cancelled or failed save keeps the editor open.
    if (!view_.AskYesNo(question, Current[Confirm]))
        return true;
    return Save();
}

} // namespace kalvoris
