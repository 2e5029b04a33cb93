/*
 * Tests TLocalizator without a GUI. The tests cover choosing a language file, reading texts with a
 * built-in fallback and writing missing texts back on close. They also cover leaving unreadable or
 * non-UTF-8 files untouched and localising a tree of fake components. Last come the MainFormTexts
 * and SignalTexts tables that read through the localiser. The usual order is SetLanguage,
 * OpenLanguageFile, then ReadText or LocalizeForm, then CloseLanguageFile, and WriteBackFailed
 * reports on the last close.
 */
#include "core/execution/SignalTexts.h"
#include "project/localization/MainFormTexts.h"
#include "project/localization/TLocalizator.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kalvoris;

namespace {

// A component as the GUI binds it, recording what the localiser set.
class FakeComponent : public TLocalizable {
public:
    FakeComponent(std::string cls, std::string name, std::string caption, std::string hint)
        : cls_(std::move(cls)), name_(std::move(name)), caption(std::move(caption)),
          hint(std::move(hint)) {}
    std::string ClassName() const override { return cls_; }
    std::string Name() const override { return name_; }
    std::string Caption() const override { return caption; }
    void SetCaption(const std::string& t) override { caption = t; }
    std::string Hint() const override { return hint; }
    void SetHint(const std::string& t) override { hint = t; }
    // The children are wrapped in Ref objects that forward to the test's own components, so the
    // localiser's setters change the objects the test inspects.
    std::vector<std::unique_ptr<TLocalizable>> Components() const override {
        std::vector<std::unique_ptr<TLocalizable>> out;
        for (auto* c : owned)
            out.push_back(std::make_unique<Ref>(*c));
        return out;
    }

    std::string cls_, name_;
    std::string caption, hint;
    // These pointers to objects on the test's stack are not owned, so the children must outlive
    // every call to Components.
    std::vector<FakeComponent*> owned;

private:
    // Forwards every call to the referenced component, so Components can hand out unique_ptrs
    // without copying or owning the component.
    struct Ref : TLocalizable {
        FakeComponent& c;
        explicit Ref(FakeComponent& c) : c(c) {}
        std::string ClassName() const override { return c.ClassName(); }
        std::string Name() const override { return c.Name(); }
        std::string Caption() const override { return c.Caption(); }
        void SetCaption(const std::string& t) override { c.SetCaption(t); }
        std::string Hint() const override { return c.Hint(); }
        void SetHint(const std::string& t) override { c.SetHint(t); }
        std::vector<std::unique_ptr<TLocalizable>> Components() const override {
            return c.Components();
        }
    };
};

class TLocalizatorTest : public ::testing::Test {
protected:
    TempFolder dir;
    // Declared after `dir`, so the folder exists when the localiser is built with its path.
    TLocalizator loc{dir.Path()};
};

TEST_F(TLocalizatorTest, SetLanguageNeedsTheFileAndAPlainName) {
    dir.Write("English.lng", "");
    dir.Write("English.lng.lng", "");
    EXPECT_FALSE(loc.SetLanguage("German"));
    EXPECT_EQ(loc.LanguageName(), "");
    // Names that climb out of the folder or name a subfolder are refused, even where a matching
    // file exists.
    for (const char* bad : {"../English", "sub/English", "..", "English.lng/.."})
        EXPECT_FALSE(loc.SetLanguage(bad)) << bad;
    EXPECT_TRUE(loc.SetLanguage("English"));
    EXPECT_EQ(loc.LanguageName(), "English");
    // The current name succeeds without a test, even when its file is gone.
    unlink(dir.File("English.lng").c_str());
    EXPECT_TRUE(loc.SetLanguage("English"));
    // With the file gone, opening fails and ReadText falls back to the built-in text.
    EXPECT_FALSE(loc.OpenLanguageFile());
    EXPECT_EQ(loc.ReadText("MainForm", "RS_X", "built-in"), "built-in");
}

TEST_F(TLocalizatorTest, ReadTextWritesMissingAndEmptyTextsBack) {
    dir.Write("English.lng", "[MainForm]\nRS_Known=Known text\nRS_Empty=\n");
    ASSERT_TRUE(loc.SetLanguage("English"));
    // Until the file is opened, ReadText gives the default and reads nothing.
    EXPECT_EQ(loc.ReadText("MainForm", "RS_Known", "x"), "x"); // no file open: default
    ASSERT_TRUE(loc.OpenLanguageFile());
    EXPECT_EQ(loc.ReadText("MainForm", "RS_Known", "Известный"), "Known text");
    // An empty value counts as missing: the default is returned and later written into that key.
    EXPECT_EQ(loc.ReadText("MainForm", "RS_Empty", "Пустой"), "Пустой");
    EXPECT_EQ(loc.ReadText("Other", "RS_New", "Новый"), "Новый");
    loc.CloseLanguageFile();
    EXPECT_FALSE(loc.WriteBackFailed());
    // The write-back uses CRLF line ends, fills the empty key in place and appends the new section
    // after the existing one.
    EXPECT_EQ(
        TempFolder::Read(dir.File("English.lng")),
        "[MainForm]\r\nRS_Known=Known text\r\nRS_Empty=Пустой\r\n[Other]\r\nRS_New=Новый\r\n");
}

TEST_F(TLocalizatorTest, UnwritableFileStillGivesItsTexts) {
    std::string path = dir.Write("English.lng", "[MainForm]\nRS_A=A\n");
    ASSERT_TRUE(loc.SetLanguage("English"));
    ASSERT_TRUE(loc.OpenLanguageFile());
    // Make the folder unwritable and the file a folder's link away: the save must fail.
    unlink(path.c_str());
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    // RS_A still reads as "A" because the file's texts were loaded at open; the directory now in
    // its place is never read.
    EXPECT_EQ(loc.ReadText("MainForm", "RS_A", "a"), "A");
    EXPECT_EQ(loc.ReadText("MainForm", "RS_B", "b"), "b");
    loc.CloseLanguageFile();
    // RS_B was missing, so closing tries a save, which fails on the directory.
    EXPECT_TRUE(loc.WriteBackFailed());
}

// A language file that cannot be read is not opened: writing the texts back would replace the
// translation with the built-in texts. Root reads every file, so the reading is done by a
// child that plays another user.
TEST_F(TLocalizatorTest, UnreadableFileIsNeverOverwritten) {
    const std::string content = "[MainForm]\nRS_A=Translated\n";
    std::string path = dir.Write("English.lng", content);
    // Root can read a file with mode 0, so in that case the file goes to another user and the
    // child takes on that user.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    // Mode 0 takes away all read and write rights from the owner and everyone else.
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Groups and gid are dropped before uid, because once the uid changes the process can no
        // longer change its groups. The exit codes 10, 11 and 12 tell which step failed.
        if (root && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                     setresuid(65534, 65534, 65534) != 0))
            _exit(10);
        TLocalizator reader{dir.Path()};
        if (!reader.SetLanguage("English"))
            _exit(11);
        bool opened = reader.OpenLanguageFile();
        bool builtIn = reader.ReadText("MainForm", "RS_A", "built-in") == "built-in";
        reader.CloseLanguageFile();
        // The child passes only when the open fails and ReadText gives the built-in text.
        _exit(!opened && builtIn ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Rights are restored so that the parent can read the file back below.
    chmod(path.c_str(), 0600);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(TempFolder::Read(path), content);
}

// Returns the file's inode; if stat fails, `st` stays zeroed and 0 is returned.
ino_t InodeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

// A save renames a new file over the old one: a file left alone keeps its inode.
TEST_F(TLocalizatorTest, AFileIsWrittenOnlyWhenItGainsAText) {
    const std::string content = "[MainForm]\r\nRS_A=A\r\nRS_Empty=\r\n";
    const std::string path = dir.Write("English.lng", content);
    const ino_t inode = InodeOf(path);
    ASSERT_TRUE(loc.SetLanguage("English"));
    // Two open and close rounds show that a repeated batch does not write the file either.
    for (int batch = 0; batch < 2; ++batch) {
        ASSERT_TRUE(loc.OpenLanguageFile());
        EXPECT_EQ(loc.ReadText("MainForm", "RS_A", "а"), "A");
        // Nothing to give: an empty built-in text adds no key and fills no empty one.
        EXPECT_EQ(loc.ReadText("MainForm", "RS_Empty", ""), "");
        EXPECT_EQ(loc.ReadText("MainForm", "RS_None", ""), "");
        loc.CloseLanguageFile();
    }
    // An unchanged inode means no new file was renamed over the old one.
    EXPECT_EQ(InodeOf(path), inode);
    EXPECT_EQ(TempFolder::Read(path), content);
}

// `name` becomes the suffix of each test instance's name.
struct UndecodableCase {
    const char* name;
    std::string bytes;
    const char* known; // what RS_Known reads as
};

class UndecodableLanguageFile : public TLocalizatorTest,
                                public ::testing::WithParamInterface<UndecodableCase> {};

// A file that is no UTF-8 text is read as well as it can be, and left as it was: written back,
// a Windows-1251 translation would come out re-encoded and a UTF-16 one garbled. The keeper is
// told once per file, however many windows find texts missing.
TEST_P(UndecodableLanguageFile, IsReadButLeftAsItWas) {
    const std::string path = dir.Write("English.lng", GetParam().bytes);
    const ino_t inode = InodeOf(path);
    std::vector<std::string> kept;
    // The callback gathers every path the localiser reports as kept.
    loc.OnFileKept = [&](const std::string& file) { kept.push_back(file); };
    ASSERT_TRUE(loc.SetLanguage("English"));
    for (int batch = 0; batch < 2; ++batch) {
        ASSERT_TRUE(loc.OpenLanguageFile());
        // The Windows-1251 case gives its translation, while both UTF-16 cases fall back to the
        // built-in text.
        EXPECT_EQ(loc.ReadText("MainForm", "RS_Known", "Известный"), GetParam().known);
        EXPECT_EQ(loc.ReadText("MainForm", "RS_Missing", "Недостающий"), "Недостающий");
        loc.CloseLanguageFile();
        // No save is tried, so no failure is reported.
        EXPECT_FALSE(loc.WriteBackFailed());
    }
    EXPECT_EQ(TempFolder::Read(path), GetParam().bytes);
    EXPECT_EQ(InodeOf(path), inode);
    // There are two batches and two missing texts, yet the callback fires exactly once.
    EXPECT_EQ(kept, std::vector<std::string>{path});
}

// Builds UTF-16LE with the FF FE mark by putting a zero byte after each character, which is right
// only for ASCII input.
std::string Utf16(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, UndecodableLanguageFile,
    ::testing::Values(
        UndecodableCase{"Windows1251", "[MainForm]\r\nRS_Known=\xCF\xF0\xE8\xE2\xE5\xF2\r\n",
                        "Привет"},
        UndecodableCase{"Utf16", Utf16("[MainForm]\r\nRS_Known=Known\r\n"), "Известный"},
        UndecodableCase{"Utf16WithoutMark", Utf16("[MainForm]\r\nRS_Known=Known\r\n").substr(2),
                        "Известный"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TLocalizatorTest, LocalizeFormTranslatesTheKnownControlsOnly) {
    dir.Write("English.lng", "[Dialog]\nDialog_Caption=Settings\nOkButton_Caption=OK\n"
                             "OkButton_Hint=Accept\nNameEdit_Hint=Your name\n");
    ASSERT_TRUE(loc.SetLanguage("English"));
    FakeComponent form("TForm", "Dialog", "Настройки", "");
    FakeComponent ok("TButton", "OkButton", "Да", "Принять");
    FakeComponent edit("TEdit", "NameEdit", "typed by the user", "Имя");
    FakeComponent blank("TButton", "BlankButton", "", "");
    FakeComponent bitBtn("TBitBtn", "BitBtn1", "Закрыть", "Закрыть окно");
    FakeComponent label("TLabel", "Label1", "Метка", "");
    form.owned = {&ok, &edit, &blank, &bitBtn, &label};

    // With no file open, LocalizeForm changes nothing.
    loc.LocalizeForm(form, true); // no file open: nothing happens
    EXPECT_EQ(form.caption, "Настройки");

    ASSERT_TRUE(loc.OpenLanguageFile());
    loc.LocalizeForm(form, true);
    loc.CloseLanguageFile();
    EXPECT_EQ(form.caption, "Settings");
    EXPECT_EQ(ok.caption, "OK");
    EXPECT_EQ(ok.hint, "Accept");
    // An edit's caption is user input and stays as typed, while its hint is translated.
    EXPECT_EQ(edit.caption, "typed by the user");
    EXPECT_EQ(edit.hint, "Your name");
    EXPECT_EQ(bitBtn.caption, "Закрыть");
    EXPECT_EQ(label.caption, "Метка");
    std::string text = TempFolder::Read(dir.File("English.lng"));
    EXPECT_NE(text.find("Label1_Caption=Метка"), std::string::npos);
    EXPECT_EQ(text.find("BlankButton"), std::string::npos);
    EXPECT_EQ(text.find("BitBtn1"), std::string::npos);
    EXPECT_EQ(text.find("Label1_Hint"), std::string::npos);
}

TEST_F(TLocalizatorTest, MainFormTextsComeFromTheLanguageFile) {
    MainFormTexts texts;
    // Before Load, Text gives these placeholder strings, while BuiltInText already gives the
    // built-in text.
    EXPECT_EQ(texts.Text("RS_Quik_Reset_Notification"), "RS_Quik_Reset_Notification");
    EXPECT_EQ(texts.Text("RS_Gorrick_Error"), "RS_Gorrick_Error_Def");
    EXPECT_EQ(texts.BuiltInText("RS_Quik_Reset_Notification"), "Выполнен сброс таблиц Quik");
    const auto textCount = static_cast<size_t>(std::distance(texts.begin(), texts.end()));

    dir.Write("English.lng", "[MainForm]\nRS_Quik_Reset_Notification=QUIK tables reset\n");
    ASSERT_TRUE(loc.SetLanguage("English"));
    ASSERT_TRUE(loc.OpenLanguageFile());
    // Load reads every entry of the table, and each one missing from the file is written back with
    // its built-in text at close.
    texts.Load(loc);
    loc.CloseLanguageFile();
    EXPECT_EQ(texts.Text("RS_Quik_Reset_Notification"), "QUIK tables reset");
    EXPECT_EQ(texts.Text("RS_Gorrick_Error"), "Ошибка при обращении к Gorrick.dll");
    // The file now lists every text there is to translate.
    TIniFile file(dir.File("English.lng"));
    // The section now holds one key per table entry, in table order, starting with the two keys
    // checked below.
    EXPECT_EQ(file.ReadSection("MainForm").size(), textCount);
    EXPECT_EQ(file.ReadSection("MainForm")[0], "RS_Quik_Reset_Notification");
    EXPECT_EQ(file.ReadSection("MainForm")[1], "RS_DLL_Connect");
}

// Order execution logs the main window's texts: built in by default, the chosen language's
// once the table has read them, each field under its own key, and each text as it stands when
// the message is written, so that a language switch reaches the order threads at once.
TEST_F(TLocalizatorTest, OrderExecutionTextsComeFromTheTextTable) {
    SignalTexts builtIn;
    EXPECT_EQ(builtIn.RS_Signal_Timeout.Text(),
              "Исчерпано время ожидания подтверждения реализации сигнала по инструменту");
    EXPECT_EQ(builtIn.RS_MT4_Signal_Notification_Price.Text(), "цена");

    // A lookup that returns its key shows which key each field reads.
    SignalTexts keys([](const std::string& key) { return key; });
    const std::pair<const SignalText*, const char*> fields[] = {
        {&keys.RS_Signal_Timeout, "RS_Signal_Timeout"},
        {&keys.RS_Signal_Incomplete, "RS_Signal_Incomplete"},
        {&keys.RS_Signal_Failure, "RS_Signal_Failure"},
        {&keys.RS_Signal_Error, "RS_Signal_Error"},
        {&keys.RS_Signal_Unanswered, "RS_Signal_Unanswered"},
        {&keys.RS_Gorrick_Transaction_Error, "RS_Gorrick_Transaction_Error"},
        {&keys.RS_Ambrel_Timeout, "RS_Ambrel_Timeout"},
        {&keys.RS_Ambrel_Outcome_Unknown, "RS_Ambrel_Outcome_Unknown"},
        {&keys.RS_Signal_Outcome_Unknown, "RS_Signal_Outcome_Unknown"},
        {&keys.RS_Quik_Block_End, "RS_Quik_Block_End"},
        {&keys.RS_Quik_Order_Row_Refused, "RS_Quik_Order_Row_Refused"},
        {&keys.RS_MT4_Block_End, "RS_MT4_Block_End"},
        {&keys.RS_MT4_Signal_Notification, "RS_MT4_Signal_Notification"},
        {&keys.RS_MT4_Signal_Notification_Buy, "RS_MT4_Signal_Notification_Buy"},
        {&keys.RS_MT4_Signal_Notification_Sell, "RS_MT4_Signal_Notification_Sell"},
        {&keys.RS_MT4_Signal_Notification_Vol, "RS_MT4_Signal_Notification_Vol"},
        {&keys.RS_MT4_Signal_Notification_Price, "RS_MT4_Signal_Notification_Price"},
    };
    MainFormTexts texts;
    // Each field must read its own key, and that key must have a built-in text in MainFormTexts.
    for (const auto& [field, key] : fields) {
        EXPECT_EQ(field->Text(), key);
        EXPECT_FALSE(texts.BuiltInText(key).empty()) << key << " is no key of the table";
    }

    // Made once, as the trading panel makes its dispatch at start-up.
    const SignalTexts current([&](const std::string& key) { return texts.Text(key); });
    const auto load = [&](const char* language) {
        ASSERT_TRUE(loc.SetLanguage(language));
        ASSERT_TRUE(loc.OpenLanguageFile());
        texts.Load(loc);
        loc.CloseLanguageFile();
    };
    dir.Write("English.lng", "[MainForm]\nRS_Signal_Timeout=Signal timed out for\n"
                             "RS_MT4_Signal_Notification=Signal sent\n"
                             "RS_MT4_Signal_Notification_Buy=buy\n");
    dir.Write("German.lng", "[MainForm]\nRS_MT4_Signal_Notification=Signal gesendet\n"
                            "RS_MT4_Signal_Notification_Buy=kaufen\n");
    load("English");
    EXPECT_EQ(current.RS_Signal_Timeout.Text(), "Signal timed out for");
    // English has no RS_Ambrel_Timeout key, so the built-in text stays.
    EXPECT_EQ(current.RS_Ambrel_Timeout.Text(), "Нет ответа от Ambrel"); // not translated yet
    EXPECT_EQ(current.RS_MT4_Signal_Notification + " " + current.RS_MT4_Signal_Notification_Buy,
              "Signal sent buy");
    // Switching languages changes what `current` gives without rebuilding it.
    load("German");
    EXPECT_EQ(current.RS_MT4_Signal_Notification + " " + current.RS_MT4_Signal_Notification_Buy,
              "Signal gesendet kaufen");
    std::string message;
    message = current.RS_Signal_Timeout;
    // German has no RS_Signal_Timeout key, so after the switch the built-in text comes back rather
    // than the English one.
    EXPECT_EQ(message, BuiltInTexts::Text("RS_Signal_Timeout"));
}

} // namespace
