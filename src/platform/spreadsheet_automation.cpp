#include "platform/spreadsheet_automation.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <vector>

#include "platform/xls_writer.h"
#endif

namespace tovem::platform {
namespace {
std::atomic<AutomationFactory> g_factory{nullptr};
}  // namespace

void SetAutomationFactoryForTests(AutomationFactory factory) { g_factory.store(factory); }

#ifdef _WIN32

namespace {

constexpr WORD kGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

IDispatch* CreateObject(const char* prog_id) {
  if (AutomationFactory factory = g_factory.load()) return static_cast<IDispatch*>(factory(prog_id));
  std::wstring name(prog_id, prog_id + std::char_traits<char>::length(prog_id));
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(name.c_str(), &clsid))) return nullptr;
  IDispatch* object = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&object))))
    return nullptr;
  return object;
}

struct Variant {
  VARIANT v;
  Variant() { VariantInit(&v); }
  ~Variant() { VariantClear(&v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  IDispatch* dispatch() const { return v.vt == VT_DISPATCH ? v.pdispVal : nullptr; }
};

// One late-bound call by name; args in the order the call names them.
HRESULT Call(IDispatch* object, const wchar_t* name, WORD flags, std::vector<VARIANT> args,
             VARIANT* result) {
  if (!object) return E_POINTER;
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());  // dispatch takes them last first
  DISPPARAMS params{};
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  params.cArgs = static_cast<UINT>(reversed.size());
  DISPID put = DISPID_PROPERTYPUT;
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  EXCEPINFO error{};
  UINT bad_arg = 0;
  hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &error, &bad_arg);
  SysFreeString(error.bstrSource);
  SysFreeString(error.bstrDescription);
  SysFreeString(error.bstrHelpFile);
  return hr;
}

BSTR ToBstr(const std::string& text, unsigned codepage, bool& ok) {
  AnsiDecoder decoder(codepage);
  std::u16string wide;
  ok = decoder.Decode(text, wide);
  if (!ok) return nullptr;
  BSTR b = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()), static_cast<UINT>(wide.size()));
  ok = b != nullptr;
  return b;
}

// COM for the calling thread while the automation runs. A host thread
// rarely has it, and only the thread that loaded us could have had it from
// us; a thread that already runs COM in the other mode keeps it as it is.
// Only what this call did is undone.
class ComForThisThread {
 public:
  ComForThisThread() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE: already initialised as an apartment, and counted again.
    initialised_ = hr == S_OK || hr == S_FALSE;
  }
  ~ComForThisThread() {
    if (initialised_) CoUninitialize();
  }
  ComForThisThread(const ComForThisThread&) = delete;
  ComForThisThread& operator=(const ComForThisThread&) = delete;

 private:
  bool initialised_ = false;
};

}  // namespace

// The destructor releases the objects; the COM scope ends after them.
struct SpreadsheetAutomation::Objects {
  std::unique_ptr<ComForThisThread> com;
  IDispatch* app = nullptr;
  IDispatch* book = nullptr;  // the sheet object until the workbook replaces it
};

bool SpreadsheetThroughAutomation() { return true; }

SpreadsheetAutomation::SpreadsheetAutomation(std::unique_ptr<Objects> objects)
    : objects_(std::move(objects)) {}

std::unique_ptr<SpreadsheetAutomation> SpreadsheetAutomation::Start() {
  auto com = std::make_unique<ComForThisThread>();
  IDispatch* app = CreateObject("Excel.Application");
  if (!app) return nullptr;
  IDispatch* sheet = CreateObject("Excel.Sheet");
  if (!sheet) {
    app->Release();
    return nullptr;
  }
  Variant books, book;
  HRESULT hr = Call(app, L"WorkBooks", kGet, {}, &books.v);
  if (SUCCEEDED(hr)) hr = Call(books.dispatch(), L"add", kGet, {}, &book.v);
  if (FAILED(hr) || !book.dispatch()) {
    Call(sheet, L"close", DISPATCH_METHOD, {}, nullptr);
    Call(app, L"quit", DISPATCH_METHOD, {}, nullptr);
    sheet->Release();
    app->Release();
    return nullptr;
  }
  sheet->Release();
  auto objects = std::make_unique<Objects>();
  objects->com = std::move(com);
  objects->app = app;
  objects->book = book.dispatch();
  objects->book->AddRef();
  return std::unique_ptr<SpreadsheetAutomation>(new SpreadsheetAutomation(std::move(objects)));
}

SpreadsheetAutomation::~SpreadsheetAutomation() {
  Call(objects_->book, L"close", DISPATCH_METHOD, {}, nullptr);
  Call(objects_->app, L"quit", DISPATCH_METHOD, {}, nullptr);
  objects_->book->Release();
  objects_->app->Release();
}

bool SpreadsheetAutomation::SetCellText(int32_t row, int32_t column, const std::string& text,
                                        unsigned codepage) {
  VARIANT r, c;
  VariantInit(&r);
  VariantInit(&c);
  r.vt = c.vt = VT_I4;
  r.lVal = row;
  c.lVal = column;
  Variant cell;
  if (FAILED(Call(objects_->app, L"Cells", kGet, {r, c}, &cell.v)) || !cell.dispatch()) return false;
  bool ok = false;
  Variant value;
  value.v.vt = VT_BSTR;
  value.v.bstrVal = ToBstr(text, codepage, ok);
  if (!ok) {
    value.v.vt = VT_EMPTY;
    return false;
  }
  return SUCCEEDED(Call(cell.dispatch(), L"Value", DISPATCH_PROPERTYPUT, {value.v}, nullptr));
}

bool SpreadsheetAutomation::SetVisible(bool visible) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = visible ? VARIANT_TRUE : VARIANT_FALSE;
  return SUCCEEDED(Call(objects_->app, L"visible", DISPATCH_PROPERTYPUT, {v}, nullptr));
}

bool SpreadsheetAutomation::SaveAs(const std::string& path) {
  // The program resolves a relative name against its own default folder,
  // not ours: pass the full name so the file lands beside the source.
  std::string full = path;
  char buf[MAX_PATH * 4];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
  if (n > 0 && n < sizeof buf) full.assign(buf, n);
  // A path is in the code page the file system's 8-bit calls use.
  bool ok = false;
  BSTR name = ToBstr(full, GetACP(), ok);
  if (!ok) return false;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR | VT_BYREF;
  v.pbstrVal = &name;
  HRESULT hr = Call(objects_->book, L"saveas", DISPATCH_METHOD, {v}, nullptr);
  SysFreeString(name);
  return SUCCEEDED(hr);
}

#else

struct SpreadsheetAutomation::Objects {};

bool SpreadsheetThroughAutomation() { return false; }

SpreadsheetAutomation::SpreadsheetAutomation(std::unique_ptr<Objects> objects)
    : objects_(std::move(objects)) {}
std::unique_ptr<SpreadsheetAutomation> SpreadsheetAutomation::Start() { return nullptr; }
SpreadsheetAutomation::~SpreadsheetAutomation() = default;
bool SpreadsheetAutomation::SetCellText(int32_t, int32_t, const std::string&, unsigned) { return false; }
bool SpreadsheetAutomation::SetVisible(bool) { return false; }
bool SpreadsheetAutomation::SaveAs(const std::string&) { return false; }

#endif

}  // namespace tovem::platform
