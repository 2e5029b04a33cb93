#include "project/localization/TLocalizator.h"

#include "platform/ipc/SharedLibrary.h"
#include "platform/text/TextDecoding.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace kalvoris {

namespace {

bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A language names a file in one folder: no path, no hidden or relative names.
bool IsPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 200)
        return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

struct CaptionHint {
    const char* className;
    bool caption;
};

// The controls whose texts are translated, by their exact class; TEdit and TCSpinEdit only
// have a hint, their text being the user's input.
const CaptionHint Localised[] = {
    {"TMenuItem", true}, {"TLabel", true},    {"TEdit", false},       {"TCSpinEdit", false},
    {"TButton", true},   {"TCheckBox", true}, {"TRadioButton", true}, {"TGroupBox", true},
    {"TPanel", true},    {"TAction", true},   {"TTabSheet", true},    {"TToolButton", true},
};

// Whether the file holds UTF-8 text, the one encoding it is written back in. A NUL byte is in no
// text: such a file is UTF-16 or no language file at all.
bool IsUtf8Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !in.bad() && bytes.find('\0') == std::string::npos && IsValidUtf8(bytes);
}

} // namespace

TLocalizator::TLocalizator(std::string folder) : folder_(std::move(folder)) {
    if (folder_.empty())
        folder_ = kalvoris::ipc::SharedLibrary::programDir();
}

std::string TLocalizator::FilePath(const std::string& name) const {
    return folder_ + "/" + name + ".lng";
}

bool TLocalizator::SetLanguage(const std::string& name) {
    if (name == languageName_)
        return true;
    if (!IsPlainName(name) || !IsFile(FilePath(name)))
        return false;
    CloseLanguageFile();
    languageName_ = name;
    return true;
}

bool TLocalizator::OpenLanguageFile() {
    if (file_)
        return true;
    if (!IsPlainName(languageName_) || !IsFile(FilePath(languageName_)))
        return false;
    auto file = std::make_unique<TIniFile>(FilePath(languageName_));
    // Written back, a file that could not be read would keep the built-in texts alone.
    if (file->LoadFailed())
        return false;
    file_ = std::move(file);
    writeBackFailed_ = false;
    fileWritable_ = IsUtf8Text(file_->FileName());
    return true;
}

void TLocalizator::CloseLanguageFile() {
    if (!file_)
        return;
    std::unique_ptr<TIniFile> file = std::move(file_);
    if (!file->Modified())
        return;
    if (fileWritable_) {
        writeBackFailed_ = !file->UpdateFile();
        return;
    }
    if (keptFiles_.insert(file->FileName()).second && OnFileKept)
        OnFileKept(file->FileName());
}

std::string TLocalizator::ReadText(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) {
    if (!file_)
        return defaultValue;
    std::string value = file_->ReadString(section, key, "");
    if (!value.empty() || defaultValue.empty())
        return value;
    file_->WriteString(section, key, defaultValue);
    return defaultValue;
}

void TLocalizator::LocalizeComponent(TLocalizable& component, const std::string& section) {
    // A component without a name has no key of its own.
    if (!file_ || component.Name().empty())
        return;
    std::string cls = component.ClassName();
    for (const auto& entry : Localised) {
        if (cls != entry.className)
            continue;
        std::string name = component.Name();
        if (entry.caption && !component.Caption().empty())
            component.SetCaption(ReadText(section, name + "_Caption", component.Caption()));
        if (!component.Hint().empty())
            component.SetHint(ReadText(section, name + "_Hint", component.Hint()));
        return;
    }
}

void TLocalizator::LocalizeForm(TLocalizable& control, bool withCaption) {
    if (!file_)
        return;
    std::string name = control.Name();
    if (withCaption && !control.Caption().empty())
        control.SetCaption(ReadText(name, name + "_Caption", control.Caption()));
    for (auto& component : control.Components())
        LocalizeComponent(*component, name);
}

} // namespace kalvoris
