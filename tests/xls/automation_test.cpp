// The Windows export drives the spreadsheet program by late-bound dispatch.
// No spreadsheet program exists under wine, so besides the real registry
// these tests put recording dispatch objects in its place and check every
// call by name, kind and argument.
#ifdef _WIN32
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "host_api/xls_export.h"
#include "platform/spreadsheet_automation.h"
#include "scratch_dir.h"

namespace {

using tovem::ExportFileToXls;
using tovem::testing::ReadBytes;
using tovem::testing::ScratchDir;
using tovem::testing::WriteBytes;
namespace fs = std::filesystem;

// Shared by the fakes, the factory and the tests: the fakes and the factory append to it, and the
// flags make a chosen step fail. Nothing locks it, so a test that exports on another thread must
// join that thread before reading it. live goes up in Fake's constructor and down in its
// destructor; a value above zero after an export means a reference was kept.
struct World {
  std::vector<std::string> calls;
  int live = 0;
  bool no_sheet = false, fail_add = false, fail_saveas = false, fail_cell = false;
  std::vector<std::string> apartments;  // the creating thread's, per object
} g;

// The calling thread's COM apartment: "STA", "MTA" or "none".
std::string Apartment() {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  // The call fails when the thread has no COM, which is how "none" is told apart. A main
  // single-threaded apartment also reads as "STA", since only APTTYPE_MTA is singled out.
  if (FAILED(CoGetApartmentType(&type, &qualifier))) return "none";
  return type == APTTYPE_MTA ? "MTA" : "STA";
}

// Converts in two passes, the first to learn the size. With n of -1 the terminating null is
// converted too and ends up inside the result, so such a caller has to cut it off.
std::string Utf8(const wchar_t* w, int n) {
  int size = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, n, out.data(), size, nullptr, nullptr);
  return out;
}

// The length comes from the BSTR itself, not from a terminator. A null pointer gives "<null>", so
// it can't be mistaken for an empty string, which gives "".
std::string Bstr(BSTR b) { return b ? Utf8(b, static_cast<int>(SysStringLen(b))) : "<null>"; }

// One class plays all the automation objects; role_ says which. Invoke accepts a call only if
// role, name, kind and arguments all match one of its branches, and logs anything else as
// "unexpected ...", which then breaks the test's comparison of the call list.
class Fake : public IDispatch {
 public:
  explicit Fake(std::string role) : role_(std::move(role)) { ++g.live; }
  virtual ~Fake() { --g.live; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first because refs_ is gone once the object deletes itself.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1) return E_INVALIDARG;
    // An id is the position in names_ plus one, so the first name looked up gets 1. Ids belong to
    // the object that gave them. c_str() drops the null that Utf8 converted along with the name;
    // with it, no comparison in Invoke would match.
    names_.push_back(Utf8(names[0], -1).c_str());
    ids[0] = static_cast<DISPID>(names_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    // Guards the index below: 0 and the negative ids are predefined by COM and were not handed out
    // here.
    if (id < 1 || static_cast<size_t>(id) > names_.size()) return DISP_E_MEMBERNOTFOUND;
    const std::string name = names_[static_cast<size_t>(id) - 1];
    const bool get = (flags & DISPATCH_PROPERTYGET) != 0;
    // A property put must carry its value as the single named argument DISPID_PROPERTYPUT, as
    // IDispatch requires. get and method test one bit each, so a call flagged as both passes for
    // either.
    const bool put = flags == DISPATCH_PROPERTYPUT && p->cNamedArgs == 1 &&
                     p->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT && p->cArgs == 1;
    const bool method = (flags & DISPATCH_METHOD) != 0 && p->cNamedArgs == 0;
    // Passes the new object's first reference to the caller without an AddRef. If the caller wants
    // no result, the object is released at once, so that live still returns to zero.
    auto give = [&](Fake* object) {
      if (result) {
        VariantInit(result);
        result->vt = VT_DISPATCH;
        result->pdispVal = object;
      } else {
        object->Release();
      }
    };
    std::string call = role_ + "." + name;
    if (role_ == "App" && name == "WorkBooks" && get && p->cArgs == 0) {
      g.calls.push_back(call);
      give(new Fake("Books"));
      return S_OK;
    }
    if (role_ == "Books" && name == "add" && method && p->cArgs == 0) {
      // Logged before the failure flag is looked at, so the expected lists of failing runs include
      // the refused call itself.
      g.calls.push_back(call);
      if (g.fail_add) return DISP_E_EXCEPTION;
      give(new Fake("Book"));
      return S_OK;
    }
    // Both indices must be VT_I4. For Cells(1,2), rgvarg[0] holds the column 2 and rgvarg[1] the
    // row 1.
    if (role_ == "App" && name == "Cells" && get && p->cArgs == 2 && p->rgvarg[0].vt == VT_I4 &&
        p->rgvarg[1].vt == VT_I4) {
      // Dispatch arguments come last first: column, then row.
      call += "(" + std::to_string(p->rgvarg[1].lVal) + "," + std::to_string(p->rgvarg[0].lVal) + ")";
      g.calls.push_back(call);
      give(new Fake("Cell"));
      return S_OK;
    }
    if (role_ == "Cell" && name == "Value" && put && p->rgvarg[0].vt == VT_BSTR) {
      g.calls.push_back(call + "=" + Bstr(p->rgvarg[0].bstrVal));
      return g.fail_cell ? DISP_E_EXCEPTION : S_OK;
    }
    if (role_ == "App" && name == "visible" && put && p->rgvarg[0].vt == VT_BOOL) {
      g.calls.push_back(call + (p->rgvarg[0].boolVal == VARIANT_FALSE ? "=false" : "=true"));
      return S_OK;
    }
    // The path is accepted only as a string by reference, hence the extra indirection when it is
    // read.
    if (role_ == "Book" && name == "saveas" && method && p->cArgs == 1 &&
        p->rgvarg[0].vt == (VT_BSTR | VT_BYREF)) {
      std::string path = Bstr(*p->rgvarg[0].pbstrVal);
      g.calls.push_back(call + "(" + path + ")");
      if (g.fail_saveas) return DISP_E_EXCEPTION;
      // Leaves a real file at the path, so tests can tell a saved target from a missing one by its
      // content.
      WriteBytes(path, "saved by the spreadsheet program");
      return S_OK;
    }
    // Both roles take close: the sheet object is closed when no workbook could be added, the
    // workbook otherwise.
    if ((role_ == "Book" || role_ == "Sheet") && name == "close" && method && p->cArgs == 0) {
      g.calls.push_back(call);
      return S_OK;
    }
    if (role_ == "App" && name == "quit" && method && p->cArgs == 0) {
      g.calls.push_back(call);
      return S_OK;
    }
    g.calls.push_back("unexpected " + call + " flags " + std::to_string(flags) + " args " +
                      std::to_string(p->cArgs));
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  std::string role_;
  // Starts at one: the creator's reference, which give or FakeFactory hands on.
  ULONG refs_ = 1;
  std::vector<std::string> names_;
};

// Stands in for COM's object creation. The request and the apartment are recorded even if nothing
// is created. The cast to IDispatch* comes before the conversion to void*, which keeps no type, so
// the pointer handed out is the interface's.
void* FakeFactory(const char* prog_id) {
  g.calls.push_back(std::string("create ") + prog_id);
  // As COM's own creation: nothing without COM in the calling thread.
  g.apartments.push_back(Apartment());
  if (g.apartments.back() == "none") return nullptr;
  std::string id = prog_id;
  if (id == "Excel.Application") return static_cast<IDispatch*>(new Fake("App"));
  if (id == "Excel.Sheet" && !g.no_sheet) return static_cast<IDispatch*>(new Fake("Sheet"));
  return nullptr;
}

class AutomationTest : public ::testing::Test {
 protected:
  ScratchDir dir{"xlsauto"};
  void SetUp() override {
    // Clears the log and flags of the previous test before the factory can be called.
    g = World{};
    tovem::platform::SetAutomationFactoryForTests(&FakeFactory);
  }
  void TearDown() override {
    tovem::platform::SetAutomationFactoryForTests(nullptr);
    EXPECT_EQ(g.live, 0) << "every automation object is released";
  }
  std::string Source(const std::string& name, const std::string& text) {
    WriteBytes(dir / name, text);
    return dir / name;
  }
  using Calls = std::vector<std::string>;
};

// Uses no fixture, so no fake factory is installed. The export is tried first without COM and then
// inside an apartment; both must fail and leave the source unchanged.
TEST(AutomationRegistry, NoSpreadsheetProgramGivesFalseAndKeepsTheSource) {
  ASSERT_TRUE(tovem::platform::SpreadsheetThroughAutomation());
  ScratchDir dir("xlsauto");
  WriteBytes(dir / "plu.txt", "a\tb\r\nc");
  EXPECT_FALSE(ExportFileToXls(dir / "plu.txt"));  // COM not initialised in this thread
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  EXPECT_FALSE(ExportFileToXls(dir / "plu.txt"));
  CoUninitialize();
  EXPECT_EQ(ReadBytes(dir / "plu.txt"), "a\tb\r\nc");
  EXPECT_FALSE(fs::exists(dir / "plu.xls"));
}

TEST_F(AutomationTest, FillsTheCellsSavesAndDeletesTheSource) {
  // Three rows: "a", "b"; the blank line as one empty cell; then "c", "\xe9" and an empty third
  // cell from the trailing TAB. The final line break starts no fourth row. Byte E9 is U+00E9 in
  // code page 1252, logged as UTF-8 C3 A9.
  std::string source = Source("plu.txt", "a\tb\r\n\r\nc\t\xe9\t\r\n");
  ASSERT_TRUE(ExportFileToXls(source, 1252));
  const std::string target = dir / "plu.xls";
  EXPECT_EQ(g.calls, (Calls{"create Excel.Application", "create Excel.Sheet", "App.WorkBooks", "Books.add",
                            "App.Cells(1,1)", "Cell.Value=a", "App.Cells(1,2)", "Cell.Value=b",
                            "App.Cells(2,1)", "Cell.Value=",
                            "App.Cells(3,1)", "Cell.Value=c", "App.Cells(3,2)", "Cell.Value=\xc3\xa9",
                            "App.Cells(3,3)", "Cell.Value=",
                            "App.visible=false", "Book.saveas(" + target + ")", "Book.close", "App.quit"}));
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(ReadBytes(target), "saved by the spreadsheet program");
}

// A host thread of its own, with COM as the host left it: the export works
// in each, and the thread's COM is as it was afterwards.
TEST_F(AutomationTest, AnyHostThreadExportsAndKeepsItsOwnCom) {
  struct Case {
    const char* what;
    DWORD host_init;  // ~0u: the host never initialised COM
    const char* seen;
  } cases[] = {
      {"no COM", ~0u, "STA"},
      {"apartment", COINIT_APARTMENTTHREADED, "STA"},
      {"multithreaded", COINIT_MULTITHREADED, "MTA"},
  };
  for (const Case& c : cases) {
    // SetUp runs once per test, so each case clears the record itself; the installed factory
    // stays.
    g = World{};
    const std::string source = Source("plu.txt", "a\tb");
    bool exported = false;
    std::string after, after_host_undo;
    std::thread host([&] {
      if (c.host_init != ~0u) CoInitializeEx(nullptr, c.host_init);
      exported = ExportFileToXls(source);
      // Taken before the host's own CoUninitialize, to show that the export left the host's
      // apartment in place.
      after = Apartment();
      if (c.host_init != ~0u) CoUninitialize();
      // COM counts initialisations per thread. One left over from the export would keep the
      // apartment alive here, and the result would not be "none".
      after_host_undo = Apartment();
    });
    host.join();
    EXPECT_TRUE(exported) << c.what;
    // Two entries, one for each object asked of the factory: the application and the sheet.
    EXPECT_EQ(g.apartments, (std::vector<std::string>{c.seen, c.seen})) << c.what;
    EXPECT_EQ(after, c.host_init == ~0u ? "none" : c.seen) << c.what;
    EXPECT_EQ(after_host_undo, "none") << c.what << ": the export left COM counted";
    EXPECT_EQ(g.live, 0) << c.what;
  }
}

// Source and target are the same path here, so deleting the source would remove the file just
// saved.
TEST_F(AutomationTest, SourceAlreadyNamedXlsIsNeverDeleted) {
  std::string source = Source("plu.xls", "a");
  ASSERT_TRUE(ExportFileToXls(source));
  EXPECT_EQ(ReadBytes(source), "saved by the spreadsheet program");
}

TEST_F(AutomationTest, NameWithoutExtension) {
  std::string source = Source("report", "x");
  ASSERT_TRUE(ExportFileToXls(source));
  EXPECT_FALSE(fs::exists(source));
  EXPECT_TRUE(fs::exists(dir / "report.xls"));
}

TEST_F(AutomationTest, RelativeNameIsSavedBesideTheSource) {
  // The program would resolve a relative name in its own default folder.
  const std::string name = "xlsauto-" + fs::path(dir.str()).filename().string();
  WriteBytes(name + ".txt", "a");
  bool saved = ExportFileToXls(name + ".txt");
  const std::string target = fs::absolute(name + ".xls").string();
  EXPECT_TRUE(saved);
  // The last three calls are saveas, close and quit, so the third from the end holds the path.
  EXPECT_EQ(g.calls.at(g.calls.size() - 3), "Book.saveas(" + target + ")");
  EXPECT_TRUE(fs::exists(target));
  EXPECT_FALSE(fs::exists(name + ".txt"));
  fs::remove(target);
  fs::remove(name + ".txt");
}

TEST_F(AutomationTest, FailuresCloseTheProgramAndKeepTheSource) {
  // The closing calls depend on how far the run got: Sheet.close if no workbook was added,
  // Book.close once there is one. Without a sheet object neither a close nor a quit is expected.
  struct Case {
    const char* what;
    void (*arrange)();
    Calls calls;
  } cases[] = {
      {"no sheet object", [] { g.no_sheet = true; },
       {"create Excel.Application", "create Excel.Sheet"}},
      {"workbook not added", [] { g.fail_add = true; },
       {"create Excel.Application", "create Excel.Sheet", "App.WorkBooks", "Books.add", "Sheet.close",
        "App.quit"}},
      {"cell refused", [] { g.fail_cell = true; },
       {"create Excel.Application", "create Excel.Sheet", "App.WorkBooks", "Books.add", "App.Cells(1,1)",
        "Cell.Value=a", "Book.close", "App.quit"}},
      {"save refused", [] { g.fail_saveas = true; },
       {"create Excel.Application", "create Excel.Sheet", "App.WorkBooks", "Books.add", "App.Cells(1,1)",
        "Cell.Value=a", "App.visible=false", "Book.saveas(*)", "Book.close", "App.quit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g = World{};
    // Must follow the reset, which would clear the flag again.
    c.arrange();
    std::string source = Source("plu.txt", "a");
    EXPECT_FALSE(ExportFileToXls(source));
    // The path holds the scratch folder's name, so it is masked before the comparison.
    for (auto& call : g.calls)
      if (call.rfind("Book.saveas(", 0) == 0) call = "Book.saveas(*)";
    EXPECT_EQ(g.calls, c.calls);
    EXPECT_EQ(ReadBytes(source), "a");
    EXPECT_FALSE(fs::exists(dir / "plu.xls"));
    // Checked per case, because the next reset would hide a leaked object from TearDown.
    EXPECT_EQ(g.live, 0);
  }
}

// The source is found missing only after the workbook was added, so the list has the closing calls
// but no cell and no saveas.
TEST_F(AutomationTest, MissingSourceStillClosesTheProgram) {
  EXPECT_FALSE(ExportFileToXls(dir / "missing.txt"));
  EXPECT_EQ(g.calls, (Calls{"create Excel.Application", "create Excel.Sheet", "App.WorkBooks", "Books.add",
                            "Book.close", "App.quit"}));
}

}  // namespace
#endif  // _WIN32
