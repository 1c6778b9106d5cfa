// Checks the compiled resources: the dialog templates, the About item's text, the icon and the
// version, all in Japanese only.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kelvane_build.h"
#include "kelvane_version.h"
#include "res/resource.h"

namespace {

// Compares the resources linked into this test program with tables of expected values, then
// repeats part of the check on the built program's file when KELVANE_PROGRAM_PATH is defined.
// LoadJapanese copies a resource's raw bytes; TemplateReader turns dialog bytes into a
// DialogTemplate, which the parameterised test compares field by field with an ExpectedDialog.
// String and icon tests decode their bytes in place and then load the same item through the
// system's own calls. The language tests share CollectLanguage, which gathers what the enumeration
// reports, and the last test creates a real window from the main template.
const WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);

// A name or number field of a template: either text or an ordinal (0xFFFF, n).
struct NameOrOrdinal {
  std::wstring text;
  // Stays -1 unless the field held an ordinal, so -1 together with an empty text means the field
  // is absent.
  int ordinal = -1;
};

// Holds one control after decoding, the same for both layouts; a classic 16-bit id is widened to
// int with its sign.
struct ControlTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  int id = 0;
  NameOrOrdinal windowClass;
  NameOrOrdinal title;
};

// pointSize and face keep their defaults, 0 and empty, when the style lacks DS_SETFONT, because
// the template then has no font fields.
struct DialogTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::wstring title;
  int pointSize = 0;
  std::wstring face;
  std::vector<ControlTemplate> controls;
};

// Reads the classic and the extended layout alike, so the check holds whichever the script uses.
class TemplateReader {
 public:
  // Keeps the pointer without copying, so the bytes must outlive the reader. One reader serves one
  // Read, since the position is never set back.
  TemplateReader(const BYTE* data, DWORD size) : data_(data), size_(size) {}

  // Walks the template once from front to back; every field must be consumed in its stored order,
  // even one that isn't kept, or all later ones shift. False means a menu or a custom window
  // class, or data that ended too early; the dialog may then be partly filled.
  bool Read(DialogTemplate& dialog) {
    // Peeks at fixed offsets without moving the position. The extended layout opens with version 1
    // and the signature 0xFFFF, where the classic one already has the two halves of its style.
    const bool extended = Word(2) == 0xFFFF && Word(0) == 1;
    if (extended) {
      // Skips version, signature and help id, 2 + 2 + 4 bytes. The extended layout stores the
      // extended style before the style, the classic one after it.
      pos_ = 8;
      dialog.exStyle = Dword();
      dialog.style = Dword();
    } else {
      dialog.style = Dword();
      dialog.exStyle = Dword();
    }
    const int count = Word();
    dialog.x = Short();
    dialog.y = Short();
    dialog.cx = Short();
    dialog.cy = Short();
    NameOrOrdinal menu = Name();
    NameOrOrdinal windowClass = Name();
    // No expected dialog has a menu or a class of its own, and the tables have no field for one,
    // so either is reported as a failed read.
    if (!menu.text.empty() || menu.ordinal >= 0 || !windowClass.text.empty() ||
        windowClass.ordinal >= 0)
      return false;
    dialog.title = Name().text;
    if (dialog.style & DS_SETFONT) {
      dialog.pointSize = Word();
      if (extended) pos_ += 4;  // weight, italic, charset
      dialog.face = Name().text;
    }
    for (int i = 0; i < count; ++i) {
      // Each control starts on a 4-byte boundary counted from the template's start, while names
      // end on any even offset: 46 becomes 48, and 48 stays 48.
      pos_ = (pos_ + 3) & ~size_t{3};
      ControlTemplate control;
      if (extended) {
        pos_ += 4;  // help id
        control.exStyle = Dword();
        control.style = Dword();
      } else {
        control.style = Dword();
        control.exStyle = Dword();
      }
      control.x = Short();
      control.y = Short();
      control.cx = Short();
      control.cy = Short();
      // The classic id is only 16 bits wide. Going through short turns 0xFFFF into -1, the same
      // value the extended 0xFFFFFFFF gives, so the tables can write -1 for either layout.
      control.id = extended ? static_cast<int>(Dword()) : static_cast<short>(Word());
      control.windowClass = Name();
      control.title = Name();
      pos_ += Word();  // creation data
      dialog.controls.push_back(control);
    }
    // Overruns are checked once here: reads past the end yield 0 meanwhile, so the loop still
    // finishes, after at most 65535 controls.
    return !overrun_;
  }

 private:
  // Reads a little-endian word at a given offset and leaves position and overrun flag alone; out
  // of range gives 0.
  WORD Word(size_t at) const {
    if (at + 2 > size_) return 0;
    return static_cast<WORD>(data_[at] | data_[at + 1] << 8);
  }
  // The sequential read: it notes an overrun before the bounded read hides it as a 0, and advances
  // in either case.
  WORD Word() {
    if (pos_ + 2 > size_) overrun_ = true;
    WORD value = Word(pos_);
    pos_ += 2;
    return value;
  }
  short Short() { return static_cast<short>(Word()); }
  DWORD Dword() {
    // The low word is read in a statement of its own because the operands of | have no fixed
    // order. The words 0x00C0 and 0x80C8 give 0x80C800C0.
    DWORD low = Word();
    return low | static_cast<DWORD>(Word()) << 16;
  }
  // Decodes the three forms of a name: 0xFFFF and a number (0xFFFF, 0x0080 gives ordinal 128), a
  // lone 0 for absent, or UTF-16 text up to its 0.
  NameOrOrdinal Name() {
    NameOrOrdinal name;
    WORD first = Word();
    if (first == 0xFFFF) {
      name.ordinal = Word();
      return name;
    }
    // The overrun test ends a text that has no terminator before the data stops.
    for (WORD c = first; c != 0 && !overrun_; c = Word()) name.text += static_cast<wchar_t>(c);
    return name;
  }

  const BYTE* data_;
  DWORD size_;
  size_t pos_ = 0;
  // Once set it stays set, so one short read anywhere makes Read fail.
  bool overrun_ = false;
};

// The bytes of one resource in Japanese, or nothing.
std::vector<BYTE> LoadJapanese(LPCWSTR type, int id) {
  // The null module means the running test program, so its own resources are searched, not those
  // of the built program.
  HRSRC found = FindResourceExW(nullptr, type, MAKEINTRESOURCEW(id), kJapanese);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  const BYTE* data = static_cast<const BYTE*>(LockResource(loaded));
  // The size comes from the resource entry, since the data pointer carries none. The copy gives
  // callers a length to check against; the loaded resource needs no release.
  return std::vector<BYTE>(data, data + SizeofResource(nullptr, found));
}

// The ordinals by which a dialog template names the system's predefined button, edit and static
// classes.
const int kButton = 0x80, kEdit = 0x81, kStatic = 0x82;
const DWORD kChild = WS_CHILD | WS_VISIBLE;

// One row of a table. Rows follow the template's order, which is also the tab order.
struct ExpectedControl {
  int id;
  int windowClass;
  DWORD style;
  short x, y, cx, cy;
  const wchar_t* text;  // null: the title is the ordinal of the icon
};

// Has no x and y because the test expects 0 for both in every dialog.
struct ExpectedDialog {
  int id;
  const wchar_t* title;
  DWORD style;
  DWORD exStyle;
  short cx, cy;
  std::vector<ExpectedControl> controls;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExpectedDialog; without it a failure would print the parameter's raw bytes.
void PrintTo(const ExpectedDialog& dialog, std::ostream* out) { *out << "template " << dialog.id; }

class DialogTemplateTest : public testing::TestWithParam<ExpectedDialog> {};

TEST_P(DialogTemplateTest, MatchesItsTable) {
  const ExpectedDialog& expected = GetParam();
  std::vector<BYTE> bytes = LoadJapanese(RT_DIALOG, expected.id);
  ASSERT_FALSE(bytes.empty()) << "no Japanese dialog " << expected.id;
  DialogTemplate dialog;
  // The reader only borrows the bytes, which stay alive in the vector above until the test ends.
  ASSERT_TRUE(TemplateReader(bytes.data(), static_cast<DWORD>(bytes.size())).Read(dialog));

  EXPECT_EQ(dialog.style, expected.style) << std::hex << dialog.style;
  EXPECT_EQ(dialog.exStyle, expected.exStyle) << std::hex << dialog.exStyle;
  EXPECT_EQ(dialog.x, 0);
  EXPECT_EQ(dialog.y, 0);
  EXPECT_EQ(dialog.cx, expected.cx);
  EXPECT_EQ(dialog.cy, expected.cy);
  EXPECT_EQ(dialog.title, expected.title);
  EXPECT_EQ(dialog.pointSize, 9);
  EXPECT_EQ(dialog.face, L"ＭＳ Ｐゴシック");

  // Must stop the test on a mismatch, because the loop indexes the template's controls by the
  // table's count.
  ASSERT_EQ(dialog.controls.size(), expected.controls.size());
  // Controls are paired by position, not by id: the About box has three with the id -1.
  for (size_t i = 0; i < expected.controls.size(); ++i) {
    const ControlTemplate& control = dialog.controls[i];
    const ExpectedControl& want = expected.controls[i];
    SCOPED_TRACE(testing::Message() << "control " << i << " (id " << want.id << ")");
    EXPECT_EQ(control.id, want.id);
    // A class given by text leaves the ordinal at -1 and so fails here too.
    EXPECT_EQ(control.windowClass.ordinal, want.windowClass);
    EXPECT_EQ(control.style, want.style) << std::hex << control.style;
    EXPECT_EQ(control.exStyle, 0u);
    EXPECT_EQ(control.x, want.x);
    EXPECT_EQ(control.y, want.y);
    EXPECT_EQ(control.cx, want.cx);
    EXPECT_EQ(control.cy, want.cy);
    if (want.text)
      EXPECT_EQ(control.title.text, want.text);
    else
      EXPECT_EQ(control.title.ordinal, IDR_MAINFRAME);
  }
}

// Its bit 0x40 is DS_SETFONT, which makes the reader take the point size and face that the test
// then compares.
const DWORD kModal = 0x80C800C0;  // popup, caption, system menu, modal frame, own font

// The main dialog's empty list asserts that it has no controls. WS_GROUP on a radio button starts
// a new set, so in the options dialog the physics and the graphics choices exclude each other only
// within their own set.
INSTANTIATE_TEST_SUITE_P(
    Templates, DialogTemplateTest,
    testing::Values(
        ExpectedDialog{IDD_MAIN, L"GL Kelvane " KELVANE_VERSION " 3DN SSE", 0x90CA0040, WS_EX_APPWINDOW, 200, 201,
                       {}},
        ExpectedDialog{
            IDD_ABOUTBOX, L"Morvelのﾊﾞｰｼﾞｮﾝ情報", kModal, 0, 235, 55,
            {{-1, kStatic, kChild | SS_ICON, 11, 17, 20, 20, nullptr},
             {-1, kStatic, kChild | SS_NOPREFIX | WS_GROUP, 40, 10, 136, 8,
              L"GL Kelvane Version " KELVANE_VERSION " 3DN SSE"},
             {-1, kStatic, kChild | WS_GROUP, 40, 25, 119, 12, L"髪の毛の描画ベンチマーク"},
             {IDOK, kButton, kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 178, 7, 50, 14,
              L"OK"}}},
        ExpectedDialog{IDD_RESULT,
                       L"測定結果",
                       kModal,
                       0,
                       187,
                       92,
                       {{IDOK, kButton, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 134, 75, 50, 14,
                         L"OK"},
                        {IDC_RESULT_TEXT, kEdit, 0x50811080, 1, 7, 183, 64, L""}}},
        ExpectedDialog{
            IDD_OPTIONS, L"測定項目", kModal, 0, 139, 121,
            {{IDOK, kButton, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 80, 100, 50, 14, L"Start"},
             {IDC_PHYSICS_ON, kButton, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 16, 12, 112, 14,
              L"CPU で物理演算を行う"},
             {IDC_GRAPHICS_ON, kButton, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 16, 65, 112, 14,
              L"Graphic の表示を行う"},
             {IDC_PHYSICS_REFERENCE, kButton, kChild | BS_AUTORADIOBUTTON | WS_GROUP, 33, 27, 34,
              10, L"C言語"},
             {IDC_PHYSICS_3DNOW, kButton, kChild | BS_AUTORADIOBUTTON, 33, 39, 45, 10,
              L"3DN ASM"},
             {IDC_PHYSICS_SSE, kButton, kChild | BS_AUTORADIOBUTTON, 33, 52, 44, 10, L"SSE ASM"},
             {IDC_GRAPHICS_OPENGL, kButton, kChild | BS_AUTORADIOBUTTON | WS_GROUP, 33, 80, 39,
              10, L"OpenGL"},
             {IDC_GRAPHICS_DIRECT3D, kButton, kChild | BS_AUTORADIOBUTTON, 33, 93, 42, 10,
              L"Direct3D"}}}));

TEST(StringTable, AboutItemText) {
  // Strings live in blocks of 16: string 101 is entry 5 of block 7.
  std::vector<BYTE> block = LoadJapanese(RT_STRING, IDS_ABOUTBOX / 16 + 1);
  ASSERT_FALSE(block.empty());
  const WCHAR* p = reinterpret_cast<const WCHAR*>(block.data());
  // Each entry is a length word followed by that many characters; an unused entry is a single 0
  // and moves the pointer by one.
  for (int i = 0; i < IDS_ABOUTBOX % 16; ++i) p += 1 + *p;
  // The stored text has no terminator, so its length word must bound the copy.
  EXPECT_EQ(std::wstring(p + 1, *p), L"Morvel のﾊﾞｰｼﾞｮﾝ情報(&A)...");

  WCHAR text[64] = {};
  // Loads the same text the way a program does, where the system picks the language; 0 would mean
  // that no string was found.
  EXPECT_GT(LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, text, 64), 0);
  EXPECT_STREQ(text, L"Morvel のﾊﾞｰｼﾞｮﾝ情報(&A)...");
}

TEST(Icon, HoldsBothSizes) {
  std::vector<BYTE> group = LoadJapanese(RT_GROUP_ICON, IDR_MAINFRAME);
  ASSERT_GE(group.size(), 6u);
  // The group starts with a 6-byte header whose last word is the image count, hence the size check
  // before it.
  const int count = group[4] | group[5] << 8;
  std::vector<int> sizes;
  // Entries are 14 bytes long and begin with the width: the first is at offset 6, the second at
  // 20. The comparison also fixes their order.
  for (int i = 0; i < count; ++i) sizes.push_back(group[6 + 14 * i]);
  EXPECT_EQ(sizes, (std::vector<int>{16, 32}));

  for (int size : {16, 32}) {
    // LoadImageW scales another image when the asked size is missing, so this alone wouldn't prove
    // that both sizes exist; the directory check above does.
    HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                               MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, size,
                                               size, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap = {};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, size);
    // GetIconInfo hands out new bitmaps that the caller must delete, and the icon is loaded
    // without LR_SHARED, so it is destroyed here as well.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

// The last argument carries the address of the caller's vector. Returning TRUE keeps the
// enumeration going, so a second language is seen as well.
BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR out) {
  reinterpret_cast<std::vector<WORD>*>(out)->push_back(language);
  return TRUE;
}

TEST(Languages, EveryResourceIsJapanese) {
  struct Resource {
    LPCWSTR type;
    int id;
  };
  const Resource resources[] = {{RT_DIALOG, IDD_ABOUTBOX},  {RT_DIALOG, IDD_MAIN},
                                {RT_DIALOG, IDD_RESULT},    {RT_DIALOG, IDD_OPTIONS},
                                {RT_STRING, IDS_ABOUTBOX / 16 + 1},
                                {RT_GROUP_ICON, IDR_MAINFRAME}, {RT_VERSION, VS_VERSION_INFO}};
  for (const Resource& resource : resources) {
    std::vector<WORD> languages;
    EnumResourceLanguagesW(nullptr, resource.type, MAKEINTRESOURCEW(resource.id), CollectLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    // 1041 is 0x0411, the value of kJapanese. A missing resource leaves the list empty and an
    // extra language lengthens it, so both fail.
    EXPECT_EQ(languages, std::vector<WORD>{1041}) << resource.id;
  }
}

#ifdef KELVANE_PROGRAM_PATH
// Keeps the type as a number; a type named by text would show up as a pointer value and fail the
// comparison with the expected list.
BOOL CALLBACK CollectType(HMODULE, LPWSTR type, LONG_PTR out) {
  reinterpret_cast<std::vector<ULONG_PTR>*>(out)->push_back(reinterpret_cast<ULONG_PTR>(type));
  return TRUE;
}

// Runs for each resource of a type, so it also covers the single icon images, which the fixed list
// in the test above leaves out.
BOOL CALLBACK CheckLanguages(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR) {
  std::vector<WORD> languages;
  EnumResourceLanguagesW(module, type, name, CollectLanguage,
                         reinterpret_cast<LONG_PTR>(&languages));
  EXPECT_EQ(languages, std::vector<WORD>{1041})
      << "type " << reinterpret_cast<ULONG_PTR>(type) << ", resource "
      << reinterpret_cast<ULONG_PTR>(name);
  return TRUE;
}

// The built program carries this script's resources and nothing the toolchain might add: no
// manifest, so the dialogs keep the classic controls and their dialog-unit geometry.
TEST(Program, HoldsOnlyTheJapaneseResourcesAndNoManifest) {
  // Maps the file as data only: its resources can be enumerated, but none of its code runs.
  HMODULE program = LoadLibraryExA(KELVANE_PROGRAM_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr) << KELVANE_PROGRAM_PATH;
  std::vector<ULONG_PTR> types;
  EnumResourceTypesW(program, CollectType, reinterpret_cast<LONG_PTR>(&types));
  const ULONG_PTR icon = 3, dialog = 5, string = 6, groupIcon = 14, version = 16;
  // Compares the whole list, so any further type fails, such as a manifest, which would appear as
  // 24.
  EXPECT_EQ(types, (std::vector<ULONG_PTR>{icon, dialog, string, groupIcon, version}));
  for (ULONG_PTR type : types)
    EnumResourceNamesW(program, MAKEINTRESOURCEW(type), CheckLanguages, 0);
  FreeLibrary(program);
}

// What Windows reads of the program's version (its properties dialog asks the same): the
// version of VERSION, the commit, and a build with uncommitted changes marked private.
TEST(Program, VersionResourceNamesTheVersionAndTheCommit) {
  const DWORD size = GetFileVersionInfoSizeA(KELVANE_PROGRAM_PATH, nullptr);
  ASSERT_GT(size, 0u) << KELVANE_PROGRAM_PATH;
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(KELVANE_PROGRAM_PATH, 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The pointer returned leads into info, so that buffer must live as long as fixed, translation
  // and the texts are used.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const WORD numbers[] = {KELVANE_VERSION_NUMBERS};
  // Two 16-bit numbers share each half: 1, 2, 3, 4 would give 0x00010002 and 0x00030004.
  EXPECT_EQ(fixed->dwFileVersionMS, DWORD(numbers[0]) << 16 | numbers[1]);
  EXPECT_EQ(fixed->dwFileVersionLS, DWORD(numbers[2]) << 16 | numbers[3]);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwFileType, DWORD{VFT_APP});
  EXPECT_EQ(fixed->dwFileFlags & VS_FF_PRIVATEBUILD, KELVANE_DIRTY ? DWORD{VS_FF_PRIVATEBUILD} : 0u);

  struct Translation {
    WORD language, codePage;
  }* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  // One language and code page pair is 4 bytes, so a second translation would fail here.
  ASSERT_EQ(length, sizeof *translation);
  EXPECT_EQ(translation->language, kJapanese);
  EXPECT_EQ(translation->codePage, 1200);
  // Returns "(none)" for an absent entry, which keeps it distinct from one that is present but
  // empty.
  auto value = [&](const wchar_t* name) {
    wchar_t* text = nullptr;
    UINT chars = 0;
    // The block's name is the translation in hexadecimal: 0411 is the language 1041, 04B0 the code
    // page 1200.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&text), &chars))
      return std::wstring(L"(none)");
    return std::wstring(text);
  };
  EXPECT_EQ(value(L"FileVersion"), L"" KELVANE_VERSION);
  EXPECT_EQ(value(L"ProductVersion"), L"" KELVANE_VERSION);
  EXPECT_EQ(value(L"ProductName"), L"GL Kelvane");
  EXPECT_EQ(value(L"FileDescription"), L"GL Kelvane 髪の毛の描画ベンチマーク");
  EXPECT_EQ(value(L"OriginalFilename"), L"GLKelvane.exe");
  EXPECT_EQ(value(L"Comments"), L"" KELVANE_BUILT_FROM);
  // The entry must be absent, not merely empty, in a build without uncommitted changes.
  EXPECT_EQ(value(L"PrivateBuild"), KELVANE_DIRTY ? L"" KELVANE_BUILT_FROM : L"(none)");
}
#endif

// FALSE leaves every message to the system's default dialog handling, so the window shows what the
// template alone produces.
INT_PTR CALLBACK QuietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The window the system makes from the template keeps the template's frame: no sizing border, no
// maximise box, an application window in the taskbar.
TEST(MainTemplate, MakesTheWindowItDescribes) {
  HWND window = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN),
                                   nullptr, QuietDialog, 0);
  ASSERT_NE(window, nullptr);
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0u);
  // Compares all the bits, because WS_CAPTION consists of two and a nonzero test would pass with
  // only one of them.
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
            DWORD{WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX});
  EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  WCHAR title[64] = {};
  GetWindowTextW(window, title, 64);
  EXPECT_STREQ(title, L"GL Kelvane " KELVANE_VERSION " 3DN SSE");
  EXPECT_EQ(GetWindow(window, GW_CHILD), nullptr);
  // The dialog is modeless and its procedure never closes it, so the test has to destroy it.
  DestroyWindow(window);
}

}  // namespace
