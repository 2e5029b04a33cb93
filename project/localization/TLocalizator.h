#pragma once

#include "platform/text/TIniFile.h"
#include "project/localization/TLocalizable.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace kalvoris {

// Reads the texts of the chosen language from "<language>.lng" in the program's folder. Texts
// missing from the file are written back with their built-in text, so that a language file
// grows into the full list of what there is to translate. A batch of reads opens the file
// once: OpenLanguageFile, reads, CloseLanguageFile.
class TLocalizator {
public:
    // folder: where the language files are; empty for the program's folder.
    explicit TLocalizator(std::string folder = {});

    const std::string& LanguageName() const { return languageName_; }

    // True when name is the current language, or when its file exists (then it becomes the
    // current language and an open file is closed). A name that is no plain file name is
    // refused.
    bool SetLanguage(const std::string& name);
    // False when there is no language, its file is missing or cannot be read.
    bool OpenLanguageFile();
    // Writes the texts added during the batch back into the file and closes it. A file whose
    // bytes are no UTF-8 text is read (as Windows-1251) but never written: written back, its
    // translation would come out re-encoded, or garbled when it is in another encoding.
    void CloseLanguageFile();
    bool LanguageFileOpen() const { return file_ != nullptr; }

    // The file's text for the key, or the default (written back into the file when the key is
    // missing or empty and the default is not). Without an open file, the default.
    std::string ReadText(const std::string& section, const std::string& key,
                         const std::string& defaultValue);

    void LocalizeComponent(TLocalizable& component, const std::string& section);
    void LocalizeForm(TLocalizable& control, bool withCaption);

    // True when the last CloseLanguageFile could not write the file back; the texts read were
    // given all the same.
    bool WriteBackFailed() const { return writeBackFailed_; }
    std::string FilePath(const std::string& name) const;

    // Told once per file (its path) that texts were missing from a file that is left as it was
    // because it could not be decoded.
    std::function<void(const std::string& path)> OnFileKept;

private:
    std::string folder_;
    std::string languageName_;
    std::unique_ptr<TIniFile> file_;
    bool writeBackFailed_ = false;
    bool fileWritable_ = false;
    std::set<std::string> keptFiles_;
};

} // namespace kalvoris
