#pragma once

#include <string>
#include <vector>

// An INI file with the semantics of the platform's profile functions: section and key names are
// compared without regard to ASCII case, the file's order is kept, a written key is updated in
// place (a new one goes to the end of its section, a new section to the end of the file), the
// first of two equal keys or sections is the one read and written, and a section exists only
// while it holds a key. Comments and other lines are kept as they stand.
//
// The file is read whole when the object is made (UTF-8, or Windows-1251 when the bytes are
// not valid UTF-8; CR LF or LF; other control characters but the tab read as blanks) and written by
// UpdateFile in UTF-8 with CR LF, through a temporary file renamed over the old one.
class TIniFile {
public:
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }
    // False when the file existed but could not be read.
    bool LoadFailed() const { return loadFailed_; }

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // Surrounding blanks are dropped, and one pair of quotes around the whole value.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Sections that hold a key, in file order, each once.
    std::vector<std::string> ReadSections() const;
    // The keys of the section in file order, each once.
    std::vector<std::string> ReadSection(const std::string& section) const;

    // Control characters in the names and the value (line breaks, NUL and the others but the tab)
    // become blanks, as LineText makes them. A value with blanks at either end, or quotes of one
    // kind at both, is written inside one more pair of double quotes: it reads back as given.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void DeleteKey(const std::string& section, const std::string& key);
    void EraseSection(const std::string& section);

    bool Modified() const { return modified_; }
    // Writes the file when it was changed; false when that failed (the old file stays whole).
    bool UpdateFile();
    // The file's text as UpdateFile writes it.
    std::string Text() const;

    // text as the file holds it: every control character but the tab is a blank. A line break
    // would start another line, and a NUL or another control byte is no text to a reader or an
    // editor; a file read with them reads them as blanks too, so a save writes what was read.
    static std::string LineText(std::string text);

private:
    struct Line {
        std::string raw; // kept for lines that are no key
        std::string key; // empty for other lines
        std::string value;
    };
    struct Section {
        std::string name;
        std::string header; // the section's line as it stood
        std::vector<Line> lines;
    };

    Section* Find(const std::string& section);
    const Section* Find(const std::string& section) const;
    static const Line* FindKey(const Section& s, const std::string& key);

    std::string fileName_;
    std::vector<Line> preamble_; // lines before the first section
    std::vector<Section> sections_;
    bool modified_ = false;
    bool loadFailed_ = false;
};
